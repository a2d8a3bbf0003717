// The grouped tree list: a group's check follows its items and passes to them,
// hidden items reported with item -1, the expander at the right of group rows and
// the expand-all button in the header, by real clicks; shortened texts.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ControlTestSupport.h"
#include "ListTestSupport.h"
#include "controls/SkinTreeListCtrlGroup.h"

using controls::CSkinTreeListCtrlGroup;
using controls::ListColumn;
using controltest::RecordingParent;
using uitest::Pump;

namespace {

const ListColumn kColumns[] = {{L"Type", 0, 180}, {L"", 0, 60}};
// Commas separate the fields, which is why the hover colour is written with dots between its
// channels.
const wchar_t kSpec[] =
    L"37,left.bmp,right.bmp,back.bmp,255,255,255,255,255,255,245,245,245,0,0,0,0,0,checkbox,"
    L"checkboximage:check.bmp,headercheckbox,treebtn:treebtn.bmp,hoverclr:200.230.255";

// Members are destroyed in reverse order, so the list goes before the parent, settings and sink
// whose addresses it was given.
struct GroupListFixture : ::testing::Test {
    RecordingParent parent;
    listtest::FakeSettings settings;
    listtest::RecordingSink sink;
    CSkinTreeListCtrlGroup list;
    int groups[2] = {-1, -1};

    void SetUp() override {
        settings.folder = uitest::Wide(testsupport::FixturePath("lists"));
        list.SetSettingsService(&settings);
        list.SetEventSink(&sink);
        ASSERT_TRUE(parent.Create(300, 220));
        ASSERT_TRUE(list.CreateList(&parent, RECT{10, 10, 290, 210}, kSpec, kColumns, 2));
        const wchar_t* names[2][2] = {{L"Pictures", L"Documents"}, {L"Archives with a very long name indeed", L"Zip"}};
        for (int g = 0; g < 2; ++g) {
            // Rows run group, item, item: Pictures is row 0 with items 1 and 2, Archives is row 3
            // with items 4 and 5. The third argument is the level, 0 for a group and 1 for an
            // item; the last is the check state, 1 for unchecked, where 2 is checked.
            groups[g] = list.AddRow(g == 0 ? L"Pictures" : L"Archives", 0, 0, 1);
            for (int i = 0; i < 2; ++i) {
                int row = list.AddRow(names[g][i], 0, 1, 1);
                // Only items get data, 500 plus their row, so an event tells which row it
                // concerns; a group's event carries 0.
                list.SetRowData(row, reinterpret_cast<void*>(static_cast<INT_PTR>(500 + row)));
            }
        }
        // Drops whatever building the list reported, so that a test counts only its own events.
        sink.events.clear();
        Pump(30);
    }
    // Gives a screen point at the item's middle height, fromRight pixels in from its right edge,
    // for use as a real click.
    POINT ItemPoint(int item, int fromRight) {
        RECT r = {};
        // LVM_GETITEMRECT reads the wanted part of the item from this field before it fills in the
        // rectangle.
        r.left = LVIR_BOUNDS;
        list.SendMessage(LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r));
        POINT p = {r.right - fromRight, (r.top + r.bottom) / 2};
        list.ClientToScreen(p);
        return p;
    }
    // Takes a row, not a list item. The two differ while a group is collapsed: with both closed,
    // Archives is item 1 but row 3.
    BYTE RowCheck(int row) { return list.GetRows()[static_cast<size_t>(row)].check; }
};

TEST_F(GroupListFixture, GroupFollowsItsShownItemsAndNeverTouchesAnotherGroup) {
    // Both groups start collapsed, so the list goes from 2 items to 4.
    list.ExpandItem(0);  // Pictures: items at list items 1 and 2
    ASSERT_EQ(list.GetItemCount(), 4);
    list.SetCheck(1, TRUE, TRUE);
    EXPECT_EQ(RowCheck(groups[0]), 1) << "one item still unchecked";
    list.SetCheck(2, TRUE, TRUE);
    EXPECT_EQ(RowCheck(groups[0]), 2) << "the last unchecked item checks the group";
    EXPECT_TRUE(list.GetCheck(0, TRUE));
    list.SetCheck(1, FALSE, TRUE);
    EXPECT_EQ(RowCheck(groups[0]), 1) << "unchecking any item unchecks the group";
    EXPECT_EQ(RowCheck(groups[1]), 1);

    // Checking a group passes the check to its shown items first.
    sink.events.clear();
    // The group is unchecked at this point, with item 1 unchecked and item 2 still checked, so the
    // toggle has to bring a mixed group to all checked.
    list.ToggleCheck(0);
    EXPECT_EQ(RowCheck(groups[0]), 2);
    EXPECT_EQ(RowCheck(1), 2);
    EXPECT_EQ(RowCheck(2), 2);
    EXPECT_EQ(RowCheck(groups[1]), 1) << "another group is left alone";
    EXPECT_EQ(RowCheck(groups[1] + 1), 1);
}

