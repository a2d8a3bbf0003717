// Stands in for the main program in the companion's tests: holds the main
// program's single-instance mutex (named in Tarrowin.dll.cfg beside it), shows a
// window captioned as caption.txt says, and logs its starts and messages.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Keeps the trailing backslash, so a file name can be appended directly: C:\a\FakeMain.exe gives
// C:\a\.
std::wstring Folder() {
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.rfind(L'\\') + 1);
}

// Opens and closes the file for each line, so the test can read it while this program is still
// running. If the file cannot be opened, the line is dropped.
void Log(const wchar_t* file, const std::wstring& line) {
    FILE* f = _wfopen((Folder() + file).c_str(), L"a");
    if (!f) return;
    fwprintf(f, L"%ls\n", line.c_str());
    fclose(f);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // 1024 + 100 gives the 1124 that the tray test expects at the start of the logged line.
    if (message == WM_USER + 100) {
        Log(L"messages.log", std::to_wstring(message) + L" " + std::to_wstring(wParam) + L" " + std::to_wstring(lParam));
        return 0;
    }
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    // Logged before the window exists, because the test reads this file as soon as it finds the
    // window.
    Log(L"starts.log", commandLine);
    wchar_t mutexName[256] = {};
    ::GetPrivateProfileStringW(L"QuenlorGUID", L"fakemain.exe", L"FakeMainMutex", mutexName, 256,
                               (Folder() + L"Tarrowin.dll.cfg").c_str());
    // Created without being owned: the name existing is what counts, and it lasts until the handle
    // is closed.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutexName);
    wchar_t caption[256] = {};
    FILE* f = _wfopen((Folder() + L"caption.txt").c_str(), L"r");
    if (f) {
        fgetws(caption, 255, f);
        fclose(f);
        // The line end has to go, since the test looks the window up by its exact caption.
        for (wchar_t* c = caption; *c; ++c)
            if (*c == L'\n' || *c == L'\r') *c = 0;
    }
    WNDCLASSW cls = {};
    cls.lpfnWndProc = Proc;
    cls.hInstance = instance;
    cls.lpszClassName = L"VarnisFakeMain";
    ::RegisterClassW(&cls);
    // The style lacks WS_VISIBLE, so the window starts hidden, though FindWindowW still finds it.
    HWND window = ::CreateWindowW(L"VarnisFakeMain", caption, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  instance, nullptr);
    (void)window;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (mutex) ::CloseHandle(mutex);
    return 0;
}
