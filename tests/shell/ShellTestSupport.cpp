/*
 * Gives the shell tests a disposable folder to install into, a way to run a program from it, and a
 * way to read what that program sends to OutputDebugString. RunChild starts the child and polls
 * for its end and its window, and reports its process id, by which LinesOf then picks out that
 * child's lines. The listener collects on a thread of its own and shares the line list with
 * callers under a lock. It has to exist before the child starts, or early lines are missed.
 */
#include "ShellTestSupport.h"

#include <cstdio>
#include <fstream>

#include "framework/ModuleDir.h"

namespace shelltest {

std::wstring ProgramFolder() { return GetModuleDir(nullptr, true); }
std::wstring ProbeFolder() { return ProgramFolder() + L"shellprobes\\"; }

// Each byte becomes the character of the same number; nothing is decoded as UTF-8. The cast
// through unsigned char avoids sign extension: byte 0xE9 gives 0x00E9, where a signed char would
// give 0xFFE9.
std::wstring Widen(const std::string& text) {
    std::wstring out;
    for (char c : text) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

// Lossy on purpose: characters from 128 up become '?', which does for messages and for ASCII
// names.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

namespace {

// The folder must end in a backslash. Without it the pattern would also match neighbours whose
// names begin alike. The search is closed before the folder is removed, since an open search can
// keep it in place.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // These two entries name the folder itself and its parent, so following them would
            // leave the tree. In a do-while loop, continue still runs the condition, so the search
            // moves on.
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + L"\\");
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

// Tries names built from the process id and a running number until one can be created. An existing
// folder makes CreateDirectoryW fail, so an old folder is not taken over. After 1000 failures the
// path stays empty.
ScratchFolder::ScratchFolder() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        wchar_t name[64];
        _snwprintf(name, 64, L"shell-%lu-%ld\\", ::GetCurrentProcessId(), ::InterlockedIncrement(&counter));
        // _snwprintf writes no terminator when the text fills the buffer.
        name[63] = 0;
        std::wstring path = std::wstring(temp) + name;
        if (::CreateDirectoryW(path.c_str(), nullptr)) {
            m_path = path;
            return;
        }
    }
}

ScratchFolder::~ScratchFolder() {
    // An empty path would make RemoveTree search, and clear, the current directory.
    if (!m_path.empty()) RemoveTree(m_path);
}

bool ScratchFolder::CopyIn(const std::wstring& source, const std::wstring& name) const {
    std::wstring target = name;
    // Without a backslash rfind returns npos, and npos + 1 wraps to 0, so the whole source is
    // taken as the name.
    if (target.empty()) target = source.substr(source.rfind(L'\\') + 1);
    return ::CopyFileW(source.c_str(), (m_path + target).c_str(), FALSE) != FALSE;
}

