// The main window over a main module: the pages wired to each other whatever
// order the skin names them in, the busy guards of the module and of the window
// in their orders, closing, the language commands and the delayed dump upload.
#include <gtest/gtest.h>
#include <windows.h>

#include <dbt.h>

#include <string>

#include "FileTypePageSupport.h"
#include "MainDlg.h"
#include "framework/FileVersion.h"
#include "model/UITextConstants.h"
#include "sources/CreateImagePage.h"
#include "sources/DrivePage.h"
#include "jobs/LoadingPage.h"
#include "scantypes/ScanTypePages.h"

using filetypetest::MainModuleTest;
using filetypetest::Narrow;

namespace {

// The image page before the drive page, then the loading and scan pages.
const char* kMainSkin =
    "[MainDlg]\r\nInitSize=0,0,480,320\r\nBKColor=244,246,250\r\n"
    "[MainDlg/BUTTONS]\r\n1=BtnMore,400,4,60,20,More,,,,,More\r\n2=BtnSimpleMode,300,4,90,20,Simple,,,,,Simple\r\n"
    "3=BtnStdMode,300,4,90,20,Standard,,,,,Standard\r\n"
    "[MainDlg/APPVIEWS]\r\n1=CreateImageDialog,0,30,480,280\r\n2=DriveDialog,0,30,480,280\r\n"
    "3=LoadingDialog,0,30,480,280\r\n4=ScaningDialog,0,30,480,280\r\n"
    "[DriveDialog]\r\nInitSize=0,0,480,280\r\nBKColor=250,250,250\r\n"
    "[CreateImageDialog]\r\nInitSize=0,0,480,280\r\nBKColor=250,240,240\r\n"
    "[LoadingDialog]\r\nInitSize=0,0,480,280\r\nBKColor=240,250,240\r\n"
    "[ScaningDialog]\r\nInitSize=0,0,480,280\r\nBKColor=240,240,250\r\n";

class MainWindowTest : public MainModuleTest {
protected:
    void SetUp() override {
        // A second language for the language service of the install folder.
        services.Write(L"German.cfg", "[LanguageInfo]\r\nLCID=1031\r\n");
        Start(kMainSkin);
        ASSERT_NE(module, nullptr);
    }
    // The two job pages report busy as the test says.
    void ProbeJobs() {
        module->SetBusyProbe(CUIMain::CreateImageDialog, [this](IStrelAppModuleView*) { return copying; });
        module->SetBusyProbe(CUIMain::LoadingDialog, [this](IStrelAppModuleView*) { return loading; });
        module->SetBusyProbe(CUIMain::ScaningDialog, [this](IStrelAppModuleView*) { return scanning; });
    }
    // A WM_QUIT posted by a close is taken off the queue again.
    static bool QuitPosted() {
        MSG message;
        return ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
    }
    std::string Profile(const wchar_t* file, const wchar_t* section, const wchar_t* key) {
        wchar_t value[512] = {};
        ::GetPrivateProfileStringW(section, key, L"<none>", value, 512, (services.Path() + file).c_str());
        return Narrow(value);
    }

    bool copying = false;
    bool loading = false;
    bool scanning = false;
};

TEST_F(MainWindowTest, PagesAreWiredWhateverOrderTheSkinNamesThem) {
    auto* drive = module->ViewAs<CDrivePage>(CUIMain::DriveDialog);
    auto* image = module->ViewAs<CCreateImagePage>(CUIMain::CreateImageDialog);
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->DrivePage(), drive) << "the image page was made before the drive page";
    EXPECT_EQ(drive->Engine(), module->Engine());
    // The real pages' flags are asked: neither job runs.
    EXPECT_FALSE(module->PageBusy(CUIMain::CreateImageDialog));
    EXPECT_FALSE(module->PageBusy(CUIMain::LoadingDialog));
    EXPECT_FALSE(module->PageBusy(CUIMain::ScaningDialog));
    EXPECT_FALSE(module->BusyGuard());
    // Volume notices reach the drive page; a non-volume or empty notice is harmless.
    DEV_BROADCAST_HDR port = {sizeof port, DBT_DEVTYP_PORT, 0};
    EXPECT_EQ(module->MainDialog().SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&port)), 0);
    EXPECT_EQ(module->MainDialog().SendMessage(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), 0);
    uitest::Pump(20);
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"main-window.png");
}

