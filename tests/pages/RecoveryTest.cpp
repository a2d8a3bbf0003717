// The recovery dialog, the saving dialog and the loading page on the shipped
// skin with the real engine: the demo disk's FAT and NTFS files recovered
// byte for byte below "Recovery<date and time>\<root>\<folders>", the count and
// name texts, pause and cancel; a result saved and loaded back whole.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "DefaultSkinSupport.h"
#include "FileTypePageSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "model/Utilities.h"
#include "jobs/LoadingPage.h"
#include "jobs/RecoveryDlg.h"
#include "model/RecoveryPaths.h"
#include "results/ResultsDlg.h"
#include "jobs/SavingDlg.h"

namespace {

using filetypetest::LoopHook;
using filetypetest::Scratch;

// The real engine with every file read slowed down, so that a test can act
// while a recovery runs.
class SlowEngine : public IRecover {
public:
    // The wrapped engine is borrowed. TearDown deletes only the wrapper, so the real engine must
    // outlive it.
    explicit SlowEngine(IRecover* real) : real(real) {}
    IRecover* real;
    // The wait applies to each ReadFileData call, not to a whole file, so a file read in several
    // pieces waits several times. Zero means full speed. A test may change it in the middle of a
    // run, and the next read sees the new value.
    DWORD delayMs = 0;
    bool throwOnRead = false;
    Partition* OpenPartition(const std::string* path) override { return real->OpenPartition(path); }
    bool EnumPartitions(const std::string* path, VPartition** out) override { return real->EnumPartitions(path, out); }
    bool EnumDynamicVolumes(const std::vector<std::string>* disks, VPartition** out) override {
        return real->EnumDynamicVolumes(disks, out);
    }
    bool Scan(Partition* v, CRecoverScanResult** r, const char* c, IRecoverSink* s) override { return real->Scan(v, r, c, s); }
    bool AdvanceScan(Partition* v, CRecoverScanResult** r, int32_t m, const FileSystemTypeSet* t,
                     const RawTypeSettings* raw, bool f, const char* c, IRecoverSink* s) override {
        return real->AdvanceScan(v, r, m, t, raw, f, c, s);
    }
    bool AdvanceScanDevice(const std::string* p, CRecoverScanResult** r, int32_t m, const FileSystemTypeSet* t,
                           const RawTypeSettings* raw, const char* c, IRecoverSink* s) override {
        return real->AdvanceScanDevice(p, r, m, t, raw, c, s);
    }
    // This forwards the whole job to the real engine, whose own reads do not come back through
    // this wrapper. Only callers that use ReadFileData on the wrapper feel the delay or the throw.
    void RecoverFile(FileNode* n, const std::string* p, const char* c, IRecoverSink* s) override {
        real->RecoverFile(n, p, c, s);
    }
    void SaveScanResult(CRecoverScanResult* r, const std::string* p, const char* c, IRecoverSink* s) override {
        real->SaveScanResult(r, p, c, s);
    }
    bool LoadScanResult(const std::string* p, CRecoverScanResult** r, const char* c, IRecoverSink* s) override {
        return real->LoadScanResult(p, r, c, s);
    }
    bool ReadFileData(FileNode* n, uint64_t o, void* b, uint32_t l) override {
        if (delayMs) ::Sleep(delayMs);
        // The throw comes after the delay and before the real read, so the caller's buffer is left
        // untouched.
        if (throwOnRead) throw std::bad_alloc();
        return real->ReadFileData(n, o, b, l);
    }
};

// Both lists stand outside the fixture so that the plain recording functions below can reach them.
// SetUp empties them, so the counts a test checks are its own.
std::vector<std::wstring> g_opened;
// The recovery dialog, the saving dialog and the loading page all report into this one list, in
// the order the reports arrive.
std::vector<std::wstring> g_reports;
void RecordOpened(const std::wstring& folder) { g_opened.push_back(folder); }
void RecordReport(const std::wstring& text) { g_reports.push_back(text); }

// A missing file and an empty one both give an empty string. A caller that compares two files must
// first make sure that the expected one is not empty.
std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return bytes;
    char b[65536];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) bytes.append(b, n);
    fclose(f);
    return bytes;
}

