// The results browser over a result built by the test and over a scan of a FAT
// image by the real engine: the three trees, the paged list with its checks and
// totals, the filter, the views, leaving with and without saving, the busy
// message and the hand-offs to the recovery and saving dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "varnis/Partition.h"
#include "DefaultSkinSupport.h"
#include "ResultsBrowserSupport.h"
#include "TestSupport.h"
#include "controls/SkinColours.h"
#include "model/NodeUIData.h"
#include "model/ResultsTexts.h"
#include "results/ThumbnailsList.h"
#include "results/ViewPage.h"

using namespace resultstest;

namespace {

// NTFS0\Users\a\{photo.JPG, notes.txt}, NTFS0\Users\deleted.doc (deleted),
// NTFS0\readme, raw1\{00000001.jpg, 00000002.png}.
struct SmallResult {
    // The nodes hang in the result held by `fake`, so the raw pointers below are good only while
    // the SmallResult lives. A test that opens a browser over it keeps it in scope as long as the
    // browser's window is in use.
    FakeResult fake;
    FileNode *root, *users, *a, *photo, *notes, *deletedDoc, *readme, *raw, *carved, *tiny;
    SmallResult() {
        // The order of the calls is the order the tests expect back: users before readme under the
        // root, photo before notes in "a", and NTFS0 before raw1. Types and lists are compared as
        // ordered vectors, so a changed order here changes the expected values in many tests.
        root = fake.AddRoot("NTFS0");
        users = AddFolder(root, "Users");
        readme = AddFile(root, "readme", 0);
        a = AddFolder(users, "a");
        // The only deleted file, which is why the deleted tree is expected to say "DeleteFile
        // (1)". It still counts as an entry of Users.
        deletedDoc = AddFile(users, "deleted.doc", 2048, true);
        // The upper-case extension checks that types are grouped by lower case. It is the only
        // file given a time, so it alone has a filled date cell. With notes' 10 bytes the folder
        // holds 1536 + 10 = 1546 bytes, shown as 1.51 KB.
        photo = AddFile(a, "photo.JPG", 1536, false, 1614834367ULL);
        notes = AddFile(a, "notes.txt", 10);
        raw = fake.AddRoot("raw1");
        carved = AddFile(raw, "00000001.jpg", 5000);
        tiny = AddFile(raw, "00000002.png", 1);
    }
};

// The fixture for tests on the test's own small skin. SetUp starts only the module; each test
// builds its result, fills `recorded` where the answers matter, and then calls Open, since the
// browser may read both as soon as its refresh starts.
class ResultsBrowser : public BrowserTest {
protected:
    void SetUp() override { StartBrowserModule(); }
};

// Walks one small result through all three trees and checks the list after each selection. The
// selections build on each other: the raw root is shown between two volume folders so that the
// date columns have to go and come back.
TEST_F(ResultsBrowser, TheThreeTreesTheirCountsAndEveryDisplayPath) {
    SmallResult r;
    Open(r.fake.result);
    // The number behind a folder is its direct entries, files and folders alike: NTFS0 has Users
    // and readme, Users has "a" and deleted.doc. Files themselves get no item in this tree.
    EXPECT_EQ(TreeTexts(browser->PathTree()),
              (std::vector<std::wstring>{L"NTFS0(2)", L"  Users(2)", L"    a(2)", L"raw1(2)"}));
    // Types by lower-case extension; a name without a known one goes to the "extension" group.
    std::vector<std::wstring> keys;
    for (const auto& entry : browser->TypesMap()) keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::wstring>{L".doc", L".jpg", L".png", L".txt", L"extension"}));
    // Files of one type are collected over all roots, here one from NTFS0 and one from raw1, in
    // the order of the roots.
    EXPECT_EQ(browser->TypesMap().at(L".jpg"), (std::vector<FileNode*>{r.photo, r.carved}));
    const std::vector<std::wstring> types = TreeTexts(browser->TypeTree());
    // Six items are the root "FileTypes" and the five groups above. The size is asserted because
    // items 0 and 2 are read next.
    ASSERT_EQ(types.size(), 6u);
    EXPECT_EQ(types[0], L"FileTypes");
    // Item 0 is the root and item 1 the .doc group, so item 2 is .jpg. Only the last four
    // characters are compared, as the words before them are the type's display name.
    EXPECT_EQ(types[2].substr(types[2].size() - 4), L" (2)");  // .jpg
    EXPECT_EQ(TreeTexts(browser->DeletedTree()), (std::vector<std::wstring>{L"DeleteFile (1)"}));

    const struct {
        FileNode* node;
        const wchar_t* path;
    } paths[] = {{r.root, L"NTFS0:"},
                 {r.users, L"NTFS0:\\Users"},
                 {r.photo, L"NTFS0:\\Users\\a\\photo.JPG"},
                 {r.deletedDoc, L"NTFS0:\\Users\\deleted.doc"},
                 {r.readme, L"NTFS0:\\readme"},
                 {r.carved, L"raw1:\\00000001.jpg"}};
    for (const auto& p : paths) {
        // Asserted, as the record is dereferenced on the next line. It also shows that the refresh
        // gives records to roots and folders, not just to files.
        ASSERT_NE(NodeUIDataOf(p.node), nullptr);
        EXPECT_EQ(NodeUIDataOf(p.node)->path, p.path);
    }

    // A folder's files with their cells; the dates are there.
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"a("));
    // Selecting a folder lists the files directly in it. The count is asserted because the cells
    // of rows 0 and 1 are read below.
    ASSERT_EQ(browser->List()->GetItemCount(), 2);
    EXPECT_EQ(Cell(0, 0), L"photo.JPG");
    // 1536 / 1024 = 1.5, shown with two decimals. Sizes under a kilobyte are given in bytes, as in
    // the second row.
    EXPECT_EQ(Cell(0, 1), L"1.50 KB");
    EXPECT_EQ(Cell(0, 2), L"NTFS0:\\Users\\a\\photo.JPG");
    // Only the length of the date text is compared, so a text of another 19 characters would pass
    // too.
    EXPECT_EQ(Cell(0, 3).size(), 19u);
    EXPECT_EQ(Cell(1, 1), L"10 bytes");
    EXPECT_EQ(Cell(1, 3), L"");  // no time: an empty cell
    // The first number is the zero-based start of the page and the second its end, one past the
    // last row: two rows on the first page give 0 and 2.
    EXPECT_EQ(Text(L"TextResultsCount"), L"0 - 2");
    // Checked size before the slash, total size after it. They are equal because every file starts
    // out checked.
    EXPECT_EQ(Text(L"TextResultsSize"), L"1.51 KB/1.51 KB");
    EXPECT_EQ(State(L"BtnCheckState"), CResultsDlg::kStateAllChecked);
    uitest::SaveScreenshot(browser->m_hWnd, L"results-path-tree.png");

    // A raw root's files have no date columns.
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"raw1"));
    EXPECT_EQ(browser->RawLayout(), 1);
    // The raw layout has three columns where a volume's has six, so a column number beyond 2 means
    // something only in the volume layout.
    EXPECT_EQ(Header_GetItemCount(browser->List()->GetHeader()), 3);
    EXPECT_EQ(browser->List()->SendMessage(LVM_GETCOLUMNWIDTH, 0), 150 + 133);
    // One byte takes the singular word, where notes.txt above shows "10 bytes".
    EXPECT_EQ(Cell(1, 1), L"1 byte");
    // Back in a volume's tree the dates come back in their order.
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"NTFS0"));
    EXPECT_EQ(browser->RawLayout(), 0);
    ASSERT_EQ(Header_GetItemCount(browser->List()->GetHeader()), 6);
    EXPECT_EQ(browser->List()->SendMessage(LVM_GETCOLUMNWIDTH, 3), 100);
    // The list of a root holds its own files only: Users is an entry of NTFS0 and is counted in
    // the tree, but neither it nor the files below it appear here.
    EXPECT_EQ(browser->ListItems(), (std::vector<FileNode*>{r.readme}));

    browser->ExecuteCommand(L"BtnType");
    // FindItem compares the start of an item's text. Adding " (" ends the name, so a type whose
    // name merely begins with the same words is not taken for .jpg.
    Select(browser->TypeTree(), FindItem(browser->TypeTree(), CResultsDlg::TypeName(L".jpg") + L" ("));
    EXPECT_EQ(browser->ListItems(), (std::vector<FileNode*>{r.photo, r.carved}));
    // The state is read from the module's command item, where the browser writes it. Choosing one
    // tree has to release the button of the other as well as press its own.
    EXPECT_EQ(State(L"BtnType"), CResultsDlg::kStatePressed);
    EXPECT_EQ(State(L"BtnPath"), CResultsDlg::kStateNormal);
    uitest::SaveScreenshot(browser->m_hWnd, L"results-type-tree.png");
    browser->ExecuteCommand(L"BtnDelete");
    Select(browser->DeletedTree(), TreeView_GetRoot(browser->DeletedTree().m_hWnd));
    // In the deleted tree the root item itself lists the files; there are no groups to descend
    // into.
    EXPECT_EQ(browser->ListItems(), (std::vector<FileNode*>{r.deletedDoc}));
    uitest::SaveScreenshot(browser->m_hWnd, L"results-deleted-tree.png");
}