// Replaces an existing file and writes the bytes as they are, with no line end or encoding change.
// Empty bytes still create the file, which is how a mere switch file is made.
void ScratchFolder::Write(const std::wstring& name, const std::string& bytes) const {
    HANDLE file = ::CreateFileW((m_path + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

// The pattern may lead into a subfolder, but the names come back without it. A folder that does
// not exist gives an empty list, the same as one without files.
std::vector<std::wstring> ScratchFolder::List(const std::wstring& pattern) const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((m_path + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

namespace {

// Passed through EnumWindows: the process id goes in, and the window comes back or stays null.
struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchProcessWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // TRUE means go on to the next window; the FALSE below ends the search at the first match.
    if (owner != search->processId || !::IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND FindProcessWindow(DWORD processId) {
    WindowSearch search = {processId, nullptr};
    ::EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The fields of the result start out false and are set as things happen. A child that could not be
// started leaves all of them so, and one ended for taking too long has started set but not ended,
// with exitCode still 0.
ChildRun RunChild(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs, bool closeWindow) {
    ChildRun run;
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The child's working directory is its own folder, not that of the test program.
    std::wstring folder = program.substr(0, program.rfind(L'\\') + 1);
    // CreateProcessW may write into the command line, so it gets the string's own storage and not
    // a constant.
    if (!::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                          &process))
        return run;
    run.started = true;
    run.processId = process.dwProcessId;
    DWORD start = ::GetTickCount();
    DWORD waited = WAIT_TIMEOUT;
    bool closed = false;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (waited == WAIT_TIMEOUT && ::GetTickCount() - start < timeoutMs) {
        // This wait of 20 ms also sets the pace at which the window is looked for.
        waited = ::WaitForSingleObject(process.hProcess, 20);
        if (waited != WAIT_TIMEOUT) break;
        HWND window = FindProcessWindow(process.dwProcessId);
        if (!window) continue;
        run.sawWindow = true;
        // Posting does not wait for the child to handle the message. The flag is set just when the
        // post succeeds, so a failed one is tried again on the next turn and a successful one is
        // not repeated.
        if (closeWindow && !closed) closed = ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
    }
    if (waited == WAIT_OBJECT_0) {
        run.ended = true;
        ::GetExitCodeProcess(process.hProcess, &run.exitCode);
    } else {
        ::TerminateProcess(process.hProcess, 99);
        ::WaitForSingleObject(process.hProcess, 5000);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

// The four names are those OutputDebugString itself uses on Windows, so they can't be changed.
// Both events reset themselves after one wait. The thread starts last, when the view and events it
// uses exist, and Ready reports whether it did.
DebugOutputListener::DebugOutputListener() {
    ::InitializeCriticalSection(&m_lock);
    m_mutex = ::CreateMutexW(nullptr, FALSE, L"DBWinMutex");
    m_mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
    m_bufferReady = ::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    m_dataReady = ::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    if (m_mapping) m_view = ::MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 4096);
    if (m_view && m_bufferReady && m_dataReady) m_thread = ::CreateThread(nullptr, 0, Listen, this, 0, nullptr);
}

// The thread must have stopped before the view, the events and the lock go, since it uses all of
// them. It looks at the stop flag at least every 20 ms while idle.
DebugOutputListener::~DebugOutputListener() {
    ::InterlockedExchange(&m_stop, 1);
    if (m_thread) {
        ::WaitForSingleObject(m_thread, 5000);
        ::CloseHandle(m_thread);
    }
    if (m_view) ::UnmapViewOfFile(m_view);
    for (HANDLE h : {m_mapping, m_bufferReady, m_dataReady, m_mutex})
        if (h) ::CloseHandle(h);
    ::DeleteCriticalSection(&m_lock);
}

DWORD WINAPI DebugOutputListener::Listen(void* argument) {
    auto* self = static_cast<DebugOutputListener*>(argument);
    // The buffer is offered once, and again only after its line is copied out: offered
    // again while a slow writer still fills it, the next line would overwrite the first
    // before it is read (one line lost, another read twice).
    ::SetEvent(self->m_bufferReady);
    while (!self->m_stop) {
        // The short timeout lets the loop notice the stop flag and counts quiet turns, which
        // LinesOf waits for.
        if (::WaitForSingleObject(self->m_dataReady, 20) != WAIT_OBJECT_0) {
            ::InterlockedIncrement(&self->m_idleTurns);
            continue;
        }
        const char* view = static_cast<const char*>(self->m_view);
        DWORD pid = 0;
        memcpy(&pid, view, sizeof pid);
        // The buffer holds the writer's process id and then its text. The length is bounded to the
        // 4092 bytes that remain, so a missing terminator can't lead past the view.
        std::string text(view + sizeof pid, strnlen(view + sizeof pid, 4096 - sizeof pid));
        ::EnterCriticalSection(&self->m_lock);
        self->m_lines.emplace_back(pid, text);
        ::LeaveCriticalSection(&self->m_lock);
        ::SetEvent(self->m_bufferReady);
    }
    return 0;
}

std::vector<std::string> DebugOutputListener::LinesOf(DWORD processId) {
    // A line written just before the process ended may still be on its way:
    // two idle turns of the listener mean it has been taken.
    LONG start = m_idleTurns;
    // At most 2000 rounds of 5 ms, about ten seconds, so steady output from other programs can't
    // hold the caller for ever. Without a thread there is nothing to wait for.
    for (int i = 0; i < 2000 && m_thread && m_idleTurns - start < 2; ++i) ::Sleep(5);
    std::vector<std::string> lines;
    ::EnterCriticalSection(&m_lock);
    // The lines stay in the list, so asking again gives the earlier ones too.
    for (const auto& line : m_lines)
        if (line.first == processId) lines.push_back(line.second);
    ::LeaveCriticalSection(&m_lock);
    return lines;
}

}  // namespace shelltest
