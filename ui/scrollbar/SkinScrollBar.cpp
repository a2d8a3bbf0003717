// Draws the scroll bars of the windows it is given (lists and trees; a scroll-bar
// control keeps the platform's look) in the colours of the skin's "SCROLLBAR" section (keys Track, Thumb,
// Button and Arrow, each "r,g,b"). The platform keeps the bars' hit tests, arrows
// and pages; the library paints over them whenever the platform may have drawn
// them, and drags a thumb itself, since the platform's drag draws the thumb in its
// own colours. Without a skin file, or a section, the bars stay the platform's own.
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
    // The thumb being dragged (one at a time: there is one pointer).
    struct Drag {
        HWND window = nullptr;
        LONG object = 0;  // OBJID_VSCROLL or OBJID_HSCROLL
        int grab = 0;     // the pointer's distance from the thumb's start when it was pressed
        int thumb = 0;    // where the thumb is drawn: from the bar's start
        int position = 0;
    } drag;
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

bool IsScrollBarControl(HWND window) {
    wchar_t name[16] = {};
    return GetClassNameW(window, name, 16) && lstrcmpiW(name, L"ScrollBar") == 0;
}

bool IsVertical(LONG object) { return object == OBJID_VSCROLL; }

int BarKind(LONG object) { return object == OBJID_VSCROLL ? SB_VERT : SB_HORZ; }

// A bar's measures along its length, from its start: the arrow buttons are square,
// as thick as the bar (the platform's own measure of them is not the same
// everywhere), and both fit.
struct Measures {
    RECT bar;  // screen coordinates
    bool vertical;
    int length, button;
    int lineButton;  // the platform's measure of an arrow button, which its thumb positions keep to
    bool thumbShown;
    int thumbTop, thumbBottom;
};

bool Measure(HWND window, LONG object, Measures* m) {
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    if (!GetScrollBarInfo(window, object, &info)) return false;
    if (info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) return false;
    m->bar = info.rcScrollBar;
    if (m->bar.right <= m->bar.left || m->bar.bottom <= m->bar.top) return false;
    m->vertical = IsVertical(object);
    const int thickness = m->vertical ? m->bar.right - m->bar.left : m->bar.bottom - m->bar.top;
    m->length = m->vertical ? m->bar.bottom - m->bar.top : m->bar.right - m->bar.left;
    m->button = thickness < m->length / 2 ? thickness : m->length / 2;
    // (A measure the thumb starts before is none.)
    m->lineButton = info.dxyLineButton > 0 && info.dxyLineButton <= info.xyThumbTop && info.dxyLineButton <= m->length / 2
                        ? info.dxyLineButton
                        : m->button;
    // A bar whose range fits its page has no thumb.
    m->thumbShown = !(info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) && info.xyThumbBottom > info.xyThumbTop;
    m->thumbTop = info.xyThumbTop;
    m->thumbBottom = info.xyThumbBottom;
    return true;
}

// One bar in window coordinates; `thumb` >= 0 draws the thumb there (a drag's).
void PaintBar(HWND window, HDC dc, LONG object, const RECT& windowRect, const Colours& c, int thumbAt) {
    Measures m;
    if (!Measure(window, object, &m)) return;
    RECT bar = m.bar;
    OffsetRect(&bar, -windowRect.left, -windowRect.top);
    const bool vertical = m.vertical;
    const int button = m.button;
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
    if (m.thumbShown) {
        const int top = thumbAt >= 0 ? thumbAt : m.thumbTop;
        const int size = m.thumbBottom - m.thumbTop;
        RECT thumb = bar;
        if (vertical) {
            thumb.top = bar.top + top;
            thumb.bottom = bar.top + top + size;
            InflateRect(&thumb, -2, 0);
        } else {
            thumb.left = bar.left + top;
            thumb.right = bar.left + top + size;
            InflateRect(&thumb, 0, -2);
        }
        Fill(dc, thumb, c.thumb);
    }
}

void PaintBars(HWND window) {
    Colours c;
    Library::Drag drag;
    {
        Lock lock;
        if (!State().skinned) return;
        c = State().colours;
        drag = State().drag;
    }
    if (!IsWindowVisible(window)) return;
    auto thumbAt = [&](LONG object) { return drag.window == window && drag.object == object ? drag.thumb : -1; };
    RECT windowRect = {};
    GetWindowRect(window, &windowRect);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    if (!(style & (WS_VSCROLL | WS_HSCROLL))) return;
    HDC dc = GetWindowDC(window);
    if (!dc) return;
    PaintBar(window, dc, OBJID_VSCROLL, windowRect, c, thumbAt(OBJID_VSCROLL));
    PaintBar(window, dc, OBJID_HSCROLL, windowRect, c, thumbAt(OBJID_HSCROLL));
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
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_CHAR:
    case WM_TIMER:
        return true;
    default:
        // The list's and tree's own messages change their items and so their bars.
        return (message >= LVM_FIRST && message < LVM_FIRST + 0x100) ||
               (message >= TV_FIRST && message < TV_FIRST + 0x100);
    }
}

// ---- dragging a thumb