TEST_F(MainWindowTest, TheModuleAndTheWindowAskTheJobPagesInTheirOwnOrders) {
    ProbeJobs();
    copying = loading = true;
    const int mode = module->StartMode();
    filetypetest::MessageBoxCloser closer;
    // The module's commands: scan, loading, image page.
    EXPECT_EQ(module->Execute(mode ? L"BtnSimpleMode" : L"BtnStdMode", 0, nullptr), S_OK);
    EXPECT_EQ(closer.LastText(), std::wstring(ui_text::kBusyLoading));
    EXPECT_EQ(module->StartMode(), mode) << "refused: the mode stays";
    EXPECT_EQ(module->Execute(L"BtnPoweroff", 0, nullptr), S_OK);
    EXPECT_EQ(closer.LastText(), std::wstring(ui_text::kBusyLoading));
    EXPECT_FALSE(QuitPosted());
    // The window's "BtnMore" and close: image, scan, loading page.
    EXPECT_EQ(module->MainDialog().ExecuteCommand(L"BtnMore"), 1);
    EXPECT_EQ(closer.LastText(), std::wstring(ui_text::kBusyCreatingImage));
    module->MainDialog().SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(closer.LastText(), std::wstring(ui_text::kBusyCreatingImage));
    EXPECT_FALSE(QuitPosted());
    EXPECT_TRUE(module->MainDialog().IsWindow());
    EXPECT_EQ(closer.Closed(), 4);

    // All three: the module names the scan, the window still the image copy.
    scanning = true;
    module->Execute(L"BtnPoweroff", 0, nullptr);
    EXPECT_EQ(closer.LastText(), std::wstring(ui_text::kBusyScanning));
    module->MainDialog().ExecuteCommand(L"BtnMore");
    EXPECT_EQ(closer.LastText(), std::wstring(ui_text::kBusyCreatingImage));
    // Scan and load: both name the scan.
    copying = false;
    module->MainDialog().ExecuteCommand(L"BtnMore");
    EXPECT_EQ(closer.LastText(), std::wstring(ui_text::kBusyScanning));
    EXPECT_EQ(closer.Closed(), 7);

    // Only the loading page: both ask it.
    scanning = false;
    module->MainDialog().SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(closer.LastText(), std::wstring(ui_text::kBusyLoading));
    EXPECT_EQ(closer.Closed(), 8);
    EXPECT_FALSE(QuitPosted());

    // Nothing runs: the mode switches and a close ends the loop.
    loading = false;
    EXPECT_EQ(module->Execute(mode ? L"BtnSimpleMode" : L"BtnStdMode", 0, nullptr), S_OK);
    EXPECT_EQ(module->StartMode(), mode ? 0 : 1);
    ::PostMessageW(module->MainDialog().m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    uitest::Pump(50);
    EXPECT_EQ(closer.Closed(), 8);
    EXPECT_TRUE(QuitPosted() || !module->MainDialog().IsWindow());
}

TEST_F(MainWindowTest, LanguageCommandsSwitchLikeTheSettingsDialog) {
    services.Write(L"Ombrisel.ini", "[Common]\r\nLanguageFile=English.cfg\r\n");
    CMainDlg& main = module->MainDialog();
    main.LanguageCommands()[maindlg::kFirstLanguageCommand + 3] = 1031;
    // Not a language command of the map: nothing.
    main.SendMessage(WM_COMMAND, maindlg::kFirstLanguageCommand, 0);
    EXPECT_EQ(Profile(L"German.cfg", L"LanguageInfo", L"LCID"), "1031");
    EXPECT_EQ(Profile(L"Ombrisel.ini", L"Common", L"LanguageFile"), "English.cfg");

    main.SendMessage(WM_COMMAND, maindlg::kFirstLanguageCommand + 3, 0);
    LANGID current = 0;
    module->Language()->GetLanguage(&current, 0);
    EXPECT_EQ(current, 1031);
    EXPECT_EQ(Profile(L"Tarrowin.dll.cfg", L"LanguageInfo", L"LCID"), "1031") << "every *.cfg file";
    EXPECT_EQ(Profile(L"Ombrisel.ini", L"Common", L"LanguageFile"), "German.cfg");

    // The same language again changes nothing.
    services.Write(L"Ombrisel.ini", "[Common]\r\nLanguageFile=English.cfg\r\n");
    main.SendMessage(WM_COMMAND, maindlg::kFirstLanguageCommand + 3, 0);
    EXPECT_EQ(Profile(L"Ombrisel.ini", L"Common", L"LanguageFile"), "English.cfg");
}

TEST_F(MainWindowTest, TheDelayedUploadSendsNothingWithoutACollectorAndRemovesTriedDumps) {
    filetypetest::Scratch dumps;
    CMainDlg& main = module->MainDialog();
    main.SetDumpFolder(dumps.Path());
    dumps.Write(L"a.dmp", std::string(1000, 'a'));
    dumps.Write(L"keep.txt", "not a dump");

    // No collector set: the job runs and leaves the dumps.
    main.SendMessage(WM_TIMER, maindlg::kDumpUploadTimer, 0);
    main.StopDelayedJobs();
    EXPECT_TRUE(dumps.Exists(L"a.dmp"));

    // A collector that refuses: every tried dump goes all the same. The timer is
    // killed when it fires, so the job runs once a start; this start's second
    // run is the test's own.
    module->Settings()->SetSectionString(L"StartConfig", L"CrashCollector", L"http://127.0.0.1:9", 0, 0);
    main.SendMessage(WM_TIMER, maindlg::kDumpUploadTimer, 0);
    main.StopDelayedJobs();
    EXPECT_FALSE(dumps.Exists(L"a.dmp"));
    EXPECT_TRUE(dumps.Exists(L"keep.txt"));
}

class StartModeTest : public MainModuleTest {};

TEST_F(StartModeTest, TheStoredModeShowsItsStartPageAndModeButton) {
    if (::GetFileAttributesW((filetypetest::ProgramFolder() + L"skins\\default\\skin.ini").c_str()) ==
        INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no shipped skin beside the tests";
    struct Case {
        const char* stored;
        bool simple;
    } cases[] = {{"", false}, {"[Dovrane]\r\nStartMode=0\r\n", false}, {"[Dovrane]\r\nStartMode=3\r\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        storedSettings = c.stored;
        StartOnDefaultSkin();
        ASSERT_NE(module, nullptr);
        auto* standard = module->ViewAs<CScanTypePage>(CUIMain::ScanTypeDialog);
        auto* simple = module->ViewAs<CSimpleScanPage>(CUIMain::SimpleScanDialog);
        ASSERT_NE(standard, nullptr);
        ASSERT_NE(simple, nullptr);
        EXPECT_EQ(simple->IsWindowVisible() != FALSE, c.simple);
        EXPECT_EQ(standard->IsWindowVisible() != FALSE, !c.simple);
        nsSkin::CSkinButton* simpleButton = module->MainDialog().FindSkinButton(L"BtnSimpleMode");
        nsSkin::CSkinButton* standardButton = module->MainDialog().FindSkinButton(L"BtnStdMode");
        ASSERT_NE(simpleButton, nullptr);
        ASSERT_NE(standardButton, nullptr);
        EXPECT_EQ(simpleButton->IsWindowVisible() != FALSE, c.simple);
        EXPECT_EQ(standardButton->IsWindowVisible() != FALSE, !c.simple);
        // The mode button swaps the pages and writes the mode back.
        module->Execute(c.simple ? L"BtnSimpleMode" : L"BtnStdMode", 0, nullptr);
        EXPECT_EQ(module->Settings()->GetInt(ui_text::kSectionDovrane, ui_text::kKeyStartMode, -1, 1, 0), c.simple ? 0 : 1);
        EXPECT_EQ(simple->IsWindowVisible() != FALSE, !c.simple);
        EXPECT_EQ(standard->IsWindowVisible() != FALSE, c.simple);
        Stop();
    }
}

}  // namespace

namespace {

class MoreMenuTest : public MainModuleTest {
protected:
    void TearDown() override { CMainDlg::SetHelpOpener(nullptr); }
};

HWND ShownPopupMenu() {
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    return menu && ::IsWindowVisible(menu) ? menu : nullptr;
}

void PressKey(WORD key) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, input, sizeof(INPUT));
}

POINT CentreOf(HWND window) {
    RECT r = {};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

template <class Condition>
bool PumpUntil(Condition done, DWORD timeoutMs = 15000) {
    for (const DWORD start = ::GetTickCount(); !done(); uitest::Pump(20))
        if (::GetTickCount() - start > timeoutMs) return false;
    return true;
}

}  // namespace

// The "•••" menu as the user opens it: Help opens the help file that ships
// beside the program, About shows the program's name and its version.
TEST_F(MoreMenuTest, HelpOpensTheShippedHelpFileAndAboutNamesTheProgramAndItsVersion) {
    withVersionService = true;
    // The version service gives the running program's version: here that of Dovrane.exe.
    wchar_t version[32] = {};
    ASSERT_TRUE(GetFileVersionString((filetypetest::ProgramFolder() + L"Dovrane.exe").c_str(), version, 32));
    versionValues = "Version=" + Narrow(version) + "\r\n";
    StartOnDefaultSkin();
    ASSERT_NE(module, nullptr);
    CMainDlg& main = module->MainDialog();
    main.ShowWindow(SW_SHOW);
    uitest::Pump(100);
    nsSkin::CSkinControl* more = main.FindControl(L"BtnMore");
    ASSERT_TRUE(more && more->IsWindowVisible());
    std::vector<std::wstring> opened;
    CMainDlg::SetHelpOpener([&](const std::wstring& path) { opened.push_back(path); });

    {
        // The menu's first item.
        filetypetest::LoopHook pick([] { return ShownPopupMenu() != nullptr; }, [&] {
            uitest::Pump(100);
            uitest::SaveScreenshot(main.m_hWnd, L"more-menu-default-skin.png");
            PressKey(VK_DOWN);
            PressKey(VK_RETURN);
        });
        uitest::Click(CentreOf(more->m_hWnd));
        ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); })) << "Help opened nothing";
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], filetypetest::ProgramFolder() + L"Help\\Dovrane.html");
    const std::string help = uitest::ReadFileBytes(opened[0]);
    for (const char* part : {"The pages", "Drives", "Results", "What Dovrane never does",
                             "never writes to the device it scans"})
        EXPECT_NE(help.find(part), std::string::npos) << part;

    // The menu's last item.
    filetypetest::MessageBoxCloser closer;
    {
        filetypetest::LoopHook pick([] { return ShownPopupMenu() != nullptr; }, [&] {
            PressKey(VK_UP);
            PressKey(VK_RETURN);
        });
        uitest::Click(CentreOf(more->m_hWnd));
        ASSERT_TRUE(PumpUntil([&] { return closer.Closed() >= 1; })) << "About showed nothing";
    }
    EXPECT_EQ(opened.size(), 1u);
    const std::wstring about = closer.LastText();
    EXPECT_EQ(about.find(L"Dovrane\r\nVersion " + std::wstring(version) + L"\r\n"), 0u) << Narrow(about);
    EXPECT_NE(about.find(L"only ever reads the scanned device"), std::wstring::npos) << Narrow(about);
}
