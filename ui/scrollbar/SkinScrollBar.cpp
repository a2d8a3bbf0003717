// Scroll bars stay the platform's own: the library keeps only the bookkeeping
// its callers rely on (ready between the two application calls, which windows
// it was given), draws nothing and handles no notification.
#define SKINSCROLLBAR_BUILD
#include "SkinScrollBar.h"

#include <set>
#include <string>

namespace {

struct Library {
    CRITICAL_SECTION lock;
    bool ready = false;
    std::string skinFile;
    std::set<HWND> lists;
    Library() { InitializeCriticalSection(&lock); }
    ~Library() { DeleteCriticalSection(&lock); }
};

Library& State() {
    static Library library;
    return library;
}

struct Lock {
    Lock() { EnterCriticalSection(&State().lock); }
    ~Lock() { LeaveCriticalSection(&State().lock); }
};

}  // namespace

SKINSB_API BOOL WINAPI SkinSB_InitializeApp() {
    Lock lock;
    State().ready = true;
    return TRUE;
}

SKINSB_API BOOL WINAPI SkinSB_UninitializeApp() {
    Lock lock;
    State().ready = false;
    State().lists.clear();
    return TRUE;
}

SKINSB_API BOOL WINAPI SkinSB_LoadSkin(const char* skinFile, const char* section) {
    Lock lock;
    if (!State().ready || !skinFile) return FALSE;
    State().skinFile = skinFile;
    return TRUE;
}

SKINSB_API BOOL WINAPI SkinSB_InitializeScrollBar(HWND list) {
    Lock lock;
    if (!State().ready || !IsWindow(list)) return FALSE;
    State().lists.insert(list);
    return TRUE;
}

SKINSB_API BOOL WINAPI SkinSB_UnInitializeScrollBar(HWND list) {
    Lock lock;
    return State().lists.erase(list) ? TRUE : FALSE;
}

SKINSB_API LRESULT WINAPI SkinSB_ParentWndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
