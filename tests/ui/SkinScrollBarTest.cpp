// The scroll-bar library: its six exports by plain name, its calls ready only
// between the application's two, a notification result that leaves the caller's own
// handling in place, and the bars it draws in the skin's colours.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "SkinScrollBar.h"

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
    NMHDR header = {list, 0, static_cast<UINT>(NM_CLICK)};
    EXPECT_EQ(SkinSB_ParentWndProc(nullptr, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 0);
    EXPECT_TRUE(SkinSB_UnInitializeScrollBar(list));
    EXPECT_FALSE(SkinSB_UnInitializeScrollBar(list));
    EXPECT_TRUE(SkinSB_UninitializeApp());
    DestroyWindow(list);
}

namespace {

// A skin file of the test's own with the scroll bars' colours, in the temporary folder.
std::string WriteScrollBarSkin(bool withSection) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + "varnis_scrollbar_" + std::to_string(GetCurrentProcessId()) +
                       (withSection ? "_skin.ini" : "_plain.ini");
    std::string text = withSection ? "[SCROLLBAR]\r\nTrack=10,200,10\r\nThumb=200,10,10\r\nButton=10,10,200\r\n"
                                     "Arrow=250,250,0\r\n"
                                   : "[SKININFO]\r\n";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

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
