// The main road as a user takes it, on the shipped skin with the engine and the
// demo disk (an MBR disk image with a FAT16 and an NTFS volume, some files
// deleted): controls are found by their skin names and pressed with the pointer,
// the system's file and folder dialogs are answered, and what the program writes
// is compared with the originals byte for byte. Screenshots of every page of the
// road are kept (main-road-*.png).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MainRoadSupport.h"
#include "TestSupport.h"
#include "sources/DrivePage.h"
#include "model/NodeUIData.h"
#include "results/ResultsDlg.h"

namespace {

using road::Steps;

struct DemoFile {
    std::string volume;  // fat or ntfs
    // True only for the manifest's word "deleted"; any other word makes the file a live one.
    bool deleted;
    std::wstring path;   // below the volume's root, with backslashes
};

// Ends in a backslash, so the functions below append names to it directly.
std::wstring DemoFolder() { return road::Wide(testsupport::FixturePath("demo")) + L"\\"; }
std::wstring DemoDisk() { return DemoFolder() + L"demo-disk.img"; }
std::wstring Original(const DemoFile& f) { return DemoFolder() + L"files\\" + road::Wide(f.volume) + L"\\" + f.path; }

// Reads records of three words, volume, state and path. If the manifest cannot be opened the
// result is empty, which SetUp() turns into a failure before the program starts.
std::vector<DemoFile> DemoFiles() {
    std::vector<DemoFile> files;
    std::ifstream manifest(testsupport::FixturePath("demo/manifest.txt"));
    std::string volume, state, path;
    // A record cut short at the end stops the loop before it is stored. Words are split at white
    // space, so a path with a blank in it would shift all the records after it.
    while (manifest >> volume >> state >> path) {
        // The tests compare paths with heads and tails such as "Pictures\", so the manifest's
        // slashes have to be turned first.
        std::replace(path.begin(), path.end(), '/', '\\');
        files.push_back(DemoFile{volume, state == "deleted", road::Wide(path)});
    }
    return files;
}

// Compares without regard to case. The length is checked first because the pointer arithmetic
// would otherwise start before the text when the tail is longer.
bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && _wcsicmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}
bool StartsWith(const std::wstring& text, const std::wstring& head) {
    return text.size() >= head.size() && _wcsnicmp(text.c_str(), head.c_str(), head.size()) == 0;
}

void Shot(HWND window, const std::string& name) {
    // A null window is passed over, so a caller can hand in a page that may already have gone by
    // the time the picture is taken.
    if (window) uitest::SaveScreenshot(window, road::Wide("main-road-" + name + ".png").c_str());
}

// Windows of other programs that came up over ours (the shell's folder window
// after a recovery) are closed, so the pointer reaches the program again.
BOOL CALLBACK CloseIfForeign(HWND window, LPARAM) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // The program runs inside the test's process, so the process id tells its windows from foreign
    // ones. The taskbar and the desktop belong to the shell too and must stay. The message is
    // posted, not sent, so a foreign window that hangs cannot hold up the test.
    if (process != ::GetCurrentProcessId() && ::IsWindowVisible(window) && road::ClassOf(window) != L"Shell_TrayWnd" &&
        road::ClassOf(window) != L"Progman")
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    // Returning FALSE would end the enumeration at this window.
    return TRUE;
}

void CloseForeignWindows() { ::EnumWindows(CloseIfForeign, 0); }

