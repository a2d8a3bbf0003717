#pragma once
// Helpers of the shell's tests: scratch install folders, child programs and a
// listener for debug output.

#include <windows.h>

#include <string>
#include <vector>

namespace shelltest {

// The folder of the test program, with a trailing backslash.
std::wstring ProgramFolder();
// The folder of the helper programs and test module libraries.
std::wstring ProbeFolder();

// A new empty folder under the temporary folder, removed with its contents.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::wstring& Path() const { return m_path; }  // with a trailing backslash
    std::wstring operator/(const std::wstring& name) const { return m_path + name; }
    bool CopyIn(const std::wstring& source, const std::wstring& name = std::wstring()) const;
    void Write(const std::wstring& name, const std::string& bytes) const;
    std::vector<std::wstring> List(const std::wstring& pattern) const;

private:
    std::wstring m_path;
};

struct ChildRun {
    bool started = false;
    bool ended = false;
    DWORD exitCode = 0;
    DWORD processId = 0;
    bool sawWindow = false;  // a visible top-level window of the child appeared
};
// Starts the program with the arguments and waits up to `timeoutMs` (ending it then).
// With `closeWindow`, the child's first visible top-level window is closed from
// its system menu as soon as it appears.
ChildRun RunChild(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs = 30000,
                  bool closeWindow = false);
// The child's visible top-level window, or null.
HWND FindProcessWindow(DWORD processId);

// Receives the OutputDebugString lines of every process while it lives.
class DebugOutputListener {
public:
    DebugOutputListener();
    ~DebugOutputListener();
    DebugOutputListener(const DebugOutputListener&) = delete;
    DebugOutputListener& operator=(const DebugOutputListener&) = delete;
    bool Ready() const { return m_thread != nullptr; }
    // The lines of one process received so far (waits briefly for stragglers).
    std::vector<std::string> LinesOf(DWORD processId);

private:
    static DWORD WINAPI Listen(void* self);
    HANDLE m_mutex = nullptr, m_mapping = nullptr, m_bufferReady = nullptr, m_dataReady = nullptr;
    HANDLE m_thread = nullptr;
    void* m_view = nullptr;
    volatile LONG m_stop = 0;
    volatile LONG m_idleTurns = 0;
    CRITICAL_SECTION m_lock;
    std::vector<std::pair<DWORD, std::string>> m_lines;
};

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace shelltest