// The position a thumb drawn at `thumb` (from the bar's start) stands for.
int PositionAt(HWND window, LONG object, const Measures& m, int thumb) {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    if (!GetScrollInfo(window, BarKind(object), &info)) return 0;
    const int size = m.thumbBottom - m.thumbTop;
    const int free = m.length - 2 * m.lineButton - size;
    const int range = info.nMax - info.nMin + 1 - static_cast<int>(info.nPage > 0 ? info.nPage : 1);
    if (free <= 0 || range <= 0) return info.nMin;
    return info.nMin + MulDiv(thumb - m.lineButton, range, free);
}

// Tells the window where the thumb is. A window whose own handling did not follow
// the position (some read it only from the platform's own drag) is stepped there by lines.
void SendTrack(HWND window, LONG object, int code, int position) {
    const int kind = BarKind(object);
    const UINT message = IsVertical(object) ? WM_VSCROLL : WM_HSCROLL;
    const WPARAM wParam = MAKEWPARAM(code, position & 0xFFFF);
    SendMessageW(window, message, wParam, 0);
    if (code != SB_THUMBTRACK) return;
    for (int step = 0; step < 4096; ++step) {
        const int now = GetScrollPos(window, kind);
        if (now == position) break;
        SendMessageW(window, message, now < position ? SB_LINEDOWN : SB_LINEUP, 0);
        const int moved = GetScrollPos(window, kind);
        // No further (the end of the range) or past the position (lines of more than one).
        if (moved == now || (now < position) != (moved < position)) break;
    }
}

// A press of the left button on a thumb (screen point) starts a drag of it.
bool StartDrag(HWND window, LONG object, POINT screen) {
    Measures m;
    if (!Measure(window, object, &m) || !m.thumbShown || !IsWindowEnabled(window)) return false;
    const int along = m.vertical ? screen.y - m.bar.top : screen.x - m.bar.left;
    const int across = m.vertical ? screen.x : screen.y;
    if ((m.vertical ? across < m.bar.left || across >= m.bar.right : across < m.bar.top || across >= m.bar.bottom) ||
        along < m.thumbTop || along >= m.thumbBottom)
        return false;
    {
        Lock lock;
        if (!State().skinned) return false;
        Library::Drag& drag = State().drag;
        drag.window = window;
        drag.object = object;
        drag.grab = along - m.thumbTop;
        drag.thumb = m.thumbTop;
        drag.position = GetScrollPos(window, BarKind(object));
    }
    SetCapture(window);
    PaintBars(window);
    return true;
}

void MoveDrag(HWND window, POINT screen) {
    Library::Drag drag;
    {
        Lock lock;
        drag = State().drag;
    }
    Measures m;
    if (drag.window != window || !Measure(window, drag.object, &m)) return;
    const int size = m.thumbBottom - m.thumbTop;
    int thumb = (m.vertical ? screen.y - m.bar.top : screen.x - m.bar.left) - drag.grab;
    const int last = m.length - m.lineButton - size;
    thumb = thumb < m.lineButton ? m.lineButton : thumb > last ? last : thumb;
    const int position = PositionAt(window, drag.object, m, thumb);
    {
        Lock lock;
        State().drag.thumb = thumb;
        State().drag.position = position;
    }
    if (position != drag.position) SendTrack(window, drag.object, SB_THUMBTRACK, position);
    PaintBars(window);
}

void EndDrag(HWND window, bool released) {
    Library::Drag drag;
    {
        Lock lock;
        drag = State().drag;
        if (drag.window != window) return;
        State().drag = Library::Drag();
    }
    if (GetCapture() == window) ReleaseCapture();
    if (released) SendTrack(window, drag.object, SB_THUMBPOSITION, drag.position);
    SendTrack(window, drag.object, SB_ENDSCROLL, drag.position);
    PaintBars(window);
}

bool Dragging(HWND window) {
    Lock lock;
    return State().drag.window == window;
}

POINT ScreenPoint(HWND window, LPARAM lParam, bool client) {
    POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (client) ClientToScreen(window, &at);
    return at;
}

// The mouse messages of a drag, which the window does not see; true when handled.
bool DragMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (wParam != HTVSCROLL && wParam != HTHSCROLL) return false;
        return StartDrag(window, wParam == HTVSCROLL ? OBJID_VSCROLL : OBJID_HSCROLL, ScreenPoint(window, lParam, false));
    case WM_MOUSEMOVE:
        if (!Dragging(window)) return false;
        MoveDrag(window, ScreenPoint(window, lParam, true));
        return true;
    case WM_LBUTTONUP:
        if (!Dragging(window)) return false;
        MoveDrag(window, ScreenPoint(window, lParam, true));
        EndDrag(window, true);
        return true;
    case WM_CAPTURECHANGED:
        if (Dragging(window)) EndDrag(window, false);
        return false;
    case WM_CANCELMODE:
    case WM_KEYDOWN:
        if (Dragging(window) && (message == WM_CANCELMODE || wParam == VK_ESCAPE)) {
            EndDrag(window, false);
            return message == WM_KEYDOWN;
        }
        return false;
    default:
        return false;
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
            if (State().drag.window == window) State().drag = Library::Drag();
        }
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        return CallWindowProcW(own, window, message, wParam, lParam);
    }
    if (painting && DragMessage(window, message, wParam, lParam)) return 0;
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
    State().drag = Library::Drag();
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
        if (!State().ready || !IsWindow(list) || IsScrollBarControl(list)) return FALSE;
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
    if (State().drag.window == list) State().drag = Library::Drag();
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
