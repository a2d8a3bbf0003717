// The skin library's report list and header, and the small custom controls: row
// colours and the header's slices read back as pixels, clicks in the notifying
// tree, and the read-only edit's own colours.
#include <gtest/gtest.h>

#include <cstring>

#include "ControlTestSupport.h"
#include "controls/NotifyTreeCtrl.h"
#include "controls/ReadOnlyEdit.h"
#include "skin/SkinListCtrl.h"
#include "wnd/ImageList.h"

using controltest::ClientCapture;
using controltest::RecordingParent;
using uitest::Pump;

namespace {

std::wstring ListFixture(const char* name) {
    return uitest::Wide(testsupport::FixturePath(std::string("lists/") + name));
}

// The two colours are each other with red and blue exchanged, so a mix-up of the channels paints a
// row in the other row's colour and fails.
const COLORREF kEven = RGB(250, 220, 180);
const COLORREF kOdd = RGB(180, 220, 250);

struct SkinListFixture : ::testing::Test {
    RecordingParent parent;
    nsSkin::CSkinListCtrl list;

    void Make(DWORD view) {
        ASSERT_TRUE(parent.Create(340, 240));
        ASSERT_TRUE(list.Create(WS_VISIBLE | view, RECT{10, 10, 330, 230}, &parent, 5));
        list.SetRowColors(kEven, kOdd);
        const wchar_t* titles[] = {L"Name", L"Size"};
        for (int i = 0; i < 2; ++i) {
            LVCOLUMNW column = {};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            column.pszText = const_cast<LPWSTR>(titles[i]);
            column.cx = 150;
            column.fmt = i == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
            ASSERT_EQ(list.InsertColumn(i, column), i);
        }
        for (int i = 0; i < 4; ++i) {
            wchar_t text[16];
            wsprintfW(text, L"row %d", i);
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = text;
            ASSERT_EQ(list.InsertItem(item), i);
        }
        Pump(50);
    }
    RECT ItemRect(int item) {
        RECT r = {};
        r.left = LVIR_BOUNDS;
        list.SendMessage(LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r));
        return r;
    }
};

TEST_F(SkinListFixture, ReportRowsAlternateTheirColoursAndTheSpaceBelowShowsTheEvenColour) {
    Make(LVS_REPORT);
    ClientCapture picture(list);
    for (int i = 0; i < 4; ++i) {
        // The second column spans 150 to 300 and its right-aligned text ends near 300, so the
        // sample at x = 160 meets bare row fill.
        RECT r = ItemRect(i);
        // Far right in the second column, away from its right-aligned text's start.
        EXPECT_EQ(picture.At(160, (r.top + r.bottom) / 2), (i & 1) ? kOdd : kEven) << "row " << i;
    }
    RECT last = ItemRect(3);
    // Row 3 is odd, so a fill that merely carried on the last row's colour would fail here.
    EXPECT_EQ(picture.At(200, last.bottom + 20), kEven);
    picture.Save(L"skin-list-report.png");
}

// Make sets the row colours in this view too. Row 1 would be odd in a report, so its pixel shows
// whether they leak into the list view.
TEST_F(SkinListFixture, AListInAnotherViewKeepsTheDefaultLook) {
    Make(LVS_LIST);
    ClientCapture picture(list);
    RECT r = ItemRect(1);
    COLORREF at = picture.At(r.right - 2, (r.top + r.bottom) / 2);
    EXPECT_NE(at, kOdd);
}

// Slices only when all three exist; without them the header is its own fill with
// its titles in its text colour, never a bar without titles.
TEST_F(SkinListFixture, HeaderPaintsItsSlicesOnlyWhenAllThreeExistAndItsTitlesAlways) {
    Make(LVS_REPORT);
    ASSERT_TRUE(list.Header().IsWindow());
    ASSERT_EQ(list.Header().m_hWnd, list.GetHeader());

    // A single missing file is enough: the call fails as a whole, and the header reports no slices
    // although the other two images exist.
    EXPECT_FALSE(list.SetHeaderImages(ListFixture("left.bmp"), ListFixture("missing.bmp"), ListFixture("back.bmp")));
    EXPECT_FALSE(list.Header().HasSlices());
    list.SetHeaderTextColor(RGB(255, 255, 0));
    {
        ClientCapture plain(list.Header());
        RECT first = {};
        list.Header().GetItemRect(0, first);
        int fill = 0, title = 0, other = 0;
        for (int x = first.left + 2; x < first.right - 2; ++x)
            for (int y = first.top + 2; y < first.bottom - 2; ++y) {
                const COLORREF at = plain.At(x, y);
                // A COLORREF holds blue, green and red from its high byte down, so 0x76554C is
                // RGB(76, 85, 118). Blended pixels at the edges of the letters count as other,
                // which nothing checks.
                at == 0x76554C ? ++fill : at == RGB(255, 255, 0) ? ++title : ++other;
            }
        EXPECT_GT(fill, title);
        EXPECT_GT(title, 0) << "no title";
    }

    ASSERT_TRUE(list.SetHeaderImages(ListFixture("left.bmp"), ListFixture("right.bmp"), ListFixture("back.bmp")));
    list.SetHeaderTextColor(RGB(255, 255, 255));
    ClientCapture header(list.Header());
    RECT first = {}, second = {};
    list.Header().GetItemRect(0, first);
    list.Header().GetItemRect(1, second);
    int y = (first.top + first.bottom) / 2;
    // The first column is 150 wide, so the cap samples fall at x = 1 and 148, and the separator
    // covers 149 and 150, one pixel on each side of the border.
    EXPECT_EQ(header.At(first.left + 1, y), RGB(200, 40, 40)) << "left cap";
    EXPECT_EQ(header.At(first.right - 2, y), RGB(40, 40, 200)) << "right cap";
    EXPECT_EQ(header.At(second.left - 1, y), 0u) << "separator";
    EXPECT_EQ(header.At(second.left, y), 0u) << "separator";
    EXPECT_EQ(header.At(second.left + 3, 2), RGB(40, 160, 40)) << "background";
    header.Save(L"skin-list-header.png");
}

