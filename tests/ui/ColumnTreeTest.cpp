// The column tree: header limits, the 16 columns it holds, tab-separated texts
// drawn in their columns, sideways scrolling of header and tree together, and
// what reaches the parent.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <vector>
#include <utility>
#include <functional>

#include "ControlTestSupport.h"
#include "SkinScrollBar.h"
#include "UiTestSupport.h"
#include "controls/ColumnTreeCtrl.h"

using controls::CColumnTreeCtrl;
using controltest::RecordingParent;

namespace {

// The id the parent must see in notifications from the column tree.
const UINT kId = 77;

// The tree is declared after the parent and so is destroyed before it. The helpers reach into the
// inner header and tree directly, to set up or read what the column tree is then expected to keep
// in step.
struct ColumnTreeFixture : ::testing::Test {
    RecordingParent parent;
    CColumnTreeCtrl tree;

    // Creates the parent 40 pixels larger than the tree each way and inserts one column per width,
    // the second one right-aligned. A failed ASSERT here leaves only this helper, so the test
    // itself runs on.
    void Make(int width, int height, std::initializer_list<int> widths) {
        ASSERT_TRUE(parent.Create(width + 40, height + 40));
        ASSERT_TRUE(tree.Create(WS_VISIBLE, RECT{10, 10, 10 + width, 10 + height}, &parent, kId));
        const wchar_t* titles[] = {L"Name", L"Size", L"Type", L"More"};
        int i = 0;
        for (int w : widths) {
            ASSERT_EQ(tree.InsertColumn(i, titles[i % 4], i == 1 ? HDF_RIGHT : HDF_LEFT, w), i);
            ++i;
        }
    }
    // Inserts straight into the inner tree. The text holds all columns, separated by tabs, and
    // TVI_LAST keeps the rows in the order of the calls.
    HTREEITEM Add(const wchar_t* text, HTREEITEM under = TVI_ROOT) {
        TVINSERTSTRUCTW insert = {};
        insert.hParent = under;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<LPWSTR>(text);
        return tree.m_Tree.InsertItem(insert);
    }
    int HeaderWidth(int column) {
        HDITEMW item = {};
        item.mask = HDI_WIDTH;
        tree.m_Header.GetItem(column, item);
        return item.cxy;
    }
    // Passes on the header's answer, which is false when the change was refused.
    bool SetHeaderWidth(int column, int width) {
        HDITEMW item = {};
        item.mask = HDI_WIDTH;
        item.cxy = width;
        return tree.m_Header.SetItem(column, item);
    }
    std::wstring Text(HTREEITEM item) {
        wchar_t buffer[256] = {};
        TVITEMW info = {};
        info.mask = TVIF_TEXT;
        info.hItem = item;
        info.pszText = buffer;
        info.cchTextMax = 256;
        tree.m_Tree.GetItem(info);
        // Reads through pszText and not the buffer, because a tree control may point it at its own
        // text instead of filling the buffer.
        return info.pszText;
    }
    RECT ItemRect(HTREEITEM item, BOOL textOnly) {
        RECT r = {};
        // TVM_GETITEMRECT expects the item handle at the start of the rectangle that it then
        // overwrites with the result.
        std::memcpy(&r, &item, sizeof item);
        EXPECT_TRUE(tree.m_Tree.SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    // The child's top left corner in the column tree's client coordinates. It turns negative when
    // the child has been moved left for scrolling: an offset of 15 gives x = -15.
    POINT ChildOrigin(HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        POINT p = {r.left, r.top};
        ScreenToClient(tree.m_hWnd, &p);
        return p;
    }
    // The user's drag of the divider, as the header receives it (real input would
    // reach whatever window of a parallel test lies on top).
    void DragDivider(int dx) {
        RECT divider;
        tree.m_Header.GetItemRect(0, divider);
        // One pixel inside the first column's right edge, where the header takes a press as a grab
        // of the divider.
        int x = divider.right - 1, y = (divider.top + divider.bottom) / 2;
        tree.m_Header.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        // Moves in six equal steps, as a drag would arrive: -150 goes by 25 pixels at a time, so
        // the limit is met on the way and not only at the end.
        for (int step = 1; step <= 6; ++step)
            tree.m_Header.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx * step / 6, y));
        tree.m_Header.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x + dx, y));
        controltest::Pump(30);
    }
    // A press the tree handles at once: its own mouse tracking ends at the waiting release.
    void Press(POINT at) {
        PostMessageW(tree.m_Tree, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        SendMessageW(tree.m_Tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        controltest::Pump(30);
    }
};

TEST_F(ColumnTreeFixture, FirstColumnIsNotNarrowedBelowItsMinimum) {
    Make(400, 200, {150, 100, 100});
    // The first change after the widths were read is refused whatever it is.
    EXPECT_FALSE(SetHeaderWidth(1, 120));
    struct Case {
        int column, width;
        // The minimum of 100 holds for the first column alone: 99 is refused and 100 accepted,
        // while the second column may shrink to 20.
        bool allowed;
    } cases[] = {{0, 60, false}, {0, 99, false}, {0, 100, true}, {0, 180, true}, {1, 20, true}};
    for (const Case& c : cases) {
        int before = HeaderWidth(c.column);
        SetHeaderWidth(c.column, c.width);
        EXPECT_EQ(HeaderWidth(c.column), c.allowed ? c.width : before) << c.column << " to " << c.width;
        // An accepted change makes the next one fail whatever its width. This extra attempt uses
        // up that refusal; without it, the case 180 would be refused because of the 100 before it.
        if (c.allowed) {
            EXPECT_FALSE(SetHeaderWidth(c.column, c.width + 1));  // the re-read blocks the next one
        }
    }
    // 180 is the last width accepted for the first column; the change to the second column must
    // not touch this value.
    EXPECT_EQ(tree.m_Tree.m_nFirstColumnWidth, 180);

    // The header divider dragged by the user: far to the left, then to the right.
    DragDivider(-150);
    // From 180 the drag aims at 30, so only the minimum can keep the width at 100 or more. The
    // upper bound proves that the drag narrowed the column at all.
    EXPECT_GE(HeaderWidth(0), 100);
    EXPECT_LT(HeaderWidth(0), 180);
    DragDivider(+90);
    // The drag starts from at least 100 and adds up to 90, so the result is checked against a
    // bound and not an exact width.
    EXPECT_GT(HeaderWidth(0), 150);
    EXPECT_GE(HeaderWidth(0), 100);
    EXPECT_GE(tree.m_Tree.m_nFirstColumnWidth, 100);
}

TEST_F(ColumnTreeFixture, HoldsSixteenColumnsAndRefusesMore) {
    Make(400, 200, {});
    for (int i = 0; i < CColumnTreeCtrl::kMaxColumns; ++i) ASSERT_EQ(tree.InsertColumn(i, L"c", HDF_LEFT, 30), i);
    EXPECT_EQ(tree.InsertColumn(16, L"too many", HDF_LEFT, 30), -1);
    // Inserting at the front is refused as well, so the limit depends on the number of columns and
    // not on the index asked for.
    EXPECT_EQ(tree.InsertColumn(0, L"too many", HDF_LEFT, 30), -1);
    EXPECT_EQ(tree.ColumnCount(), 16);
    HTREEITEM item = Add(L"a");
    tree.SetItemText(item, 15, L"last");
    // Column 40 does not exist, so this text must be dropped without changing the others.
    tree.SetItemText(item, 40, L"nowhere");
    // Each column's text ends in a tab: "a" and its tab, one tab for each of the 14 empty columns
    // 1 to 14, then "last" and its tab, 16 tabs in all.
    std::wstring expected = L"a\t";
    for (int i = 1; i < 15; ++i) expected += L"\t";
    expected += L"last\t";
    EXPECT_EQ(Text(item), expected);
    controltest::Settle(parent);  // drawing 16 columns reads no column past the last
}

TEST_F(ColumnTreeFixture, TabSeparatedTextsAreDrawnInTheirColumns) {
    Make(400, 200, {150, 100, 100});
    HTREEITEM disk = Add(L"Disk 0\t");
    tree.SetItemText(disk, 1, L"1.00 GB");
    // Setting one column fills in the missing tabs: the row was given with a single tab and now
    // has three, one for each column.
    EXPECT_EQ(Text(disk), L"Disk 0\t1.00 GB\t\t");
    tree.SetItemText(disk, 2, L"MBR disk with a long description");
    // A text without any tab is the edge case: all of it belongs to the first column.
    HTREEITEM shortRow = Add(L"Only a name");
    controltest::Settle(parent);

    RECT row = ItemRect(disk, FALSE), second = ItemRect(shortRow, FALSE);
    controltest::ClientCapture shot(tree.m_Tree);
    shot.Save(L"column-tree.png");
    // Leaves out the row's top and bottom pixel lines, so that a neighbouring row is not counted.
    // The left and right limits below stay near the column edges at 150 and 250 for the same
    // reason.
    auto band = [](const RECT& r, int left, int right) { return RECT{left, r.top + 1, right, r.bottom - 1}; };
    EXPECT_GT(shot.DarkPixels(band(row, 0, 148)), 0);         // "Disk 0"
    EXPECT_GT(shot.DarkPixels(band(row, 200, 248)), 0);       // "1.00 GB", right-aligned
    EXPECT_EQ(shot.DarkPixels(band(row, 152, 170)), 0);       // ... so the column's left part is empty
    EXPECT_GT(shot.DarkPixels(band(row, 252, 396)), 0);       // the long text, cut with an ellipsis
    EXPECT_GT(shot.DarkPixels(band(second, 0, 148)), 0);
    EXPECT_EQ(shot.DarkPixels(band(second, 152, 396)), 0);    // the missing columns stay empty
}

TEST_F(ColumnTreeFixture, HeaderAndTreeScrollSidewaysTogether) {
    Make(300, 150, {200, 200, 200});
    Add(L"Disk 0\t1.00 GB\tMBR\t");
    controltest::Settle(parent);
    EXPECT_TRUE(tree.m_horScroll.IsWindowVisible());
    struct Step {
        // The steps build on each other. The columns take 600 pixels and the view 300, so the
        // offset stays between 0 and 300: two line steps of 15 give 30, a page then stops at 300,
        // and a line back gives 285. The second page right and the last line left must change
        // nothing at either end.
        int code, offset;
    } steps[] = {{SB_LINERIGHT, 15}, {SB_LINERIGHT, 30}, {SB_PAGERIGHT, 300}, {SB_LINELEFT, 285},
                 {SB_RIGHT, 600 - 300}, {SB_PAGERIGHT, 300}, {SB_LEFT, 0}, {SB_LINELEFT, 0}};
    for (const Step& s : steps) {
        tree.SendMessage(WM_HSCROLL, MAKEWPARAM(s.code, 0), reinterpret_cast<LPARAM>(tree.m_horScroll.m_hWnd));
        EXPECT_EQ(tree.HorizontalOffset(), s.offset) << s.code;
        // The header and the tree are moved as whole windows to the left of the view, which is why
        // their x is the negative offset.
        EXPECT_EQ(ChildOrigin(tree.m_Header).x, -s.offset);
        EXPECT_EQ(ChildOrigin(tree.m_Tree).x, -s.offset);
        EXPECT_EQ(tree.m_Tree.m_nOffsetX, s.offset);
        EXPECT_EQ(tree.m_horScroll.GetScrollPos(), s.offset);
    }
    // Wide enough for every column: no scroll bar, and the offset returns to 0.
    tree.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), reinterpret_cast<LPARAM>(tree.m_horScroll.m_hWnd));
    // 640 is more than the 600 of the columns, so the offset of 300 just set is no longer valid.
    tree.SetWindowPos(nullptr, 0, 0, 640, 150, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(tree.HorizontalOffset(), 0);
    EXPECT_FALSE(tree.m_horScroll.IsWindowVisible());
}