// The road's shared moves over one program.
class MainRoad : public ::testing::Test {
protected:
    // A failed assertion here keeps gtest from running the test body, so the road is not started
    // without its disk, its manifest or a running program.
    void SetUp() override {
        ASSERT_TRUE(road::Exists(DemoDisk())) << "the demo disk is made by tests/fixtures/make-demo.sh";
        demo = DemoFiles();
        ASSERT_FALSE(demo.empty());
        ASSERT_TRUE(program.Start());
    }
    // gtest calls this after a failed SetUp() as well, so Stop() can be reached without a
    // successful Start().
    void TearDown() override {
        CloseForeignWindows();
        program.Stop();
        // A quit that ended the road stays queued: it is not the next test's.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    CUIMain* module() { return program.module; }
    int State(const wchar_t* name) { return static_cast<int>(module()->GetItemValue(name, 0)); }
    CResultsDlg* Results() { return module()->ResultsDlg(); }
    // Null unless the browser exists, has a window and is visible. The control, tree and list
    // lookups below go through it, so they also give null while the browser is hidden and the
    // steps simply keep waiting.
    HWND ResultsWindow() {
        CResultsDlg* r = Results();
        return r && r->IsWindow() && ::IsWindowVisible(r->m_hWnd) ? r->m_hWnd : nullptr;
    }
    HWND ResultsControl(const wchar_t* name) { return ResultsWindow() ? program.Control(Results(), name) : nullptr; }
    HWND ResultsTree(int id) { return ResultsWindow() ? ::GetDlgItem(ResultsWindow(), id) : nullptr; }
    HWND ResultsList() { return ResultsWindow() ? ::GetDlgItem(ResultsWindow(), 4105) : nullptr; }
    // The browser counts as ready once it is idle and its path tree has at least one root. A scan
    // with an empty result would therefore not pass, and the step waiting for it would fail.
    bool ResultsReady() {
        HWND tree = ResultsTree(CResultsDlg::kPathTreeId);
        return tree && !Results()->Busy() && road::TreeChild(tree, nullptr) != nullptr;
    }
    HWND DriveTree() {
        HWND page = program.Shown(CUIMain::DriveDialog);
        return page ? road::ChildOfClass(page, L"SysTreeView32") : nullptr;
    }
    // The drive tree's row of the demo disk, and of its volume whose file-system column is `fs`.
    HTREEITEM DemoRow() {
        // The row is searched again on each call instead of being kept, so the steps work with
        // whatever the tree holds at that moment.
        HWND tree = DriveTree();
        return tree ? road::FindTreeItem(tree, [](const std::wstring& t) { return t.find(L"demo-disk.img") != std::wstring::npos; })
                    : nullptr;
    }
    // The tabs on both sides make the match a whole column: a volume merely labelled with the name
    // of a file system is not taken for one.
    HTREEITEM DemoVolumeRow(const std::wstring& fs) {
        HWND tree = DriveTree();
        HTREEITEM disk = DemoRow();
        if (!disk) return nullptr;
        // Only the direct children of the demo disk are looked at. The machine's own disks may
        // have NTFS volumes too, and those must not be picked.
        for (HTREEITEM row = road::TreeChild(tree, disk); row; row = road::TreeNext(tree, row))
            if (road::TreeText(tree, row).find(L"\t" + fs + L"\t") != std::wstring::npos) return row;
        return nullptr;
    }

    void Click(HWND window) { steps.pointer().Click(road::CentreOf(window)); }
    // Presses a shown and enabled control of a dialog, once it is there.
    void PressWhenReady(const std::string& step, CUIMain::ViewId id, const wchar_t* name, DWORD timeoutMs = 60000) {
        // Steps are only queued here and carried out later by steps.Run(), so the lambdas copy
        // their arguments. Of name just the pointer is copied, which holds because the callers
        // pass string literals. The third function is the repeat for a press that had no effect.
        steps.ThenClick(
            step, [=] { return program.Control(id, name) != nullptr; }, [=] { Click(program.Control(id, name)); },
            [=] {
                // Still there and nothing on top of it: the click was lost.
                if (program.Control(id, name) && !road::MessageBoxWindow() && !road::FileDialogWindow())
                    Click(program.Control(id, name));
            },
            timeoutMs);
    }
    void PressInResults(const std::string& step, const wchar_t* name) {
        // Waits for the idle browser as well as for the button. There is no second press here,
        // unlike in PressWhenReady().
        steps.Then(step, [=] { return ResultsReady() && ResultsControl(name); }, [=] { Click(ResultsControl(name)); });
    }
    // The path comes from a function that is called when the dialog is answered, not when the step
    // is queued.
    void AnswerFileDialog(const std::string& step, std::function<std::wstring()> path) {
        steps.Then(step, [] { return road::FileDialogWindow() != nullptr; },
                   [=] { road::AnswerFileDialog(road::FileDialogWindow(), path()); });
    }
    // The folder chooser ignores a selection sent before it has filled its tree:
    // the folder is sent until the tree's selection shows it, then the chooser is closed.
    void AnswerFolderDialog(const std::string& step, const std::wstring& folder) {
        steps.Then(step,
                   [=] {
                       // This condition also does the work: each time it is checked it sends the
                       // folder again and then looks whether the tree has followed.
                       HWND chooser = road::FolderDialogWindow();
                       if (!chooser) return false;
                       ::SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
                       HWND tree = road::ChildOfClass(chooser, L"SysTreeView32");
                       HTREEITEM chosen = road::TreeSelection(tree);
                       // The folder must end in a backslash, which is cut off here: "...\first\"
                       // becomes "...\first" and its leaf "first". Only this last name is compared
                       // with the tree, not the whole path.
                       std::wstring leaf = road::LeafName(folder.substr(0, folder.size() - 1));
                       return chosen && _wcsicmp(road::TreeText(tree, chosen).c_str(), leaf.c_str()) == 0;
                   },
                   [] { road::Press(road::FolderDialogWindow(), IDOK); });
    }
    // A message box that comes up is answered with `button`; its text is kept.
    void AnswerMessageBox(const std::string& step, int button, std::wstring* text = nullptr) {
        // The box is looked up again when the step acts. The caller's text is written at that
        // time, so the string has to live until steps.Run() has returned.
        steps.Then(step, [] { return road::MessageBoxWindow() != nullptr; }, [=] {
            std::wstring body;
            HWND box = road::MessageBoxWindow(&body);
            if (text) *text = body;
            road::Press(box, button);
        });
    }

    // Start page -> a scan-type tile -> the file-type page with every type -> the drive page with the demo disk.
    void ToDrivePage(int tile, const std::string& prefix) {
        // Tiles of 335 by 170 in two columns, 10 apart (the skin's layout text).
        auto clickTile = [=] {
            // The tile number gives column and row, and the step from one tile to the next is 335
            // + 10 = 345 across and 170 + 10 = 180 down. Tile 0 is pressed at (160, 85), tile 2 at
            // (160, 265) and tile 3 at (505, 265). If the page has already gone, nothing is
            // pressed.
            if (HWND list = program.Shown(CUIMain::StdScanTypeList))
                steps.pointer().Click(road::ScreenPoint(list, 160 + (tile % 2) * 345, 85 + (tile / 2) * 180));
        };
        steps.ThenClick(
            prefix + "the scan-type page", [=] { return program.Shown(CUIMain::StdScanTypeList) != nullptr; },
            [=] {
                Shot(program.Main()->m_hWnd, prefix + "scan-type");
                clickTile();
            },
            [=] {
                // The second press goes out only while the tile page is still shown and no file
                // dialog lies over it.
                if (!road::FileDialogWindow()) clickTile();
            });
        steps.Then(prefix + "the file-type page",
                   [=] { return program.Shown(CUIMain::FileTypeDialog) && program.Control(CUIMain::FileTypeDialog, L"BtnScanAll"); },
                   [=] {
                       Shot(program.Main()->m_hWnd, prefix + "file-types");
                       // 5 is the value the following steps take to mean that every type is
                       // chosen. A page that already shows it is left alone.
                       if (State(L"BtnScanAll") != 5) Click(program.Control(CUIMain::FileTypeDialog, L"BtnScanAll"));
                   });
        // The condition is true at once and there is no first action: this step exists for its
        // repeat, which presses the button again as long as the state has not reached 5.
        steps.ThenClick(prefix + "every type asked for", [] { return true; }, nullptr, [=] {
            if (State(L"BtnScanAll") != 5 && program.Control(CUIMain::FileTypeDialog, L"BtnScanAll"))
                Click(program.Control(CUIMain::FileTypeDialog, L"BtnScanAll"));
        });
        // The road does not go on to the drive page before the state is confirmed, as a scan with
        // fewer types could leave out files the tests look for.
        steps.Then(prefix + "every type checked", [=] { return State(L"BtnScanAll") == 5; });
        PressWhenReady(prefix + "the file-type page's next", CUIMain::FileTypeDialog, L"BtnFileTypeNext");
        AddDemoDisk(prefix);
    }
    void AddDemoDisk(const std::string& prefix) {
        PressWhenReady(prefix + "the drive page's image button", CUIMain::DriveDialog, L"BtnAddMirror");
        AnswerFileDialog(prefix + "the demo disk chosen", [] { return DemoDisk(); });
        // The volumes appear some time after the file dialog closes. Both must be there before a
        // test selects a row, since DemoVolumeRow() gives null until then.
        steps.Then(prefix + "the demo disk's volumes in the drive tree",
                   [=] { return DemoVolumeRow(L"FAT16") && DemoVolumeRow(L"NTFS"); },
                   [=] { Shot(program.Main()->m_hWnd, prefix + "drives"); });
    }
    // The row is given as a function, not a handle: when the step is queued the disk has not been
    // added yet and there is no row to point to.
    void SelectDriveRow(const std::string& step, std::function<HTREEITEM()> row) {
        steps.ThenClick(
            step, [=] { return row() != nullptr; }, [=] { steps.pointer().Click(road::TreeItemPoint(DriveTree(), row())); },
            [=] {
                if (row() && road::TreeSelection(DriveTree()) != row())
                    steps.pointer().Click(road::TreeItemPoint(DriveTree(), row()));
            });
        // The buttons pressed next act on the selected row, so the selection is confirmed in a
        // step of its own.
        steps.Then(step + " (selected)", [=] { return road::TreeSelection(DriveTree()) == row(); });
    }
    // The path tree's item whose text starts with `name` followed by its count.
    HTREEITEM PathItem(const std::wstring& name) {
        HWND tree = ResultsTree(CResultsDlg::kPathTreeId);
        // The bracket is part of the match: "Pictures(4)" is found for "Pictures", while "Pictures
        // old(2)" is not.
        return tree ? road::FindTreeItem(tree, [=](const std::wstring& t) { return StartsWith(t, name + L"("); })
                    : nullptr;
    }
    void SelectResultsItem(const std::string& step, int treeId, std::function<HTREEITEM()> item) {
        steps.ThenClick(
            step, [=] { return ResultsReady() && item() != nullptr; },
            [=] { steps.pointer().Click(road::TreeItemPoint(ResultsTree(treeId), item())); },
            [=] {
                if (item() && road::TreeSelection(ResultsTree(treeId)) != item())
                    steps.pointer().Click(road::TreeItemPoint(ResultsTree(treeId), item()));
            });
        // The selection alone is not enough, because the list may be filled after it. Rows must be
        // there before a test looks for a file in them, so an item without files does not pass
        // this step.
        steps.Then(step + " (listed)", [=] { return road::TreeSelection(ResultsTree(treeId)) == item() && ListRows() > 0; });
    }
    int ListRows() { return ResultsList() ? road::ListCount(ResultsList()) : 0; }
    // Gives the first row whose text equals the name without regard to case, or -1 while there is
    // none. Row numbers are not kept between steps.
    int ListRow(const std::wstring& name) {
        for (int i = 0; i < ListRows(); ++i)
            if (_wcsicmp(road::ListText(ResultsList(), i).c_str(), name.c_str()) == 0) return i;
        return -1;
    }
    // The browser's own record of a row's file: whether it is checked.
    int RecordChecked(int row) {
        // The list item carries its FileNode in lParam, and the record belonging to that node
        // holds the check state: 1 for checked, 0 for unchecked. A row below 0, a refused message
        // or a node without a record gives -1, which matches neither.
        LVITEMW item = {};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        if (row < 0 || !::SendMessageW(ResultsList(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return -1;
        NodeUIData* record = NodeUIDataOf(reinterpret_cast<FileNode*>(item.lParam));
        return record ? record->checked : -1;
    }
    void Uncheck(const std::string& step, const std::wstring& name) {
        // The position of the box is worked out at the time of the click. If the row has no box
        // the whole road is failed with the step's name, instead of waiting for a change that
        // cannot come.
        auto clickBox = [=] {
            POINT box;
            if (road::ListCheckPoint(ResultsList(), ListRow(name), &box))
                steps.pointer().Click(box);
            else
                steps.Fail(step + ": no check box");
        };
        // Starts only from a checked file, so the test also shows that the scan's result came up
        // with this file checked.
        steps.ThenClick(
            step, [=] { return ListRow(name) >= 0 && RecordChecked(ListRow(name)) == 1; }, clickBox, [=] {
                // The repeat looks at the record first: a second click on a box that is already
                // cleared would check it again.
                if (ListRow(name) >= 0 && RecordChecked(ListRow(name)) == 1) clickBox();
            });
        // The record and the box drawn in the list are separate states, and both must say
        // unchecked.
        steps.Then(step + " (unchecked)", [=] {
            return ListRow(name) >= 0 && RecordChecked(ListRow(name)) == 0 && !road::ListChecked(ResultsList(), ListRow(name));
        });
    }
    // "BtnRecovery" into `folder`, through the folder chooser and the recovery dialog.
    void Recover(const std::string& prefix, const std::wstring& folder) {
        // The folder must exist already and end in a backslash, since the lookups below append
        // names to it directly.
        PressInResults(prefix + "the recover button", L"BtnRecovery");
        AnswerFolderDialog(prefix + "the target folder chosen", folder);
        // A small recovery can be over between two looks at the dialog. Files already in the
        // target therefore count as well, and Shot() then skips the picture.
        steps.Then(prefix + "the recovery dialog", [=] { return program.Shown(CUIMain::RecoveryDialog) || RecoveredFiles(folder).size(); },
                   [=] { Shot(program.Shown(CUIMain::RecoveryDialog), prefix + "recovery"); });
        steps.Then(prefix + "the recovery's end", [=] {
        // A hidden dialog alone could also mean that it has not come up yet. The opened target
        // folder marks the end.
        return !program.Shown(CUIMain::RecoveryDialog) && ResultsWindow() && !road::Reports::OpenedFolders().empty();
    });
    }
    // The files below the one "Recovery ..." folder made in `folder`, as paths below it.
    std::vector<std::wstring> RecoveredFiles(const std::wstring& folder) {
        std::vector<std::wstring> files;
        // Goes through all matching folders, so while a recovery is still running this can already
        // return some of its files; Recover() uses it that way.
        for (const std::wstring& made : RecoveryFolders(folder)) road::ListTree(folder + made + L"\\", L"", &files);
        return files;
    }
    std::vector<std::wstring> RecoveryFolders(const std::wstring& folder) {
        std::vector<std::wstring> made;
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((folder + L"Recovery*").c_str(), &found);
        // Nothing matching, or no such folder, gives an empty list. There is no handle to close in
        // this case.
        if (find == INVALID_HANDLE_VALUE) return made;
        do {
            // A plain file whose name happens to start with "Recovery" is not counted as a
            // recovery.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) made.push_back(found.cFileName);
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
        return made;
    }
    // Every recovered file's bytes, by the path below the recovery folder.
    std::map<std::wstring, std::string> RecoveredBytes(const std::wstring& folder) {
        std::map<std::wstring, std::string> bytes;
        std::vector<std::wstring> made = RecoveryFolders(folder);
        // The keys are paths below the recovery folder, so two folders could overwrite each
        // other's entries. With none or more than one the map stays empty, and the checks that
        // look for files in it fail.
        if (made.size() != 1) return bytes;
        for (const std::wstring& file : RecoveredFiles(folder)) bytes[file] = road::ReadBytes(folder + made[0] + L"\\" + file);
        return bytes;
    }

    road::Program program;
    // The queued functions hold this fixture and references to locals of the test body, so
    // steps.Run() has to be called before that body returns.
    Steps steps;
    std::vector<DemoFile> demo;
    // gtest builds a new fixture for each test, so the tests do not see each other's output.
    skintest::ScratchTree out{L"varnis_road_out_"};
};

// The full circle on the FAT volume: scan, recover one folder without one of its files, save the
// result, go back, load the saved file and quit. The steps up to steps.Run() are only a plan; the
// checks after it look at what is left on disk and in the collected outlines.
TEST_F(MainRoad, StandardScanRecoverSaveLoadAndQuit) {
    const std::wstring first = out.Path() + L"first\\";
    const std::wstring scanFile = out.Path() + L"demo.scn";
    ::CreateDirectoryW(first.c_str(), nullptr);
    // Filled by the steps, once after the scan and once after loading, and compared at the very
    // end.
    std::vector<std::wstring> treeOfScan, treeOfLoad;

    ToDrivePage(0, "01-");  // undelete
    SelectDriveRow("the FAT volume", [&] { return DemoVolumeRow(L"FAT16"); });
    PressWhenReady("the scan button", CUIMain::DriveDialog, L"BtnDriveScan");
    // The scan page may be gone before it is first looked for, so the browser being there is
    // accepted too.
    steps.Then("the scan's end", [&] { return program.Shown(CUIMain::ScaningDialog) || ResultsWindow(); },
               [&] { Shot(program.Shown(CUIMain::ScaningDialog), "02-scan"); });
    steps.Then("the results browser", [&] { return ResultsReady(); }, [&] {
        Shot(ResultsWindow(), "03-results");
        road::TreeOutline(ResultsTree(CResultsDlg::kPathTreeId), nullptr, L"", &treeOfScan);
    });
    SelectResultsItem("the Pictures folder", CResultsDlg::kPathTreeId, [&] { return PathItem(L"Pictures"); });
    Uncheck("map.png unchecked", L"map.png");
    steps.Then("the checked pictures", [] { return true; }, [&] { Shot(ResultsWindow(), "04-checked"); });
    Recover("", first);
    PressInResults("the save button", L"BtnSave");
    AnswerFileDialog("the scan file named", [&] { return scanFile; });
    steps.Then("the saving's end", [&] {
        // The file can exist before it is completely written. The saving dialog must have closed
        // and the browser be back as well.
        return road::Exists(scanFile) && !program.Shown(CUIMain::SavingDialog) && ResultsWindow();
    });
    PressInResults("leaving the browser", L"BtnScan");
    steps.Then("back on the start page", [&] {
        // The condition itself declines the offer, because it may or may not appear and a step
        // waiting for it could wait in vain.
        if (HWND box = road::MessageBoxWindow()) road::Press(box, IDNO);  // the offer to save, if any
        return !ResultsWindow() && program.Shown(CUIMain::StdScanTypeList) && ::IsWindowVisible(program.Main()->m_hWnd);
    });
    steps.Then("the continue tile", [] { return true; }, [&] {
        // The same point ToDrivePage() works out for tile 3: second column, second row.
        steps.pointer().Click(road::ScreenPoint(program.Shown(CUIMain::StdScanTypeList), 160 + 345, 85 + 180));
    });
    AnswerFileDialog("the scan file chosen", [&] { return scanFile; });
    steps.Then("the loaded result", [&] { return ResultsReady(); }, [&] {
        Shot(ResultsWindow(), "05-loaded");
        road::TreeOutline(ResultsTree(CResultsDlg::kPathTreeId), nullptr, L"", &treeOfLoad);
    });
    PressInResults("quitting from the browser", L"BtnResultsClose");
    steps.ThenQuit("the program's end");
    // Here the queued steps really run, in order. On failure the name of the step that did not
    // pass is printed.
    ASSERT_TRUE(steps.Run()) << "stopped at: " << steps.Failed();

    // Every checked file of the folder is there byte for byte, the deleted one too;
    // the unchecked one is not.
    std::map<std::wstring, std::string> recovered = RecoveredBytes(first);
    ASSERT_FALSE(recovered.empty());
    // The bytes alone, without names, so that a deleted file can be recognised whatever it is
    // called after the recovery.
    std::set<std::string> contents;
    for (const auto& file : recovered) contents.insert(file.second);
    int pictures = 0;
    for (const DemoFile& f : demo) {
        if (f.volume != "fat" || !StartsWith(f.path, L"Pictures\\")) continue;
        const std::string original = road::ReadBytes(Original(f));
        // An empty original would make the comparisons below say nothing.
        ASSERT_FALSE(original.empty());
        const std::wstring leaf = road::LeafName(f.path);
        if (leaf == L"map.png") {
            // Looked for by content and then by name, so the unchecked file would be noticed under
            // another name as well as with other bytes.
            EXPECT_FALSE(contents.count(original)) << "the unchecked file was recovered";
            for (const auto& file : recovered) EXPECT_FALSE(EndsWith(file.first, L"\\map.png"));
            continue;
        }
        ++pictures;
        if (!f.deleted) {
            // Live files keep their names, below their folder.
            bool found = false;
            // Only the tail of the path is compared, as the recovery may put further folders above
            // Pictures.
            for (const auto& file : recovered)
                if (EndsWith(file.first, L"Pictures\\" + leaf)) {
                    found = true;
                    EXPECT_EQ(file.second, original) << skintest::Narrow(file.first) << " differs";
                }
            EXPECT_TRUE(found) << skintest::Narrow(f.path) << " was not recovered";
        } else {
            // Deleting a file on FAT overwrites the first character of its short name, so the
            // recovered name may differ. The content is what must be whole.
            EXPECT_TRUE(contents.count(original)) << "the deleted " << skintest::Narrow(f.path) << " was not recovered whole";
        }
    }
    // Guards the loop itself: with a changed manifest it could pass without having compared
    // anything. map.png is not among the three.
    EXPECT_EQ(pictures, 3);
    // Three checked files and no others, so nothing extra was written.
    EXPECT_EQ(recovered.size(), 3u);
    // The recovery ended by opening its folder.
    ASSERT_EQ(road::Reports::OpenedFolders().size(), 1u);
    // The folder opened is the one made inside the target, so only its beginning is compared with
    // the target's path.
    EXPECT_EQ(road::Reports::OpenedFolders()[0].compare(0, first.size(), first), 0);
    // The scan file gives back the same tree.
    EXPECT_FALSE(treeOfScan.empty());
    // Both outlines start from the roots, so a folder lost or moved by saving and loading shows up
    // as a difference.
    EXPECT_EQ(treeOfLoad, treeOfScan);
}

}  // namespace

namespace {

// Files with equal bytes fall together into one entry. That does no harm, since the tests only ask
// whether some recovered file has given bytes.
std::set<std::string> Contents(const std::map<std::wstring, std::string>& files) {
    std::set<std::string> contents;
    for (const auto& file : files) contents.insert(file.second);
    return contents;
}

// The shell's type name of an extension, as the browser's type tree shows it.
std::wstring TypeName(const wchar_t* extension) {
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the extension alone and no such file need
    // exist. The name depends on the language and the programs of the machine, which is why it is
    // asked for and not written into the test. If the call fails, the zeroed structure gives an
    // empty text.
    SHFILEINFOW info = {};
    ::SHGetFileInfoW((std::wstring(L"*") + extension).c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                     SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES);
    return info.szTypeName;
}

TEST_F(MainRoad, RawRecoveryCarvesPicturesEqualToTheirOriginals) {
    const std::wstring target = out.Path() + L"raw\\";
    ::CreateDirectoryW(target.c_str(), nullptr);
    ToDrivePage(2, "raw-01-");
    // The row of the disk itself, not of a volume, because the pictures of both volumes are
    // expected.
    SelectDriveRow("the demo disk", [&] { return DemoRow(); });
    PressWhenReady("the scan button", CUIMain::DriveDialog, L"BtnDriveScan");
    steps.Then("the carved files", [&] { return ResultsReady(); }, [&] { Shot(ResultsWindow(), "raw-02-results"); });
    // The carved pictures: the folder of the JPEG type below the raw result's root.
    SelectResultsItem("the JPEG folder", CResultsDlg::kPathTreeId, [&] {
        HWND tree = ResultsTree(CResultsDlg::kPathTreeId);
        for (HTREEITEM root = road::TreeChild(tree, nullptr); root; root = road::TreeNext(tree, root))
            for (HTREEITEM type = road::TreeChild(tree, root); type; type = road::TreeNext(tree, type)) {
                // The type folders are on the second level, below each root. The text is matched
                // up to the bracket, so the number of files found does not matter.
                std::wstring text = road::TreeText(tree, type);
                if (StartsWith(text, L"JPG Files(")) return type;
            }
        // The cast is needed because the lambda's return type is deduced: both returns must have
        // the type HTREEITEM, and a bare nullptr would not compile.
        return static_cast<HTREEITEM>(nullptr);
    });
    Recover("raw-03-", target);
    PressInResults("quitting from the browser", L"BtnResultsClose");
    // Nothing was saved on this road, so quitting brings up the offer to save; the first test
    // saves its result and has no such step.
    AnswerMessageBox("no save", IDNO);
    steps.ThenQuit("the program's end");
    ASSERT_TRUE(steps.Run()) << "stopped at: " << steps.Failed();

    // Compared by content only: carving finds files by their signatures and does not learn their
    // names.
    std::set<std::string> carved = Contents(RecoveredBytes(target));
    int pictures = 0;
    for (const DemoFile& f : demo) {
        // Takes in both volumes and the deleted files too, unlike the simple mode's test.
        if (!EndsWith(f.path, L".jpg")) continue;
        ++pictures;
        EXPECT_TRUE(carved.count(road::ReadBytes(Original(f)))) << skintest::Narrow(f.path) << " was not carved whole";
    }
    // Four live pictures, as the simple mode's test counts them, and two deleted ones.
    EXPECT_EQ(pictures, 6);
}

// Copies the FAT volume through the drive page and compares the image with the same stretch of the
// demo disk.
TEST_F(MainRoad, AVolumeCopiedIntoAnImageFileEqualsTheVolume) {
    const std::wstring copy = out.Path() + L"fat-copy.img";
    std::wstring finished;
    ToDrivePage(0, "copy-01-");
    SelectDriveRow("the FAT volume", [&] { return DemoVolumeRow(L"FAT16"); });
    PressWhenReady("the copy button", CUIMain::DriveDialog, L"BtnCreateImage");
    AnswerFileDialog("the image file named", [&] { return copy; });
    // The copy may be finished before its page is seen, and then the end message is already there.
    steps.Then("the copy page", [&] { return program.Shown(CUIMain::CreateImageDialog) || road::MessageBoxWindow(); },
               [&] { Shot(program.Main()->m_hWnd, "copy-02-copying"); });
    AnswerMessageBox("the copy's end", IDOK, &finished);
    steps.Then("back on the drive page", [&] { return program.Shown(CUIMain::DriveDialog) != nullptr; },
               [&] { Shot(program.Main()->m_hWnd, "copy-03-done"); });
    ASSERT_TRUE(steps.Run()) << "stopped at: " << steps.Failed();

    const std::string disk = road::ReadBytes(DemoDisk());
    const std::string image = road::ReadBytes(copy);
    // 32768 sectors of 512 bytes are 16,777,216 bytes. The text of the end message is printed if
    // the size differs.
    ASSERT_EQ(image.size(), 32768u * 512) << skintest::Narrow(finished);
    // The volume begins at sector 2048 of the disk, which is byte 1,048,576. The plain comparison
    // inside EXPECT_TRUE keeps gtest from printing megabytes of binary data on a failure.
    EXPECT_TRUE(image == disk.substr(2048 * 512, 32768 * 512)) << "the image differs from the volume";
}

namespace {

// A volume read through another whose sectors [first, first + count) cannot be
// read, the way a failing disk refuses them; a read that reaches them delivers
// what lies before them.
class UnreadableStretch : public Partition {
public:
    // Takes no ownership of the volume, which has to outlive this object.
    UnreadableStretch(Partition* volume, uint64_t first, uint64_t count) : inner(volume), first(first), count(count) {}
    PartProperty* GetProperty() override { return inner->GetProperty(); }
    uint32_t GetFileSystemType() override { return inner->GetFileSystemType(); }
    bool ReadSectors(uint64_t sector, void* buffer, uint32_t bytes, uint32_t* got) override {
        // The first sector after the read, with a started sector counted whole: 8192 bytes from
        // sector 4998 are 16 sectors and end at 5014.
        const uint64_t end = sector + (bytes + 511) / 512;
        // Both ranges leave out their end. With a stretch of 7 from 5000, a read that ends at 5000
        // and one that starts at 5007 go straight through to the volume.
        if (end <= first || sector >= first + count) return inner->ReadSectors(sector, buffer, bytes, got);
        // The part that can still be delivered: a read from 4998 gives the 2 sectors before 5000,
        // so 1024 bytes, and a read that starts inside the stretch gives none.
        const uint32_t before = sector < first ? static_cast<uint32_t>((first - sector) * 512) : 0;
        *got = 0;
        if (before) inner->ReadSectors(sector, buffer, before, got);
        // Fails even when some bytes were delivered, so the caller learns from got how much of the
        // buffer is filled.
        return false;
    }
    // Open to the test, which takes the wrapped volume from here to put it back at the end.
    Partition* inner;
    const uint64_t first, count;
};

}  // namespace

// The same copy from a volume with a stretch of bad sectors: the image still has
// the volume's full size, zeros where the sectors could not be read and the
// volume's bytes everywhere else, and the end message gives the count and the list.
TEST_F(MainRoad, AVolumeWithUnreadableSectorsIsCopiedWholeWithZerosThere) {
    const std::wstring copy = out.Path() + L"fat-bad.img";
    // Counted from the start of the volume, not of the disk: sectors 5000 to 5006.
    const uint64_t badFirst = 5000, badCount = 7;
    std::wstring finished;
    std::unique_ptr<UnreadableStretch> failing;
    ScanSourceItem* item = nullptr;
    ToDrivePage(0, "copy-bad-01-");
    SelectDriveRow("the FAT volume", [&] { return DemoVolumeRow(L"FAT16"); });
    // The exchange has to come after the volumes are in the tree and before the copy button is
    // pressed, so that the copy reads through the failing volume.
    steps.Then("the volume starts failing", [&] { return DemoVolumeRow(L"FAT16") != nullptr; }, [&] {
        CDrivePage* drive = module()->ViewAs<CDrivePage>(CUIMain::DriveDialog);
        item = drive ? drive->ItemOf(DemoVolumeRow(L"FAT16")) : nullptr;
        if (!item || !item->volume.partition) return steps.Fail("no engine volume on the FAT row");
        failing.reset(new UnreadableStretch(item->volume.partition, badFirst, badCount));
        // The drive page's item now points to an object that belongs to this test, so the pointer
        // must be put back before failing is destroyed.
        item->volume.partition = failing.get();
    });
    PressWhenReady("the copy button", CUIMain::DriveDialog, L"BtnCreateImage");
    AnswerFileDialog("the image file named", [&] { return copy; });
    steps.Then("the copy page", [&] { return program.Shown(CUIMain::CreateImageDialog) || road::MessageBoxWindow(); },
               [&] { Shot(program.Main()->m_hWnd, "copy-bad-02-copying"); });
    // Waits for the box without answering it, so that it can be photographed; the next step
    // presses its button.
    steps.Then("the copy's end message", [&] { return road::MessageBoxWindow() != nullptr; },
               [&] { Shot(road::MessageBoxWindow(), "copy-bad-03-end-message"); });
    AnswerMessageBox("the copy's end", IDOK, &finished);
    steps.Then("back on the drive page", [&] { return program.Shown(CUIMain::DriveDialog) != nullptr; });
    // Kept and not asserted at once: an assertion would leave the test here, failing would be
    // destroyed, and TearDown() would stop a program whose drive page still points to it.
    const bool ran = steps.Run();
    // The drive page releases its own volume at the end.
    if (item && failing) item->volume.partition = failing->inner;
    ASSERT_TRUE(ran) << "stopped at: " << steps.Failed();

    const std::string disk = road::ReadBytes(DemoDisk());
    const std::string image = road::ReadBytes(copy);
    ASSERT_EQ(image.size(), 32768u * 512) << "the image has the volume's full size";
    std::string expected = disk.substr(2048 * 512, 32768 * 512);
    // Clears bytes 2,560,000 up to but not including 2,563,584, which is 7 times 512. Damage to
    // the readable sectors beside the stretch would therefore be noticed.
    std::fill(expected.begin() + badFirst * 512, expected.begin() + (badFirst + badCount) * 512, '\0');
    EXPECT_TRUE(image == expected) << "zeros for the unreadable sectors, the volume's bytes elsewhere";
    EXPECT_NE(finished.find(L"7 sectors could not be read"), std::wstring::npos) << skintest::Narrow(finished);
    EXPECT_NE(finished.find(copy + L".unreadable.txt"), std::wstring::npos) << skintest::Narrow(finished);
    const std::string listed = road::ReadBytes(copy + L".unreadable.txt");
    // The list names the first and the last bad sector, so 7 sectors from 5000 read as 5000-5006.
    EXPECT_NE(listed.find("5000-5006\r\n7 sectors in all."), std::string::npos) << listed;
}

// Simple mode goes from its tile straight to the drive page, without the file-type page, so this
// road uses AddDemoDisk() and not ToDrivePage().
TEST_F(MainRoad, SimpleModeFindsThePicturesOfBothVolumes) {
    const std::wstring target = out.Path() + L"simple\\";
    ::CreateDirectoryW(target.c_str(), nullptr);
    // The type tree puts a blank before the count, unlike the path tree searched by PathItem().
    const std::wstring jpeg = TypeName(L".jpg") + L" (";
    steps.Then("the mode button", [&] { return program.Control(program.Main(), L"BtnStdMode") != nullptr; },
               [&] { Click(program.Control(program.Main(), L"BtnStdMode")); });
    steps.Then("the simple page", [&] { return program.Shown(CUIMain::SimpleScanList) != nullptr; }, [&] {
        // The point (110, 85) is the middle of the first tile, half of 220 by 170.
        Shot(program.Main()->m_hWnd, "simple-01-start");
        // Tiles of 220 by 170 in three columns (the skin's layout text): photos first.
        steps.pointer().Click(road::ScreenPoint(program.Shown(CUIMain::SimpleScanList), 110, 85));
    });
    AddDemoDisk("simple-02-");
    SelectDriveRow("the demo disk", [&] { return DemoRow(); });
    PressWhenReady("the scan button", CUIMain::DriveDialog, L"BtnDriveScan");
    // The texts of the path tree's roots, collected while the browser is open and checked after
    // the program has ended.
    std::vector<std::wstring> roots;
    steps.Then("the results", [&] { return ResultsReady(); }, [&] {
        Shot(ResultsWindow(), "simple-03-results");
        HWND tree = ResultsTree(CResultsDlg::kPathTreeId);
        for (HTREEITEM root = road::TreeChild(tree, nullptr); root; root = road::TreeNext(tree, root))
            roots.push_back(road::TreeText(tree, root));
    });
    PressInResults("the type tree", L"BtnType");
    SelectResultsItem("the JPEG pictures", CResultsDlg::kTypeTreeId, [&] {
        HWND tree = ResultsTree(CResultsDlg::kTypeTreeId);
        // The tree must also be visible: the results window can already have it while the path
        // tree is still the one shown.
        return tree && ::IsWindowVisible(tree)
                   ? road::FindTreeItem(tree, [&](const std::wstring& t) { return StartsWith(t, jpeg); })
                   : nullptr;
    });
    Recover("simple-04-", target);
    PressInResults("quitting from the browser", L"BtnResultsClose");
    AnswerMessageBox("no save", IDNO);
    steps.ThenQuit("the program's end");
    ASSERT_TRUE(steps.Run()) << "stopped at: " << steps.Failed();

    std::set<std::string> recovered = Contents(RecoveredBytes(target));
    int pictures = 0;
    for (const DemoFile& f : demo) {
        // Only live pictures are required here, so a deleted one may turn up or not without
        // changing the outcome.
        if (!EndsWith(f.path, L".jpg") || f.deleted) continue;
        ++pictures;
        EXPECT_TRUE(recovered.count(road::ReadBytes(Original(f)))) << skintest::Narrow(f.path) << " was not recovered";
    }
    // The live pictures of both volumes together; it also keeps the loop from passing with nothing
    // compared.
    EXPECT_EQ(pictures, 4);
    // Each of the two volumes is listed once, beside the pictures found by their signatures.
    for (const wchar_t* family : {L"NTFS", L"Fat", L"raw"})
        EXPECT_EQ(std::count_if(roots.begin(), roots.end(),
                                [&](const std::wstring& r) { return r.compare(0, wcslen(family), family) == 0; }),
                  1)
            << skintest::Narrow(family);
    // The mode is remembered as simple.
    EXPECT_NE(module()->StartMode(), 0);
}

}  // namespace
