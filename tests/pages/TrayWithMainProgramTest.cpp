// The companion program beside the real main program, both with the settings
// as shipped: its Open finds and shows the main window, its Exit ends the main
// program.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "DefaultSkinSupport.h"
#include "UiTestSupport.h"

namespace {

const UINT kTrayNotify = WM_USER + 1;
const UINT kOpenCommand = 32774, kExitCommand = 32773;

bool WaitFor(const std::function<bool()>& done, DWORD ms = 30000) {
    for (DWORD start = ::GetTickCount(); !done(); ::Sleep(50))
        if (::GetTickCount() - start > ms) return false;
    return true;
}

HANDLE Launch(const std::wstring& folder, const wchar_t* exe) {
    std::wstring path = folder + exe, command = L"\"" + path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                          &process))
        return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace

TEST(TrayWithMainProgram, OpenShowsTheMainWindowAndExitEndsItWithTheShippedSettings) {
    const std::string shipped = uitest::ReadFileBytes(skintest::ProgramFolder() + L"Tarrowin.dll.cfg");
    ASSERT_NE(shipped.find("[StartConfig]"), std::string::npos) << "the build puts the shipped settings beside the program";
    skintest::Install install;
    ASSERT_TRUE(install.Ready());
    ASSERT_TRUE(::CopyFileW((skintest::ProgramFolder() + L"Tray.exe").c_str(), (install.Path() + L"Tray.exe").c_str(),
                            FALSE));
    // The shipped settings after the test's own instance name.
    {
        FILE* f = _wfopen((install.Path() + L"Tarrowin.dll.cfg").c_str(), L"ab");
        ASSERT_NE(f, nullptr);
        fwrite(shipped.data(), 1, shipped.size(), f);
        fclose(f);
    }
    HANDLE tray = Launch(install.Path(), L"Tray.exe");
    ASSERT_NE(tray, nullptr);
    HWND trayWindow = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (trayWindow = ::FindWindowW(nullptr, L"Dovrane Tray")) != nullptr; }))
        << "the tray's caption as shipped";

    // The icon's double click starts the main program, whose window the tray finds by its caption.
    ::PostMessageW(trayWindow, kTrayNotify, 0, MAKELPARAM(WM_LBUTTONDBLCLK, 0));
    HWND main = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        main = ::FindWindowW(nullptr, L"Dovrane");
        return main && ::IsWindowVisible(main);
    })) << "the main program runs with its window shown";
    DWORD mainId = 0;
    ::GetWindowThreadProcessId(main, &mainId);
    HANDLE mainProcess = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, mainId);
    ASSERT_NE(mainProcess, nullptr);
    uitest::Pump(500);
    uitest::SaveScreenshot(main, L"tray-opened-main-window.png");

    // Hidden (as behind the results browser or minimised away), "Open" brings it back.
    ::ShowWindow(main, SW_HIDE);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindowVisible(main); }));
    ::PostMessageW(trayWindow, WM_COMMAND, kOpenCommand, 0);
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(main) != FALSE; })) << "Open shows the running main window";
    EXPECT_EQ(::FindWindowW(nullptr, L"Dovrane"), main) << "and starts no second one";

    // "Exit" ends the tray and the main program.
    ::PostMessageW(trayWindow, WM_COMMAND, kExitCommand, 0);
    EXPECT_EQ(::WaitForSingleObject(tray, 15000), WAIT_OBJECT_0) << "the tray ends";
    const bool mainEnded = ::WaitForSingleObject(mainProcess, 30000) == WAIT_OBJECT_0;
    EXPECT_TRUE(mainEnded) << "the main program ends on the tray's Exit";
    if (!mainEnded) ::TerminateProcess(mainProcess, 1);
    if (::WaitForSingleObject(tray, 0) != WAIT_OBJECT_0) ::TerminateProcess(tray, 1);
    ::WaitForSingleObject(mainProcess, 5000);
    ::CloseHandle(mainProcess);
    ::CloseHandle(tray);
}