// With the skin's scroll bars, the tree's own bar and the sideways bar (a scroll-bar
// control) are drawn in the skin's colours, after whatever repaints in whatever
// order; dragging either thumb scrolls, and the sideways bar's held arrow is drawn
// held and steps.
TEST_F(ColumnTreeFixture, BothScrollBarsAreTheSkinsAfterRepaintsAndTheirThumbsDrag) {
    ASSERT_TRUE(SkinSB_InitializeApp());
    const std::string skin = uitest::WriteScrollBarSkin(true);
    ASSERT_TRUE(SkinSB_LoadSkin(skin.c_str(), "SCROLLBAR"));
    Make(300, 140, {200, 200, 200});
    HTREEITEM disk = Add(L"Disk 0\t\t\t");
    for (int i = 0; i < 20; ++i) Add(L"Volume\t1 GB\tNTFS\t", disk);
    tree.m_Tree.Expand(disk, TVE_EXPAND);
    // Above whatever an earlier test left on the screen: the drag is real input.
    ::SetWindowPos(parent.m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(parent.m_hWnd);
    controltest::Settle(parent);
    HWND inner = tree.m_Tree.m_hWnd, sideways = tree.m_horScroll.m_hWnd;
    ASSERT_TRUE(tree.m_horScroll.IsWindowVisible());
    const struct {
        HWND window;
        // The vertical bar is part of the inner tree's frame, while the sideways bar is a window
        // of its own, so they are addressed by different object ids.
        LONG object;
    } bars[] = {{inner, OBJID_VSCROLL}, {sideways, OBJID_CLIENT}};
    auto expectSkinned = [&](const char* after) {
        for (const auto& bar : bars) {
            // Looked at until it shows (a loaded machine paints late), at most 3 s.
            int thumb = 0, platform = -1;
            // The starting values make sure of at least one look. Both conditions must hold in the
            // same look: the thumb's colour present and no pixel in the platform's colours.
            for (int look = 0; look < 30 && (thumb <= 0 || platform != 0); ++look) {
                uitest::Pump(100);
                thumb = uitest::BarPixelsIn(bar.window, bar.object, {RGB(200, 10, 10)});
                platform = uitest::BarPixelsIn(bar.window, bar.object, uitest::PlatformBarColours());
            }
            EXPECT_GT(thumb, 0) << after << ", bar " << bar.object;
            EXPECT_EQ(platform, 0) << after << ", bar " << bar.object;
        }
    };
    const std::vector<std::pair<const char*, std::function<void()>>> repaints = {
        {"the whole tree redrawn",
         [&] { ::RedrawWindow(parent.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW); }},
        {"the sideways bar invalidated", [&] { ::InvalidateRect(sideways, nullptr, TRUE); ::UpdateWindow(sideways); }},
        {"scrolled sideways by the program",
         [&] { tree.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(sideways)); }},
        {"resized", [&] { tree.SetWindowPos(nullptr, 0, 0, 290, 140, SWP_NOMOVE | SWP_NOZORDER); }},
        {"back to the left", [&] {
             tree.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), reinterpret_cast<LPARAM>(sideways));
             tree.SetWindowPos(nullptr, 0, 0, 300, 140, SWP_NOMOVE | SWP_NOZORDER);
         }},
    };
    // The numbers index the list above. The last order has to end with entry 4, because the drags
    // below start from offset 0 and a width of 300.
    for (const std::vector<int>& order : std::vector<std::vector<int>>{{0, 1, 2, 3, 4}, {4, 3, 1, 2, 0}, {2, 0, 3, 1, 4}})
        for (int step : order) {
            repaints[step].second();
            expectSkinned(repaints[step].first);
        }
    uitest::SaveScreenshot(parent.m_hWnd, L"column-tree-scroll-bars.png");

    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetScrollBarInfo(inner, OBJID_VSCROLL, &info));
    // The thumb's ends are measured from the top of the bar and the bar's rectangle is in screen
    // coordinates, so the two are added to get a point on the screen.
    POINT from = {(info.rcScrollBar.left + info.rcScrollBar.right) / 2,
                  info.rcScrollBar.top + (info.xyThumbTop + info.xyThumbBottom) / 2};
    uitest::Drag(from, POINT{from.x, from.y + 40});
    EXPECT_GT(::GetScrollPos(inner, SB_VERT), 0);
    // The scroll position alone could change without the rows moving, so the first visible row is
    // checked too.
    EXPECT_NE(tree.m_Tree.SendMessage(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE), reinterpret_cast<LRESULT>(disk));

    ASSERT_EQ(tree.HorizontalOffset(), 0);
    // Finds the sideways thumb by its colour in the skin, so this also depends on the bar having
    // been drawn.
    from = uitest::BarPointIn(sideways, OBJID_CLIENT, RGB(200, 10, 10));
    ASSERT_GE(from.x, 0);
    uitest::Drag(from, POINT{from.x + 60, from.y});
    EXPECT_GT(tree.HorizontalOffset(), 0);
    EXPECT_EQ(ChildOrigin(tree.m_Header).x, -tree.HorizontalOffset());
    EXPECT_EQ(tree.m_horScroll.GetScrollPos(), tree.HorizontalOffset());
    const int dragged = tree.HorizontalOffset();
    // The thumb is drawn where the drag left it, and the right arrow steps on.
    const POINT thumb = uitest::BarPointIn(sideways, OBJID_CLIENT, RGB(200, 10, 10));
    // The drag was 60 pixels; asking for more than 20 leaves room for where in the thumb the point
    // is found.
    EXPECT_GT(thumb.x, from.x + 20);
    // Held, the right arrow is drawn held and steps on more than once.
    const POINT arrow = uitest::LastArrowPoint(sideways, OBJID_CLIENT);
    const int side = ::GetSystemMetrics(SM_CYHSCROLL);
    int heldFill = 0;
    // Start and end are the same point, so this is a press without movement; the function runs
    // while the button is held.
    uitest::Drag(arrow, arrow, [&] {
        for (int look = 0; look < 30; ++look) {
            Sleep(100);
            heldFill = uitest::SquarePixelsIn(arrow, side, RGB(250, 250, 0));
            // Stays for at least nine looks, about 0.9 seconds, so that the held arrow can repeat,
            // then leaves once more than half of the button shows the held colour. It gives up
            // after 30 looks.
            if (look >= 8 && heldFill > (side - 1) * (side - 1) / 2) break;
        }
    });
    EXPECT_GT(heldFill, (side - 1) * (side - 1) / 2) << "the held button is drawn held";
    // Two line steps of 15 are expected at least, or the end of the range at 300 if the drag
    // already came close to it: from 280 the bound is 300, not 310.
    EXPECT_GE(tree.HorizontalOffset(), std::min(dragged + 30, 600 - 300));
    EXPECT_EQ(tree.m_horScroll.GetScrollPos(), tree.HorizontalOffset());
    // A capture left behind would send later mouse input to the wrong window.
    EXPECT_EQ(::GetCapture(), nullptr);
    expectSkinned("the drags and the click");
    // The tree's windows are gone before the skin code is shut down, so none of them is still
    // drawn by it.
    tree.DestroyWindow();
    ::DeleteFileA(skin.c_str());
    EXPECT_TRUE(SkinSB_UninitializeApp());
}