// Siblings are walked by the loop and children by recursion, so the files come out in tree order,
// parents before what lies below them. Directories are entered but not listed, and a null node
// adds nothing. The pointers still belong to the tree.
void CollectFiles(FileNode* node, std::vector<FileNode*>* out) {
    for (; node; node = node->nextSibling) {
        if (!node->directory) out->push_back(node);
        CollectFiles(node->firstChild, out);
    }
}

// One line per node: depth, kind, flags, size and name, in tree order.
void DescribeTree(FileNode* node, int depth, std::vector<std::string>* out) {
    // The guard ends the walk after 100000 siblings of one level, so a sibling chain that runs in
    // a circle cannot hang the test.
    for (int guard = 0; node && guard < 100000; node = node->nextSibling, ++guard) {
        std::wstring name = GetNodeNameText(node);
        // A live file "a.txt" of 5 bytes directly below a root gives "1 f 0 5 a.txt". Two trees
        // with equal lists therefore agree in shape, order, flags, sizes and names, but the
        // contents of the files are not compared.
        out->push_back(std::to_string(depth) + (node->directory ? " d " : " f ") + std::to_string(node->deleted) + " " +
                       std::to_string(node->size) + " " + filetypetest::Narrow(name));
        DescribeTree(node->firstChild, depth + 1, out);
    }
}

std::wstring ItemText(CUIMain* module, const wchar_t* name) {
    // The buffer starts zeroed, so the result is an empty string if no text is written into it.
    wchar_t text[300] = {};
    module->GetItemText(text, name);
    return text;
}

struct DemoEntry {
    std::string volume;  // "fat" or "ntfs"
    bool deleted;
    std::string path;    // with '/'
};

// Each line is split at its first two spaces only, so a path may hold spaces itself. "fat deleted
// docs/my file.txt" has them at 3 and 11 and gives the volume "fat", deleted true and the path
// "docs/my file.txt". A line with fewer than two spaces is skipped.
std::vector<DemoEntry> DemoManifest() {
    std::vector<DemoEntry> entries;
    std::vector<uint8_t> bytes = testsupport::ReadWholeFile(testsupport::FixturePath("demo/manifest.txt"));
    std::string text(bytes.begin(), bytes.end()), line;
    // The loop runs one step past the end so that a last line without a newline is still stored.
    // When the text does end in a newline, that step meets an empty line, which is skipped.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            // When no space is found, a + 1 wraps round to 0 and the second search just starts at
            // the beginning. The check on a then rejects the line.
            size_t a = line.find(' '), b = line.find(' ', a + 1);
            if (a != std::string::npos && b != std::string::npos)
                entries.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1) == "deleted", line.substr(b + 1)});
            line.clear();
        } else if (text[i] != '\r') {
            // Carriage returns never get here, so a manifest with Windows line ends gives the same
            // paths.
            line += text[i];
        }
    }
    return entries;
}

