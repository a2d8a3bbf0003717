// Draws the scroll bars of the windows it is given in the colours of the skin's
// "SCROLLBAR" section (keys Track, Thumb, Button and Arrow, each "r,g,b"). The
// platform keeps the bars' behaviour (hit tests, tracking, positions); the library
// paints over them whenever the platform may have drawn them. Without a skin file,
// or a section, the bars stay the platform's own.
#define SKINSCROLLBAR_BUILD
#include "SkinScrollBar.h"

#include <commctrl.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct Colours {
    COLORREF track = 0, thumb = 0, button = 0, arrow = 0;
};

struct Library {
    CRITICAL_SECTION lock;
    bool ready = false;
    std::string skinFile;
    bool skinned = false;  // the skin file holds the section's colours
    Colours colours;
    struct Skinned {
        WNDPROC own;  // the window's procedure before the library's
        bool painting;  // false once let go while another procedure sits over the library's
    };
    std::map<HWND, Skinned> lists;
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

bool ReadColour(const char* file, const char* section, const char* key, COLORREF* colour) {
    char value[64] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, file);
    int r = 0, g = 0, b = 0;
    if (sscanf(value, "%d , %d , %d", &r, &g, &b) != 3) return false;
    *colour = RGB(r & 0xFF, g & 0xFF, b & 0xFF);
    return true;
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// A small triangle in the middle of `r`, pointing up, down, left or right.
void Arrow(HDC dc, const RECT& r, int direction, COLORREF colour) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int side = r.right - r.left < r.bottom - r.top ? r.right - r.left : r.bottom - r.top;
    const int s = side / 5 > 2 ? side / 5 : 2;
    POINT p[3];
    switch (direction) {
    case 0: p[0] = {cx - s, cy + s / 2}; p[1] = {cx + s, cy + s / 2}; p[2] = {cx, cy - s / 2 - 1}; break;
    case 1: p[0] = {cx - s, cy - s / 2}; p[1] = {cx + s, cy - s / 2}; p[2] = {cx, cy + s / 2 + 1}; break;
    case 2: p[0] = {cx + s / 2, cy - s}; p[1] = {cx + s / 2, cy + s}; p[2] = {cx - s / 2 - 1, cy}; break;
    default: p[0] = {cx - s / 2, cy - s}; p[1] = {cx - s / 2, cy + s}; p[2] = {cx + s / 2 + 1, cy}; break;
    }
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    Polygon(dc, p, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// One bar (OBJID_VSCROLL or OBJID_HSCROLL) in window coordinates.
void PaintBar(HWND window, HDC dc, LONG object, const RECT& windowRect, const Colours& c) {
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    if (!GetScrollBarInfo(window, object, &info)) return;
    if (info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) return;
    RECT bar = info.rcScrollBar;
    OffsetRect(&bar, -windowRect.left, -windowRect.top);
    if (bar.right <= bar.left || bar.bottom <= bar.top) return;
    const bool vertical = object == OBJID_VSCROLL;
    // The arrow buttons are square, as thick as the bar (the platform's own measure of
    // them is not the same everywhere), and both fit.
    const int thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
    const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    const int button = thickness < length / 2 ? thickness : length / 2;
    Fill(dc, bar, c.track);
    RECT first = bar, last = bar;
    if (vertical) {
        first.bottom = bar.top + button;
        last.top = bar.bottom - button;
    } else {
        first.right = bar.left + button;
        last.left = bar.right - button;
    }
    Fill(dc, first, c.button);
    Fill(dc, last, c.button);
    Arrow(dc, first, vertical ? 0 : 2, c.arrow);
    Arrow(dc, last, vertical ? 1 : 3, c.arrow);
    // A bar whose range fits its page has no thumb.
    if (!(info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) && info.xyThumbBottom > info.xyThumbTop) {
        RECT thumb = bar;
        if (vertical) {
            thumb.top = bar.top + info.xyThumbTop;
            thumb.bottom = bar.top + info.xyThumbBottom;
            InflateRect(&thumb, -2, 0);
        } else {
            thumb.left = bar.left + info.xyThumbTop;
            thumb.right = bar.left + info.xyThumbBottom;
            InflateRect(&thumb, 0, -2);
        }
        Fill(dc, thumb, c.thumb);
    }
}

void PaintBars(HWND window) {
    Colours c;
    {
        Lock lock;
        if (!State().skinned) return;
        c = State().colours;
    }
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    if (!(style & (WS_VSCROLL | WS_HSCROLL)) || !IsWindowVisible(window)) return;
    RECT windowRect = {};
    GetWindowRect(window, &windowRect);
    HDC dc = GetWindowDC(window);
    if (!dc) return;
    PaintBar(window, dc, OBJID_VSCROLL, windowRect, c);
    PaintBar(window, dc, OBJID_HSCROLL, windowRect, c);
    // The corner between two bars.
    SCROLLBARINFO v = {}, h = {};
    v.cbSize = h.cbSize = sizeof v;
    if (GetScrollBarInfo(window, OBJID_VSCROLL, &v) && GetScrollBarInfo(window, OBJID_HSCROLL, &h) &&
        !(v.rgstate[0] & STATE_SYSTEM_INVISIBLE) && !(h.rgstate[0] & STATE_SYSTEM_INVISIBLE)) {
        RECT corner = {v.rcScrollBar.left, h.rcScrollBar.top, v.rcScrollBar.right, h.rcScrollBar.bottom};
        OffsetRect(&corner, -windowRect.left, -windowRect.top);
        Fill(dc, corner, c.track);
    }
    ReleaseDC(window, dc);
}

// Messages after which the platform may have drawn the bars itself.
bool MayDrawBars(UINT message) {
    switch (message) {
    case WM_NCPAINT:
    case WM_PAINT:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
    case WM_SETREDRAW:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSEMOVE:
    case WM_NCMOUSELEAVE:
    case WM_ENABLE:
    case WM_SHOWWINDOW:
        return true;
    default:
        // The list control's own messages change its items and so its bars.
        return message >= LVM_FIRST && message < LVM_FIRST + 0x100;
    }
}

LRESULT CALLBACK SkinnedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC own = nullptr;
    bool painting = false;
    {
        Lock lock;
        auto found = State().lists.find(window);
        if (found != State().lists.end()) {
            own = found->second.own;
            painting = found->second.painting;
        }
    }
    if (!own) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        {
            Lock lock;
            State().lists.erase(window);
        }
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        return CallWindowProcW(own, window, message, wParam, lParam);
    }
    const LRESULT result = CallWindowProcW(own, window, message, wParam, lParam);
    if (painting && MayDrawBars(message)) PaintBars(window);
    return result;
}

}  // namespace