TEST_F(ColumnTreeFixture, ExpandingIntoAVerticalScrollBarMakesRoomForItAboveAndBelow) {
    Make(400, 120, {150, 100, 100});
    HTREEITEM disk = Add(L"Disk 0\t\t\t");
    for (int i = 0; i < 20; ++i) Add(L"Volume\t1 GB\tNTFS\t", disk);
    controltest::Settle(parent);
    // The volumes are hidden under the collapsed disk, so the tree has a single row, needs no
    // vertical bar, and the header takes the full 400.
    EXPECT_FALSE(tree.m_Header2.IsWindowVisible());
    RECT header = tree.m_Header.GetWindowRect();
    EXPECT_EQ(header.right - header.left, 400);

    tree.m_Tree.Expand(disk, TVE_EXPAND);
    controltest::Settle(parent);
    const controltest::Notice* expanded = parent.Find(WM_NOTIFY, TVN_ITEMEXPANDEDW);
    ASSERT_NE(expanded, nullptr);
    // The inner tree raises the notification, but the parent must see the column tree as its
    // sender.
    EXPECT_EQ(expanded->from, tree.m_hWnd);
    int cx = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_TRUE(tree.m_Header2.IsWindowVisible());  // the corner above the tree's scroll bar
    header = tree.m_Header.GetWindowRect();
    // The main header gives up exactly the width of the vertical bar, and the second header starts
    // where it ends.
    EXPECT_EQ(header.right - header.left, 400 - cx);
    EXPECT_EQ(ChildOrigin(tree.m_Header2).x, 400 - cx);
    EXPECT_FALSE(tree.m_horScroll.IsWindowVisible());  // 350 + cx still fits in 400

    // Collapsed by the user (a platform expand by message notifies only the first time).
    parent.notices.clear();
    // The left arrow key collapses the selected item, so the disk must be selected first.
    tree.m_Tree.SelectItem(disk);
    tree.m_Tree.SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    controltest::Settle(parent);
    EXPECT_NE(parent.Find(WM_NOTIFY, TVN_ITEMEXPANDEDW), nullptr);
    EXPECT_FALSE(tree.m_Header2.IsWindowVisible());
    header = tree.m_Header.GetWindowRect();
    // With the vertical bar gone, the header must grow back to the full width.
    EXPECT_EQ(header.right - header.left, 400);
}