// Each test starts a main module on the shipped skin and sends the folder openings and reports to
// the two lists instead of to the user. The tests choose between the module's own engine and the
// slowed wrapper around it.
class RecoveryPagesTest : public filetypetest::MainModuleTest {
protected:
    void SetUp() override {
        StartOnDefaultSkin();
        ASSERT_NE(module, nullptr);
        ASSERT_NE(module->Engine(), nullptr);
        slow = new SlowEngine(module->Engine());
        g_opened.clear();
        g_reports.clear();
        CRecoveryDlg::SetFolderOpener(&RecordOpened);
        CRecoveryDlg::SetReportSink(&RecordReport);
        CSavingDlg::SetReportSink(&RecordReport);
        CLoadingPage::SetReportSink(&RecordReport);
    }
    void TearDown() override {
        // The entries of files point into this result, so they must not be used from here on.
        if (result) result->Release();
        result = nullptr;
        // The recorders are taken out again so that dialogs of later tests do not write into these
        // lists.
        CRecoveryDlg::SetFolderOpener(nullptr);
        CRecoveryDlg::SetReportSink(nullptr);
        CSavingDlg::SetReportSink(nullptr);
        CLoadingPage::SetReportSink(nullptr);
        filetypetest::MainModuleTest::TearDown();
        // The wrapper goes last because dialogs were handed its pointer, and the base class takes
        // its part down first.
        delete slow;
    }
    // The demo disk's volumes scanned into one result; its files in tree order.
    void ScanDemoDisk() {
        ASSERT_TRUE(testsupport::FixtureExists("demo/demo-disk.img"));
        std::string path = testsupport::FixturePath("demo/demo-disk.img");
        VPartition* volumes = nullptr;
        module->Engine()->EnumPartitions(&path, &volumes);
        ASSERT_NE(volumes, nullptr);
        char cancel = 0;
        // Every volume is scanned into the same result pointer, so the roots gather in one result.
        // The check for two roots below relies on that.
        for (Partition* volume : volumes->partitions) module->Engine()->Scan(volume, &result, &cancel, nullptr);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->roots.size(), 2u);
        for (FileNode* root : result->roots) CollectFiles(root, &files);
        ASSERT_GE(files.size(), 10u);
    }
    // The control is created by its skin name and then fetched by its id with the wanted type, so
    // the name and the id must mean the same dialog. Callers check the pointer before they use it.
    template <class Dialog>
    Dialog* MakeDialog(const wchar_t* name, CUIMain::ViewId id) {
        IStrelAppModuleView* view = nullptr;
        module->CreateControl(name, module->MainDialog().m_hWnd, nullptr, nullptr, &view);
        return module->ViewAs<Dialog>(id);
    }
    // The two comparisons must agree: for "fat" the first root whose name begins with "Fat" is
    // taken, for "ntfs" the first root whose name does not. With no such root the name is empty.
    std::wstring RootName(const char* volume) {
        for (FileNode* root : result->roots) {
            std::wstring name = GetNodeNameText(root);
            if ((volume[0] == 'f') == (name.compare(0, 3, L"Fat") == 0)) return name;
        }
        return std::wstring();
    }

    SlowEngine* slow = nullptr;
    CRecoverScanResult* result = nullptr;
    // These pointers are borrowed from the nodes of result and are filled by ScanDemoDisk.
    std::vector<FileNode*> files;
    Scratch target;
};

}  // namespace