// Runs the filter four ways on the same open browser: by a text that matches, by one that matches
// nothing, by the filter dialog accepted, and by the dialog cancelled. After each rebuild the
// trees are compared whole, so items left over from the rebuild before would show.
TEST_F(ResultsBrowser, TheFilterPrunesThroughTheWaitingDialogAndUnfilterRestores) {
    SmallResult r;
    Open(r.fake.result);
    // Setting the text has to reach the browser through the edit's change notice, hence the short
    // pump before SearchText is read.
    browser->SearchEdit().SetWindowText(L"photo");
    uitest::Pump(20);
    EXPECT_EQ(browser->SearchText(), L"photo");
    browser->ExecuteCommand(L"BtnFilter");
    // The command returns only after the rebuild is over, so the trees can be read at once without
    // WaitRefresh.
    EXPECT_FALSE(browser->Busy());
    // A folder stays only if a matching file lies somewhere below it, and its count is of what
    // stays. Users loses deleted.doc and keeps "a", so 2 becomes 1; raw1 has no match and goes
    // entirely.
    EXPECT_EQ(TreeTexts(browser->PathTree()), (std::vector<std::wstring>{L"NTFS0(1)", L"  Users(1)", L"    a(1)"}));
    EXPECT_EQ(browser->TypesMap().size(), 1u);
    // With no deleted file left, the tree loses its root item too, instead of showing a count of
    // zero.
    EXPECT_EQ(TreeView_GetCount(browser->DeletedTree().m_hWnd), 0u);
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"a("));
    EXPECT_EQ(browser->ListItems(), (std::vector<FileNode*>{r.photo}));
    // Applying again leaves one of everything.
    browser->ExecuteCommand(L"BtnFilter");
    // Three items again: the rebuild empties the tree before it fills it. Appending would have
    // given six.
    EXPECT_EQ(TreeTexts(browser->PathTree()).size(), 3u);

    // A text no name holds: the waiting dialog closes after an empty rebuild.
    browser->SearchEdit().SetWindowText(L"no name holds this");
    browser->ExecuteCommand(L"BtnFilter");
    // All three trees and the list have to be empty, roots included, when the text matches no
    // file.
    EXPECT_EQ(browser->PathTree().GetCount(), 0u);
    EXPECT_EQ(browser->TypeTree().GetCount(), 0u);
    EXPECT_EQ(browser->DeletedTree().GetCount(), 0u);
    EXPECT_TRUE(browser->ListItems().empty());

    browser->ExecuteCommand(L"BtnUnFilter");
    EXPECT_EQ(browser->SearchText(), L"");
    EXPECT_EQ(TreeTexts(browser->PathTree()),
              (std::vector<std::wstring>{L"NTFS0(2)", L"  Users(2)", L"    a(2)", L"raw1(2)"}));
    EXPECT_EQ(TreeTexts(browser->DeletedTree()), (std::vector<std::wstring>{L"DeleteFile (1)"}));
    // The records and their checks survive filtering.
    EXPECT_NE(NodeUIDataOf(r.photo), nullptr);

    // The filter dialog's criteria, its name part included, are what the rebuild uses.
    int runs = 0;
    // Takes the place of the filter dialog. Returning true means it was accepted. The pattern goes
    // into the module's filter, the same object Open gave the browser by SetFilter, so the rebuild
    // reads it from there.
    browser->m_runFilter = [&] {
        ++runs;
        module->Filter().SetNamePattern(L"notes");
        return true;
    };
    browser->ExecuteCommand(L"BtnSearchOption");
    EXPECT_EQ(runs, 1);
    // The pattern set in the filter is copied back to the search text and its edit, so the three
    // agree after the dialog.
    EXPECT_EQ(browser->SearchText(), L"notes");
    EXPECT_EQ(browser->SearchEdit().GetWindowText(), L"notes");
    EXPECT_EQ(TreeTexts(browser->PathTree()), (std::vector<std::wstring>{L"NTFS0(1)", L"  Users(1)", L"    a(1)"}));
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"a("));
    EXPECT_EQ(browser->ListItems(), (std::vector<FileNode*>{r.notes}));
    // A cancelled dialog changes nothing.
    browser->m_runFilter = [&] { return false; };
    browser->ExecuteCommand(L"BtnSearchOption");
    EXPECT_EQ(browser->ListItems(), (std::vector<FileNode*>{r.notes}));
}

// Follows paging and checks over two sizes of folder. The checks of the visible page are changed
// by the button, by a row's box, by the menu and by the header, and after each step the page's
// count is held against the sums, which cover all pages.
TEST_F(ResultsBrowser, PagesOfFiveHundredWithChecksAndSizesOverEveryPage) {
    // 1000 is an exact multiple of the page size: its last page starts at 500 and is full, and no
    // empty page may follow. 1001 leaves a last page of one row, starting at 1000.
    for (int count : {1000, 1001}) {
        SCOPED_TRACE(count);
        FakeResult fake;
        FileNode* many = AddFolder(fake.AddRoot("Fat0"), "many");
        std::vector<FileNode*> files;
        for (int i = 0; i < count; ++i) files.push_back(AddFile(many, "f" + std::to_string(i) + ".jpg", 1000));
        Open(fake.result);
        Select(browser->PathTree(), FindItem(browser->PathTree(), L"many"));
        EXPECT_EQ(Text(L"TextResultsCount"), L"0 - 500");
        EXPECT_EQ(browser->List()->GetItemCount(), 500);
        EXPECT_TRUE(Enabled(L"BtnGoNext"));
        EXPECT_TRUE(Enabled(L"BtnGoLast"));
        EXPECT_FALSE(Enabled(L"BtnGoBack"));
        // Sizes are summed over the whole folder and not the 500 rows shown: 1000 files of 1000
        // bytes give 1000000.
        EXPECT_EQ(browser->TotalSize(), 1000u * count);
        EXPECT_EQ(browser->CheckedSize(), 1000u * count);

        browser->ExecuteCommand(L"BtnGoLast");
        const int last = count == 1000 ? 500 : 1000;
        EXPECT_EQ(browser->PageStart(), last);
        EXPECT_EQ(Text(L"TextResultsCount"), count == 1000 ? L"500 - 1000" : L"1000 - 1001");
        // The command is called directly, so it can arrive although its button is disabled. It
        // must leave the page start where it is.
        browser->ExecuteCommand(L"BtnGoNext");  // on the last page: nothing
        EXPECT_EQ(browser->PageStart(), last);
        EXPECT_FALSE(Enabled(L"BtnGoNext"));
        EXPECT_TRUE(Enabled(L"BtnGoFirst"));

        // Unchecking the last page counts against the sums of all pages.
        browser->ExecuteCommand(L"BtnCheckState");
        // The state knows "all checked" and otherwise "some checked": it is the second one here
        // although no row of this page is checked any more.
        EXPECT_EQ(State(L"BtnCheckState"), CResultsDlg::kStateSomeChecked);
        const uint64_t lastRows = static_cast<uint64_t>(count - last);
        // For 1000 files the last page has 500 rows, leaving 1000 * (1000 - 500) = 500000. For
        // 1001 it has one row, leaving 1000000.
        EXPECT_EQ(browser->CheckedSize(), 1000u * (count - lastRows));
        EXPECT_EQ(NodeUIDataOf(files.back())->checked, 0);
        browser->ExecuteCommand(L"BtnGoBack");
        EXPECT_EQ(browser->PageStart(), last - 500);
        // The button speaks for the page in view. The page before was not touched, so it is all
        // checked again here while the sums still lack the last page.
        EXPECT_EQ(State(L"BtnCheckState"), CResultsDlg::kStateAllChecked);
        browser->ExecuteCommand(L"BtnGoFirst");
        EXPECT_EQ(browser->PageStart(), 0);

        // A click on a row's box: the record, the box, the count and the sums follow.
        LVHITTESTINFO hit = {};
        RECT bounds = {};
        // LVM_GETITEMRECT takes the kind of rectangle wanted in `left` and overwrites it with the
        // result, so this has to be set before each such call.
        bounds.left = LVIR_BOUNDS;
        browser->List()->SendMessage(LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&bounds));
        NMITEMACTIVATE notice = {};
        // Looks for the box by asking the list what lies under each pixel from the left, halfway
        // down the row. No offset is fixed here, so the box may move with the skin's images. The
        // loop stops at the first hit and leaves the point in `hit`.
        for (int x = 0; x < 40; ++x) {
            hit.pt = POINT{x, (bounds.top + bounds.bottom) / 2};
            browser->List()->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.iItem == 2 && (hit.flags & LVHT_ONITEMSTATEICON)) break;
        }
        // Without a break the loop leaves the last probe in `hit`, so the flag tells whether a box
        // was found.
        ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON);
        notice.ptAction = hit.pt;
        // The click goes straight to the browser's handler as a notice with only the point filled
        // in. The list control sees no mouse message, so a changed box can only come from the
        // browser.
        browser->OnEvent(StrelEvent{StrelEvent::Click, 0, reinterpret_cast<LONG_PTR>(&notice), 0});
        uitest::Pump(20);
        EXPECT_EQ(NodeUIDataOf(files[2])->checked, 0);
        EXPECT_FALSE(RowBox(2));
        EXPECT_EQ(browser->CheckedCount(), 499);
        EXPECT_EQ(State(L"BtnCheckState"), CResultsDlg::kStateSomeChecked);
        // One file less than after the last page was unchecked: 499000 for 1000 files, 999000 for
        // 1001.
        EXPECT_EQ(browser->CheckedSize(), 1000u * (count - lastRows - 1));

        // Invert flips the page only; the sums are recounted over all pages.
        browser->OnMenuCommand(CResultsDlg::kInvertChecks);
        EXPECT_EQ(browser->CheckedCount(), 1);
        EXPECT_TRUE(RowBox(2));
        EXPECT_FALSE(RowBox(0));
        // The page gives up its 500 files and gets one back. For 1000 files that leaves 1 file, or
        // 1000 bytes; for 1001 it leaves 501 files, or 501000 bytes.
        EXPECT_EQ(browser->CheckedSize(), 1000u * (count - lastRows - 500 + 1));
        browser->OnMenuCommand(CResultsDlg::kCheckAll);
        EXPECT_EQ(State(L"BtnCheckState"), CResultsDlg::kStateAllChecked);
        // Checking all works on the page in view too: the last page stays unchecked, so the sum
        // returns to its value before the click and not to the total.
        EXPECT_EQ(browser->CheckedSize(), 1000u * (count - lastRows));
        // The header's box checks through the browser.
        browser->List()->CheckAll(FALSE);
        EXPECT_EQ(browser->CheckedCount(), 0);
        EXPECT_EQ(NodeUIDataOf(files[0])->checked, 0);
        // The checked size comes from the browser itself, so this shows that the text agrees with
        // the sums; the sums were compared with fixed numbers above. The total must not change
        // with the checks.
        EXPECT_EQ(Text(L"TextResultsSize"), results::SizeTotalsText(static_cast<int64_t>(browser->CheckedSize()),
                                                                    1000LL * count));
        // The window goes before `fake` and its nodes do at the end of this pass. The next pass
        // opens a new browser over a new result.
        browser->DestroyWindow();
    }
}

