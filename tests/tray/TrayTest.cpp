// The companion program run as a user runs it, from a folder of its own with the
// stand-in libraries, a stand-in main program and a stand-in promotions program.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "OsVersion.h"
#include "TrayDlg.h"
#include "../shell/ShellTestSupport.h"

using shelltest::ScratchFolder;

namespace {

// Adds the process id and the tick count so that mutex names and captions of test runs going on
// side by side do not meet. Two calls in the same tick differ only by their first part, so each
// name within one install needs a different one.
std::string Unique(const char* what) {
    return std::string("VarnisTray-") + what + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(::GetTickCount());
}

// One installed copy of the tray, with its own mutex names and captions, so that a tray from
// another install cannot be taken for this one. A test checks ok before it calls Start, because
// the constructor only records a failed copy there.
class Install {
public:
    explicit Install(const std::string& promotions = "") {
        for (const wchar_t* name : {L"Tray.exe", L"Tarrowin.dll", L"Tessaly.dll"})
            ok = folder.CopyIn(shelltest::ProgramFolder() + name) && ok;
        // The copy stands to the left of && so that it is still tried after an earlier one failed,
        // while ok stays false once a copy has failed.
        ok = folder.CopyIn(shelltest::ProgramFolder() + L"trayprobes\\FakeMain.exe") && ok;
        ok = folder.CopyIn(shelltest::ProgramFolder() + L"trayprobes\\Brimault.exe") && ok;
        trayMutex = Unique("tray");
        mainMutex = Unique("main");
        trayCaption = Unique("TrayWindow");
        mainCaption = Unique("MainWindow");
        // FakeMain.exe reads its mutex name from the same [QuenlorGUID] section, under
        // fakemain.exe, so that key has to match the one it asks for.
        std::string cfg = "[QuenlorGUID]\r\ntray.exe=" + trayMutex + "\r\nfakemain.exe=" + mainMutex +
                          "\r\n[StartConfig]\r\nMainAppWindowCaption=" + mainCaption +
                          "\r\nMainAppExeName=FakeMain.exe\r\nTrayAppWindowCaption=" + trayCaption + "\r\n";
        // With no argument the key is left out altogether, which is not the same as writing it
        // with an empty value.
        if (!promotions.empty()) cfg += "[Tessaly]\r\nIsPromotions=" + promotions + "\r\n";
        folder.Write(L"Tarrowin.dll.cfg", cfg);
        folder.Write(L"caption.txt", mainCaption + "\n");
        // The bytes in front are the UTF-8 byte order mark. LCID 1031 is the number the language
        // test sends to the tray's window.
        folder.Write(L"German.cfg", "\xEF\xBB\xBF[LanguageInfo]\r\nLCID=1031\r\n[ControlApp]\r\nOpen=Oeffnen\r\nExit=Beenden\r\n");
    }

    // Returns the process handle, which the caller owns and normally hands to Ended to be closed,
    // or null if the program could not be started.
    HANDLE Start(const std::wstring& exe = L"Tray.exe") const {
        std::wstring path = folder / exe;
        // Quoted because the folder's path may contain spaces, and kept in a string of its own
        // because CreateProcessW may write to the command line it is given.
        std::wstring command = L"\"" + path + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!::CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.Path().c_str(),
                              &startup, &process))
            return nullptr;
        ::CloseHandle(process.hThread);
        return process.hProcess;
    }

    // A file that does not exist yet reads as an empty string, so a test can poll a log before the
    // program has written it.
    std::string Read(const wchar_t* name) const {
        std::ifstream in(shelltest::Narrow(folder / name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScratchFolder folder;
    bool ok = true;
    std::string trayMutex, mainMutex, trayCaption, mainCaption;
};

// Looks every 50 ms and returns null when the time is up: 200 ms means four looks. FindWindowW
// finds hidden windows too, so a result says nothing about visibility.
HWND WaitForWindow(const std::string& caption, DWORD ms = 15000) {
    std::wstring wide = shelltest::Widen(caption);
    for (DWORD waited = 0; waited < ms; waited += 50) {
        HWND w = ::FindWindowW(nullptr, wide.c_str());
        if (w) return w;
        ::Sleep(50);
    }
    return nullptr;
}

// Waits for the process and closes its handle whatever the outcome, so the handle must not be used
// afterwards. A process that outlasts the wait is killed, to keep it from disturbing later tests,
// and the result is false.
bool Ended(HANDLE process, DWORD ms = 15000) {
    bool ended = ::WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process, 1);
    ::CloseHandle(process);
    return ended;
}

// Counts line ends, so a last line without one is not counted.
int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Returns without saying whether the condition came true, so the caller has to check it again with
// an expectation.
void WaitUntil(const std::function<bool()>& done, DWORD ms = 10000) {
    for (DWORD waited = 0; waited < ms && !done(); waited += 50) ::Sleep(50);
}

void CloseWindowOf(const std::string& caption) {
    HWND w = ::FindWindowW(nullptr, shelltest::Widen(caption).c_str());
    if (w) ::PostMessageW(w, WM_CLOSE, 0, 0);
}

}  // namespace