TEST_F(RecoveryPagesTest, DemoDiskFilesLandByteIdenticalBelowTheDatedFolder) {
    ScanDemoDisk();
    CRecoveryDlg* dialog = MakeDialog<CRecoveryDlg>(L"RecoveryDialog", CUIMain::RecoveryDialog);
    ASSERT_NE(dialog, nullptr);
    // The time is read once and used both to make the folder and to work out its expected name, so
    // a second that passes in between cannot make them differ.
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    std::wstring folder;
    ASSERT_EQ(recovery::CreateRecoveryFolder(target.Path(), now, false, CP_ACP, &folder), recovery::kFolderOk);
    EXPECT_EQ(folder, target.Path() + recovery::RecoveryFolderName(now, false) + L"\\");
    // No engine is given here. SetEngine supplies the slowed one before the dialog runs.
    dialog->SetRecoveryInfo(nullptr, folder, &files);

    std::wstring countSeen, nameSeen;
    // DoModal does not return until the dialog ends, so everything to be seen during the run has
    // to happen in this hook. It waits for the third entry so that the count has visibly moved on.
    LoopHook screenshot(
        [&] { return dialog->IsWindow() && dialog->Processed() >= 3; },
        [&] {
            // The pause holds the worker still, so that the count and the name read below belong
            // to the same entry.
            dialog->OnBtnPause(L"BtnRecoveryPause");
            uitest::Pump(300);
            countSeen = ItemText(module, L"TextRecoveryFileCountV");
            nameSeen = ItemText(module, L"TextRecoveryFileNameV");
            uitest::SaveScreenshot(dialog->m_hWnd, L"recovery-dialog-default-skin.png");
            dialog->OnBtnStart(L"BtnRecoveryStart");
            // The texts have been taken, so the rest of the files may be copied at full speed.
            slow->delayMs = 0;
        },
        30000);
    slow->delayMs = 60;
    dialog->SetEngine(slow);
    // The dialog closes with IDCANCEL after a complete run too, so success is judged by the totals
    // and not by this value.
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    EXPECT_TRUE(screenshot.Ran());

    // "%d / %d" of the entry being copied, and its name.
    const int at = _wtoi(countSeen.c_str());
    // _wtoi stops at the first character that is no digit, so "4 / 12" gives 4. The next check
    // rebuilds the whole text from that number and so tests the total as well.
    EXPECT_GE(at, 3) << filetypetest::Narrow(countSeen);
    EXPECT_EQ(countSeen, std::to_wstring(at) + L" / " + std::to_wstring(files.size()));
    // The shown count starts at 1 and the list at 0, hence at - 1. The range check keeps a wrong
    // text from indexing outside the list.
    if (at >= 1 && at <= static_cast<int>(files.size())) {
        EXPECT_EQ(nameSeen, GetNodeNameText(files[at - 1]));
    }
    EXPECT_EQ(ItemText(module, L"TextRecoveryFileCountV"),
              std::to_wstring(files.size()) + L" / " + std::to_wstring(files.size()));
    EXPECT_EQ(ItemText(module, L"TextRecoveryProgressV"), L"100.00 %");
    EXPECT_EQ(dialog->Totals().files, static_cast<int>(files.size()));
    EXPECT_EQ(dialog->Totals().failed, 0);
    EXPECT_TRUE(g_reports.empty());
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], folder);

    for (const DemoEntry& e : DemoManifest()) {
        std::wstring relative = uitest::Wide(e.path);
        for (wchar_t& c : relative)
            if (c == L'/') c = L'\\';
        const std::wstring original = uitest::Wide(testsupport::FixturePath("demo/files/" + e.volume + "/" + e.path));
        const std::string want = ReadAll(original);
        // Without this check a missing original would read as empty and would match a missing
        // recovered file.
        ASSERT_FALSE(want.empty()) << e.path;
        const std::wstring got = folder + RootName(e.volume.c_str()) + L"\\" + relative;
        if (!e.deleted) {
            // Comparing inside EXPECT_TRUE keeps the raw bytes of both files out of the failure
            // message.
            EXPECT_TRUE(ReadAll(got) == want) << e.volume << " " << e.path;
            continue;
        }
        // A deleted FAT entry may have lost its first letter: the same folder holds the bytes.
        std::wstring dir = got.substr(0, got.rfind(L'\\') + 1);
        // Every file of the folder is tried until one has the wanted bytes. The name plays no part
        // in the match.
        bool found = false;
        for (const std::wstring& name : skintest::FilesOf(dir + L"*")) found = found || ReadAll(dir + name) == want;
        EXPECT_TRUE(found) << e.volume << " deleted " << e.path;
    }
}

