// The scroll-bar library: its six exports by plain name, its calls ready only
// between the application's two, a notification result that leaves the caller's own
// handling in place, and the bars it draws in the skin's colours: lists', trees' and
// scroll-bar controls', a dragged thumb and a held arrow button.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SkinScrollBar.h"
#include "UiTestSupport.h"

TEST(SkinScrollBar, ExportsItsSixCallsByName) {
    HMODULE library = GetModuleHandleW(L"SkinScrollBar.dll");
    ASSERT_NE(library, nullptr);
    for (const char* name : {"SkinSB_InitializeApp", "SkinSB_UninitializeApp", "SkinSB_LoadSkin",
                             "SkinSB_InitializeScrollBar", "SkinSB_UnInitializeScrollBar", "SkinSB_ParentWndProc"})
        EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
}

TEST(SkinScrollBar, IsReadyBetweenTheApplicationCallsAndLeavesNotificationsToTheCaller) {
    HWND list = CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP | WS_VSCROLL, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(SkinSB_InitializeScrollBar(list));  // not before the application call
    EXPECT_TRUE(SkinSB_InitializeApp());
    EXPECT_TRUE(SkinSB_LoadSkin("C:\\skin\\skin.ini", "SCROLLBAR"));
    EXPECT_TRUE(SkinSB_InitializeScrollBar(list));
    // A scroll-bar control is taken too.
    HWND control = CreateWindowExW(0, L"SCROLLBAR", L"", WS_POPUP, 0, 0, 100, 17, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(SkinSB_InitializeScrollBar(control));
    DestroyWindow(control);
    NMHDR header = {list, 0, static_cast<UINT>(NM_CLICK)};
    EXPECT_EQ(SkinSB_ParentWndProc(nullptr, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 0);
    EXPECT_TRUE(SkinSB_UnInitializeScrollBar(list));
    EXPECT_FALSE(SkinSB_UnInitializeScrollBar(list));
    EXPECT_TRUE(SkinSB_UninitializeApp());
    DestroyWindow(list);
}

namespace {

using uitest::WriteScrollBarSkin;

// How many of the screen's pixels over the window's vertical bar have each skin colour.
struct BarColours {
    int track = 0, thumb = 0, button = 0;
};
BarColours VerticalBarColours(HWND list) {
    BarColours found;
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    if (!GetScrollBarInfo(list, OBJID_VSCROLL, &info)) return found;
    HDC screen = GetDC(nullptr);
    for (int y = info.rcScrollBar.top; y < info.rcScrollBar.bottom; ++y) {
        const COLORREF at = GetPixel(screen, (info.rcScrollBar.left + info.rcScrollBar.right) / 2, y);
        if (at == RGB(10, 200, 10)) ++found.track;
        if (at == RGB(200, 10, 10)) ++found.thumb;
        if (at == RGB(10, 10, 200)) ++found.button;
    }
    ReleaseDC(nullptr, screen);
    return found;
}

void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < ms) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(5);
    }
}

}  // namespace

// With the skin's "SCROLLBAR" colours the library draws the bar of a window it was
// given: arrow buttons, track and thumb, also after the window scrolled; a skin
// without the section leaves the platform's bar.
TEST(SkinScrollBar, DrawsTheBarsOfItsWindowsInTheSkinsColours) {
    ASSERT_TRUE(SkinSB_InitializeApp());
    for (bool withSection : {true, false}) {
        SCOPED_TRACE(withSection ? "with the section" : "without it");
        const std::string skin = WriteScrollBarSkin(withSection);
        ASSERT_TRUE(SkinSB_LoadSkin(skin.c_str(), "SCROLLBAR"));
        HWND list = CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT,
                                    40, 40, 160, 220, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < 100; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"line"));
        ASSERT_TRUE(SkinSB_InitializeScrollBar(list));
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
        PumpFor(200);
        BarColours first = VerticalBarColours(list);
        SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
        SendMessageW(list, WM_VSCROLL, SB_ENDSCROLL, 0);
        PumpFor(200);
        BarColours scrolled = VerticalBarColours(list);
        if (withSection) {
            for (const BarColours& c : {first, scrolled}) {
                EXPECT_GT(c.track, 0);
                EXPECT_GT(c.thumb, 0);
                EXPECT_GT(c.button, 0);
            }
        } else {
            EXPECT_EQ(first.track + first.thumb + first.button, 0);
        }
        EXPECT_TRUE(SkinSB_UnInitializeScrollBar(list));
        DestroyWindow(list);
        DeleteFileA(skin.c_str());
    }
    EXPECT_TRUE(SkinSB_UninitializeApp());
}

