#pragma once
// The shipped skin's tests and the main road: where the program's own files lie,
// a scratch installation of the real program, and a run of it that waits for its
// main window and closes it.

#include <windows.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"

namespace skintest {

inline std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.rfind(L'\\') + 1);
}
inline std::wstring DefaultSkinFolder() { return ProgramFolder() + L"skins\\default\\"; }
inline std::wstring DefaultSkinFile() { return DefaultSkinFolder() + L"skin.ini"; }

inline std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

inline std::vector<std::wstring> FilesOf(const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return names;
}

// Removes a folder with everything in it.
inline void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + name + L"\\");
            else
                ::DeleteFileW((folder + name).c_str());
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// A new folder under the temporary folder, removed with its contents.
class ScratchTree {
public:
    explicit ScratchTree(const wchar_t* prefix = L"varnis_skin_") {
        static LONG counter = 0;
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + prefix + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                 std::to_wstring(::InterlockedIncrement(&counter)) + L"\\";
        ::CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchTree() { RemoveTree(m_path); }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;
    const std::wstring& Path() const { return m_path; }
    std::vector<std::wstring> Files(const std::wstring& pattern) const { return FilesOf(m_path + pattern); }

private:
    std::wstring m_path;
};

// The real program with its libraries, default settings, English texts and skin,
// in a folder of its own (it writes its settings and dumps there).
class Install : public ScratchTree {
public:
    Install() : ScratchTree(L"varnis_install_") {
        const std::wstring from = ProgramFolder();
        for (const wchar_t* name : {L"Dovrane.exe", L"Tarrowin.dll", L"Tessaly.dll", L"SkinScrollBar.dll",
                                    L"libvarnis.dll", L"English.cfg", L"DefaultSetting.xml", L"RawDefaultSetting.xml"})
            m_ready = ::CopyFileW((from + name).c_str(), (Path() + name).c_str(), FALSE) && m_ready;
        ::CreateDirectoryW((Path() + L"skins").c_str(), nullptr);
        ::CreateDirectoryW((Path() + L"skins\\default").c_str(), nullptr);
        for (const std::wstring& name : FilesOf(DefaultSkinFolder() + L"*"))
            m_ready = ::CopyFileW((DefaultSkinFolder() + name).c_str(), (Path() + L"skins\\default\\" + name).c_str(),
                                  FALSE) &&
                      m_ready;
        // An instance name of its own: other programs of the test run may be running.
        std::string settings = "[QuenlorGUID]\r\ndovrane.exe=VarnisSkinTest" + std::to_string(::GetCurrentProcessId()) +
                               "\r\n";
        HANDLE file = ::CreateFileW((Path() + L"Tarrowin.dll.cfg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        m_ready = file != INVALID_HANDLE_VALUE &&
                  ::WriteFile(file, settings.data(), static_cast<DWORD>(settings.size()), &written, nullptr) && m_ready;
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
    bool Ready() const { return m_ready; }

private:
    bool m_ready = true;
};

struct ProgramRun {
    bool started = false;
    bool sawWindow = false;
    bool ended = false;
    DWORD exitCode = 0;
};

struct WindowSearch {
    DWORD processId;
    HWND found;
};

inline BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != search->processId || !::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER)) return TRUE;
    search->found = window;
    return FALSE;
}

// Starts the program, waits for its visible main window, keeps a screenshot of it,
// closes it from its system menu and waits for the end (ending it after `timeoutMs`).
inline ProgramRun RunProgram(const std::wstring& program, DWORD timeoutMs, const wchar_t* screenshot) {
    ProgramRun run;
    std::wstring folder = program.substr(0, program.rfind(L'\\') + 1);
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                          &process))
        return run;
    run.started = true;
    const DWORD start = ::GetTickCount();
    WindowSearch search = {process.dwProcessId, nullptr};
    while (::GetTickCount() - start < timeoutMs && ::WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
        search.found = nullptr;
        ::EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) break;
    }
    if (search.found) {
        run.sawWindow = true;
        ::Sleep(1500);  // painted
        if (screenshot) uitest::SaveScreenshot(search.found, screenshot);
        ::PostMessageW(search.found, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    const DWORD left = timeoutMs > ::GetTickCount() - start ? timeoutMs - (::GetTickCount() - start) : 0;
    run.ended = ::WaitForSingleObject(process.hProcess, left) == WAIT_OBJECT_0;
    if (!run.ended) {
        ::TerminateProcess(process.hProcess, 99);
        ::WaitForSingleObject(process.hProcess, 5000);
    }
    ::GetExitCodeProcess(process.hProcess, &run.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

}  // namespace skintest
