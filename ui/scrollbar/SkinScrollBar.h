#pragma once
// The skinned scroll-bar library as its callers see it.

#include <windows.h>

#ifdef SKINSCROLLBAR_BUILD
#define SKINSB_API extern "C" __declspec(dllexport)
#else
#define SKINSB_API extern "C" __declspec(dllimport)
#endif

SKINSB_API BOOL WINAPI SkinSB_InitializeApp();
SKINSB_API BOOL WINAPI SkinSB_UninitializeApp();
SKINSB_API BOOL WINAPI SkinSB_LoadSkin(const char* skinFile, const char* section);
SKINSB_API BOOL WINAPI SkinSB_InitializeScrollBar(HWND list);
SKINSB_API BOOL WINAPI SkinSB_UnInitializeScrollBar(HWND list);
// Non-zero when the library handled the notification; the caller then returns it.
SKINSB_API LRESULT WINAPI SkinSB_ParentWndProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