// The real pointer reaches both the list control and the browser, unlike the direct call to
// OnEvent in the paging test. The box, the record and the sums must still change exactly once
// together.
TEST_F(ResultsBrowser, AMouseClickOnABoxKeepsRecordBoxAndSumsEqual) {
    SmallResult r;
    Open(r.fake.result);
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"a("));
    // The box is found by probing the row pixel by pixel. The point found is in the list's client
    // coordinates and has to be turned into screen coordinates for the pointer.
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    browser->List()->SendMessage(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds));
    LVHITTESTINFO hit = {};
    for (int x = 0; x < 40; ++x) {
        hit.pt = POINT{x, (bounds.top + bounds.bottom) / 2};
        browser->List()->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.iItem == 0 && (hit.flags & LVHT_ONITEMSTATEICON)) break;
    }
    ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON);
    POINT at = hit.pt;
    ::ClientToScreen(browser->List()->m_hWnd, &at);
    uitest::Click(at);
    ASSERT_TRUE(PumpUntil([&] { return NodeUIDataOf(r.photo)->checked == 0; }));
    // The record has already changed here. The further pump lets messages still waiting be
    // handled, so a second flip, of the record or of the box alone, would show in the checks
    // below.
    uitest::Pump(100);
    EXPECT_FALSE(RowBox(0));
    // Only notes.txt stays checked: 1546 - 1536 = 10 bytes.
    EXPECT_EQ(browser->CheckedSize(), 10u);
    EXPECT_EQ(browser->CheckedCount(), 1);
}

// Two inputs that are easy to mistake for others: Enter typed in the edit has to run the filter
// like "BtnFilter", and a right press over a box must not count as a click on it.
TEST_F(ResultsBrowser, EnterInTheSearchEditFiltersAndARightPressOnABoxChangesNothing) {
    SmallResult r;
    Open(r.fake.result);
    browser->SearchEdit().SetWindowText(L"photo");
    browser->SearchEdit().SetFocus();
    // Posted and not sent: a posted key is taken out of the queue by the message loop, like one
    // typed by the user, while a sent one would go to the edit's window procedure directly.
    browser->SearchEdit().PostMessage(WM_KEYDOWN, VK_RETURN, 0);
    // The unfiltered tree has four items and the filtered one three, so the size tells when the
    // posted key has done its work.
    ASSERT_TRUE(PumpUntil([&] { return TreeTexts(browser->PathTree()).size() == 3; }));
    EXPECT_EQ(TreeTexts(browser->PathTree()), (std::vector<std::wstring>{L"NTFS0(1)", L"  Users(1)", L"    a(1)"}));

    browser->ExecuteCommand(L"BtnUnFilter");
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"a("));
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    browser->List()->SendMessage(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds));
    LVHITTESTINFO hit = {};
    for (int x = 0; x < 40; ++x) {
        hit.pt = POINT{x, (bounds.top + bounds.bottom) / 2};
        browser->List()->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.iItem == 0 && (hit.flags & LVHT_ONITEMSTATEICON)) break;
    }
    ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON);
    // Taken before the press, to show afterwards that the sums did not move.
    const uint64_t checked = browser->CheckedSize();
    // Whatever the list does with its box, the record is the truth and the box follows it.
    SetRowBoxDirectly(0, false);
    // The point is on the box, in the list's client coordinates. The browser must redraw the box
    // from the record and leave the record, the count and the sums alone.
    browser->OnEvent(StrelEvent{StrelEvent::RightButton, hit.pt.x, hit.pt.y, MK_RBUTTON});
    uitest::Pump(30);
    EXPECT_EQ(NodeUIDataOf(r.photo)->checked, 1);
    EXPECT_TRUE(RowBox(0));
    EXPECT_EQ(browser->CheckedSize(), checked);
    EXPECT_EQ(browser->CheckedCount(), 2);
}

// Goes through the list, preview, hex and thumbnail views in turn on one folder. Each step checks
// both what is shown and what is hidden, since the windows all exist at once and share the right
// pane. The checks made in the grid are read back in the list at the end.
TEST_F(ResultsBrowser, ViewModesAndTheGridsChecksAreTheRecords) {
    SmallResult r;
    Open(r.fake.result);
    EXPECT_EQ(browser->ViewModeNow(), CResultsDlg::kListView);
    EXPECT_EQ(State(L"BtnList"), CResultsDlg::kStatePressed);
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"a("));
    // Both windows are made by the module from the skin and are used through pointers below, so
    // the test stops here if either is not there.
    ASSERT_NE(browser->ViewPage(), nullptr);
    ASSERT_NE(browser->Thumbnails(), nullptr);

    browser->ExecuteCommand(L"BtnPreview");
    EXPECT_EQ(browser->ViewModeNow(), CResultsDlg::kPreviewView);
    EXPECT_TRUE(browser->ViewPage()->IsWindowVisible());
    EXPECT_FALSE(browser->HexView().IsWindowVisible());
    EXPECT_TRUE(browser->ViewSplitter().IsWindowVisible());
    // No row was highlighted before the command. Entering the preview highlights the first row and
    // reads its file, which is photo.JPG.
    EXPECT_EQ(browser->ReadCache().m_node, r.photo);
    EXPECT_EQ(browser->List()->GetNextItem(-1, LVNI_SELECTED), 0);
    // The list lies below the splitter.
    RECT list = browser->List()->GetWindowRect(), split = browser->ViewSplitter().GetWindowRect();
    // Both rectangles are in screen coordinates, so they can be compared directly.
    EXPECT_GE(list.top, split.bottom);
    browser->ExecuteCommand(L"BtnPreview");  // again: nothing changes
    EXPECT_EQ(browser->ViewModeNow(), CResultsDlg::kPreviewView);
    // Within the preview mode the hex view and the picture page take turns in the same place; the
    // flag says which one is shown. The mode itself stays the preview.
    browser->OnMenuCommand(CResultsDlg::kShowHex);
    EXPECT_EQ(browser->HexFlag(), 1);
    EXPECT_TRUE(browser->HexView().IsWindowVisible());
    EXPECT_FALSE(browser->ViewPage()->IsWindowVisible());
    // Puts the picture back, so that the hex view seen after the next command is that command's
    // doing and not left over from here.
    browser->OnMenuCommand(CResultsDlg::kShowPicture);

    browser->ExecuteCommand(L"BtnPreviewMenu");
    // Now the hex view is a mode of its own with its own button, unlike the flag used above inside
    // the preview.
    EXPECT_EQ(browser->ViewModeNow(), CResultsDlg::kHexView);
    EXPECT_TRUE(browser->HexView().IsWindowVisible());
    EXPECT_FALSE(browser->ViewPage()->IsWindowVisible());
    EXPECT_EQ(State(L"BtnPreviewMenu"), CResultsDlg::kStatePressed);
    EXPECT_EQ(State(L"BtnPreview"), CResultsDlg::kStateNormal);

    browser->ExecuteCommand(L"BtnThumbnails");
    EXPECT_EQ(browser->ViewModeNow(), CResultsDlg::kThumbnailView);
    EXPECT_TRUE(browser->Thumbnails()->IsWindowVisible());
    EXPECT_FALSE(browser->List()->IsWindowVisible());
    EXPECT_FALSE(browser->HexView().IsWindowVisible());
    EXPECT_TRUE(browser->Thumbnails()->IsChecked(0));
    // Written straight into the record without telling the grid. The grid must answer from the
    // record each time it is asked; a copy of its own would still say checked.
    NodeUIDataOf(r.photo)->checked = 0;
    EXPECT_FALSE(browser->Thumbnails()->IsChecked(0));
    // A click on a cell's box flips the file's record.
    RECT cell = browser->Thumbnails()->CellRect(1);
    // Confirms that the point lies in cell 1, notes.txt, before it is clicked. The geometry is
    // printed only if it does not.
    EXPECT_EQ(browser->Thumbnails()->ItemAt(POINT{cell.left + 10, cell.top + 100}), 1)
        << cell.left << "," << cell.top << " columns " << browser->Thumbnails()->Columns() << " client "
        << browser->Thumbnails()->GetClientRect().right << "x" << browser->Thumbnails()->GetClientRect().bottom
        << " window " << browser->Thumbnails()->GetWindowRect().left << "," << browser->Thumbnails()->GetWindowRect().right
        << " scroll " << browser->Thumbnails()->ScrollPosition();
    // Sent and not posted, so the click has been handled when the call returns and the record can
    // be read at once.
    browser->Thumbnails()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.left + 10, cell.top + 100));
    EXPECT_EQ(NodeUIDataOf(r.notes)->checked, 0);
    uitest::SaveScreenshot(browser->m_hWnd, L"results-thumbnails.png");

    browser->ExecuteCommand(L"BtnList");
    EXPECT_EQ(browser->ViewModeNow(), CResultsDlg::kListView);
    EXPECT_FALSE(browser->Thumbnails()->IsWindowVisible());
    EXPECT_TRUE(browser->List()->IsWindowVisible());
    // The list must take its boxes from the records on its return: photo was unchecked directly
    // and notes by the click in the grid, both while the list was hidden.
    EXPECT_FALSE(RowBox(0));
    EXPECT_FALSE(RowBox(1));
    EXPECT_EQ(browser->CheckedSize(), 0u);
}