namespace {

// The first row a window shows.
int TopRow(HWND window, const wchar_t* kind) {
    if (lstrcmpW(kind, L"LISTBOX") == 0) return static_cast<int>(SendMessageW(window, LB_GETTOPINDEX, 0, 0));
    if (lstrcmpW(kind, WC_LISTVIEWW) == 0) return static_cast<int>(SendMessageW(window, LVM_GETTOPINDEX, 0, 0));
    HTREEITEM first = reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    int row = 0;
    for (HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_GETNEXTITEM, TVGN_ROOT, 0));
         item && item != first; item = reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                                  reinterpret_cast<LPARAM>(item))))
        ++row;
    return row;
}

// A list box, report list or tree of 200 lines with a vertical scroll bar given to
// the library and painted, above whatever an earlier test left on the screen: the
// tests' input is real. Null when it cannot be made or given.
HWND MakeScrolledWindow(const wchar_t* kind) {
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&classes);
    const DWORD style = lstrcmpW(kind, L"LISTBOX") == 0  ? LBS_NOINTEGRALHEIGHT
                        : lstrcmpW(kind, WC_LISTVIEWW) == 0 ? LVS_REPORT | LVS_NOCOLUMNHEADER
                                                            : 0;
    HWND window = CreateWindowExW(WS_EX_TOPMOST, kind, L"", WS_POPUP | WS_VISIBLE | WS_VSCROLL | style, 40, 40, 200, 240,
                                  nullptr, nullptr, nullptr, nullptr);
    if (!window) return nullptr;
    if (lstrcmpW(kind, WC_LISTVIEWW) == 0) {
        LVCOLUMNW column = {};
        column.mask = LVCF_WIDTH;
        column.cx = 150;
        SendMessageW(window, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    }
    for (int i = 0; i < 200; ++i) {
        wchar_t text[] = L"line";
        if (lstrcmpW(kind, L"LISTBOX") == 0) {
            SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        } else if (lstrcmpW(kind, WC_LISTVIEWW) == 0) {
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = text;
            SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        } else {
            TVINSERTSTRUCTW insert = {};
            insert.hParent = TVI_ROOT;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT;
            insert.item.pszText = text;
            SendMessageW(window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
        }
    }
    if (!SkinSB_InitializeScrollBar(window)) {
        DestroyWindow(window);
        return nullptr;
    }
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
    PumpFor(200);
    return window;
}

}  // namespace

