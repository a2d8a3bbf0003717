// The tree list: rows added under their groups with the group's check following
// its items, expand and collapse by real clicks, check boxes by clicks, and the
// events and arguments the page receives.
#include <gtest/gtest.h>

#include <vector>

#include "ControlTestSupport.h"
#include "ListTestSupport.h"
#include "controls/SkinTreeListCtrl.h"

using controls::CSkinTreeListCtrl;
using controls::ListColumn;
using controltest::RecordingParent;
using uitest::Pump;

namespace {

// Builds a real list window in a recording parent, fills it with two groups of three items, and
// drives it with direct calls, window messages and injected mouse input. Results are read back
// from the row records, the list items and the events the sink has caught. Row and item indexes
// are different numbers: rows count hidden lines too, items count just the shown ones, and
// `listPosition` ties a row to its item. Make() has to come before any row is added or message
// sent, and the tests clear the sink where they count the events of a single action.
const ListColumn kColumns[] = {{L"Drive", 0, 150}, {L"Size", 2, 80}};
const wchar_t kSpec[] = L"37,,,,0,0,0,255,255,255,240,240,240,0,0,0,0,0,checkbox,headercheckbox,grptextclr:0.89.205";

struct TreeListFixture : ::testing::Test {
    RecordingParent parent;
    listtest::RecordingSink sink;
    CSkinTreeListCtrl list;
    wnd::CImageList expander;

    // The sink is set before the window is created, so an event raised during creation already has
    // a receiver.
    void Make() {
        list.SetEventSink(&sink);
        ASSERT_TRUE(parent.Create(300, 220));
        ASSERT_TRUE(list.CreateList(&parent, RECT{10, 10, 290, 210}, kSpec, kColumns, 2));
    }
    // Group 0 with items checked, checked, unchecked; group 1 with all checked.
    void AddFixtureRows() {
        // Here 2 stands for checked and 1 for unchecked. Both groups are added with 1, so the 2
        // later expected of group 1 can come only from its items. The rows run 0 (group), 1 to 3,
        // 4 (group), 5 to 7.
        const int checks[2][3] = {{2, 2, 1}, {2, 2, 2}};
        for (int g = 0; g < 2; ++g) {
            wchar_t text[32];
            wsprintfW(text, L"Disk %d", g);
            groups[g] = list.AddRow(text, 0, 0, 1);
            ASSERT_GE(groups[g], 0);
            for (int i = 0; i < 3; ++i) {
                wsprintfW(text, L"Volume %d.%d", g, i);
                int row = list.AddRow(text, 0, 1, checks[g][i]);
                ASSERT_GE(row, 0);
                // The data is built from the row index, so an event's argument tells which row it
                // came from: row 3 carries 1003.
                list.SetRowData(row, reinterpret_cast<void*>(static_cast<INT_PTR>(1000 + row)));
            }
        }
        list.SetRowText(groups[1], 1, L"8 GB");
        Pump(30);
    }
    int groups[2] = {-1, -1};
    // Takes an item index, not a row index, and a client x; gives the screen point that injected
    // input needs. LVM_GETITEMRECT reads the wanted part from `left`, which therefore has to be
    // filled before the call overwrites it.
    POINT ItemPoint(int item, int x) {
        RECT r = {};
        r.left = LVIR_BOUNDS;
        list.SendMessage(LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r));
        POINT p = {x, (r.top + r.bottom) / 2};
        list.ClientToScreen(p);
        return p;
    }
    // The zeroed LVITEMW asks for column 0. The zeroed buffer gives an empty string if the message
    // fills in nothing.
    std::wstring Text(int item) {
        wchar_t text[64] = {};
        LVITEMW info = {};
        info.pszText = text;
        info.cchTextMax = 64;
        list.SendMessage(LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&info));
        return text;
    }
};

TEST_F(TreeListFixture, RowsAddedUnderTheirGroupsAndTheGroupCheckFollowsItsItems) {
    Make();
    // The third argument is the level: 0 adds a group, 1 an item under it. The refused calls must
    // leave no row behind, or the indexes used below would shift.
    EXPECT_EQ(list.AddRow(L"orphan", 0, 1, 2), -1) << "an item row before any group adds nothing";
    EXPECT_EQ(list.AddRow(nullptr, 0, 0, 2), -1);
    EXPECT_EQ(list.AddRow(L"deep", 0, 2, 2), -1);
    EXPECT_TRUE(list.GetRows().empty());
    list.UpdateHeaderCheck();
    EXPECT_EQ(list.HeaderCheckImage(), 1) << "checked while there are no groups";

    AddFixtureRows();
    ASSERT_EQ(list.GetRows().size(), 8u);
    EXPECT_EQ(list.GroupCount(), 2);
    EXPECT_EQ(list.GetItemCount(), 2) << "groups start collapsed";
    EXPECT_EQ(list.GetRows()[groups[0]].check, 1);
    EXPECT_EQ(list.GetRows()[groups[1]].check, 2);
    EXPECT_FALSE(list.GetCheck(0, TRUE));
    // With both groups collapsed, item 1 is group 1, which is row 4; row 1 is the hidden "Volume
    // 0.0".
    EXPECT_TRUE(list.GetCheck(1, TRUE));
    EXPECT_EQ(list.HeaderCheckImage(), 0);
    EXPECT_EQ(Text(1), L"Disk 1");

    // Rows past the shown items are no list items: nothing changes, nothing is reported.
    sink.events.clear();
    // Just items 0 and 1 are shown. 2 and 7 are valid row indexes, so they would reach a row if
    // the argument were taken for one; -1 and 8 are outside both ranges.
    for (int item : {-1, 2, 7, 8}) {
        list.SetCheck(item, TRUE, TRUE);
        EXPECT_FALSE(list.GetCheck(item, FALSE)) << item;
    }
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(list.GetRows()[2].check, 2);
    EXPECT_EQ(list.GetRows()[3].check, 1);
}