TEST_F(GroupListFixture, CheckingAGroupWithHiddenItemsReportsThemWithItemMinusOne) {
    ASSERT_EQ(list.GetItemCount(), 2);
    list.ToggleCheck(1);  // Archives, collapsed
    ASSERT_EQ(sink.events.size(), 3u);
    // The hidden items come first, in row order, as rows 4 and 5 with data 504 and 505. They have
    // no place in the list, hence -1, and only their data identifies them.
    EXPECT_EQ(sink.events[0].a, -1);
    EXPECT_EQ(sink.events[0].b, 1);
    EXPECT_EQ(sink.events[0].c, 500 + groups[1] + 1);
    EXPECT_EQ(sink.events[1].a, -1);
    EXPECT_EQ(sink.events[1].c, 500 + groups[1] + 2);
    EXPECT_EQ(sink.events[2].a, 1) << "then the group itself";
    EXPECT_EQ(sink.events[2].c, 0);
    EXPECT_EQ(RowCheck(groups[1] + 2), 2);

    // An index that only the row vector reaches changes nothing.
    sink.events.clear();
    // The list shows 2 items while the vector has 6 rows, so 4 is a valid row but not a valid
    // item.
    list.SetCheck(4, TRUE, TRUE);
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(GroupListFixture, TheExpanderAtTheRightAndTheExpandAllButtonByClicks) {
    uitest::Click(ItemPoint(0, 5));
    EXPECT_EQ(list.GetItemCount(), 4) << "a click 5 pixels from the right edge expands";
    EXPECT_TRUE(list.GetRows()[groups[1]].collapsed);
    uitest::SaveScreenshot(parent, L"skin-tree-list-group.png");

    RECT last = {};
    list.Header().GetItemRect(1, last);
    // Clear of the divider zone at the item's right end.
    POINT button = {last.right - 16, (last.top + last.bottom) / 2};
    // The rectangle is in the header's coordinates; the list's conversion serves because the
    // header starts at the list's client origin.
    list.ClientToScreen(button);
    uitest::Click(button);
    EXPECT_EQ(list.Header().GetCheckImage(), 1);
    // One group was already open, so the button expands the remaining one instead of reversing
    // each: 2 groups and 4 items. Image 1 stands for expanded and 0 for collapsed.
    EXPECT_EQ(list.GetItemCount(), 6) << "every group expanded";
    uitest::Click(button);
    EXPECT_EQ(list.Header().GetCheckImage(), 0);
    EXPECT_EQ(list.GetItemCount(), 2) << "every group collapsed";
    // Archives stays at item 1 when it opens, since its items appear below it, so the second click
    // meets the same expander.
    uitest::Click(ItemPoint(1, 5));
    uitest::Click(ItemPoint(1, 5));
    EXPECT_EQ(list.GetItemCount(), 2) << "collapsed again by a second click";
}

TEST(GroupListText, LongTextsEndInDots) {
    auto width = [](const std::wstring& t) { return static_cast<int>(t.size()) * 5; };
    struct Case {
        const wchar_t* text;
        int room;
        const wchar_t* shown;
    } cases[] = {
        {L"short", 25, L"short"},
        {L"Archives with a long name", 50, L"Archive..."},
        {L"abc", 10, L"..."},
        {L"", 0, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(controls::ShortenText(c.text, c.room, width), c.shown) << c.text;

    // A very long text is measured a few dozen times, not once per character.
    int measured = 0;
    auto counting = [&](const std::wstring& t) {
        ++measured;
        return static_cast<int>(t.size()) * 5;
    };
    EXPECT_EQ(controls::ShortenText(std::wstring(60000, L'a'), 50, counting), L"aaaaaaa...");
    // Halving the range finds the cut among 60000 characters in about 16 measurements, so the
    // limit leaves room for a few extra ones but not for a step through the text.
    EXPECT_LT(measured, 40);
}

}  // namespace