// Drags both splitters far beyond their limits in each direction. The panes next to them have to
// stop at their minimum sizes and stay attached to the splitter.
TEST_F(ResultsBrowser, TheSplittersMoveTheBrowsersPanesAndKeepTheirMinimums) {
    SmallResult r;
    Open(r.fake.result);
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"a("));
    browser->ExecuteCommand(L"BtnPreview");
    // Gives a window's place in the browser's client coordinates. The two points of the rectangle
    // are mapped together from the screen, so the width and height can be taken from the result.
    auto inBrowser = [&](HWND window) {
        RECT rect = {};
        ::GetWindowRect(window, &rect);
        ::MapWindowPoints(nullptr, browser->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    // Plays a press, a move and a release on the splitter itself. The points are relative to the
    // splitter, so a later drag starts from wherever the one before left it. The casts to short
    // keep a negative distance whole in the 16 bits that MAKELPARAM gives each coordinate.
    auto drag = [](wnd::CWnd& splitter, int x, int y) {
        splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<short>(x), static_cast<short>(y)));
        splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<short>(x), static_cast<short>(y)));
        uitest::Pump(20);
    };
    // The distance between the tree splitter and the list, measured before the first drag because
    // it has to be the same after it.
    const int gap = inBrowser(browser->List()->m_hWnd).left - inBrowser(browser->TreeSplitter().m_hWnd).right;
    // Far to the left: the trees keep 180 pixels and the right pane follows the splitter.
    drag(browser->TreeSplitter(), -1000, 2);
    RECT tree = inBrowser(browser->PathTree().m_hWnd), split = inBrowser(browser->TreeSplitter().m_hWnd);
    RECT list = inBrowser(browser->List()->m_hWnd), page = inBrowser(browser->ViewPage()->m_hWnd);
    EXPECT_EQ(tree.right - tree.left, 180);
    EXPECT_EQ(split.left, tree.right);
    // The list follows the splitter at the old distance, and the preview above it keeps the same
    // left edge.
    EXPECT_EQ(list.left, split.right + gap);
    EXPECT_EQ(page.left, list.left);
    // Far to the right: the right pane keeps 300.
    drag(browser->TreeSplitter(), 2000, 2);
    list = inBrowser(browser->List()->m_hWnd);
    EXPECT_EQ(list.right - list.left, 300);
    // The view splitter keeps the preview and the list 150 high each.
    drag(browser->ViewSplitter(), 2, -1000);
    page = inBrowser(browser->ViewPage()->m_hWnd);
    EXPECT_EQ(page.bottom - page.top, 150);
    drag(browser->ViewSplitter(), 2, 2000);
    list = inBrowser(browser->List()->m_hWnd);
    EXPECT_EQ(list.bottom - list.top, 150);
    uitest::SaveScreenshot(browser->m_hWnd, L"results-splitters.png");
}

// Each case opens a fresh browser, gives one command that leaves it, and checks whether the window
// stayed, what was asked, whether a save ran and whether the power was turned off. The window may
// go only when the user declined the save or the save succeeded, or when the result needs no
// question.
TEST_F(ResultsBrowser, LeavingWithAndWithoutSaving) {
    recorded.savePath = L"C:\\scans\\one.scn";
    // One row per case. The last two members default to true, so only the cases where the chooser
    // is cancelled or the file is not written spell them out.
    const struct {
        const wchar_t* command;
        int saved;
        int answer;
        bool stays;
        int saves;
        int powerOffs;
        bool chosen = true;   // the save-file chooser gives a path
        bool written = true;  // the saving dialog wrote the scan file
    } cases[] = {
        {L"BtnScan", 0, IDCANCEL, true, 0, 0},
        {L"BtnScan", 0, IDNO, false, 0, 0},
        {L"BtnScan", 0, IDYES, false, 1, 0},
        {L"BtnScan", 1, IDCANCEL, false, 0, 0},  // a loaded scan file: no question
        {L"BtnResultsClose", 0, IDCANCEL, true, 0, 0},
        {L"BtnResultsClose", 0, IDNO, false, 0, 1},
        {L"BtnResultsClose", 0, IDYES, false, 1, 1},
        // The user asked for a save that did not happen: the scan stays with the browser.
        {L"BtnResultsClose", 0, IDYES, true, 1, 0, true, false},
        {L"BtnResultsClose", 0, IDYES, true, 0, 0, false, true},
        {L"BtnScan", 0, IDYES, true, 1, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.command) + L" " + std::to_wstring(c.answer) + L" " + std::to_wstring(c.saved) +
                     (c.chosen ? L"" : L" not chosen") + (c.written ? L"" : L" not written"));
        SmallResult r;
        // The browser keeps a reference to this same object, so it is emptied in place and filled
        // before Open makes the next one. Answers and counts of the case before do not carry over.
        recorded = Recorded();
        recorded.savePath = L"C:\\scans\\one.scn";
        recorded.answer = c.answer;
        recorded.saveChosen = c.chosen;
        recorded.saveWritten = c.written;
        Open(r.fake.result);
        // Marks the result as one loaded from a scan file when `saved` is 1; the leaving commands
        // then close without a question.
        browser->SetSaved(c.saved);
        browser->ExecuteCommand(c.command);
        EXPECT_EQ(browser->IsWindow() != FALSE, c.stays);
        // The question is asked exactly once, even where the save that follows does not succeed,
        // and not at all for a saved result.
        EXPECT_EQ(recorded.questions, c.saved ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"SaveTip"});
        EXPECT_EQ(recorded.saves, c.saves);
        if (c.saves) EXPECT_EQ(recorded.savedTo, L"C:\\scans\\one.scn");
        // Only "BtnResultsClose" turns the power off, and only in the cases where the window
        // really closes. "BtnScan" leaves the browser without it.
        EXPECT_EQ(recorded.powerOffs, c.powerOffs);
        if (browser->IsWindow()) browser->DestroyWindow();
    }
    // A save through the button still offers to save on leaving.
    SmallResult r;
    recorded = Recorded();
    recorded.savePath = L"C:\\scans\\two.scn";
    recorded.answer = IDCANCEL;
    Open(r.fake.result);
    browser->ExecuteCommand(L"BtnSave");
    EXPECT_EQ(recorded.saves, 1);
    // The save was written and yet the flag stays 0, so the question comes on leaving further
    // down.
    EXPECT_EQ(browser->Saved(), 0);
    recorded.saveChosen = false;  // a cancelled chooser ends the command
    browser->ExecuteCommand(L"BtnSave");
    // Still one save: the count did not move, so the saving dialog was not started without a path.
    EXPECT_EQ(recorded.saves, 1);
    browser->ExecuteCommand(L"BtnScan");
    EXPECT_EQ(recorded.questions, (std::vector<std::wstring>{L"SaveTip"}));
    EXPECT_TRUE(browser->IsWindow());
}

// Holds the refresh open by an event and gives each command in the meantime. The refresh waits on
// its own thread, so the test's thread is free to send commands while the browser is busy.
TEST_F(ResultsBrowser, GuardedCommandsAnswerWithTheBusyMessageWhileTheRefreshRuns) {
    SmallResult r;
    // A manual-reset event that starts unset. It has to be in `recorded` before Open, because
    // RefreshResults looks at it as soon as it runs. The wait there ends after 20 seconds by
    // itself, so the commands below have to be through by then.
    recorded.refreshGate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Does not wait for the refresh, which cannot end before the event is set.
    Open(r.fake.result, false);
    ASSERT_TRUE(PumpUntil([&] { return browser->Busy(); }));
    const wchar_t* guarded[] = {L"BtnResultsClose", L"BtnList",     L"BtnPreview", L"BtnThumbnails", L"BtnPreviewMenu",
                                L"BtnRecovery",     L"BtnFilter",   L"BtnSearchOption", L"BtnUnFilter", L"BtnScan",
                                L"BtnSave",         L"BtnGoFirst",  L"BtnGoBack",  L"BtnGoNext",     L"BtnGoLast"};
    for (const wchar_t* name : guarded) {
        recorded.questions.clear();
        // A guarded command counts as handled, with 1, although it does nothing but put the
        // question. Exactly one question per command is expected, hence the clearing before each.
        EXPECT_EQ(browser->ExecuteCommand(name), 1) << name;
        EXPECT_EQ(recorded.questions, std::vector<std::wstring>{L"kstrRefreshingResultsTip"}) << name;
    }
    EXPECT_TRUE(browser->IsWindow());
    EXPECT_EQ(browser->ViewModeNow(), CResultsDlg::kListView);
    recorded.questions.clear();
    // These only change the tree shown or the checks and stay usable during the refresh.
    // "BtnDelete" comes last of the three trees, so its button is the pressed one afterwards.
    for (const wchar_t* name : {L"BtnPath", L"BtnType", L"BtnDelete", L"BtnCheckState"})
        EXPECT_EQ(browser->ExecuteCommand(name), 1) << name;
    EXPECT_TRUE(recorded.questions.empty());
    EXPECT_EQ(State(L"BtnDelete"), CResultsDlg::kStatePressed);
    ::SetEvent(recorded.refreshGate);
    WaitRefresh();
    EXPECT_FALSE(browser->Busy());
    browser->ExecuteCommand(L"BtnPath");
    // The window is destroyed before the event's handle is closed, so nothing of the browser is
    // left that could wait on it.
    browser->DestroyWindow();
    ::CloseHandle(recorded.refreshGate);
}

