// Crashes on purpose, as the main program would, after installing the main
// program's crash-dump writer. The argument chooses the crash.
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "CrashDump.h"
#include "framework/ModuleDir.h"
#include "wnd/Wnd.h"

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

class ThrowingWnd : public wnd::CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_USER + 1) throw std::runtime_error("handler failed");
        return wnd::CWnd::WindowProc(message, wParam, lParam);
    }
};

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
    } else if (wcscmp(mode, L"window") == 0) {
        ThrowingWnd window;
        RECT rect = {0, 0, 50, 50};
        if (!window.CreateEx(0, wnd::CWnd::PlainClassName(), L"probe", WS_POPUP, rect, nullptr, 0)) return 2;
        window.SendMessage(WM_USER + 1);
        // The exception stopped at the window procedure; the program goes on.
        window.DestroyWindow();
        return 0;
    }
    return 1;
}
