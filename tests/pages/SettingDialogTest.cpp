// The settings dialog over a main module: the scan options read from and written
// to the settings, the language box and the language files of the install
// folder, the settings command with its busy guard and the main window's command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTypePageSupport.h"
#include "MainDlg.h"
#include "SettingDlg.h"
#include "model/UITextConstants.h"
#include "sources/CreateImagePage.h"

using filetypetest::MainModuleTest;
using filetypetest::Narrow;

namespace {

// SettingDlg stands among the main window's views, which is how the module comes to have the
// dialog object. CreateImageDialog is there for the busy test, which needs a page whose job can be
// said to run.
const char* kSettingSkin =
    "[MainDlg]\r\nInitSize=0,0,400,300\r\nBKColor=244,246,250\r\n"
    "[MainDlg/BUTTONS]\r\n1=BtnMore,300,4,60,20,More,,,,,More\r\n"
    "[MainDlg/APPVIEWS]\r\n1=SettingDlg,0,0,10,10\r\n2=CreateImageDialog,0,40,400,200\r\n"
    "[SettingDlg]\r\nInitSize=0,0,300,240\r\nWindowtype=1\r\nBKColor=244,246,250\r\nMain=main.png\r\nOver=over.png\r\n"
    "Down=down.png\r\nDisabled=disabled.png\r\n"
    "[SettingDlg/COMBOBOXINFO]\r\n"
    "1=CBLanguage,10,150,180,22,Language,0,0,0,255,255,255,0,0,0,255,255,255,0,0,0,200,200,200,0\r\n"
    "[SettingDlg/BUTTONS]\r\n"
    "1=BtnScanAllFile,10,10,90,22,All,T,,,,All files\r\n"
    "2=BtnScanDeleteFile,110,10,90,22,Deleted,T,,,,Deleted files\r\n"
    "3=BtnFAT12,10,50,60,22,FAT12,T,,,,FAT12\r\n"
    "4=BtnFAT16,80,50,60,22,FAT16,T,,,,FAT16\r\n"
    "5=BtnFAT32,150,50,60,22,FAT32,T,,,,FAT32\r\n"
    "6=BtnexFAT,220,50,60,22,exFAT,T,,,,exFAT\r\n"
    "7=BtnNTFS,10,90,60,22,NTFS,T,,,,NTFS\r\n"
    "8=BtnHFSPLUS,80,90,60,22,HFS+,T,,,,HFS+\r\n"
    "9=BtnEXTX,150,90,60,22,ext,T,,,,ext\r\n"
    "10=BtnISO9660,220,90,60,22,ISO,T,,,,ISO\r\n"
    "11=BtnSettingOK,60,200,80,24,OK,,,,,OK\r\n"
    "12=BtnSettingCancel,160,200,80,24,Cancel,,,,,Cancel\r\n"
    "13=BtnSettingClose,276,4,20,20,Close,,,,,X\r\n";

const wchar_t* const kScopeButtons[] = {L"BtnScanAllFile", L"BtnScanDeleteFile"};

class SettingDialogTest : public MainModuleTest {
protected:
    void WriteFaces(const filetypetest::Scratch& folder) override {
        // Each rectangle is a control of the skin text above, turned from x, y, width, height into
        // left, top, right, bottom: "BtnFAT16,80,50,60,22" gives 80, 50, 140, 72. The two have to
        // be changed together, or the faces no longer fit the controls.
        filetypetest::WriteDialogFaces(folder, L"", 300, 240,
                                       {{10, 10, 100, 32}, {110, 10, 200, 32}, {10, 50, 70, 72}, {80, 50, 140, 72},
                                        {150, 50, 210, 72}, {220, 50, 280, 72}, {10, 90, 70, 112},
                                        {80, 90, 140, 112}, {150, 90, 210, 112}, {220, 90, 280, 112},
                                        {10, 150, 190, 172}, {60, 200, 140, 224}, {160, 200, 240, 224},
                                        {276, 4, 296, 24}});
    }
    // `stored` goes into section "Dovrane" of the settings before the dialog first
    // runs; the install folder (the services' own) holds two more language files.
    void StartWith(const std::vector<std::pair<const wchar_t*, int>>& stored) {
        services.Write(L"German.cfg", "[LanguageInfo]\r\nLCID=1031\r\n[Common]\r\nOK=Gut\r\n");
        services.Write(L"Spanish.cfg", "[LanguageInfo]\r\nLCID=3082\r\n");
        Start(kSettingSkin);
        ASSERT_NE(module, nullptr);
        // The values can only be set after Start, which makes the module and with it the settings,
        // and they have to be there before the dialog runs and shows them.
        for (const auto& value : stored)
            module->Settings()->SetInt(ui_text::kSectionDovrane, value.first, value.second, 0, 0);
        dialog = module->SettingDialog();
        ASSERT_NE(dialog, nullptr) << "made by the main window's skin as a dialog object";
        EXPECT_FALSE(dialog->IsWindow()) << "no window until it runs";
    }
    // One question for two kinds of control: a button gives its checked state, the box
    // "CBLanguage" the index of its selected row.
    int State(const wchar_t* name) { return static_cast<int>(module->GetItemValue(name, 0)); }
    // -7 is the answer for a key that is not stored. No test stores it, so a missing key can be
    // told from a written 0, 1 or 2.
    int Stored(const wchar_t* key) { return module->Settings()->GetInt(ui_text::kSectionDovrane, key, -7, 1, 0); }
    void Click(const wchar_t* name) {
        dialog->OnButtonClicked(name);
        uitest::Pump(10);
    }
    // Runs the dialog; `inside` acts while it is up.
    INT_PTR Run(const std::function<void()>& inside) {
        // DoModal returns only when the dialog ends, so the hook is set up before it and `inside`
        // acts from the dialog's own message loop. `inside` has to click a button that ends the
        // dialog, or the test hangs. The result tells which way it ended, IDOK or IDCANCEL.
        filetypetest::LoopHook hook([&] { return dialog->IsWindow() && dialog->IsWindowVisible(); }, inside);
        INT_PTR result = dialog->DoModal();
        EXPECT_TRUE(hook.Ran());
        return result;
    }
    std::string Profile(const wchar_t* file, const wchar_t* section, const wchar_t* key) {
        wchar_t value[512] = {};
        ::GetPrivateProfileStringW(section, key, L"<none>", value, 512, (services.Path() + file).c_str());
        return Narrow(value);
    }