// Checks which files are handed to the recovery, into which folder, and when nothing is handed
// over at all. `recorded.recoveries` grows by one for each hand-off, so an unchanged number shows
// that a command ended early.
TEST_F(ResultsBrowser, RecoveringCheckedAndHighlightedFiles) {
    filetypetest::Scratch target;
    SmallResult r;
    // The scratch path ends in a backslash and this one does not, so the browser has to put one
    // between the folder and the name it adds. Later steps give the folder with its backslash.
    recorded.folder = target.Path().substr(0, target.Path().size() - 1);  // without the backslash
    Open(r.fake.result);
    Select(browser->PathTree(), FindItem(browser->PathTree(), L"a("));
    // Leaves photo as the only checked file of the two, so the list of files shows that the
    // records decide.
    NodeUIDataOf(r.notes)->checked = 0;
    browser->ExecuteCommand(L"BtnRecovery");
    ASSERT_EQ(recorded.recoveries, 1);
    EXPECT_EQ(recorded.recovered, (std::vector<FileNode*>{r.photo}));
    // Recovering the checked files hands the engine over to the dialog; recovering highlighted
    // ones further down does not.
    EXPECT_TRUE(recorded.recoveryGotEngine);
    const std::wstring checkedFolder = recorded.recoveryFolder;
    // The 8 is the length of "Recovery": the chosen folder, a single backslash and this word have
    // to begin the name. What follows them is the time stamp.
    ASSERT_EQ(checkedFolder.compare(0, target.Path().size() + 8, target.Path() + L"Recovery"), 0);
    const std::wstring stamp = checkedFolder.substr(target.Path().size() + 8);
    EXPECT_EQ(stamp.size(), 19u);  // 2026-12-19 04.17.00
    EXPECT_EQ(stamp[4], L'-');
    EXPECT_EQ(stamp[13], L'.');
    // The folder is already made when the dialog is started with it.
    EXPECT_NE(::GetFileAttributesW(checkedFolder.c_str()), INVALID_FILE_ATTRIBUTES);

    // Nothing highlighted: nothing happens.
    for (int row = 0; row < browser->List()->GetItemCount(); ++row) browser->List()->SetItemState(row, 0, LVIS_SELECTED);
    browser->OnMenuCommand(CResultsDlg::kRecoverHighlighted);
    EXPECT_EQ(recorded.recoveries, 1);
    // Row 1 is notes.txt, whose record is unchecked. It is recovered all the same: this command
    // goes by the highlight and ignores the checks.
    browser->List()->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    browser->OnMenuCommand(CResultsDlg::kRecoverHighlighted);
    ASSERT_EQ(recorded.recoveries, 2);
    EXPECT_EQ(recorded.recovered, (std::vector<FileNode*>{r.notes}));
    EXPECT_FALSE(recorded.recoveryGotEngine);
    const std::wstring compact = recorded.recoveryFolder.substr(target.Path().size() + 8);
    // The stamp here has 14 digits without separators, while the folder for checked files above
    // has a stamp of 19 characters with them.
    EXPECT_EQ(compact.size(), 14u);
    EXPECT_TRUE(std::all_of(compact.begin(), compact.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }));
    ::RemoveDirectoryW(checkedFolder.c_str());
    ::RemoveDirectoryW(recorded.recoveryFolder.c_str());

    // Nothing checked: the message, no recovery.
    browser->ExecuteCommand(L"BtnCheckState");
    // After the button no file is checked, so the command ends with the message and does not come
    // to the folder chooser.
    browser->ExecuteCommand(L"BtnRecovery");
    EXPECT_EQ(recorded.recoveries, 2);
    EXPECT_EQ(recorded.questions.back(), L"No check, please check recovery item!");
    // A cancelled folder chooser ends the command.
    browser->ExecuteCommand(L"BtnCheckState");
    recorded.folderChosen = false;
    browser->ExecuteCommand(L"BtnRecovery");
    EXPECT_EQ(recorded.recoveries, 2);

    // A folder the recovery folder cannot be made in is reported; nothing runs.
    recorded.folderChosen = true;
    // Two levels are absent below the scratch folder, so the recovery folder has no parent to be
    // made in.
    recorded.folder = target.Path() + L"missing\\deeper";
    recorded.questions.clear();
    browser->ExecuteCommand(L"BtnRecovery");
    EXPECT_EQ(recorded.recoveries, 2);
    // Asserted because the first question is read next. Only a part of its text is compared.
    ASSERT_EQ(recorded.questions.size(), 1u);
    EXPECT_NE(recorded.questions[0].find(L"could not be created"), std::wstring::npos);

    // A folder on the drive the files were found on is refused before anything is written there.
    class DriveVolume : public Partition {
    public:
        // The path names the volume by its drive letter, which is what the browser can compare
        // with the drive of the chosen folder. The scratch folder has to be on C: for this step to
        // be refused.
        DriveVolume() { property.path = "\\\\.\\C:"; }
        PartProperty* GetProperty() override { return &property; }
        PartProperty property;
    } drive;
    // The files' drive is found through the volume of their root. Up to here the root had no such
    // volume, and the same scratch folder was accepted.
    r.root->volume = &drive;
    recorded.folder = target.Path();
    recorded.questions.clear();
    browser->ExecuteCommand(L"BtnRecovery");
    // `drive` is destroyed before `r`, so the root must not keep pointing to it.
    r.root->volume = nullptr;
    EXPECT_EQ(recorded.recoveries, 2);
    ASSERT_EQ(recorded.questions.size(), 1u);
    EXPECT_NE(recorded.questions[0].find(L"scanned"), std::wstring::npos);
    WIN32_FIND_DATAW found;
    // The two recovery folders made earlier were removed above, so a match here could only be a
    // folder made by the refused command.
    HANDLE find = ::FindFirstFileW((target.Path() + L"Recovery*").c_str(), &found);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    // Closes the search only when it did find something; the invalid handle is not one to close.
    if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
}

// ---- the real engine over a FAT volume

TEST_F(ResultsBrowser, TheEnginesScanOfAFatVolumeShowsItsTreeThumbnailsAndPreview) {
    // Scans an image file with the module's real engine and shows it in the module's own browser,
    // not in a TestBrowser. Everything the user would do happens in the hook below, because
    // RunResultsBrowser does not return until the browser is left.
    IRecover* engine = module->Engine();
    ASSERT_NE(engine, nullptr);
    const std::string image = testsupport::FixturePath("results/browse.img");
    Partition* volume = engine->OpenPartition(&image);
    ASSERT_NE(volume, nullptr);
    CRecoverScanResult* result = nullptr;
    IRecoverSink sink;
    char cancel = 0;
    ASSERT_TRUE(engine->Scan(volume, &result, &cancel, &sink));
    ASSERT_NE(result, nullptr);
    // From here on the module has the result; the test does not free it. The volume stays with the
    // test, which releases it at the end.
    module->SetScanResult(result);
    CResultsDlg* shown = module->ResultsDlg();
    ASSERT_NE(shown, nullptr);

    std::vector<std::wstring> pathTexts;
    std::vector<std::wstring> listNames;
    bool thumbnailDrawn = false, previewDrawn = false;
    // The hook must exist before the browser is run. Its first function says when the browser is
    // ready and its second then acts inside the browser's message loop. Results are stored in
    // locals and mostly checked after the loop has ended.
    filetypetest::LoopHook hook(
        [&] { return shown->IsWindow() && shown->IsWindowVisible() && !shown->Busy() && shown->PathTree().GetCount(); },
        [&] {
            pathTexts = TreeTexts(shown->PathTree());
            // The bracket ends the name, so a folder whose name only begins with DCIM is not
            // taken.
            HTREEITEM dcim = FindItem(shown->PathTree(), L"DCIM(");
            if (dcim) {
                TreeView_SelectItem(shown->PathTree().m_hWnd, dcim);
                uitest::Pump(50);
            }
            for (int row = 0; row < shown->List()->GetItemCount(); ++row) {
                wchar_t text[300] = {};
                LVITEMW item = {};
                item.pszText = text;
                item.cchTextMax = 299;
                shown->List()->SendMessage(LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
                // `iSubItem` is 0 from the initialisation, so this collects the first column, the
                // names.
                listNames.push_back(text);
            }
            uitest::SaveScreenshot(shown->m_hWnd, L"results-engine-path.png");
            shown->ExecuteCommand(L"BtnType");
            uitest::Pump(50);
            uitest::SaveScreenshot(shown->m_hWnd, L"results-engine-type.png");
            shown->ExecuteCommand(L"BtnDelete");
            uitest::Pump(50);
            uitest::SaveScreenshot(shown->m_hWnd, L"results-engine-deleted.png");
            shown->ExecuteCommand(L"BtnPath");
            shown->ExecuteCommand(L"BtnPreview");
            // The picture is loaded after the command has returned, so it is waited for while
            // messages are pumped.
            previewDrawn = PumpUntil([&] { return shown->ViewPage() && shown->ViewPage()->HasPicture(); }, 5000);
            uitest::Pump(100);
            uitest::SaveScreenshot(shown->m_hWnd, L"results-engine-preview.png");
            shown->ExecuteCommand(L"BtnThumbnails");
            SIZE size = {};
            POINT offset = {};
            // Thumbnails arrive one by one from loading that goes on behind the grid. The first
            // one counts as drawn when it is reported with a width above 0.
            thumbnailDrawn = PumpUntil(
                [&] { return shown->Thumbnails() && shown->Thumbnails()->LoadedThumbnail(0, &size, &offset) && size.cx > 0; },
                10000);
            uitest::Pump(200);
            uitest::SaveScreenshot(shown->m_hWnd, L"results-engine-thumbnails.png");
            shown->ExecuteCommand(L"BtnScan");  // a loaded scan file: no question
        });
    // The argument 1 runs the browser as for a loaded scan file, which is why "BtnScan" can end
    // the loop without a question that nobody would answer.
    EXPECT_EQ(module->RunResultsBrowser(1), IDOK);
    EXPECT_TRUE(hook.Ran());
    // Asserted because the first text is read next; it would be empty if the hook had not run.
    ASSERT_FALSE(pathTexts.empty());
    EXPECT_EQ(pathTexts[0].compare(0, 3, L"Fat"), 0) << pathTexts[0];
    // The tree's number counts folders as well as files, so it can be higher than the number of
    // rows, here 3 against the two names below.
    EXPECT_NE(std::find(pathTexts.begin(), pathTexts.end(), L"  DCIM(3)"), pathTexts.end());
    EXPECT_NE(std::find(pathTexts.begin(), pathTexts.end(), L"  DOCS(1)"), pathTexts.end());
    // Sorted first, so the comparison does not depend on the order in which the engine found the
    // files.
    std::sort(listNames.begin(), listNames.end());
    EXPECT_EQ(listNames, (std::vector<std::wstring>{L"BLUE.JPG", L"RED.PNG"}));
    EXPECT_TRUE(previewDrawn);
    EXPECT_TRUE(thumbnailDrawn);
    // The module gives up the result on its own time. The volume it was scanned from is released
    // only after that, since the result may still refer to it.
    module->WaitResultRelease();
    volume->Release();
}

}  // namespace