TEST_F(RecoveryPagesTest, CancelStopsBeforeTheNextFileAndStillOpensTheFolder) {
    ScanDemoDisk();
    CRecoveryDlg* dialog = MakeDialog<CRecoveryDlg>(L"RecoveryDialog", CUIMain::RecoveryDialog);
    ASSERT_NE(dialog, nullptr);
    std::wstring folder = target.Path() + L"R\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // The test adds an entry of its own, so it works on a copy and leaves files as the scan gave
    // it. The dialog gets a pointer to the copy, which lives until the end of the test.
    std::vector<FileNode*> list = files;
    list.insert(list.begin() + 1, nullptr);  // a null entry is counted, nothing is made for it
    dialog->SetRecoveryInfo(slow, folder, &list);
    slow->delayMs = 40;
    int processedAtCancel = 0;
    bool cancelDisabledWhilePaused = false, heldWhilePaused = false;
    LoopHook hook(
        [&] { return dialog->IsWindow() && dialog->Processed() >= 3; },
        [&] {
            dialog->OnBtnPause(L"BtnRecoveryPause");
            cancelDisabledWhilePaused = module->GetItemEnabled(L"BtnRecoveryCancel") == 0;
            // Cancel while paused does nothing; the worker waits.
            dialog->OnBtnCancel(L"BtnRecoveryCancel");
            // The first wait lets a file that was under way at the pause come to rest. The count
            // is taken only then and must stay the same through the longer second wait.
            uitest::Pump(200);
            const int held = dialog->Processed();
            uitest::Pump(500);
            heldWhilePaused = dialog->Processed() == held && dialog->Paused();
            dialog->OnBtnStart(L"BtnRecoveryStart");
            // The count is read directly before the cancel, with no message pumping in between, so
            // it can serve as the upper limit for the final count.
            processedAtCancel = dialog->Processed();
            dialog->OnBtnCancel(L"BtnRecoveryCancel");
        },
        30000);
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    ASSERT_TRUE(hook.Ran());
    EXPECT_TRUE(cancelDisabledWhilePaused);
    EXPECT_TRUE(heldWhilePaused);
    EXPECT_EQ(dialog->Totals().cancelled, 1);
    // The file being copied at the cancel may stop; no later entry is begun.
    EXPECT_LE(dialog->Processed(), processedAtCancel);
    // A count below the length of the list shows that the cancel really cut the run short and did
    // not come after the last entry.
    EXPECT_LT(dialog->Processed(), static_cast<int>(list.size()));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], folder);
}

TEST_F(RecoveryPagesTest, AFolderOnTheScannedDriveIsRefusedWithoutWritingAnything) {
    // A result whose volume is read through the drive of the target folder.
    class DriveVolume : public Partition {
    public:
        // With the escapes resolved this is the device path \\.\C:, so the refusal expected below
        // depends on the target folder lying on drive C.
        DriveVolume() { property.path = "\\\\.\\C:"; }
        PartProperty* GetProperty() override { return &property; }
        PartProperty property;
    } drive;
    // Both nodes live on the stack and are linked by hand. Only the parent link is set, which
    // leads from the file up to its root.
    FileNode root, file;
    const char rootName[] = "NTFS0", fileName[] = "a.txt";
    root.name.Append(rootName, 5);
    root.name.narrow = 1;
    root.directory = 1;
    file.name.Append(fileName, 5);
    file.name.narrow = 1;
    file.size = 5;
    file.volume = &drive;
    file.parent = &root;
    std::vector<FileNode*> list = {&file};
    CRecoveryDlg* dialog = MakeDialog<CRecoveryDlg>(L"RecoveryDialog", CUIMain::RecoveryDialog);
    ASSERT_NE(dialog, nullptr);
    dialog->SetRecoveryInfo(module->Engine(), target.Path(), &list);
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find(L"scanned"), std::wstring::npos);
    EXPECT_TRUE(g_opened.empty());
    EXPECT_FALSE(target.Exists(L"NTFS0"));

    // A recovery folder that is not there is reported once, not file by file.
    g_reports.clear();
    // With no volume the file no longer counts as lying on the scanned drive, so the run gets as
    // far as the missing folder.
    file.volume = nullptr;
    dialog->SetRecoveryInfo(module->Engine(), target.Path() + L"missing\\", &list);
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    // The link is cut before the two stack nodes are destroyed, so neither is left pointing at the
    // other.
    file.parent = nullptr;
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find(L"could not be created"), std::wstring::npos);
    EXPECT_TRUE(g_opened.empty());
    EXPECT_FALSE(target.Exists(L"missing"));
}