TEST(TrayVersion, OnlyXp2003VistaSevenAndEightWorkstationsRun) {
    struct Case {
        bool known;
        DWORD major, minor;
        BYTE product;
        int versionClass;
    } cases[] = {
        {false, 6, 1, VER_NT_WORKSTATION, 0}, {true, 4, 0, VER_NT_WORKSTATION, 0}, {true, 5, 0, VER_NT_WORKSTATION, 1},
        {true, 5, 1, VER_NT_WORKSTATION, 2},  {true, 5, 2, VER_NT_SERVER, 3},       {true, 5, 3, VER_NT_WORKSTATION, 0},
        {true, 6, 0, VER_NT_WORKSTATION, 4},  {true, 6, 0, VER_NT_SERVER, 5},       {true, 6, 1, VER_NT_WORKSTATION, 6},
        {true, 6, 2, VER_NT_WORKSTATION, 7},  {true, 6, 3, VER_NT_WORKSTATION, 8},  {true, 10, 0, VER_NT_WORKSTATION, 0},
    };
    for (const Case& c : cases) {
        // The first case carries the numbers of 6.1 but is marked as not known, and so must give
        // class 0 instead of 6.
        EXPECT_EQ(ClassifyOSVersion(c.known, c.major, c.minor, c.product), c.versionClass) << c.major << "." << c.minor;
        // Class 5, the server product of 6.0, and class 8, version 6.3, are recognised yet not
        // supported, so a class other than 0 is not enough to run.
        bool supported = c.versionClass == 2 || c.versionClass == 3 || c.versionClass == 4 || c.versionClass == 6 ||
                         c.versionClass == 7;
        EXPECT_EQ(IsSupportedOSVersionClass(c.versionClass), supported);
    }
}

TEST(TrayVersion, MainProgramNameFromTheSettingsStaysBesideTheTray) {
    EXPECT_EQ(SafeProgramFileName(L"Other.exe"), L"Other.exe");
    // Parent folders, a full path, a forward slash, a bare ".." and an empty name all have to fall
    // back to the default name.
    for (const wchar_t* hostile : {L"..\\evil.exe", L"C:\\Windows\\notepad.exe", L"sub/x.exe", L"..", L""})
        EXPECT_EQ(SafeProgramFileName(hostile), kDefaultMainAppExeName) << shelltest::Narrow(hostile);
}

TEST(TrayProgram, UnsupportedWindowsVersionsEndAtOnceWithoutAWindow) {
    // Wine reports its "win7" setting as a server product of 6.1: a version the tray does not run on.
    for (const wchar_t* version : {L"win7"}) {
        Install install;
        ASSERT_TRUE(install.ok);
        // Wine keeps these settings by program file name, so a copy under a name of its own gets
        // the version without changing it for other Tray.exe processes. The key has to be written
        // before the start.
        std::wstring exe = L"TrayOld" + std::to_wstring(::GetCurrentProcessId()) + version + L".exe";
        ASSERT_TRUE(install.folder.CopyIn(shelltest::ProgramFolder() + L"Tray.exe", exe));
        HKEY key = nullptr;
        std::wstring path = L"Software\\Wine\\AppDefaults\\" + exe;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                         static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
        HANDLE tray = install.Start(exe);
        ASSERT_NE(tray, nullptr);
        EXPECT_TRUE(Ended(tray, 10000)) << shelltest::Narrow(version);
        // A short wait is enough here, since the process has already ended or been killed.
        EXPECT_EQ(WaitForWindow(install.trayCaption, 200), nullptr);
        ::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    }
}

TEST(TrayProgram, SingleInstanceAndTheCloseMessage) {
    Install install;
    ASSERT_TRUE(install.ok);
    HANDLE first = install.Start();
    ASSERT_NE(first, nullptr);
    HWND window = WaitForWindow(install.trayCaption);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    // Started from the same folder, the second process reads the same mutex name as the first.
    HANDLE second = install.Start();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Ended(second, 10000)) << "a second tray ends at once";
    ::PostMessageW(window, WM_TRAYCLOSE, 0, 0);
    EXPECT_TRUE(Ended(first));
    // A named mutex exists as long as some handle to it is open, so failing to open it shows that
    // no process holds it any more.
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, shelltest::Widen(install.trayMutex).c_str());
    EXPECT_EQ(mutex, nullptr) << "the mutex is freed";
    if (mutex) ::CloseHandle(mutex);
}