TEST_F(SkinListFixture, ALeftAlignedFirstColumnWithHeaderImagesStartsItsText20PixelsRight) {
    Make(LVS_REPORT);
    ASSERT_TRUE(list.SetHeaderImages(ListFixture("left.bmp"), ListFixture("right.bmp"), ListFixture("back.bmp")));
    wnd::CImageList images;
    ASSERT_TRUE(images.Create(13, 13, ILC_COLOR24, 1, 1));
    list.SetHeaderTextColor(RGB(255, 255, 255));
    // The first white pixel of the first column's text, left to right, over the coloured slices.
    auto textStart = [&] {
        ClientCapture header(list.Header());
        RECT first = {};
        list.Header().GetItemRect(0, first);
        // The outer loop runs over x, so the first hit is the leftmost white pixel at whatever
        // height. A result of -1 means that no white was found, which the ASSERT_GE further down
        // turns into a failure.
        for (int x = first.left + 2; x < first.right - 2; ++x)
            for (int y = first.top + 2; y < first.bottom - 2; ++y)
                if (header.At(x, y) == RGB(255, 255, 255)) return x;
        return -1;
    };
    struct Case {
        UINT format;
        bool images;
        int shift;
    } cases[] = {{DT_LEFT | DT_SINGLELINE, false, 0}, {DT_LEFT | DT_SINGLELINE, true, 20},
                 {DT_CENTER | DT_SINGLELINE, false, 0}, {DT_CENTER | DT_SINGLELINE, true, 0}};
    // The text's start without images, for left-aligned and for centred titles. The case without
    // images must come before its partner, as it sets the base the other is measured from: a
    // left-aligned title starting at x = 5 has to start at 25 with images, while a centred one
    // stays put.
    int plain[2] = {-1, -1};
    for (const Case& c : cases) {
        list.SetHeaderTextFormat(c.format);
        list.Header().SetImageList(c.images ? static_cast<HIMAGELIST>(images) : nullptr);
        int start = textStart();
        int& base = plain[c.format & DT_CENTER ? 1 : 0];
        if (!c.images) base = start;
        ASSERT_GE(start, 0);
        EXPECT_EQ(start - base, c.shift) << "format " << c.format << " images " << c.images;
    }
    // The image list is local to this test, while the header lives on in the fixture, so it is
    // detached before it goes out of scope.
    list.Header().SetImageList(nullptr);
}

// Keeps the item of each selection change, whose record lives only during the call.
struct TreeParent : RecordingParent {
    std::vector<HTREEITEM> items;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TVN_SELCHANGEDW) {
            auto* notice = reinterpret_cast<NMTREEVIEWW*>(lParam);
            // The platform's own selection notices carry the cause in action, such as TVC_BYMOUSE.
            // A notice with the code itself in that field comes from the tree control's class, so
            // items counts only those.
            if (notice->action == static_cast<UINT>(TVN_SELCHANGEDW)) items.push_back(notice->itemNew.hItem);
        }
        return RecordingParent::WindowProc(message, wParam, lParam);
    }
};