TEST_F(RecoveryPagesTest, SavedResultLoadsBackAsTheSameTree) {
    ScanDemoDisk();
    // The tree is written down as text before the save, so it can be compared with the loaded one
    // without sharing a node.
    std::vector<std::string> saved;
    for (FileNode* root : result->roots) DescribeTree(root, 0, &saved);

    CSavingDlg* saving = MakeDialog<CSavingDlg>(L"SavingDialog", CUIMain::SavingDialog);
    ASSERT_NE(saving, nullptr);
    const std::wstring scanFile = target.Path() + L"demo.scn";
    saving->SetSaveInfo(module->Engine(), result, scanFile);
    std::wstring descSeen;
    LoopHook look([&] { return saving->IsWindow(); }, [&] { descSeen = ItemText(module, L"LabSaveingDesc"); });
    EXPECT_EQ(saving->DoModal(), IDCANCEL);
    EXPECT_EQ(saving->Outcome(), CSavingDlg::kSaved);
    EXPECT_TRUE(g_reports.empty());
    // A save of the small demo result may end before the first look at the
    // running dialog (every 30 ms); when the look came in time, it names the file.
    if (!descSeen.empty())
        EXPECT_NE(descSeen.find(L" demo.scn, please wait."), std::wstring::npos) << filetypetest::Narrow(descSeen);
    ASSERT_TRUE(target.Exists(L"demo.scn"));

    CLoadingPage* page = module->ViewAs<CLoadingPage>(CUIMain::LoadingDialog);
    ASSERT_NE(page, nullptr);
    module->SwitchToPage(page);
    // A browser that the main module may open at the load's end is left at once.
    LoopHook leave([&] { return module->ResultsDlg() && module->ResultsDlg()->IsWindow(); },
                   [&] { module->ResultsDlg()->EndDialog(IDOK); }, 60000);
    // EndsSeen keeps counting from load to load, so the value before the start is kept and the
    // wait below looks for a higher one.
    const int ends = page->EndsSeen();
    ASSERT_TRUE(page->StartLoad(module->Engine(), scanFile));
    EXPECT_TRUE(page->IsBusy());
    // Pausing straight after the start keeps the load from finishing before its text and the
    // screenshot are taken.
    page->OnBtnPause(L"BtnLoadingPause");
    uitest::Pump(300);
    EXPECT_EQ(ItemText(module, L"LabLoadingDesc"), L"Loading demo.scn, please wait.");
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"loading-page-default-skin.png");
    page->OnBtnStart(L"BtnLoadingStart");
    // At 50 ms a turn this waits about 30 seconds at the longest. Both conditions are needed: an
    // end must have been counted and the page must no longer be busy.
    for (int i = 0; i < 600 && (page->EndsSeen() == ends || page->IsBusy()); ++i) uitest::Pump(50);
    ASSERT_GT(page->EndsSeen(), ends);
    EXPECT_FALSE(page->IsBusy());
    CRecoverScanResult* loaded = module->ScanResult();
    ASSERT_NE(loaded, nullptr);
    // The loaded result must be a new object, or the tree would only be compared with itself.
    ASSERT_NE(loaded, result);
    std::vector<std::string> back;
    for (FileNode* root : loaded->roots) DescribeTree(root, 0, &back);
    EXPECT_EQ(back, saved);
}