    CSettingDlg* dialog = nullptr;
};

TEST_F(SettingDialogTest, WithoutKeysEveryFileSystemIsOnAndAllFilesTheScope) {
    // A missing key scans every sector: the dialog shows "All files".
    StartWith({});
    INT_PTR result = Run([&] {
        EXPECT_EQ(State(L"BtnScanAllFile"), CSettingDlg::kChecked);
        EXPECT_EQ(State(L"BtnScanDeleteFile"), CSettingDlg::kUnchecked);
        // kFileSystems pairs a button with its settings key, so this loop and the one after the
        // dialog cover the same file systems.
        for (const scanoptions::FileSystemOption& option : scanoptions::kFileSystems)
            EXPECT_EQ(State(option.button), CSettingDlg::kChecked) << Narrow(option.button);
        uitest::Pump(50);
        uitest::SaveScreenshot(dialog->m_hWnd, L"setting-dialog.png");
        Click(L"BtnSettingOK");
    });
    EXPECT_EQ(result, IDOK);
    // Confirmed unchanged: the defaults are written as the stored values.
    EXPECT_EQ(Stored(L"ScanAllFile"), 1);
    for (const scanoptions::FileSystemOption& option : scanoptions::kFileSystems)
        EXPECT_EQ(Stored(option.key), 2) << Narrow(option.key);
    EXPECT_FALSE(dialog->IsWindow());
}

TEST_F(SettingDialogTest, StoredOptionsAreShownAndTheButtonsWriteTheirKeys) {
    // A scope of 3 means deleted files only (free space); only 1 turns a file system off; 0 and 7 are on.
    StartWith({{L"ScanAllFile", 3}, {L"FAT12", 1}, {L"FAT16", 0}, {L"EXTX", 1}, {L"NTFS", 7}});
    INT_PTR result = Run([&] {
        EXPECT_EQ(State(L"BtnScanAllFile"), CSettingDlg::kUnchecked);
        EXPECT_EQ(State(L"BtnScanDeleteFile"), CSettingDlg::kChecked);
        EXPECT_EQ(State(L"BtnFAT12"), CSettingDlg::kUnchecked);
        EXPECT_EQ(State(L"BtnFAT16"), CSettingDlg::kChecked);
        EXPECT_EQ(State(L"BtnEXTX"), CSettingDlg::kUnchecked);
        EXPECT_EQ(State(L"BtnNTFS"), CSettingDlg::kChecked);
        // The two scope buttons behave as a radio pair: a checked one stays checked.
        Click(L"BtnScanAllFile");
        EXPECT_EQ(State(L"BtnScanAllFile"), CSettingDlg::kChecked);
        EXPECT_EQ(State(L"BtnScanDeleteFile"), CSettingDlg::kUnchecked);
        Click(L"BtnScanDeleteFile");
        EXPECT_EQ(State(L"BtnScanAllFile"), CSettingDlg::kUnchecked);
        EXPECT_EQ(State(L"BtnScanDeleteFile"), CSettingDlg::kChecked);
        Click(L"BtnScanDeleteFile");
        EXPECT_EQ(State(L"BtnScanDeleteFile"), CSettingDlg::kChecked);
        // Toggles.
        Click(L"BtnEXTX");
        Click(L"BtnexFAT");
        Click(L"BtnISO9660");
        Click(L"BtnISO9660");
        EXPECT_EQ(State(L"BtnEXTX"), CSettingDlg::kChecked);
        EXPECT_EQ(State(L"BtnexFAT"), CSettingDlg::kUnchecked);
        Click(L"BtnSettingOK");
    });
    EXPECT_EQ(result, IDOK);
    // Traced from the stored values: scope 3 is written back as 2; FAT16's 0 and NTFS's 7 were
    // shown as on and become 2; EXTX was 1 and one click makes it 2; exFAT had no key, so it was
    // on, and one click makes it 1 under the key "nexFAT"; ISO9660 is clicked twice and ends on,
    // at 2; FAT12 is not touched and stays 1.
    struct Expect {
        const wchar_t* key;
        int value;
    } expected[] = {{L"ScanAllFile", 2}, {L"FAT12", 1}, {L"FAT16", 2}, {L"FAT32", 2}, {L"nexFAT", 1},
                    {L"NTFS", 2},        {L"HFSPLUS", 2}, {L"EXTX", 2}, {L"ISO9660", 2}};
    for (const Expect& e : expected) EXPECT_EQ(Stored(e.key), e.value) << Narrow(e.key);
    // What the scan reads back.
    EXPECT_TRUE(scanoptions::DeletedFilesOnly(module->Settings()));
    EXPECT_FALSE(scanoptions::FileSystemOn(module->Settings(), L"nexFAT"));
    EXPECT_TRUE(scanoptions::FileSystemOn(module->Settings(), L"EXTX"));
}

TEST_F(SettingDialogTest, CancelAndCloseWriteNothing) {
    StartWith({{L"FAT32", 1}});
    const std::string german = Profile(L"German.cfg", L"LanguageInfo", L"LCID");
    // One dialog object runs twice, and each round changes a toggle, the scope and the language
    // before leaving, so there is something of each kind to discard.
    for (const wchar_t* button : {L"BtnSettingCancel", L"BtnSettingClose"}) {
        INT_PTR result = Run([&] {
            Click(L"BtnFAT32");
            Click(L"BtnScanAllFile");
            dialog->OnComboSelChanged(L"CBLanguage", 1, L"");
            Click(button);
        });
        EXPECT_EQ(result, IDCANCEL) << Narrow(button);
        EXPECT_EQ(Stored(L"FAT32"), 1) << Narrow(button);
        EXPECT_EQ(Stored(L"ScanAllFile"), -7) << Narrow(button);
        EXPECT_EQ(dialog->LanguageChanged(), 0);
        EXPECT_EQ(Profile(L"German.cfg", L"LanguageInfo", L"LCID"), german);
        // Row 1 is German, 1031, which German.cfg holds anyway. Only Spanish.cfg would show the
        // choice being written: its 3082 would turn into 1031.
        EXPECT_EQ(Profile(L"Spanish.cfg", L"LanguageInfo", L"LCID"), "3082");
    }
}

TEST_F(SettingDialogTest, TheChosenLanguageGoesToTheServiceEveryCfgFileAndAnExistingOmbriselIni) {
    // The Windows file search can match x.cfgx with "*.cfg" through its short 8.3 name, so the
    // ending is worth a case of its own. Folder.cfg has the right ending but is a directory.
    // Ombrisel.ini has to exist beforehand, because a missing one is not made.
    services.Write(L"x.cfgx", "[LanguageInfo]\r\nName=Other\r\n");
    ::CreateDirectoryW((services.Path() + L"Folder.cfg").c_str(), nullptr);
    services.Write(L"Ombrisel.ini", "[Common]\r\nLanguageFile=English.cfg\r\n");
    StartWith({});
    // Asked of the system because the name of a language depends on the language Windows runs in;
    // a fixed text would fail on other machines.
    wchar_t spanish[512] = {};
    ::GetLocaleInfoW(MAKELCID(3082, SORT_DEFAULT), LOCALE_SLANGUAGE, spanish, 512);
    // The checks have a function of their own because a failed ASSERT returns from the function it
    // stands in. Here that skips only the remaining checks: the hook still clicks OK and the
    // dialog ends. An ASSERT directly in the hook would leave the dialog open and DoModal waiting.
    auto inside = [&] {
        nsSkin::CSkinComboBox* box = dialog->FindSkinComboBox(L"CBLanguage");
        ASSERT_NE(box, nullptr);
        // The service's languages in its order, named by the built-in table or the system.
        ASSERT_EQ(box->GetCount(), 3);
        EXPECT_EQ(box->GetItemText(0), L"English");
        EXPECT_EQ(box->GetItemText(1), L"Deutsch");
        EXPECT_EQ(box->GetItemText(2), std::wstring(spanish));
        // at() throws for a missing key, so count() is asked first and -1 means that there is no
        // entry.
        EXPECT_EQ(dialog->LanguagePositions().count(3082) ? dialog->LanguagePositions().at(3082) : -1, 2);
        EXPECT_EQ(State(L"CBLanguage"), 0) << "the current language is selected";
        // The user's choice survives the controls being brought in line.
        box->SetCurSel(1);
        dialog->OnComboSelChanged(L"CBLanguage", 1, L"Deutsch");
        dialog->UpdateItems(L"");
        EXPECT_EQ(box->GetCurSel(), 1);
    };
    INT_PTR result = Run([&] {
        inside();
        Click(L"BtnSettingOK");
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog->LanguageChanged(), 1);
    LANGID current = 0;
    module->Language()->GetLanguage(&current, 0);
    EXPECT_EQ(current, 1031);
    EXPECT_EQ(Profile(L"German.cfg", L"LanguageInfo", L"LCID"), "1031");
    // The chosen language's number goes into the other languages' files as well: 3082 becomes 1031
    // here.
    EXPECT_EQ(Profile(L"Spanish.cfg", L"LanguageInfo", L"LCID"), "1031");
    EXPECT_EQ(Profile(L"x.cfgx", L"LanguageInfo", L"LCID"), "<none>") << "only names ending in .cfg";
    DWORD folder = ::GetFileAttributesW((services.Path() + L"Folder.cfg").c_str());
    EXPECT_TRUE(folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(Profile(L"Ombrisel.ini", L"Common", L"LanguageFile"), "German.cfg");
    ::RemoveDirectoryW((services.Path() + L"Folder.cfg").c_str());
}

TEST_F(SettingDialogTest, WithoutOmbriselIniNoneIsMadeAndAnEmptyInstallFolderWritesNothing) {
    StartWith({});
    Run([&] {
        dialog->OnComboSelChanged(L"CBLanguage", 2, L"");
        Click(L"BtnSettingOK");
    });
    // Row 2 is Spanish, so the 1031 of German.cfg becomes 3082.
    EXPECT_EQ(Profile(L"German.cfg", L"LanguageInfo", L"LCID"), "3082");
    // WritePrivateProfileString creates a missing file when it writes, so a write without asking
    // for the file first would show here.
    EXPECT_FALSE(services.Exists(L"Ombrisel.ini"));

    // Relative names would land in the current folder.
    filetypetest::Scratch current;
    current.Write(L"Here.cfg", "[LanguageInfo]\r\nLCID=1033\r\n");
    current.Write(L"Ombrisel.ini", "[Common]\r\nLanguageFile=English.cfg\r\n");
    // The current folder belongs to the whole process. It is put back before the checks, so a
    // failed one can't leave later tests in the scratch folder.
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(current.Path().c_str()));
    // 1031 differs from the 1033 in Here.cfg, so a write that went to the current folder would
    // show in the file's text.
    settingdlg::WriteLanguageFiles(L"", 1031, module->Language());
    ::SetCurrentDirectoryW(previous);
    EXPECT_EQ(current.Read(L"Here.cfg"), "[LanguageInfo]\r\nLCID=1033\r\n");
    EXPECT_EQ(current.Read(L"Ombrisel.ini"), "[Common]\r\nLanguageFile=English.cfg\r\n");
}

TEST_F(SettingDialogTest, TheSettingsCommandRefusesWhileAJobRunsAndTheMainWindowsCommandRunsIt) {
    StartWith({});
    ASSERT_NE(module->ViewAs<CCreateImagePage>(CUIMain::CreateImageDialog), nullptr);
    // Read by the probe through a reference: setting it to false below ends the job without a new
    // probe.
    bool copying = true;
    module->SetBusyProbe(CUIMain::CreateImageDialog, [&](IStrelAppModuleView*) { return copying; });
    {
        filetypetest::MessageBoxCloser closer;
        // A refused command returns S_OK too, so the refusal is read from the missing window and
        // the one message box.
        EXPECT_EQ(module->Execute(L"BtnSetting", 0, nullptr), S_OK);
        EXPECT_FALSE(dialog->IsWindow());
        EXPECT_EQ(closer.Closed(), 1);
        EXPECT_EQ(closer.LastText(), std::wstring(ui_text::kBusyCreatingImage));
        // The main window's "BtnMore" asks the same page.
        module->MainDialog().ExecuteCommand(L"BtnMore");
        EXPECT_EQ(closer.Closed(), 2);
    }
    copying = false;
    // Not busy: the command runs the dialog modally.
    filetypetest::LoopHook ok([&] { return dialog->IsWindow() && dialog->IsWindowVisible(); },
                              [&] { Click(L"BtnSettingOK"); });
    module->Execute(L"BtnSetting", 0, nullptr);
    EXPECT_TRUE(ok.Ran());
    EXPECT_EQ(Stored(L"ScanAllFile"), 1);
    EXPECT_EQ(dialog->LanguageChanged(), 1) << "the language is confirmed with every OK";

    // The main window's command 1537 runs it too.
    module->Settings()->SetInt(ui_text::kSectionDovrane, L"FAT12", 1, 0, 0);
    // The two nested requests have to return at once while the dialog stays up. If one of them ran
    // a second modal loop, the clicks after it would not be reached and the outer call would not
    // return. FAT12 starts at 1, so one click and OK store 2.
    filetypetest::LoopHook toggle([&] { return dialog->IsWindow() && dialog->IsWindowVisible(); }, [&] {
        // Asked again while it runs: the running dialog stays the only one.
        module->MainDialog().SendMessage(WM_COMMAND, maindlg::kCommandSettings, 0);
        module->Execute(L"BtnSetting", 0, nullptr);
        EXPECT_TRUE(dialog->IsWindowVisible());
        Click(L"BtnFAT12");
        Click(L"BtnSettingOK");
    });
    module->MainDialog().SendMessage(WM_COMMAND, maindlg::kCommandSettings, 0);
    EXPECT_TRUE(toggle.Ran());
    EXPECT_EQ(Stored(L"FAT12"), 2);
}

class SettingDialogShippedSkin : public MainModuleTest {};

TEST_F(SettingDialogShippedSkin, TheShippedSkinsDialogRunsFromTheMainWindowsButton) {
    if (::GetFileAttributesW((filetypetest::ProgramFolder() + L"skins\\default\\skin.ini").c_str()) ==
        INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no shipped skin beside the tests";
    StartOnDefaultSkin();
    ASSERT_NE(module, nullptr);
    CSettingDlg* dialog = module->SettingDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(module->MainDialog().FindSkinButton(L"BtnSetting"), nullptr);
    // EXPECT and not ASSERT in here, with the box tested before use: leaving the function early
    // would skip the click on Cancel, and the dialog would stay up with the test waiting for it.
    filetypetest::LoopHook hook([&] { return dialog->IsWindow() && dialog->IsWindowVisible(); }, [&] {
        for (const wchar_t* name : kScopeButtons) EXPECT_NE(dialog->FindSkinButton(name), nullptr) << Narrow(name);
        for (const scanoptions::FileSystemOption& option : scanoptions::kFileSystems)
            EXPECT_NE(dialog->FindSkinButton(option.button), nullptr) << Narrow(option.button);
        nsSkin::CSkinComboBox* box = dialog->FindSkinComboBox(L"CBLanguage");
        EXPECT_NE(box, nullptr);
        if (box) EXPECT_GE(box->GetCount(), 1);
        uitest::Pump(200);
        uitest::SaveScreenshot(dialog->m_hWnd, L"setting-dialog-default-skin.png");
        dialog->OnButtonClicked(L"BtnSettingCancel");
    });
    // As the user presses it: through the main window's button.
    module->MainDialog().OnButtonClicked(L"BtnSetting");
    // A dialog that did not come up would leave the checks in the hook undone, so the run of the
    // hook is checked as well.
    EXPECT_TRUE(hook.Ran());
    EXPECT_FALSE(dialog->IsWindow());
    EXPECT_EQ(dialog->LanguageChanged(), 0);
}

}  // namespace