TEST(NotifyTree, EveryReleaseReportsASelectionChangeAlsoOnEmptySpace) {
    TreeParent parent;
    controls::CNotifyTreeCtrl tree;
    ASSERT_TRUE(parent.Create(240, 200));
    ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASLINES, RECT{10, 10, 230, 190}, &parent, 31));
    TVINSERTSTRUCTW insert = {};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(L"first");
    HTREEITEM first = tree.InsertItem(insert);
    ASSERT_TRUE(first);
    // The item is already selected before the click, so the platform has no change of its own to
    // report there, and the notice must come from the release.
    tree.SelectItem(first);
    Pump(50);
    parent.items.clear();

    RECT r = {};
    // The message takes the item's handle in the first bytes of the rectangle it fills; memcpy
    // puts it there without a cast between pointer types. TRUE asks for the label alone.
    std::memcpy(&r, &first, sizeof first);
    ASSERT_TRUE(tree.SendMessage(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    struct Case {
        POINT at;
        HTREEITEM expected;
    } cases[] = {{{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, first}, {{100, 150}, nullptr}};
    // The single item sits at the top, so the point (100, 150) is empty space and its notice has
    // to carry a null item.
    for (const Case& c : cases) {
        parent.notices.clear();
        parent.items.clear();
        POINT screen = c.at;
        tree.ClientToScreen(screen);
        uitest::Click(screen);
        const controltest::Notice* notice = nullptr;
        for (const auto& n : parent.notices)
            if (n.code == TVN_SELCHANGEDW && n.from == tree.m_hWnd) notice = &n;
        ASSERT_NE(notice, nullptr) << c.at.x << "," << c.at.y;
        EXPECT_EQ(notice->id, 31u);
        EXPECT_EQ(notice->wParam, 31u);
        ASSERT_EQ(parent.items.size(), 1u) << "one notice per click";
        EXPECT_EQ(parent.items.back(), c.expected);
    }
}

TEST(ReadOnlyEdit, KeepsItsColoursWhenReadOnlyOrDisabled) {
    RecordingParent parent;
    controls::CReadOnlyEdit edit;
    ASSERT_TRUE(parent.Create(240, 80));
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{10, 10, 230, 40}, &parent, 9));
    edit.SetWindowText(L"x");
    edit.SetTextColor(RGB(200, 0, 0));
    edit.SetBackgroundColor(RGB(20, 60, 100));
    // The steps add up: plain, then read-only, then read-only and disabled. The platform asks for
    // the colours of a read-only or disabled edit by WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT,
    // so a control that answered only the latter would lose its background from step 1 on.
    for (int step = 0; step < 3; ++step) {
        if (step == 1) edit.SetReadOnly(TRUE);
        if (step == 2) edit.EnableWindow(FALSE);
        edit.Invalidate();
        Pump(30);
        ClientCapture picture(edit);
        RECT client = edit.GetClientRect();
        EXPECT_EQ(picture.At(client.right - 4, client.bottom / 2), RGB(20, 60, 100)) << "step " << step;
    }
}

}  // namespace

// A tree of the skin's colours draws its expand buttons (the +/- boxes) in them too:
// the box of a collapsed and of an expanded item is not the platform's white.
TEST(NotifyTree, ExpandButtonsTakeTheTreesColours) {
    // The parent hands the tree's custom drawing to it, as the results browser does.
    struct DrawingParent : TreeParent {
        controls::CNotifyTreeCtrl* tree = nullptr;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            // The result of OnCustomDraw has to go back as the result of WM_NOTIFY: it tells the
            // tree view which drawing stages to report next.
            if (message == WM_NOTIFY && tree && reinterpret_cast<NMHDR*>(lParam)->code == NM_CUSTOMDRAW)
                return tree->OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
            return TreeParent::WindowProc(message, wParam, lParam);
        }
    } parent;
    controls::CNotifyTreeCtrl tree;
    ASSERT_TRUE(parent.Create(240, 200));
    // Set before Create, so that even the first painting goes through OnCustomDraw.
    parent.tree = &tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT, RECT{10, 10, 230, 190},
                            &parent, 31));
    tree.SendMessage(TVM_SETBKCOLOR, 0, RGB(28, 32, 35));
    tree.SendMessage(TVM_SETTEXTCOLOR, 0, RGB(180, 184, 188));
    auto add = [&](const wchar_t* text, HTREEITEM under) {
        TVINSERTSTRUCTW insert = {};
        insert.hParent = under;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<LPWSTR>(text);
        return tree.InsertItem(insert);
    };
    HTREEITEM open = add(L"Disk 0", TVI_ROOT);
    // The inner call runs first and returns the parent for the outer one: Disk 0 holds a volume
    // that holds another. Of all these items only Disk 0 is expanded.
    add(L"Volume", add(L"Volume", open));
    HTREEITEM closed = add(L"Disk 1", TVI_ROOT);
    add(L"Volume", closed);
    tree.SendMessage(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(open));
    ::RedrawWindow(tree.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Pump(200);
    uitest::SaveScreenshot(parent.m_hWnd, L"tree-expand-buttons.png");
    const int indent = static_cast<int>(tree.SendMessage(TVM_GETINDENT));
    ClientCapture shot(tree.m_hWnd);
    for (HTREEITEM item : {open, closed}) {
        RECT label = {};
        std::memcpy(&label, &item, sizeof item);
        ASSERT_TRUE(tree.SendMessage(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
        // The button's cell: one indent left of the label (no images).
        int white = 0, all = 0;
        for (int x = label.left - indent; x < label.left; ++x)
            for (int y = label.top; y < label.bottom; ++y) {
                ++all;
                if (shot.At(x, y) == ::GetSysColor(COLOR_WINDOW)) ++white;
            }
        // Fewer than a tenth of the cell's pixels may have the window colour. In a cell of 19 by
        // 16, which is 304 pixels, 30 pass and 31 fail.
        EXPECT_LT(white * 10, all) << (item == open ? "expanded" : "collapsed");
    }
}
