// The main module's wizard over the drive and file-type pages of the shipped
// skin: the scan requests the drive page's choices, the scan type, the simple
// categories and the settings make.
#include <gtest/gtest.h>

#include <algorithm>

#include "DrivePageSupport.h"
#include "TestSupport.h"
#include "FileTypePageSupport.h"
#include "UIMain.h"
#include "model/UITextConstants.h"
#include "sources/DrivePage.h"
#include "scantypes/FileTypePage.h"
#include "results/ResultsDlg.h"
#include "model/ScanJob.h"
#include "model/ScanWork.h"
#include "../model/ScanFakes.h"
#include "SettingDlg.h"
#include "jobs/ScaningPage.h"

namespace {

bool Shown(nsSkin::CSkinDialogEx* page) { return page && page->IsWindow() && page->IsWindowVisible(); }

POINT CentreOf(HWND window) {
    RECT r = {};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::vector<std::wstring> Jobs(const ScanRequest& request) {
    std::vector<std::wstring> texts;
    for (const ScanJob& job : request.jobs) texts.push_back(scanjob::Describe(job));
    return texts;
}

using Texts = std::vector<std::wstring>;

class WizardCommandsTest : public filetypetest::MainModuleTest {
protected:
    void SetUp() override {
        // The shipped file types.
        for (const wchar_t* name : {L"DefaultSetting.xml", L"RawDefaultSetting.xml"})
            settings.CopyIn(filetypetest::ProgramFolder() + name, name);
        StartOnDefaultSkin();
        module->m_startScanJobs = [this](ScanRequest* request) {
            EXPECT_EQ(request, &module->Request());
            ++scansStarted;
        };
        drive = module->ViewAs<CDrivePage>(CUIMain::DriveDialog);
        fileTypes = module->FileTypePage();
        ASSERT_NE(drive, nullptr);
        ASSERT_NE(fileTypes, nullptr);
        ASSERT_TRUE(drive->RootItems().empty()) << "the tree fills on first use";
        drive->SetSystems(&machine.disks, &machine.letters);
        drive->SetEngine(&machine.engine);
    }
    controls::CColumnTreeCtrl& Tree() { return drive->Tree(); }
    void Select(HTREEITEM row) {
        Tree().m_Tree.SelectItem(row);
        uitest::Pump(20);
    }
    HTREEITEM Root(size_t i) { return drivetest::RootRows(Tree()).at(i); }
    HTREEITEM Child(size_t root, size_t i) { return drivetest::ChildRows(Tree(), Root(root)).at(i); }
    ScanRequest& Request() { return module->Request(); }
    void SetSetting(const wchar_t* key, int value) { module->Settings()->SetInt(L"Dovrane", key, value, 1, 0); }
    Texts ClassTypes(std::initializer_list<const wchar_t*> classes) {
        Texts types;
        for (const wchar_t* name : classes) fileTypes->GetClassTypes(name, &types);
        return types;
    }

    drivetest::Machine machine;
    int scansStarted = 0;
    CDrivePage* drive = nullptr;
    CFileTypePage* fileTypes = nullptr;
};

}  // namespace

TEST_F(WizardCommandsTest, TheStandardModesScanTypesThroughTheDrivePage) {
    if (module->StartMode()) module->Execute(L"BtnSimpleMode", 0, nullptr);
    // Format recovery of the whole fixed disk: its deep scan alone.
    module->Execute(L"BtnFormatRecovery", 0, nullptr);
    module->Execute(L"BtnFileTypeNext", 0, nullptr);
    ASSERT_TRUE(drivetest::PumpUntil([&] { return Shown(drive); }));
    EXPECT_FALSE(drive->VolumesOnly());
    ASSERT_EQ(drivetest::RootRows(Tree()).size(), 3u);
    Select(Root(0));
    module->Execute(L"btndrivescan", 0, nullptr);
    EXPECT_EQ(Jobs(Request()), (Texts{L"disk deep 0"}));
    EXPECT_EQ(scansStarted, 1);
    EXPECT_EQ(Request().jobs[0].source, drive->ItemOf(Root(0)));
    Texts checked;
    fileTypes->GetCheckedTypes(&checked);
    EXPECT_EQ(Request().extensions, checked) << "the file-type page's checked types";
    EXPECT_EQ(Request().fileSystems, scanjob::AllFileSystems()) << "nothing stored: every file system";
    EXPECT_EQ(Request().freeSpaceOnly, 0);

    // All of it: the disk, then each of its volumes in tree order.
    module->Execute(L"BtnAllRecovery", 0, nullptr);
    module->Execute(L"BtnFileTypeNext", 0, nullptr);
    Select(Root(0));
    SetSetting(L"NTFS", 1);
    SetSetting(L"EXTX", 2);
    SetSetting(L"ScanAllFile", 2);
    module->Execute(L"BtnDriveScan", 0, nullptr);
    EXPECT_EQ(Jobs(Request()), (Texts{L"disk deep 2", L"volume quick", L"volume quick"}));
    EXPECT_EQ(Request().jobs[1].source, drive->ItemOf(Child(0, 0)));
    EXPECT_EQ(Request().jobs[2].source, drive->ItemOf(Child(0, 1)));
    EXPECT_EQ(Request().fileSystems, (FileSystemTypeSet{0, 1, 2, 3, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Request().freeSpaceOnly, 1);

    // Undelete offers volumes only; a raw scan of a volume is one signature scan.
    module->Execute(L"BtnUndeleteRecovery", 0, nullptr);
    module->Execute(L"BtnFileTypeNext", 0, nullptr);
    EXPECT_TRUE(drive->VolumesOnly());
    module->Execute(L"BtnRawRecovery", 0, nullptr);
    module->Execute(L"BtnFileTypeNext", 0, nullptr);
    EXPECT_FALSE(drive->VolumesOnly());
    Select(Child(1, 0));
    module->Execute(L"BtnDriveScan", 0, nullptr);
    EXPECT_EQ(Jobs(Request()), (Texts{L"volume deep 1"}));

    // Nothing selected: nothing changes.
    Tree().m_Tree.SelectItem(nullptr);
    module->Execute(L"BtnDriveScan", 0, nullptr);
    module->Execute(L"BtnDriveNext", 0, nullptr);
    EXPECT_EQ(Jobs(Request()), (Texts{L"volume deep 1"}));
    EXPECT_EQ(scansStarted, 3);

    // "Next" builds the jobs and leads to the file-type page, whose way on is the scan.
    Select(Root(1));
    module->Execute(L"BtnDriveNext", 0, nullptr);
    EXPECT_EQ(Jobs(Request()), (Texts{L"disk deep 1"}));
    ASSERT_TRUE(drivetest::PumpUntil([&] { return Shown(fileTypes); }));
    EXPECT_TRUE(fileTypes->FindSkinButton(L"BtnFileTypeScan")->IsWindowVisible());
    EXPECT_FALSE(fileTypes->FindSkinButton(L"BtnFileTypeNext")->IsWindowVisible());
    module->Execute(L"BtnFileTypeScan", 0, nullptr);
    EXPECT_EQ(scansStarted, 4);
    EXPECT_EQ(Jobs(Request()), (Texts{L"disk deep 1"}));
    EXPECT_EQ(Request().fileSystems, (FileSystemTypeSet{0, 1, 2, 3, 6, 7, 8, 9, 10})) << "the settings, as for BtnDriveScan";
    EXPECT_EQ(Request().freeSpaceOnly, 1);
    module->Execute(L"BtnDriveBack", 0, nullptr);
    EXPECT_TRUE(drivetest::PumpUntil([&] { return Shown(fileTypes); }));
}

TEST_F(WizardCommandsTest, TheSimpleModesCategoriesAndRemovableMedia) {
    if (!module->StartMode()) module->Execute(L"BtnStdMode", 0, nullptr);
    // Documents on a volume: both scans of it, the office and document types.
    module->Execute(L"BtnSimpelDoc", 0, nullptr);
    ASSERT_TRUE(drivetest::PumpUntil([&] { return Shown(drive); }));
    Select(Child(0, 0));
    module->Execute(L"BtnDriveScan", 0, nullptr);
    EXPECT_EQ(Jobs(Request()), (Texts{L"volume quick", L"volume deep 2"}));
    const Texts documents = ClassTypes({L"Microsoft Office", L"Document"});
    EXPECT_FALSE(documents.empty());
    EXPECT_EQ(Request().extensions, documents);

    // Pictures on a whole disk: its deep scan in both modes rebuilds its FAT32 and
    // ext volumes, which get no quick scan of their own (they would be listed twice).
    module->Execute(L"BtnSimpelPhoto", 0, nullptr);
    Select(Root(1));
    module->Execute(L"BtnDriveScan", 0, nullptr);
    EXPECT_EQ(Jobs(Request()), (Texts{L"disk deep 2"}));
    EXPECT_EQ(Request().extensions, ClassTypes({L"Picture"}));
    // With FAT32 left out of the deep scan, its volume keeps its quick scan.
    SetSetting(L"FAT32", 1);
    module->Execute(L"BtnDriveScan", 0, nullptr);
    EXPECT_EQ(Jobs(Request()), (Texts{L"disk deep 2", L"volume quick"}));
    EXPECT_EQ(Request().jobs[1].source, drive->ItemOf(Child(1, 0)));
    SetSetting(L"FAT32", 2);

    // No removable disk: the simple page says so and nothing changes.
    machine.disks.disks[L"\\\\?\\disk#1"].removable = 0;
    module->Execute(L"BtnDriveBack", 0, nullptr);
    nsSkin::CSkinDialogEx* simple = dynamic_cast<nsSkin::CSkinDialogEx*>(module->View(CUIMain::SimpleScanDialog));
    ASSERT_TRUE(drivetest::PumpUntil([&] { return Shown(simple); }));
    {
        filetypetest::MessageBoxCloser closer;
        module->Execute(L"BtnSimpelRemovable", 0, nullptr);
        EXPECT_GE(closer.Closed(), 1);
        EXPECT_EQ(closer.LastText(), simple->TranslateText(ui_text::kInsertRemovable, nullptr));
    }
    EXPECT_EQ(Jobs(Request()).size(), 2u);
    EXPECT_EQ(module->Category(), 0);

    machine.disks.disks[L"\\\\?\\disk#1"].removable = 1;
    CommandArgs removable = {};
    removable.data = 5;
    module->Execute(L"SimpleScan", 0, &removable);
    EXPECT_EQ(Jobs(Request()), (Texts{L"disk deep 2"})) << "its volumes are rebuilt by the disk's deep scan";
    EXPECT_EQ(Request().jobs[0].source, drive->ItemOf(Root(1)));
    EXPECT_TRUE(Request().extensions.empty()) << "every file of the medium";
    EXPECT_EQ(scansStarted, 4);
    EXPECT_EQ(module->Category(), 5);
}

// The scope the user picks in the settings dialog is what a volume's deep
// scan hands the engine, by whichever way through the wizard the scan starts.
TEST_F(WizardCommandsTest, TheSettingsScopeIsTheEnginesFreeSpaceFlagOnEitherWay) {
    if (module->StartMode()) module->Execute(L"BtnSimpleMode", 0, nullptr);
    CSettingDlg* settingDialog = module->SettingDialog();
    ASSERT_NE(settingDialog, nullptr);
    scantest::StubVolume c("\\\\.\\C:");
    const struct {
        const wchar_t* button;
        const wchar_t* screenshot;
        bool freeSpaceOnly;
    } choices[] = {{L"BtnScanDeleteFile", L"setting-scope-deleted-only.png", true},
                   {L"BtnScanAllFile", L"setting-scope-all-files.png", false}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(filetypetest::Narrow(choice.button));
        // The user's clicks: the scope button, then OK.
        filetypetest::LoopHook hook([&] { return settingDialog->IsWindow() && settingDialog->IsWindowVisible(); },
                                    [&] {
                                        uitest::Pump(100);
                                        nsSkin::CSkinButton* pick = settingDialog->FindSkinButton(choice.button);
                                        nsSkin::CSkinButton* ok = settingDialog->FindSkinButton(L"BtnSettingOK");
                                        if (!pick || !ok) return settingDialog->EndDialog(IDCANCEL), void();
                                        uitest::Click(CentreOf(pick->m_hWnd));
                                        uitest::Pump(100);
                                        uitest::SaveScreenshot(settingDialog->m_hWnd, choice.screenshot);
                                        uitest::Click(CentreOf(ok->m_hWnd));
                                        uitest::Pump(50);
                                        if (settingDialog->IsWindow()) settingDialog->EndDialog(IDCANCEL);
                                    });
        module->Execute(L"BtnSetting", 0, nullptr);
        ASSERT_TRUE(hook.Ran());
        EXPECT_EQ(module->GetItemValue(choice.button, 0), CSettingDlg::kChecked);

        // A raw scan of volume C: started from the drive page ...
        module->Execute(L"BtnRawRecovery", 0, nullptr);
        module->Execute(L"BtnFileTypeNext", 0, nullptr);
        Select(Child(0, 0));
        module->Execute(L"BtnDriveScan", 0, nullptr);
        const ScanRequest fromDrivePage = Request();
        // ... and through the file-type page.
        module->Execute(L"BtnDriveNext", 0, nullptr);
        module->Execute(L"BtnFileTypeScan", 0, nullptr);
        const ScanRequest fromFileTypePage = Request();
        for (const ScanRequest* request : {&fromDrivePage, &fromFileTypePage}) {
            ASSERT_EQ(Jobs(*request), (Texts{L"volume deep 1"}));
            EXPECT_EQ(request->fileSystems, fromDrivePage.fileSystems);
            EXPECT_EQ(request->extensions, fromDrivePage.extensions);
            // What the engine gets from the scanning page's job.
            scantest::RecordingScanEngine engine;
            engine.openable.push_back({"\\\\.\\C:", &c});
            CRecoverScanResult* result = nullptr;
            const char cancel = 0;
            scanwork::JobContext context;
            context.engine = &engine;
            context.result = &result;
            context.cancel = &cancel;
            context.fileSystems = &request->fileSystems;
            context.freeSpaceOnly = request->freeSpaceOnly;
            EXPECT_EQ(scanwork::RunJob(request->jobs[0], context), scanwork::kDeepScan);
            const std::vector<scantest::ScanCall> calls = engine.Calls();
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back().what, "AdvanceScan");
            EXPECT_EQ(calls.back().freeSpaceOnly, choice.freeSpaceOnly);
        }
    }
}

// The partitions the engine finds on a disk (or in an image) are named by their
// place and file system, and a selected row still shows its icon.
TEST_F(WizardCommandsTest, EngineVolumesAreNamedByPlaceAndASelectedRowKeepsItsIcon) {
    if (module->StartMode()) module->Execute(L"BtnSimpleMode", 0, nullptr);
    module->Execute(L"BtnFormatRecovery", 0, nullptr);
    module->Execute(L"BtnFileTypeNext", 0, nullptr);
    ASSERT_TRUE(drivetest::PumpUntil([&] { return Shown(drive); }));
    const std::vector<HTREEITEM> parts = drivetest::ChildRows(Tree(), Root(1));
    ASSERT_EQ(parts.size(), 2u);
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(drivetest::RowColumns(Tree(), parts[i])[0], L"Partition " + std::to_wstring(i));
    EXPECT_EQ(drivetest::RowColumns(Tree(), parts[0])[2], L"FAT32");
    // The user's click on the first partition.
    HWND tree = Tree().m_Tree.m_hWnd;
    RECT label = {};
    *reinterpret_cast<HTREEITEM*>(&label) = parts[0];
    ASSERT_TRUE(::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
    POINT at = {label.left + 8, (label.top + label.bottom) / 2};
    ::ClientToScreen(tree, &at);
    uitest::Click(at);
    ASSERT_EQ(Tree().m_Tree.GetSelectedItem(), parts[0]);
    uitest::Pump(200);
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"drive-page-selected-partition.png");
    // The icon's place, left of the label: not painted over by the row's mark.
    POINT origin = {0, 0};
    ::ClientToScreen(tree, &origin);
    const COLORREF mark = ::GetSysColor(COLOR_HIGHLIGHT);
    HDC screen = ::GetDC(nullptr);
    int all = 0, marked = 0;
    for (int y = label.top + 2; y < label.bottom - 2; ++y)
        for (int x = label.left - 18; x < label.left - 2; ++x) {
            ++all;
            if (::GetPixel(screen, origin.x + x, origin.y + y) == mark) ++marked;
        }
    ::ReleaseDC(nullptr, screen);
    ASSERT_GT(all, 0);
    EXPECT_LT(marked * 4, all) << marked << " of " << all << " pixels of the icon's place are the row's mark";
}

namespace {

// The raw types as shipped, with ".jpg" and ".psd" written in upper case (as a
// user adds them) and the only ones checked.
class UpperCaseTypesTest : public WizardCommandsTest {
protected:
    void SetUp() override {
        std::string xml = uitest::ReadFileBytes(filetypetest::ProgramFolder() + L"RawDefaultSetting.xml");
        ASSERT_FALSE(xml.empty());
        Replace(&xml, "Check=\"-1\"", "Check=\"0\"");
        Replace(&xml, "Type=\".jpg\" Description=\"JPEG Picture\" Image=\"0\" Check=\"0\"",
                "Type=\".JPG\" Description=\"JPEG Picture\" Image=\"0\" Check=\"1\"");
        Replace(&xml, "Type=\".psd\" Description=\"Photoshop Picture\" Image=\"0\" Check=\"0\"",
                "Type=\".PSD\" Description=\"Photoshop Picture\" Image=\"0\" Check=\"1\"");
        settings.Write(L"RawSetting.xml", xml);
        WizardCommandsTest::SetUp();
    }
    static void Replace(std::string* text, const std::string& from, const std::string& to) {
        for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
            text->replace(at, from.size(), to);
    }
};

}  // namespace

// Types checked as ".JPG" and ".PSD": the raw scan the user starts runs the
// jpg and psd recognisers, as the lower-case ones would.
TEST_F(UpperCaseTypesTest, UpperCaseTypesEnableTheirRecognisers) {
    if (module->StartMode()) module->Execute(L"BtnSimpleMode", 0, nullptr);
    CScaningPage* scanPage = module->ViewAs<CScaningPage>(CUIMain::ScaningDialog);
    ASSERT_NE(scanPage, nullptr);
    scantest::RecordingScanEngine engine;
    scantest::StubVolume c("\\\\.\\C:");
    engine.openable.push_back({"\\\\.\\C:", &c});
    // The scanning page runs the request on the recording engine.
    module->m_startScanJobs = [&](ScanRequest* request) {
        ++scansStarted;
        EXPECT_EQ(scanPage->StartScanJobs(&engine, request), 0);
    };
    module->Execute(L"BtnRawRecovery", 0, nullptr);
    module->Execute(L"BtnFileTypeNext", 0, nullptr);
    ASSERT_TRUE(drivetest::PumpUntil([&] { return Shown(drive); }));
    // The user's click on volume C:'s row.
    HWND tree = Tree().m_Tree.m_hWnd;
    RECT row = {};
    *reinterpret_cast<HTREEITEM*>(&row) = Child(0, 0);
    ASSERT_TRUE(::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&row)));
    POINT at = {(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    ::ClientToScreen(tree, &at);
    uitest::Click(at);
    EXPECT_EQ(drive->SelectedItem(), drive->ItemOf(Child(0, 0)));
    nsSkin::CSkinButton* scan = drive->FindSkinButton(L"BtnDriveScan");
    ASSERT_NE(scan, nullptr);
    ASSERT_TRUE(scan->IsWindowVisible() && scan->IsWindowEnabled());
    // The engine finds nothing: "No Results" is closed as it comes.
    filetypetest::MessageBoxCloser closer;
    // The user's click on "Scan".
    uitest::Click(CentreOf(scan->m_hWnd));
    ASSERT_TRUE(drivetest::PumpUntil([&] { return scansStarted == 1; }));
    EXPECT_EQ(Request().extensions, (Texts{L".JPG", L".PSD"}));
    ASSERT_TRUE(drivetest::PumpUntil([&] { return engine.ScanCallCount() == 1 && !scanPage->IsScanning(); }));
    ASSERT_TRUE(drivetest::PumpUntil([&] { return closer.Closed() >= 1; }));
    const scantest::ScanCall call = engine.Calls().back();
    EXPECT_EQ(call.what, "AdvanceScan");
    EXPECT_EQ(call.mode, ScanModeSignatures);
    std::vector<int32_t> enabled;
    for (const auto& entry : call.rawSeen)
        if (entry.second.enabled) enabled.push_back(entry.first);
    EXPECT_EQ(enabled, (std::vector<int32_t>{0, 20})) << "jpg and psd";
}

namespace {

class WizardRoadTest : public filetypetest::MainModuleTest {};

// The first text of a tree's rows.
std::vector<std::wstring> RootTexts(wnd::CTreeCtrl& tree) {
    std::vector<std::wstring> texts;
    for (HTREEITEM item = TreeView_GetRoot(tree.m_hWnd); item; item = TreeView_GetNextSibling(tree.m_hWnd, item))
        texts.push_back(CResultsDlg::ItemText(tree, item));
    return texts;
}

}  // namespace

// Photos of the demo disk's FAT volume: the scanning page runs the
// wizard's jobs with the engine and the browser shows what they found.
TEST_F(WizardRoadTest, ASimpleScanOfAnImagesVolumeEndsInTheBrowser) {
    for (const wchar_t* name : {L"DefaultSetting.xml", L"RawDefaultSetting.xml"})
        settings.CopyIn(filetypetest::ProgramFolder() + name, name);
    StartOnDefaultSkin();
    CDrivePage* drive = module->ViewAs<CDrivePage>(CUIMain::DriveDialog);
    CResultsDlg* browser = module->ResultsDlg();
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(module->View(CUIMain::ScaningDialog), nullptr);
    if (!module->StartMode()) module->Execute(L"BtnStdMode", 0, nullptr);
    module->Execute(L"BtnSimpelPhoto", 0, nullptr);
    ASSERT_TRUE(drivetest::PumpUntil([&] { return Shown(drive); }));
    ASSERT_EQ(drive->AddImageFiles({uitest::Wide(testsupport::FixturePath("demo/demo-disk.img"))}), 1);
    std::vector<HTREEITEM> parts = drivetest::ChildRows(drive->Tree(), drivetest::RootRows(drive->Tree()).back());
    HTREEITEM fat = nullptr;
    for (HTREEITEM part : parts)
        if (drivetest::RowColumns(drive->Tree(), part)[2] == L"FAT16") fat = part;
    ASSERT_NE(fat, nullptr);
    drive->Tree().m_Tree.SelectItem(fat);
    uitest::Pump(20);

    std::vector<std::wstring> roots;
    bool mainHidden = false;
    filetypetest::LoopHook hook(
        [&] { return browser->IsWindow() && browser->IsWindowVisible() && !browser->Busy() && browser->PathTree().GetCount(); },
        [&] {
            roots = RootTexts(browser->PathTree());
            mainHidden = !module->MainDialog().IsWindowVisible();
            uitest::SaveScreenshot(browser->m_hWnd, L"wizard-road-results.png");
            browser->SetSaved(1);
            browser->ExecuteCommand(L"BtnScan");
        },
        60000);
    module->Execute(L"BtnDriveScan", 0, nullptr);
    EXPECT_EQ(Jobs(module->Request()), (Texts{L"volume deep 2"})) << "the deep scan rebuilds the FAT volume";
    EXPECT_EQ(module->Request().extensions.empty(), false) << "the picture types";
    filetypetest::MessageBoxCloser closer;
    ASSERT_TRUE(drivetest::PumpUntil([&] { return hook.Ran() && !browser->IsWindowVisible(); }, 60000));
    // No message on the way (the closer also meets the skinned dialogs, which have no text).
    EXPECT_EQ(closer.LastText(), L"");
    ASSERT_FALSE(roots.empty()) << "the scan found the volume's files";
    EXPECT_NE(roots[0].find(L"("), std::wstring::npos) << filetypetest::Narrow(roots[0]);
    // One root for the volume (and one for the pictures found by their signatures).
    EXPECT_EQ(std::count_if(roots.begin(), roots.end(), [](const std::wstring& r) { return r.compare(0, 3, L"Fat") == 0; }),
              1)
        << filetypetest::Narrow(roots[0]) << ", " << roots.size() << " roots";
    EXPECT_TRUE(mainHidden);
    EXPECT_NE(module->ScanResult(), nullptr);
    EXPECT_TRUE(drivetest::PumpUntil([&] { return module->MainDialog().IsWindowVisible() != FALSE; }));
    EXPECT_TRUE(Shown(dynamic_cast<nsSkin::CSkinDialogEx*>(module->View(CUIMain::SimpleScanDialog))));
    module->WaitResultRelease();
}