TEST(TrayProgram, DoubleClickStartsTheMainProgramOnceThenShowsItAndExitIsRelayed) {
    Install install;
    ASSERT_TRUE(install.ok);
    HANDLE tray = install.Start();
    ASSERT_NE(tray, nullptr);
    HWND window = WaitForWindow(install.trayCaption);
    ASSERT_NE(window, nullptr);

    ::PostMessageW(window, WM_TRAYNOTIFY, 0, MAKELPARAM(WM_LBUTTONDBLCLK, 0));
    HWND main = WaitForWindow(install.mainCaption);
    ASSERT_NE(main, nullptr) << "the main program was started";
    // FakeMain.exe logs its start before it creates its window, so the line is already there once
    // the window has been found.
    EXPECT_NE(install.Read(L"starts.log").find("-FromTray"), std::string::npos);

    ::ShowWindow(main, SW_HIDE);
    ::PostMessageW(window, WM_TRAYNOTIFY, 0, MAKELPARAM(WM_LBUTTONDBLCLK, 0));
    WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; });
    EXPECT_TRUE(::IsWindowVisible(main)) << "a running main program is shown";
    ::Sleep(500);
    // The half second before this gives a wrongly started second process time to add its line.
    EXPECT_EQ(Lines(install.Read(L"starts.log")), 1) << "and not started again";

    ::PostMessageW(window, WM_COMMAND, 32773, 0);
    EXPECT_TRUE(Ended(tray));
    // The tray may be gone before FakeMain.exe has written its log, so the text is waited for.
    WaitUntil([&] { return !install.Read(L"messages.log").empty(); });
    // 1124 is WM_USER + 100, that is 1024 + 100, followed by wParam 0 and lParam 1.
    EXPECT_EQ(install.Read(L"messages.log"), "1124 0 1\n");
    // FakeMain.exe only logs the relayed message and keeps running, so the test has to close it.
    CloseWindowOf(install.mainCaption);
}

TEST(TrayProgram, LanguageMessageSwitchesTheLanguageService) {
    Install install;
    ASSERT_TRUE(install.ok);
    HANDLE tray = install.Start();
    ASSERT_NE(tray, nullptr);
    HWND window = WaitForWindow(install.trayCaption);
    ASSERT_NE(window, nullptr);
    // Starts at a value other than the expected 0, so that an answer never filled in cannot pass.
    DWORD_PTR answer = 99;
    ASSERT_TRUE(::SendMessageTimeoutW(window, WM_TRAYLANGUAGE, 1031, 0, SMTO_BLOCK, 5000, &answer));
    EXPECT_EQ(answer, 0u) << "both services are there";
    // The popup opens at the cursor and closes again.
    ::PostMessageW(window, WM_TRAYNOTIFY, 0, MAKELPARAM(WM_RBUTTONUP, 0));
    HWND menuWindow = nullptr;
    // At most 200 looks 50 ms apart, about ten seconds.
    for (int i = 0; i < 200 && !menuWindow; ++i) {
        // The desktop keeps a hidden window of the menu class too: the popup is the visible one.
        for (HWND w = ::FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
             w = ::FindWindowExW(nullptr, w, L"#32768", nullptr))
            if (::IsWindowVisible(w)) menuWindow = w;
        if (!menuWindow) ::Sleep(50);
    }
    EXPECT_NE(menuWindow, nullptr);
    if (menuWindow) ::PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    ::Sleep(300);
    ::PostMessageW(window, WM_TRAYCLOSE, 0, 0);
    EXPECT_TRUE(Ended(tray));
}

TEST(TrayProgram, PromotionsTimerOnlyForExactlyOne) {
    struct Case {
        const char* value;
        // "1x" shows that the whole value counts: reading only the leading digits would arm the
        // timer.
        bool armed;
    } cases[] = {{"1", true}, {"1x", false}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Install install(c.value);
        ASSERT_TRUE(install.ok);
        HANDLE tray = install.Start();
        ASSERT_NE(tray, nullptr);
        HWND window = WaitForWindow(install.trayCaption);
        ASSERT_NE(window, nullptr);
        // The timer fires as if its half hour or more had passed.
        ::PostMessageW(window, WM_TIMER, 1, 0);
        if (c.armed) {
            EXPECT_TRUE(Ended(tray));
            // The tray ends on its own in this case, possibly before the promotions program has
            // written its command line.
            WaitUntil([&] { return !install.Read(L"promotions.log").empty(); });
            EXPECT_EQ(install.Read(L"promotions.log"), "1\n");
        } else {
            ::Sleep(500);
            EXPECT_TRUE(install.Read(L"promotions.log").empty());
            // Without promotions the timer message must leave the tray running, so it is closed by
            // message afterwards.
            EXPECT_NE(::FindWindowW(nullptr, shelltest::Widen(install.trayCaption).c_str()), nullptr);
            ::PostMessageW(window, WM_TRAYCLOSE, 0, 0);
            EXPECT_TRUE(Ended(tray));
        }
    }
}