// A scan file of a result whose scans could not read every sector says so when
// it is loaded; the file of a sound scan loads without a word.
TEST_F(RecoveryPagesTest, ALoadedResultNamesTheSectorsItsScansCouldNotRead) {
    ScanDemoDisk();
    CLoadingPage* page = module->ViewAs<CLoadingPage>(CUIMain::LoadingDialog);
    ASSERT_NE(page, nullptr);
    module->SwitchToPage(page);
    for (uint64_t count : {uint64_t(0), uint64_t(7)}) {
        SCOPED_TRACE(count);
        // The browser that the main module opens at each load's end is left at once.
        LoopHook leave([&] { return module->ResultsDlg() && module->ResultsDlg()->IsWindow(); },
                       [&] { module->ResultsDlg()->EndDialog(IDOK); }, 60000);
        // The count is set by hand, since only its way through the file and the page is tested
        // here. Zero comes first and stands for a sound scan.
        result->unreadableSectors = count;
        // Each count has a file of its own, "count0.scn" and "count7.scn", so the second load
        // cannot pick up the first file.
        const std::wstring scanFile = target.Path() + L"count" + std::to_wstring(count) + L".scn";
        const std::string narrow = filetypetest::Narrow(scanFile);
        module->Engine()->SaveScanResult(result, &narrow, nullptr, nullptr);
        g_reports.clear();
        const int ends = page->EndsSeen();
        ASSERT_TRUE(page->StartLoad(module->Engine(), scanFile));
        for (int i = 0; i < 600 && (page->EndsSeen() == ends || page->IsBusy()); ++i) uitest::Pump(50);
        ASSERT_GT(page->EndsSeen(), ends);
        ASSERT_NE(module->ScanResult(), nullptr);
        EXPECT_EQ(module->ScanResult()->unreadableSectors, count);
        if (!count) {
            EXPECT_TRUE(g_reports.empty());
            continue;
        }
        ASSERT_EQ(g_reports.size(), 1u);
        // A position of 0 means that the report begins with this text. More may follow it.
        EXPECT_EQ(g_reports[0].find(L"7 sectors could not be read"), 0u) << filetypetest::Narrow(g_reports[0]);
        EXPECT_EQ(ItemText(module, L"LabLoadingDesc"), g_reports[0]);
    }
}

TEST_F(RecoveryPagesTest, UnreadableOrUnnamableScanFilesLoadNoResult) {
    CLoadingPage* page = module->ViewAs<CLoadingPage>(CUIMain::LoadingDialog);
    ASSERT_NE(page, nullptr);
    module->SwitchToPage(page);
    // Each failed load brings up a message box, which would hold the test until someone answered
    // it. The closer dismisses the boxes and keeps their number and last text.
    filetypetest::MessageBoxCloser closer;
    LoopHook leave([&] { return module->ResultsDlg() && module->ResultsDlg()->IsWindow(); },
                   [&] { module->ResultsDlg()->EndDialog(IDOK); }, 60000);
    target.Write(L"garbage.scn", std::string(4096, '\x5a'));
    const std::wstring paths[] = {target.Path() + L"garbage.scn", target.Path() + L"missing.scn",
                                  target.Path() + L"\u65e5\u0141.scn"};
    for (const std::wstring& path : paths) {
        g_reports.clear();
        const int ends = page->EndsSeen();
        ASSERT_TRUE(page->StartLoad(module->Engine(), path));
        for (int i = 0; i < 400 && page->EndsSeen() == ends; ++i) uitest::Pump(50);
        ASSERT_GT(page->EndsSeen(), ends) << filetypetest::Narrow(path);
        EXPECT_EQ(module->ScanResult(), nullptr) << filetypetest::Narrow(path);
        // Only the path with the characters outside the code page brings a report of its own. The
        // garbage file and the missing one give just the message box.
        EXPECT_EQ(g_reports.size(), path.find(L"\u65e5") != std::wstring::npos ? 1u : 0u);
        // The main module tells the user that the file gave nothing.
        for (int i = 0; i < 100 && closer.Closed() < static_cast<int>(&path - paths) + 1; ++i) uitest::Pump(50);
        // The closer counts over all three loads, and the distance of path from the start of the
        // array is its index. So 1, 2 and 3 boxes are expected in turn.
        EXPECT_EQ(closer.Closed(), static_cast<int>(&path - paths) + 1);
        EXPECT_NE(closer.LastText().find(L"No Results"), std::wstring::npos) << filetypetest::Narrow(closer.LastText());
    }
    // Without an engine nothing is loaded, and the page still ends with no result.
    const int ends = page->EndsSeen();
    // A refused start returns false but still raises the end count, so code that waits for the end
    // is not left waiting.
    EXPECT_FALSE(page->StartLoad(nullptr, paths[0]));
    for (int i = 0; i < 200 && page->EndsSeen() == ends; ++i) uitest::Pump(50);
    EXPECT_GT(page->EndsSeen(), ends);
    EXPECT_FALSE(page->IsBusy());
    EXPECT_EQ(module->ScanResult(), nullptr);
}