TEST_F(ColumnTreeFixture, ParentSeesTheColumnTreeAsSenderAndClicksStopAtTheFirstColumnText) {
    Make(400, 200, {150, 100, 100});
    HTREEITEM first = Add(L"Disk\t1 GB\t\t");
    HTREEITEM second = Add(L"Disk 1\t2 GB\t\t");
    controltest::Settle(parent);

    tree.m_Tree.SelectItem(second);
    const controltest::Notice* changed = parent.Find(WM_NOTIFY, TVN_SELCHANGEDW);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->from, tree.m_hWnd);
    EXPECT_EQ(changed->id, kId);
    // The id has to be right in both places a parent may read it: the notification header and
    // wParam.
    EXPECT_EQ(changed->wParam, kId);

    RECT label = ItemRect(first, TRUE);
    int y = (label.top + label.bottom) / 2;
    // Cleared so that the notices found below can only come from the presses that follow.
    parent.notices.clear();
    Press(POINT{label.left + 60, y});  // right of "Disk", still in the first column
    // The press was on the first row, but beside its text, so the selection must stay on the
    // second.
    EXPECT_EQ(tree.m_Tree.GetSelectedItem(), second);
    const controltest::Notice* pressed = parent.Find(controls::WM_COLUMNTREE_LBUTTONDOWN);
    ASSERT_NE(pressed, nullptr);
    EXPECT_EQ(pressed->wParam, static_cast<WPARAM>(MK_LBUTTON));
    // The point arrives in the inner tree's client coordinates, just as it was pressed.
    EXPECT_EQ(pressed->lParam, MAKELPARAM(label.left + 60, y));

    Press(POINT{label.left + 3, y});
    EXPECT_EQ(tree.m_Tree.GetSelectedItem(), first);
    EXPECT_NE(parent.Find(WM_NOTIFY, TVN_SELCHANGEDW), nullptr);

    tree.m_Tree.ModifyStyle(0, TVS_FULLROWSELECT);
    // The same distance from the left, one row height lower, which is beside the text of the
    // second row. With full-row selection this press must select.
    Press(POINT{label.left + 60, (label.top + label.bottom) / 2 + (label.bottom - label.top)});
    EXPECT_EQ(tree.m_Tree.GetSelectedItem(), second);
}

}  // namespace