TEST_F(TreeListFixture, ClicksExpandCollapseAndCheckAndReachThePage) {
    Make();
    AddFixtureRows();
    uitest::Click(ItemPoint(0, 5));
    ASSERT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(Text(1), L"Volume 0.0");
    EXPECT_EQ(list.GetRows()[groups[1]].listPosition, 4);
    // The overlay index sits in the state bits shifted left by 8, so index 1 is compared as 0x100.
    EXPECT_EQ(list.GetItemState(0, LVIS_OVERLAYMASK), static_cast<UINT>(INDEXTOOVERLAYMASK(1)));
    // The argument is a row index. With group 0 open, rows 0 to 4 have the same numbers as their
    // items.
    EXPECT_EQ(list.FindItemByData(groups[1]), 4);
    EXPECT_EQ(list.GetItemData(1), reinterpret_cast<void*>(1001));

    sink.events.clear();
    uitest::Click(ItemPoint(3, 20));  // the unchecked item's box
    auto checks = sink.Of(StrelEvent::CheckChanged);
    ASSERT_EQ(checks.size(), 1u);
    // Row and item are both 3 here, so this value does not tell which of the two is reported.
    EXPECT_EQ(checks[0].a, 3);
    EXPECT_EQ(checks[0].b, 1);
    EXPECT_EQ(checks[0].c, 1003);
    EXPECT_TRUE(sink.Of(StrelEvent::Click).empty()) << "a click taken by the tree is not passed on";
    EXPECT_TRUE(list.GetCheck(3, TRUE));

    sink.events.clear();
    uitest::Click(ItemPoint(2, 10));  // left of an item row's box: not the tree's
    ASSERT_EQ(sink.Of(StrelEvent::Click).size(), 1u);
    EXPECT_EQ(sink.Of(StrelEvent::Click)[0].a, reinterpret_cast<LONG_PTR>(&list));
    EXPECT_TRUE(sink.Of(StrelEvent::CheckChanged).empty());
    uitest::SaveScreenshot(parent, L"skin-tree-list.png");

    // A second click on the same spot collapses the group. Its rows stay in the list with position
    // -1, and group 1 moves back from 4 to 1.
    uitest::Click(ItemPoint(0, 5));
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetRows()[2].listPosition, -1);
    EXPECT_EQ(list.GetRows()[groups[1]].listPosition, 1);
}

TEST_F(TreeListFixture, ADoubleClickOnAGroupTogglesItAndReportsIt) {
    Make();
    AddFixtureRows();
    POINT at = ItemPoint(1, 80);
    std::atomic<bool> done(false);
    // Two calls of uitest::Click would put about 580 ms between the presses, more than the default
    // double-click time of 500 ms. The input comes from a second thread so that this one can
    // dispatch it meanwhile.
    std::thread user([&] {
        INPUT move = uitest::MouseInput(at, 0);
        SendInput(1, &move, sizeof(INPUT));
        Sleep(60);
        // The clicks carry their own times, so a loaded machine that delays the second
        // one past the double-click time still gives a double click.
        DWORD time = GetTickCount();
        // The presses are stamped 4 ms apart, at +1 and +5. The stamps must not be zero, since
        // SendInput then puts in the system's own time.
        for (int i = 0; i < 2; ++i) {
            INPUT down = uitest::MouseInput(at, MOUSEEVENTF_LEFTDOWN), up = uitest::MouseInput(at, MOUSEEVENTF_LEFTUP);
            down.mi.time = time + 4 * i + 1;
            up.mi.time = time + 4 * i + 2;
            SendInput(1, &down, sizeof(INPUT));
            SendInput(1, &up, sizeof(INPUT));
            Sleep(30);
        }
        done = true;
    });
    while (!done) {
        wnd::PumpWaitingMessages();
        Sleep(5);
    }
    // The thread uses `at` and `done` by reference, so it has to end before they go out of scope.
    // The pump after it handles what the last click left in the queue.
    user.join();
    Pump(150);
    EXPECT_EQ(list.GetItemCount(), 5) << "the second group's items are shown";
    auto doubles = sink.Of(StrelEvent::DoubleClick);
    ASSERT_EQ(doubles.size(), 1u);
    EXPECT_EQ(doubles[0].a, reinterpret_cast<LONG_PTR>(&list));
}

TEST_F(TreeListFixture, DeleteAllRowsEmptiesEverything) {
    Make();
    AddFixtureRows();
    list.DeleteAllRows();
    EXPECT_TRUE(list.GetRows().empty());
    EXPECT_EQ(list.GroupCount(), 0);
    EXPECT_EQ(list.GetItemCount(), 0);
    // The old group must be forgotten as well: an item row is refused again, as in a new list.
    EXPECT_EQ(list.AddRow(L"item", 0, 1, 1), -1);
}

}  // namespace
