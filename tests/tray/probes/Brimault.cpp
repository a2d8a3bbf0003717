// Stands in for the outside promotions program in the companion's tests: logs
// its command line beside itself and ends.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    folder = folder.substr(0, folder.rfind(L'\\') + 1);
    FILE* f = _wfopen((folder + L"promotions.log").c_str(), L"a");
    if (f) {
        fwprintf(f, L"%ls\n", commandLine);
        fclose(f);
    }
    return 0;
}