// A thumb dragged with the mouse, in a list box, a report list and a tree: the library
// draws it in the skin's colours where the pointer holds it, with none of the
// platform's bar colours on the bar, and the window follows it.
TEST(SkinScrollBar, DrawsAThumbBeingDraggedAndTheWindowFollowsIt) {
    ASSERT_TRUE(SkinSB_InitializeApp());
    const std::string skin = WriteScrollBarSkin(true);
    ASSERT_TRUE(SkinSB_LoadSkin(skin.c_str(), "SCROLLBAR"));
    for (const wchar_t* kind : {L"LISTBOX", WC_LISTVIEWW, WC_TREEVIEWW}) {
        const std::string name(kind, kind + lstrlenW(kind));
        SCOPED_TRACE(name);
        HWND window = MakeScrolledWindow(kind);
        ASSERT_NE(window, nullptr);
        SCROLLBARINFO bar = {};
        bar.cbSize = sizeof bar;
        ASSERT_TRUE(GetScrollBarInfo(window, OBJID_VSCROLL, &bar));
        const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
        const POINT from = {x, bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2};
        const POINT to = {x, from.y + 80};
        ASSERT_EQ(TopRow(window, kind), 0);
        // The bar is looked at from the thread that moves the pointer, while the button
        // is held: the platform's own drag would keep this one in its loop until the release.
        int thumbAtPointer = 0, platform = 0;
        uitest::Drag(from, to, [&] {
            // Looked at until it shows (a loaded machine paints late), at most 3 s.
            const std::vector<COLORREF> platformColours = uitest::PlatformBarColours();
            for (int look = 0; look < 30; ++look) {
                Sleep(100);
                thumbAtPointer = platform = 0;
                HDC screen = GetDC(nullptr);
                for (int y = to.y - 3; y <= to.y + 3; ++y)
                    if (GetPixel(screen, x, y) == RGB(200, 10, 10)) ++thumbAtPointer;
                for (int y = bar.rcScrollBar.top; y < bar.rcScrollBar.bottom; ++y)
                    for (COLORREF c : platformColours)
                        if (GetPixel(screen, x, y) == c) ++platform;
                ReleaseDC(nullptr, screen);
                if (thumbAtPointer == 7 && platform == 0) break;
            }
        });
        PumpFor(200);
        EXPECT_EQ(thumbAtPointer, 7) << "the thumb is drawn where the pointer holds it";
        EXPECT_EQ(platform, 0) << "the platform's colours on the bar while dragging";
        EXPECT_GT(TopRow(window, kind), 10) << "the window follows the thumb";
        EXPECT_EQ(GetScrollPos(window, SB_VERT), TopRow(window, kind));
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_TRUE(SkinSB_UnInitializeScrollBar(window));
        DestroyWindow(window);
    }
    DeleteFileA(skin.c_str());
    EXPECT_TRUE(SkinSB_UninitializeApp());
}


// A scroll-bar control paints itself: the library paints it whole, in the skin's
// colours with its thumb where the control's position puts it, whichever of the
// platform's repaints comes first or last.
TEST(SkinScrollBar, PaintsAScrollBarControlWholeAfterRepaintsInAnyOrder) {
    ASSERT_TRUE(SkinSB_InitializeApp());
    const std::string skin = WriteScrollBarSkin(true);
    ASSERT_TRUE(SkinSB_LoadSkin(skin.c_str(), "SCROLLBAR"));
    HWND control = CreateWindowExW(WS_EX_TOPMOST, L"SCROLLBAR", L"", WS_POPUP | WS_VISIBLE | SBS_HORZ, 40, 40, 300, 17,
                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 600, 200, 0, 0};
    SetScrollInfo(control, SB_CTL, &info, TRUE);
    ASSERT_TRUE(SkinSB_InitializeScrollBar(control));
    int position = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> repaints = {
        {"redrawn", [&] { RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW); }},
        {"invalidated", [&] { InvalidateRect(control, nullptr, TRUE); UpdateWindow(control); }},
        {"information set", [&] {
             SCROLLINFO moved = {sizeof moved, SIF_POS, 0, 0, 0, position = (position + 150) % 400, 0};
             SetScrollInfo(control, SB_CTL, &moved, TRUE);
         }},
        {"position set", [&] { SetScrollPos(control, SB_CTL, position = (position + 250) % 400, TRUE); }},
        {"hidden and shown", [&] { ShowWindow(control, SW_HIDE); ShowWindow(control, SW_SHOWNA); }},
        {"disabled and enabled", [&] { EnableWindow(control, FALSE); EnableWindow(control, TRUE); }},
    };
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2, 0, 4, 1, 5, 3, 2, 0}};
    for (const auto& order : orders) {
        for (int step : order) {
            SCOPED_TRACE(repaints[step].first);
            repaints[step].second();
            // Looked at until it shows (a loaded machine paints late), at most 3 s.
            int thumb = 0, button = 0, platform = -1;
            POINT at = {-1, -1};
            for (int look = 0; look < 30 && (thumb == 0 || button == 0 || platform != 0); ++look) {
                PumpFor(100);
                thumb = uitest::BarPixelsIn(control, OBJID_CLIENT, {RGB(200, 10, 10)});
                button = uitest::BarPixelsIn(control, OBJID_CLIENT, {RGB(10, 10, 200)});
                platform = uitest::BarPixelsIn(control, OBJID_CLIENT, uitest::PlatformBarColours());
                at = uitest::BarPointIn(control, OBJID_CLIENT, RGB(200, 10, 10));
            }
            EXPECT_GT(thumb, 0);
            EXPECT_GT(button, 0);
            EXPECT_EQ(platform, 0);
            // The thumb stands where the position puts it: the free length of the
            // track (300 less two 17-pixel buttons less the thumb's 88) times 1 / 400.
            const int free = 300 - 2 * 17 - 88;
            EXPECT_NEAR(at.x - 40, 17 + 88 / 2 + free * GetScrollPos(control, SB_CTL) / 400, 3);
        }
    }
    uitest::SaveScreenshot(control, L"scroll-bar-control.png");
    DestroyWindow(control);
    DeleteFileA(skin.c_str());
    EXPECT_TRUE(SkinSB_UninitializeApp());
}