SKINSB_API BOOL WINAPI SkinSB_InitializeApp() {
    Lock lock;
    State().ready = true;
    return TRUE;
}

SKINSB_API BOOL WINAPI SkinSB_UninitializeApp() {
    Lock lock;
    State().ready = false;
    // Windows still skinned keep their forwarding; they are painted no more.
    for (auto& list : State().lists) list.second.painting = false;
    return TRUE;
}

SKINSB_API BOOL WINAPI SkinSB_LoadSkin(const char* skinFile, const char* section) {
    Lock lock;
    if (!State().ready || !skinFile) return FALSE;
    State().skinFile = skinFile;
    const char* name = section && *section ? section : "SCROLLBAR";
    Colours c;
    State().skinned = ReadColour(skinFile, name, "Track", &c.track) && ReadColour(skinFile, name, "Thumb", &c.thumb) &&
                      ReadColour(skinFile, name, "Button", &c.button) && ReadColour(skinFile, name, "Arrow", &c.arrow);
    if (State().skinned) State().colours = c;
    return TRUE;
}

SKINSB_API BOOL WINAPI SkinSB_InitializeScrollBar(HWND list) {
    {
        Lock lock;
        if (!State().ready || !IsWindow(list)) return FALSE;
        auto found = State().lists.find(list);
        if (found != State().lists.end()) {
            found->second.painting = true;
            return TRUE;
        }
        // The window's procedure is recorded before it is replaced: a message that
        // arrives in between finds it.
        State().lists[list] = {reinterpret_cast<WNDPROC>(GetWindowLongPtrW(list, GWLP_WNDPROC)), true};
    }
    SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinnedProc));
    SetWindowPos(list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

SKINSB_API BOOL WINAPI SkinSB_UnInitializeScrollBar(HWND list) {
    Lock lock;
    auto found = State().lists.find(list);
    if (found == State().lists.end() || !found->second.painting) return FALSE;
    // The window's own procedure comes back when the library's is still the outer one;
    // under another's it keeps forwarding (until the window ends) and paints no more.
    if (IsWindow(list) && GetWindowLongPtrW(list, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SkinnedProc)) {
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.own));
        State().lists.erase(found);
    } else {
        found->second.painting = false;
    }
    return TRUE;
}

SKINSB_API LRESULT WINAPI SkinSB_ParentWndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
