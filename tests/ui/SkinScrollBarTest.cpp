// The scroll-bar library: its six exports by plain name, and a notification
// result that leaves the caller's own handling in place.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "SkinScrollBar.h"

TEST(SkinScrollBar, ExportsItsSixCallsByName) {
    HMODULE library = GetModuleHandleW(L"SkinScrollBar.dll");
    ASSERT_NE(library, nullptr);
    for (const char* name : {"SkinSB_InitializeApp", "SkinSB_UninitializeApp", "SkinSB_LoadSkin",
                             "SkinSB_InitializeScrollBar", "SkinSB_UnInitializeScrollBar", "SkinSB_ParentWndProc"})
        EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
}

TEST(SkinScrollBar, LeavesScrollBarsAndNotificationsToThePlatform) {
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
