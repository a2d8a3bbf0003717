// The results browser's splitters: drags move the panes on both sides in one
// batch and stop at each pane's minimum size; a press without the capture moves nothing.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "results/Splitters.h"

namespace {

// Plain child windows stand in for the browser's panes, and the tests give them to a splitter
// through its public members before the first drag. Mouse messages are sent straight to the
// splitter, so no real pointer is involved and the new positions can be compared as soon as each
// call returns. The press has to come first, because moves count only while the splitter holds the
// capture. Move coordinates are relative to the splitter, which itself moves, so each step starts
// from where the last one ended.
struct Pane : wnd::CWnd {
    BOOL Create(wnd::CWnd* parent, const RECT& r) { return CreateChild(PlainClassName(), L"", WS_VISIBLE, r, parent, 0); }
    // The window rectangle is in screen coordinates. MapWindowPoints with a null source takes it
    // as two screen points and turns them into the parent's coordinates, in which the panes were
    // created.
    RECT InParent() const {
        RECT r = GetWindowRect();
        MapWindowPoints(nullptr, GetParent(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

// EXPECT rather than ASSERT, so one wrong edge does not hide the others; `what` and `step` tell
// which pane and drag failed.
void ExpectRect(const Pane& pane, RECT want, const char* what, int step) {
    RECT r = pane.InParent();
    EXPECT_EQ(r.left, want.left) << what << " step " << step;
    EXPECT_EQ(r.top, want.top) << what << " step " << step;
    EXPECT_EQ(r.right, want.right) << what << " step " << step;
    EXPECT_EQ(r.bottom, want.bottom) << what << " step " << step;
}

// The coordinates travel as 16-bit words: -325 is packed as 0xFEBB and is negative again only when
// the receiver reads it as a signed short.
void Drag(wnd::CWnd& splitter, int x, int y) {
    splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<short>(x), static_cast<short>(y)));
}

TEST(Splitters, TheTreeSplitterKeepsBothPanesAboveTheirMinimums) {
    controltest::RecordingParent parent;
    ASSERT_TRUE(parent.Create(800, 450));
    Pane trees[3], grid, list, page, viewSplitter, hex, button, text;
    for (Pane& t : trees) ASSERT_TRUE(t.Create(&parent, RECT{0, 0, 200, 400}));
    ASSERT_TRUE(grid.Create(&parent, RECT{205, 0, 800, 300}));
    ASSERT_TRUE(page.Create(&parent, RECT{205, 0, 800, 200}));
    // The odd starting rectangle is deliberate test input: after the first drag the hex pane must
    // have the page's rectangle, whatever its own was.
    ASSERT_TRUE(hex.Create(&parent, RECT{0, 0, 10, 10}));
    ASSERT_TRUE(viewSplitter.Create(&parent, RECT{205, 200, 800, 205}));
    ASSERT_TRUE(list.Create(&parent, RECT{205, 205, 800, 400}));
    // The button and its text are moved without being stretched: they keep their widths of 13 and
    // 77 and the 18 between their left edges, while the other right-hand panes keep their right
    // edge at 800.
    ASSERT_TRUE(button.Create(&parent, RECT{205, 410, 218, 423}));
    ASSERT_TRUE(text.Create(&parent, RECT{223, 410, 300, 423}));
    CTreeSplitterWnd splitter;
    ASSERT_TRUE(splitter.Create(L"", &parent, RECT{200, 0, 205, 400}));
    for (int i = 0; i < 3; ++i) splitter.m_trees[i] = trees[i];
    splitter.m_thumbnails = grid;
    splitter.m_list = list;
    splitter.m_viewPage = page;
    splitter.m_viewSplitter = viewSplitter;
    splitter.m_hexView = hex;
    splitter.m_checkButton = button;
    splitter.m_checkText = text;
    wchar_t className[64] = {};
    GetClassNameW(splitter, className, 64);
    EXPECT_STREQ(className, L"TreeSplitterWnd");

    Drag(splitter, 100, 0);  // without the capture: nothing
    ExpectRect(grid, {205, 0, 800, 300}, "grid", 0);

    // The 2 is not subtracted from later moves: the first step, x = 100, puts the left edge at 200
    // + 100 = 300, not 298.
    splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 10));
    ASSERT_TRUE(splitter.HasCapture());
    // The new left edge is the current one plus x, then limited. From 300, x = 200 would give 500
    // and leave the grid 800 - 505 = 295, so the edge stops at 495. From there -325 would give
    // 170, so it stops at 180.
    struct Step {
        int x;
        int splitterLeft;  // the trees end there; the right-hand panes begin 5 further
        int gridLeft;
    } steps[] = {
        {100, 300, 305},   // the grid keeps 495
        {200, 495, 500},   // it would keep 295: the step stops at 300
        {195, 495, 500},   // at the minimum: nothing moves
        {-325, 180, 185},  // the tree pane would keep 170: it stops at 180
        {-10, 180, 185},   // at the minimum: nothing
        {10, 190, 195},
    };
    // Steps count from 1 in the messages; 0 is the move made without the capture.
    int n = 0;
    for (const Step& s : steps) {
        ++n;
        Drag(splitter, s.x, 10);
        for (Pane& t : trees) ExpectRect(t, {0, 0, s.splitterLeft, 400}, "tree", n);
        // The splitter is not a Pane, so its rectangle is mapped to the parent here by hand.
        RECT sp = splitter.GetWindowRect();
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&sp), 2);
        EXPECT_EQ(sp.left, s.splitterLeft) << n;
        EXPECT_EQ(sp.right - sp.left, 5) << n;
        ExpectRect(grid, {s.gridLeft, 0, 800, 300}, "grid", n);
        ExpectRect(page, {s.gridLeft, 0, 800, 200}, "page", n);
        ExpectRect(hex, {s.gridLeft, 0, 800, 200}, "hex", n);
        ExpectRect(viewSplitter, {s.gridLeft, 200, 800, 205}, "view splitter", n);
        ExpectRect(list, {s.gridLeft, 205, 800, 400}, "list", n);
        ExpectRect(button, {s.gridLeft, 410, s.gridLeft + 13, 423}, "button", n);
        ExpectRect(text, {s.gridLeft + 18, 410, s.gridLeft + 18 + 77, 423}, "text", n);
    }
    splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 10));
    EXPECT_FALSE(splitter.HasCapture());
}