namespace {

// ---- the program's own skin

// A result of one volume root `name`, owned by the module once it is handed over.
CRecoverScanResult* OneVolume(const char* name, FileNode** root) {
    CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
    *root = MakeNode(name, true);
    // The root is handed back through `root` as well, so the caller can add files to it before
    // giving the result to the module.
    result->roots.push_back(*root);
    return result;
}

// The browser has shown its trees and waits for the user.
std::function<bool()> BrowserReady(CResultsDlg* shown) {
    // The pointer is captured by value, so the returned function can be kept after this one has
    // ended. An empty path tree counts as not ready; a result without any item would never become
    // ready.
    return [shown] {
        return shown->IsWindow() && shown->IsWindowVisible() && !shown->Busy() && shown->PathTree().GetCount();
    };
}

// The child's rectangle in the parent's client coordinates, so that moving the parent changes
// nothing. No child gives an all-zero rectangle, which lies inside each window and overlaps
// nothing in the layout checks.
RECT ChildRectOf(HWND parent, HWND child) {
    RECT r = {};
    if (!child) return r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Makes a file name from a run's description by turning blanks into hyphens: "after a plain run"
// becomes "results-run-after-a-plain-run-default-skin.png". The cast suits plain ASCII text only.
std::wstring RunShotName(const char* what) {
    std::wstring name = L"results-run-";
    for (const char* c = what; *c; ++c) name += *c == ' ' ? L'-' : static_cast<wchar_t>(*c);
    return name + L"-default-skin.png";
}

// The centre of a skin control of the browser, on the screen.
POINT ControlCentre(CResultsDlg* browser, const wchar_t* name) {
    nsSkin::CSkinControl* control = browser->FindControl(name);
    // A control that is not there gives a point off the primary screen's corner; the test then
    // sees it in a state that does not change.
    if (!control || !control->IsWindow()) return POINT{-1, -1};
    RECT r = control->GetWindowRect();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The browser opens on the first volume with its files listed, and "Check all"
// (and the list header's box) is ticked only over a page whose rows are all checked:
// a volume with files opens ticked; one holding only folders opens with an empty,
// unticked page that a press on "Check all" does not tick; its folder, clicked with
// the pointer, lists its files ticked.
TEST_F(BrowserTest, TheBrowserOpensOnTheFirstVolumeAndCheckAllAgreesWithTheList) {
    StartOnDefaultSkin();
    CResultsDlg* shown = module->ResultsDlg();
    ASSERT_NE(shown, nullptr);
    // The members start at values no check expects, so a reading that was never taken does not
    // pass for a good one.
    struct Opened {
        bool rootSelected = false;
        int rows = -1, state = -1, header = -1;
        std::wstring count;
    };
    auto read = [&](Opened* o) {
        // Two null items would also compare equal, but the browser counts as ready only when its
        // path tree has at least one item.
        o->rootSelected = TreeView_GetSelection(shown->PathTree().m_hWnd) == TreeView_GetRoot(shown->PathTree().m_hWnd);
        o->rows = shown->List()->GetItemCount();
        o->state = State(L"BtnCheckState");
        o->header = shown->List()->HeaderCheckImage();
        o->count = Text(L"TextResultsCount");
    };
    auto ready = BrowserReady(shown);
    // A null `count` leaves the text out of the comparison; the state after the click needs only
    // the rows and the two boxes.
    auto expect = [](const char* what, const Opened& o, int rows, const wchar_t* count, int state, int header) {
        SCOPED_TRACE(what);
        EXPECT_EQ(o.rows, rows);
        if (count) EXPECT_EQ(o.count, count);
        EXPECT_EQ(o.state, state);
        EXPECT_EQ(o.header, header);
    };

    // A volume with two files at its root and a folder.
    FileNode* fat = nullptr;
    CRecoverScanResult* withFiles = OneVolume("Fat0", &fat);
    AddFile(fat, "autoexec.bat", 120);
    AddFile(fat, "notes.txt", 3000);
    AddFile(AddFolder(fat, "Pictures"), "sea.jpg", 9000);
    module->SetScanResult(withFiles);
    Opened first, unticked;
    filetypetest::LoopHook hook(ready, [&] {
        read(&first);
        uitest::SaveScreenshot(shown->m_hWnd, L"results-opened-default-skin.png");
        ::SetForegroundWindow(shown->m_hWnd);
        uitest::Click(ControlCentre(shown, L"BtnCheckState"));
        read(&unticked);
        shown->ExecuteCommand(L"BtnScan");
    });
    EXPECT_EQ(module->RunResultsBrowser(1), IDOK);
    ASSERT_TRUE(hook.Ran());
    EXPECT_TRUE(first.rootSelected);
    // Two rows: the files at the root. The folder and its file are not listed, and the count text
    // agrees with the rows.
    expect("opened", first, 2, L"0 - 2", CResultsDlg::kStateAllChecked, 1);
    expect("unticked", unticked, 2, nullptr, CResultsDlg::kStateSomeChecked, 0);

    // A volume that holds only a folder.
    FileNode* ntfs = nullptr;
    CRecoverScanResult* onlyFolders = OneVolume("NTFS0", &ntfs);
    FileNode* pictures = AddFolder(ntfs, "Pictures");
    AddFile(pictures, "a.jpg", 100);
    AddFile(pictures, "b.jpg", 200);
    AddFile(pictures, "c.jpg", 300);
    module->SetScanResult(onlyFolders);
    Opened empty, pressed, folder;
    filetypetest::LoopHook again(ready, [&] {
        read(&empty);
        uitest::SaveScreenshot(shown->m_hWnd, L"results-opened-empty-default-skin.png");
        ::SetForegroundWindow(shown->m_hWnd);
        uitest::Click(ControlCentre(shown, L"BtnCheckState"));
        read(&pressed);
        HTREEITEM item = FindItem(shown->PathTree(), L"Pictures(");
        RECT r = {};
        // TRUE asks for the rectangle of the text alone, so its middle is on the folder's name and
        // not on the empty part of the line.
        TreeView_GetItemRect(shown->PathTree().m_hWnd, item, &r, TRUE);
        POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ::ClientToScreen(shown->PathTree().m_hWnd, &at);
        uitest::Click(at);
        PumpUntil([&] { return shown->List()->GetItemCount() == 3; }, 5000);
        read(&folder);
        shown->ExecuteCommand(L"BtnScan");
    });
    EXPECT_EQ(module->RunResultsBrowser(1), IDOK);
    ASSERT_TRUE(again.Ran());
    EXPECT_TRUE(empty.rootSelected);
    // An empty page has no unchecked row either, but it must not count as all checked: both the
    // button and the header stay unticked.
    expect("empty", empty, 0, L"0 - 0", CResultsDlg::kStateSomeChecked, 0);
    expect("pressed over it", pressed, 0, L"0 - 0", CResultsDlg::kStateSomeChecked, 0);
    // The files are still checked, so the press over the empty page did not reach into the folder
    // below it.
    expect("its folder", folder, 3, L"0 - 3", CResultsDlg::kStateAllChecked, 1);
}

// Every window of the browser where it stands now, by a name of its own.
std::map<std::wstring, RECT> BrowserLayout(CResultsDlg* browser) {
    std::map<std::wstring, RECT> layout;
    int n = 0;
    // Goes through the direct children in their stacking order and puts a running number before
    // the class name, since several share a class. Two layouts can be compared by name only while
    // this order stays the same.
    for (HWND c = ::GetWindow(browser->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[64] = {};
        ::GetClassNameW(c, cls, 64);
        layout[std::to_wstring(n++) + L" " + cls] = ChildRectOf(browser->m_hWnd, c);
    }
    return layout;
}

// What a user must see and reach of the browser at its present size: every visible
// skin control and small window lies inside the window, off the panes (trees and
// list) and off every other control; the panes lie inside the window too.
std::vector<std::string> LayoutFaults(CResultsDlg* browser) {
    // Collects a line of text for each rule broken instead of failing at once, so the caller can
    // add the size at which it happened. An empty result means the layout holds.
    std::vector<std::string> faults;
    const RECT client = browser->GetClientRect();
    struct Placed {
        std::string name;
        RECT rect;
    };
    std::vector<Placed> controls, panes;
    auto visible = [](HWND w) { return w && ::IsWindowVisible(w); };
    for (const auto& b : browser->Buttons())
        if (visible(b->m_hWnd)) controls.push_back({skintest::Narrow(b->m_name), ChildRectOf(browser->m_hWnd, b->m_hWnd)});
    for (const auto& l : browser->Labels())
        if (visible(l->m_hWnd)) controls.push_back({skintest::Narrow(l->m_name), ChildRectOf(browser->m_hWnd, l->m_hWnd)});
    // The search edit is added whether or not it is visible, unlike the buttons and labels.
    controls.push_back({"search edit", ChildRectOf(browser->m_hWnd, browser->SearchEdit().m_hWnd)});
    panes.push_back({"path tree", ChildRectOf(browser->m_hWnd, browser->PathTree().m_hWnd)});
    panes.push_back({"list", ChildRectOf(browser->m_hWnd, browser->List()->m_hWnd)});
    // The client rectangle starts at 0,0, and right and bottom are one past the last pixel, so a
    // window that exactly touches the edge is still inside.
    auto inside = [&](const Placed& p) {
        return p.rect.left >= 0 && p.rect.top >= 0 && p.rect.right <= client.right && p.rect.bottom <= client.bottom;
    };
    for (const Placed& p : panes)
        if (!inside(p)) faults.push_back(p.name + " leaves the window");
    for (size_t i = 0; i < controls.size(); ++i) {
        if (!inside(controls[i])) faults.push_back(controls[i].name + " leaves the window");
        RECT both = {};
        for (const Placed& p : panes)
            if (::IntersectRect(&both, &controls[i].rect, &p.rect))
                faults.push_back(controls[i].name + " lies over the " + p.name);
        // Starting after i compares each pair once and no control with itself. Rectangles that
        // only share an edge do not intersect, so neighbours may touch.
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (::IntersectRect(&both, &controls[i].rect, &controls[j].rect))
                faults.push_back(controls[i].name + " lies over " + controls[j].name);
    }
    return faults;
}

// From the skin's size to maximised, every control of the browser stays in sight and
// off the panes; the panes are painted whole where they moved to (the screen under the
// list header's left end shows the header); the maximise button, pressed with the
// pointer, maximises and restores, and the restored browser has its first layout back.
TEST_F(BrowserTest, EveryControlStaysInSightFromTheSkinsSizeToMaximisedAndRestoringGivesTheLayoutBack) {
    StartOnDefaultSkin();
    CResultsDlg* shown = module->ResultsDlg();
    ASSERT_NE(shown, nullptr);
    FileNode* root = nullptr;
    CRecoverScanResult* result = OneVolume("Fat0", &root);
    for (int i = 0; i < 40; ++i) AddFile(root, "file" + std::to_string(i) + ".txt", 100 + i);
    module->SetScanResult(result);

    std::map<std::wstring, RECT> before, restored;
    std::vector<std::string> faults;
    std::vector<COLORREF> headerLeft;
    RECT work = {}, maximised = {};
    filetypetest::LoopHook hook(
        BrowserReady(shown),
        [&] {
            ::SetForegroundWindow(shown->m_hWnd);
            uitest::Pump(100);
            before = BrowserLayout(shown);
            const RECT start = shown->GetWindowRect();
            const SIZE sizes[] = {{0, 0}, {37, 23}, {200, 150}};
            for (const SIZE& grow : sizes) {
                // Each size is counted from the first rectangle and not from the one before, and
                // only the right and bottom edges move. The third pass is therefore 200x150 larger
                // than the start, not 237x173.
                shown->MoveWindow(RECT{start.left, start.top, start.right + grow.cx, start.bottom + grow.cy});
                uitest::Pump(50);
                for (const std::string& f : LayoutFaults(shown))
                    faults.push_back(std::to_string(grow.cx) + "x" + std::to_string(grow.cy) + ": " + f);
            }
            // Back to the first size before maximising, so that restoring has to lead to the
            // layout stored in `before`.
            shown->MoveWindow(start);
            uitest::Pump(50);
            uitest::Click(ControlCentre(shown, L"BtnResultsMaximize"));
            PumpUntil([&] { return State(L"BtnResultsMaximize") == CResultsDlg::kStateMaximized; }, 5000);
            uitest::Pump(200);
            maximised = shown->GetWindowRect();
            MONITORINFO info = {};
            info.cbSize = sizeof info;
            ::GetMonitorInfoW(::MonitorFromWindow(shown->m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
            // The work area is the monitor without the taskbar, and a maximised browser has to
            // fill exactly that.
            work = info.rcWork;
            for (const std::string& f : LayoutFaults(shown)) faults.push_back("maximised: " + f);
            // The screen itself: the list's header is painted from its left end to its right.
            RECT header = {};
            ::GetWindowRect(ListView_GetHeader(shown->List()->m_hWnd), &header);
            HDC screen = ::GetDC(nullptr);
            // Samples the header near its left end, a little further in and near its right end,
            // all at one height below the middle. If the header was repainted whole, the three
            // pixels have the same background colour.
            for (int x : {header.left + 2, header.left + 60, header.right - 40})
                headerLeft.push_back(::GetPixel(screen, x, (header.top + header.bottom) / 2 + 6));
            ::ReleaseDC(nullptr, screen);
            uitest::SaveScreenshot(shown->m_hWnd, L"results-maximised-default-skin.png");
            uitest::Click(ControlCentre(shown, L"BtnResultsMaximize"));
            PumpUntil([&] { return State(L"BtnResultsMaximize") == CResultsDlg::kStateNormal; }, 5000);
            uitest::Pump(100);
            restored = BrowserLayout(shown);
            shown->ExecuteCommand(L"BtnScan");
        });
    EXPECT_EQ(module->RunResultsBrowser(1), IDOK);
    ASSERT_TRUE(hook.Ran());
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
    EXPECT_TRUE(::EqualRect(&maximised, &work));
    ASSERT_EQ(headerLeft.size(), 3u);
    EXPECT_EQ(headerLeft[0], headerLeft[2]);
    EXPECT_EQ(headerLeft[1], headerLeft[2]);
    // The sizes are compared first because `restored[...]` adds an all-zero rectangle for a name
    // it does not have.
    ASSERT_EQ(restored.size(), before.size());
    for (const auto& entry : before) {
        const RECT a = entry.second, b = restored[entry.first];
        EXPECT_TRUE(::EqualRect(&a, &b)) << skintest::Narrow(entry.first);
    }
}

// Each run of the browser starts from the skin's layout, whatever the run before it
// left: a run over a loaded scan file after a plain run, and one after a run that was
// left maximised, show the tree, the list and the whole bottom bar, with the spinner
// gone and the maximise button not pressed.
TEST_F(BrowserTest, EveryRunStartsFromTheSkinsLayoutWhateverTheRunBeforeLeft) {
    StartOnDefaultSkin();
    CResultsDlg* shown = module->ResultsDlg();
    ASSERT_NE(shown, nullptr);
    auto ready = BrowserReady(shown);
    // What one run left behind for the checks. `maximiseState`, `rows` and `spinner` start at
    // values that fail, so they have to be set by the hook.
    struct Run {
        const char* what;
        bool leaveMaximised;
        std::map<std::wstring, RECT> layout;
        std::vector<std::string> faults;
        int maximiseState = -1, rows = -1;
        bool spinner = true;
    } runs[] = {{"first", false}, {"after a plain run", true}, {"after a maximised run", false}};
    for (Run& run : runs) {
        FileNode* root = nullptr;
        CRecoverScanResult* result = OneVolume("Fat0", &root);
        AddFile(root, "first.txt", 10);
        AddFile(AddFolder(root, "Pictures"), "sea.jpg", 9000);
        module->SetScanResult(result);
        filetypetest::LoopHook hook(ready, [&] {
            ::SetForegroundWindow(shown->m_hWnd);
            uitest::Pump(100);
            run.layout = BrowserLayout(shown);
            run.faults = LayoutFaults(shown);
            run.maximiseState = State(L"BtnResultsMaximize");
            run.rows = shown->List()->GetItemCount();
            // The spinner is the first child of the class "Static", whatever its text. No such
            // window and a hidden one both count as gone.
            HWND spinner = ::FindWindowExW(shown->m_hWnd, nullptr, L"Static", nullptr);
            run.spinner = spinner && ::IsWindowVisible(spinner);
            uitest::SaveScreenshot(shown->m_hWnd, RunShotName(run.what).c_str());
            if (run.leaveMaximised) {
                uitest::Click(ControlCentre(shown, L"BtnResultsMaximize"));
                PumpUntil([&] { return State(L"BtnResultsMaximize") == CResultsDlg::kStateMaximized; }, 5000);
            }
            shown->ExecuteCommand(L"BtnScan");
        });
        EXPECT_EQ(module->RunResultsBrowser(1), IDOK);  // as from a scan file
        ASSERT_TRUE(hook.Ran()) << run.what;
        EXPECT_TRUE(run.faults.empty()) << run.what << ": " << testing::PrintToString(run.faults);
        EXPECT_EQ(run.maximiseState, CResultsDlg::kStateNormal) << run.what;
        // Only first.txt lies at the root; sea.jpg is in the folder and not listed.
        EXPECT_EQ(run.rows, 1) << run.what;
        EXPECT_FALSE(run.spinner) << run.what;
    }
    for (const Run& run : runs) {
        ASSERT_EQ(run.layout.size(), runs[0].layout.size()) << run.what;
        for (const auto& entry : runs[0].layout) {
            // Each run is held against the first one, the first against itself included. `at`
            // works on the const map and throws for a name that is not there, where `[]` would add
            // one.
            const RECT a = entry.second, b = run.layout.at(entry.first);
            EXPECT_TRUE(::EqualRect(&a, &b)) << run.what << ": " << skintest::Narrow(entry.first);
        }
    }
}

// On the default skin, which sets a colour for every pane, no pane of the browser, in
// any view, paints the platform's white: trees, list, search edit, preview, hex view
// and thumbnail grid. Screenshots of every view.
TEST_F(BrowserTest, OnTheDefaultSkinNoPaneOfTheBrowserPaintsThePlatformsWhite) {
    StartOnDefaultSkin();
    CResultsDlg* shown = module->ResultsDlg();
    ASSERT_NE(shown, nullptr);
    FileNode* root = nullptr;
    CRecoverScanResult* result = OneVolume("Fat0", &root);
    for (int i = 0; i < 12; ++i) AddFile(root, "photo" + std::to_string(i) + ".jpg", 2000 + i);
    // More folders than the path tree shows: it has a scroll bar.
    for (int i = 0; i < 40; ++i) AddFolder(root, "folder" + std::to_string(i));
    module->SetScanResult(result);
    std::vector<std::string> white;
    filetypetest::LoopHook hook(
        BrowserReady(shown),
        [&] {
            ::SetForegroundWindow(shown->m_hWnd);
            const struct {
                const wchar_t* view;
                const char* shot;
            } views[] = {{L"BtnList", "list"}, {L"BtnPreview", "preview"}, {L"BtnPreviewMenu", "hex"},
                         {L"BtnThumbnails", "thumbnails"}};
            // Each view is given time to paint before its panes are measured, as the share of
            // white is taken from what a window shows. The table of panes is made anew for each
            // view, and hidden or absent panes are skipped.
            for (const auto& v : views) {
                shown->ExecuteCommand(v.view);
                uitest::Pump(300);
                const std::wstring name = L"results-" + std::wstring(v.shot, v.shot + strlen(v.shot)) + L"-view-default-skin.png";
                uitest::SaveScreenshot(shown->m_hWnd, name.c_str());
                const struct {
                    const char* what;
                    HWND window;
                } panes[] = {{"path tree", shown->PathTree().m_hWnd},
                             {"list", shown->List()->m_hWnd},
                             {"search edit", shown->SearchEdit().m_hWnd},
                             {"preview", shown->ViewPage() ? shown->ViewPage()->m_hWnd : nullptr},
                             {"hex view", shown->HexView().m_hWnd},
                             {"thumbnail grid", shown->Thumbnails() ? shown->Thumbnails()->m_hWnd : nullptr}};
                for (const auto& p : panes)
                    if (p.window && ::IsWindowVisible(p.window) && uitest::SystemWhiteShare(p.window) > 0.2)
                        white.push_back(std::string(v.shot) + ": " + p.what);
            }
            // The path tree's scroll bar, opened up, is the skin's.
            HWND tree = shown->PathTree().m_hWnd;
            // Opens the root so that its 40 folders are lines of the tree; closed, it would need
            // no scroll bar and there would be none to measure.
            shown->PathTree().Expand(TreeView_GetRoot(tree), TVE_EXPAND);
            ::SetFocus(shown->SearchEdit().m_hWnd);
            uitest::Pump(300);
            // At least one pixel in the colour of the skin's thumb must be found, and none in the
            // platform's bar colours.
            EXPECT_GT(uitest::BarPixelsIn(tree, OBJID_VSCROLL, {RGB(82, 89, 100)}), 0) << "the skin's thumb";
            EXPECT_EQ(uitest::BarPixelsIn(tree, OBJID_VSCROLL, uitest::PlatformBarColours()), 0);
            // With the focus in the search edit, the path tree's selected volume is drawn
            // in the tree's colours, not the platform's grey or highlight.
            uitest::SaveScreenshot(shown->m_hWnd, L"results-unfocused-tree-default-skin.png");
            // The two conditions for the colour checks below: the tree has a selected item and the
            // focus is elsewhere. Otherwise the colours would say nothing about an unfocused
            // selection.
            EXPECT_NE(::GetFocus(), tree);
            EXPECT_NE(shown->PathTree().GetSelectedItem(), nullptr);
            // The expected colour is worked out by the same function the controls use, from the
            // two colours given here, so the test does not fix the mixed value itself.
            EXPECT_GT(uitest::ScreenColourShare(tree, controls::UnfocusedSelection(RGB(28, 32, 35), RGB(180, 184, 188)), 1),
                      0.0);
            for (int platform : {COLOR_HIGHLIGHT, COLOR_BTNFACE})
                EXPECT_EQ(uitest::ScreenColourShare(tree, ::GetSysColor(platform), 1), 0.0) << platform;
            shown->ExecuteCommand(L"BtnScan");
        });
    EXPECT_EQ(module->RunResultsBrowser(1), IDOK);
    ASSERT_TRUE(hook.Ran());
    EXPECT_TRUE(white.empty()) << testing::PrintToString(white);
}

// The rows of the results list are as tall as the skin's file-type pictures; each
// row's box (the skin's checked box, its blue) stands in the middle of its row.
TEST_F(BrowserTest, OnTheDefaultSkinEveryRowsBoxStandsInTheMiddleOfItsRow) {
    StartOnDefaultSkin();
    CResultsDlg* shown = module->ResultsDlg();
    ASSERT_NE(shown, nullptr);
    FileNode* root = nullptr;
    CRecoverScanResult* result = OneVolume("Fat0", &root);
    for (int i = 0; i < 3; ++i) AddFile(root, "f" + std::to_string(i) + ".txt", 10);
    module->SetScanResult(result);
    std::vector<int> offsets;  // the box's middle less the row's middle, per row
    filetypetest::LoopHook hook(
        BrowserReady(shown),
        [&] {
            uitest::Pump(200);
            HWND list = shown->List()->m_hWnd;
            HDC screen = ::GetDC(nullptr);
            for (int row = 0; row < shown->List()->GetItemCount(); ++row) {
                RECT bounds = {};
                bounds.left = LVIR_BOUNDS;
                ::SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
                // The first and last line of the row in which the box's blue is found; -1 means
                // none yet.
                int top = -1, bottom = -1;
                for (int y = bounds.top; y < bounds.bottom; ++y)
                    for (int x = 0; x < 24; ++x) {
                        POINT at = {x, y};
                        ::ClientToScreen(list, &at);
                        if (::GetPixel(screen, at.x, at.y) == RGB(46, 125, 210)) {
                            if (top < 0) top = y;
                            bottom = y;
                        }
                    }
                // The 1000 marks a row without any blue and is far outside the allowed offset.
                // `bounds.bottom` is one past the row while `bottom` is the last blue line, hence
                // the - 1. A row from 20 to 44 has its middle at (20 + 44 - 1) / 2 = 31, and a box
                // from 24 to 39 gives 31 too, so the offset is 0.
                offsets.push_back(top < 0 ? 1000 : (top + bottom) / 2 - (bounds.top + bounds.bottom - 1) / 2);
            }
            ::ReleaseDC(nullptr, screen);
            shown->ExecuteCommand(L"BtnScan");
        });
    EXPECT_EQ(module->RunResultsBrowser(1), IDOK);
    ASSERT_TRUE(hook.Ran());
    ASSERT_EQ(offsets.size(), 3u);
    // One pixel either way is allowed, since both middles are halves rounded to whole pixels.
    for (int offset : offsets) EXPECT_LE(std::abs(offset), 1) << testing::PrintToString(offsets);
}

// Runs the module's browser twice. The first run compares the panes before and after maximising by
// command, the second shows that another result replaces the first one's trees and list
// completely.
TEST_F(BrowserTest, TheDefaultSkinShowsTheBrowserAndMaximizingLaysOutThePanes) {
    StartOnDefaultSkin();
    CResultsDlg* shown = module->ResultsDlg();
    ASSERT_NE(shown, nullptr);
    // The module owns the result: built without a fixture owner.
    FileNode* root = nullptr;
    CRecoverScanResult* result = OneVolume("Fat0", &root);
    FileNode* pictures = AddFolder(root, "Pictures");
    // Sizes grow by 37 bytes from 1000, and each seventh file is deleted: i = 0, 7, 14, 21 and 28,
    // five in all. Deleted files stay in the path tree's count, so the folder is expected with all
    // 30.
    for (int i = 0; i < 30; ++i) AddFile(pictures, "IMG_" + std::to_string(1000 + i) + ".JPG", 1000 + 37 * i, i % 7 == 0);
    AddFile(AddFolder(root, "Documents"), "letter.doc", 4096);
    module->SetScanResult(result);

    RECT listBefore = {}, listAfter = {}, work = {}, windowAfter = {};
    RECT treeBefore = {}, treeAfter = {};
    int maximizedState = -1, restoredState = -1, minLeft = 0, minRight = 0, minTop = 0, minBottom = 0;
    std::vector<std::wstring> pathTexts;
    filetypetest::LoopHook hook(
        BrowserReady(shown),
        [&] {
            pathTexts = TreeTexts(shown->PathTree());
            TreeView_SelectItem(shown->PathTree().m_hWnd, FindItem(shown->PathTree(), L"Pictures"));
            uitest::Pump(100);
            uitest::SaveScreenshot(shown->m_hWnd, L"results-default-skin.png");
            // The minimums are read while the browser is up and compared at the end with 180, 300,
            // 150 and 150, the limits the splitter test reaches by dragging on the small skin.
            minLeft = shown->TreeSplitter().m_minLeft;
            minRight = shown->TreeSplitter().m_minRight;
            minTop = shown->ViewSplitter().m_minTop;
            minBottom = shown->ViewSplitter().m_minBottom;
            listBefore = shown->List()->GetWindowRect();
            treeBefore = shown->PathTree().GetWindowRect();
            // Given as a command and not by the pointer; the same command restores the window when
            // it is already maximised.
            shown->ExecuteCommand(L"BtnResultsMaximize");
            uitest::Pump(100);
            maximizedState = static_cast<int>(Items()->GetItemValue(L"BtnResultsMaximize", 0));
            windowAfter = shown->GetWindowRect();
            MONITORINFO info = {};
            info.cbSize = sizeof info;
            ::GetMonitorInfoW(::MonitorFromWindow(shown->m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
            work = info.rcWork;
            listAfter = shown->List()->GetWindowRect();
            treeAfter = shown->PathTree().GetWindowRect();
            uitest::SaveScreenshot(shown->m_hWnd, L"results-default-skin-maximized.png");
            shown->ExecuteCommand(L"BtnResultsMaximize");
            uitest::Pump(50);
            restoredState = static_cast<int>(Items()->GetItemValue(L"BtnResultsMaximize", 0));
            shown->ExecuteCommand(L"BtnScan");
        });
    EXPECT_EQ(module->RunResultsBrowser(1), IDOK);
    ASSERT_TRUE(hook.Ran());
    EXPECT_EQ(pathTexts, (std::vector<std::wstring>{L"Fat0(2)", L"  Pictures(30)", L"  Documents(1)"}));

    // The next scan's result runs in the same browser, made anew with its views.
    FileNode* other = nullptr;
    CRecoverScanResult* next = OneVolume("NTFS0", &other);
    FileNode* only = AddFile(other, "only.txt", 5);
    module->SetScanResult(next);
    std::vector<std::wstring> nextTexts;
    int rows = -1;
    filetypetest::LoopHook again(
        BrowserReady(shown),
        [&] {
            nextTexts = TreeTexts(shown->PathTree());
            TreeView_SelectItem(shown->PathTree().m_hWnd, TreeView_GetRoot(shown->PathTree().m_hWnd));
            uitest::Pump(50);
            // -1 stands for no list at all, which is different from an empty one.
            rows = shown->List() ? shown->List()->GetItemCount() : -1;
            shown->ExecuteCommand(L"BtnScan");
        });
    module->MainDialog().ShowWindow(SW_HIDE);  // as the end of a scan leaves it
    EXPECT_EQ(module->RunResultsBrowser(1), IDOK);
    ASSERT_TRUE(again.Ran());
    EXPECT_TRUE(module->MainDialog().IsWindowVisible());  // "BtnScan" brings it back
    EXPECT_EQ(nextTexts, (std::vector<std::wstring>{L"NTFS0(1)"}));
    EXPECT_EQ(rows, 1);
    // Read after the run has ended: the result still belongs to the module and its nodes and
    // records are still there.
    ASSERT_NE(NodeUIDataOf(only), nullptr);
    EXPECT_EQ(NodeUIDataOf(only)->path, L"NTFS0:\\only.txt");
    EXPECT_EQ(minLeft, 180);
    EXPECT_EQ(minRight, 300);
    EXPECT_EQ(minTop, 150);
    EXPECT_EQ(minBottom, 150);
    EXPECT_EQ(maximizedState, CResultsDlg::kStateMaximized);
    EXPECT_EQ(restoredState, CResultsDlg::kStateNormal);
    EXPECT_TRUE(::EqualRect(&windowAfter, &work));
    // The panes grew with the window: the trees by their share, the list by the rest.
    EXPECT_GT(listAfter.right - listAfter.left, listBefore.right - listBefore.left);
    EXPECT_GT(listAfter.bottom - listAfter.top, listBefore.bottom - listBefore.top);
    // The trees may keep their width or grow, while the list must become larger in both
    // directions.
    EXPECT_GE(treeAfter.right - treeAfter.left, treeBefore.right - treeBefore.left);
    EXPECT_GT(listAfter.left, treeAfter.right);
}

}  // namespace