TEST_F(RecoveryPagesTest, SaveRefusesAScannedDriveAndPathsTheCodePageCannotName) {
    class DriveVolume : public Partition {
    public:
        DriveVolume() { property.path = "\\\\.\\C:"; }
        PartProperty* GetProperty() override { return &property; }
        PartProperty property;
    } drive;
    CRecoverScanResult* own = new CRecoverScanResult(nullptr, nullptr);
    FileNode* root = new FileNode;
    const char name[] = "NTFS0";
    root->name.Append(name, 5);
    root->name.narrow = 1;
    root->directory = 1;
    // Here the volume hangs on the root itself, and the tree holds no files, so the refusal has to
    // come from the root's volume.
    root->volume = &drive;
    own->roots.push_back(root);

    CSavingDlg* saving = MakeDialog<CSavingDlg>(L"SavingDialog", CUIMain::SavingDialog);
    ASSERT_NE(saving, nullptr);
    saving->SetSaveInfo(module->Engine(), own, target.Path() + L"scanned.scn");
    EXPECT_EQ(saving->DoModal(), IDCANCEL);
    EXPECT_EQ(saving->Outcome(), CSavingDlg::kSaveOnScannedVolume);
    EXPECT_FALSE(target.Exists(L"scanned.scn"));

    // The volume is taken away so that the scanned drive no longer stops the save and the path
    // itself is judged.
    root->volume = nullptr;
    saving->SetSaveInfo(module->Engine(), own, target.Path() + L"\u65e5\u0141.scn");
    EXPECT_EQ(saving->DoModal(), IDCANCEL);
    EXPECT_EQ(saving->Outcome(), CSavingDlg::kSaveNotAnsi);
    // The list is not cleared between the two saves, so it holds one report for each, in the order
    // of the runs.
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_NE(g_reports[0].find(L"scanned"), std::wstring::npos);
    EXPECT_NE(g_reports[1].find(L"code page"), std::wstring::npos);
    // Without an engine the dialog still closes.
    saving->SetSaveInfo(nullptr, own, target.Path() + L"none.scn");
    EXPECT_EQ(saving->DoModal(), IDCANCEL);
    EXPECT_EQ(saving->Outcome(), CSavingDlg::kSaveNoEngine);
    own->Release();
}

TEST_F(RecoveryPagesTest, ACopyThatThrowsStillEndsTheDialogWithAReport) {
    ScanDemoDisk();
    CRecoveryDlg* dialog = MakeDialog<CRecoveryDlg>(L"RecoveryDialog", CUIMain::RecoveryDialog);
    ASSERT_NE(dialog, nullptr);
    std::wstring folder = target.Path() + L"T\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // This is set before the dialog starts, so the first read of file data already throws.
    slow->throwOnRead = true;
    dialog->SetRecoveryInfo(slow, folder, &files);
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    // One report stands for the whole run, although the list holds many files.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find(L"error"), std::wstring::npos);
    // The folder is opened even after the error, just as after a cancel.
    EXPECT_EQ(g_opened.size(), 1u);
}