// An arrow button held down with the mouse, on a list box's and a tree's bar: the
// library draws it held in the skin's colours (none of the platform's on the bar),
// repeats the step while it is held, and draws it plain again after the release.
TEST(SkinScrollBar, DrawsAHeldArrowButtonAndRepeatsItsStep) {
    ASSERT_TRUE(SkinSB_InitializeApp());
    const std::string skin = WriteScrollBarSkin(true);
    ASSERT_TRUE(SkinSB_LoadSkin(skin.c_str(), "SCROLLBAR"));
    for (const wchar_t* kind : {L"LISTBOX", WC_TREEVIEWW}) {
        const std::string name(kind, kind + lstrlenW(kind));
        SCOPED_TRACE(name);
        const bool listBox = lstrcmpW(kind, L"LISTBOX") == 0;
        HWND window = MakeScrolledWindow(kind);
        ASSERT_NE(window, nullptr);
        SCROLLBARINFO bar = {};
        bar.cbSize = sizeof bar;
        ASSERT_TRUE(GetScrollBarInfo(window, OBJID_VSCROLL, &bar));
        const int side = bar.rcScrollBar.right - bar.rcScrollBar.left;
        const POINT arrow = uitest::LastArrowPoint(window, OBJID_VSCROLL);
        const int square = (side - 1) * (side - 1);
        int heldFill = 0, platform = -1;
        uitest::Drag(arrow, arrow, [&] {
            for (int look = 0; look < 30; ++look) {
                Sleep(100);
                heldFill = uitest::SquarePixelsIn(arrow, side, RGB(250, 250, 0));
                platform = uitest::BarPixelsIn(window, OBJID_VSCROLL, uitest::PlatformBarColours());
                if (look >= 8 && heldFill > square / 2 && platform == 0) break;
            }
            if (listBox) uitest::SaveScreenshot(window, L"scroll-bar-arrow-held.png");
        });
        PumpFor(200);
        EXPECT_GT(heldFill, square / 2) << "the held button is drawn held";
        EXPECT_EQ(platform, 0) << "the platform's colours on the bar while held";
        EXPECT_GT(TopRow(window, kind), 2) << "the step repeats while held";
        EXPECT_EQ(GetScrollPos(window, SB_VERT), TopRow(window, kind));
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_LT(uitest::SquarePixelsIn(arrow, side, RGB(250, 250, 0)), square / 2) << "plain again after the release";
        EXPECT_GT(uitest::SquarePixelsIn(arrow, side, RGB(10, 10, 200)), square / 2);
        EXPECT_TRUE(SkinSB_UnInitializeScrollBar(window));
        DestroyWindow(window);
    }
    DeleteFileA(skin.c_str());
    EXPECT_TRUE(SkinSB_UninitializeApp());
}