TEST(Splitters, TheViewSplitterKeepsBothPanesAtLeast150High) {
    controltest::RecordingParent parent;
    ASSERT_TRUE(parent.Create(300, 400));
    Pane page, hex, list;
    ASSERT_TRUE(page.Create(&parent, RECT{0, 0, 300, 200}));
    ASSERT_TRUE(hex.Create(&parent, RECT{0, 0, 300, 200}));
    ASSERT_TRUE(list.Create(&parent, RECT{0, 205, 300, 400}));
    CViewSplitterWnd splitter;
    ASSERT_TRUE(splitter.Create(L"", &parent, RECT{0, 200, 300, 205}));
    splitter.m_viewPage = page;
    splitter.m_hexView = hex;
    splitter.m_list = list;
    splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 2));
    // As above but downwards: the new top is the current one plus y, kept between 150 and 245.
    // From 200, y = 50 would give 250 and leave the list 400 - 255 = 145, so the top stops at 245.
    // The last two steps overshoot by far and must still land exactly on the limits.
    struct Step {
        int y, splitterTop;
    } steps[] = {{50, 245}, {50, 245}, {-100, 150}, {-10, 150}, {45, 195}, {-1000, 150}, {1000, 245}};
    int n = 0;
    for (const Step& s : steps) {
        ++n;
        Drag(splitter, 10, s.y);
        // The page and the hex view share one rectangle and are resized together, so either can be
        // shown without a further move.
        ExpectRect(page, {0, 0, 300, s.splitterTop}, "page", n);
        ExpectRect(hex, {0, 0, 300, s.splitterTop}, "hex", n);
        ExpectRect(list, {0, s.splitterTop + 5, 300, 400}, "list", n);
    }
}

}  // namespace
