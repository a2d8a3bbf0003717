// Crashes on purpose, as the main program would, after installing the main
// program's crash-dump writer. The argument chooses the crash.
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "CrashDump.h"
#include "framework/ModuleDir.h"
#include "wnd/Thread.h"

namespace {

void Mark(const wchar_t* name) {
    std::wstring path = GetModuleDir(nullptr, true) + name;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

LONG WINAPI LaterFilter(EXCEPTION_POINTERS*) {
    Mark(L"later-filter-called");
    return EXCEPTION_CONTINUE_SEARCH;
}

void Crash() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const wchar_t* mode = argc > 1 ? argv[1] : L"access";
    InstallCrashDumpWriter(true);
    if (wcscmp(mode, L"access") == 0) {
        Crash();
    } else if (wcscmp(mode, L"later") == 0) {
        if (::SetUnhandledExceptionFilter(LaterFilter) != nullptr) Mark(L"later-filter-returned-old");
        Crash();
    } else if (wcscmp(mode, L"throw") == 0) {
        throw std::runtime_error("nobody catches this");
    } else if (wcscmp(mode, L"thread") == 0) {
        HANDLE worker = wnd::StartThread([] { throw std::runtime_error("worker failed"); });
        if (!worker) return 2;
        ::WaitForSingleObject(worker, INFINITE);
        ::CloseHandle(worker);
        // The exception stopped at the thread's start; the program goes on.
        return 0;
    }
    return 1;
}
