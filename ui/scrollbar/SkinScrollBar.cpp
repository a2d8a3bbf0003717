// Draws the scroll bars of the windows it is given (lists, trees and scroll-bar
// controls) in the colours of the skin's "SCROLLBAR" section (keys Track, Thumb,
// Button and Arrow, each "r,g,b"). A list's or tree's bars keep the platform's hit
// tests; the library paints over them whenever the platform may have drawn them.
// It drags a thumb and repeats a held arrow or page itself, since the platform's
// own loops draw the held part in its own colours. A scroll-bar control paints
// itself, so the library paints it whole in its WM_PAINT, measured from the
// control's own scroll information. Without a skin file, or a section, the bars
// stay the platform's own.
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
        LONG object = 0;  // OBJID_VSCROLL, OBJID_HSCROLL or OBJID_CLIENT (a scroll-bar control)
        int grab = 0;     // the pointer's distance from the thumb's start when it was pressed
        int thumb = 0;    // where the thumb is drawn: from the bar's start
        int position = 0;
    } drag;
    // The arrow button or page part held down, repeated while the pointer is over it.
    struct Press {
        HWND window = nullptr;
        LONG object = 0;
        int part = 0;       // a Part
        bool over = false;  // the pointer is over the part: it is drawn held
    } press;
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

bool IsVertical(HWND window, LONG object) {
    if (object == OBJID_CLIENT) return (GetWindowLongW(window, GWL_STYLE) & SBS_VERT) != 0;
    return object == OBJID_VSCROLL;
}

int BarKind(LONG object) { return object == OBJID_CLIENT ? SB_CTL : object == OBJID_VSCROLL ? SB_VERT : SB_HORZ; }

bool SkinIsSet() {
    Lock lock;
    return State().skinned;
}

// The parts of a bar along its length.
enum Part { kNoPart, kFirstArrow, kLastArrow, kPageBefore, kPageAfter, kThumb };

const UINT_PTR kRepeatTimer = 0x5B5B;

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

// A scroll-bar control is its whole client area; its thumb is placed from the
// control's own scroll information, as the control keeps it.
bool MeasureControl(HWND window, Measures* m) {
    RECT client = {};
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    m->bar = client;
    m->vertical = IsVertical(window, OBJID_CLIENT);
    const int thickness = m->vertical ? client.right - client.left : client.bottom - client.top;
    m->length = m->vertical ? client.bottom - client.top : client.right - client.left;
    m->button = thickness < m->length / 2 ? thickness : m->length / 2;
    m->lineButton = m->button;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    m->thumbShown = false;
    m->thumbTop = m->thumbBottom = m->button;
    if (!SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info))) return true;
    const long long range = static_cast<long long>(info.nMax) - info.nMin + 1;
    const long long page = info.nPage;
    const int free = m->length - 2 * m->button;
    if (!IsWindowEnabled(window) || range <= 0 || page >= range || free <= 0) return true;
    int size = page > 0 ? static_cast<int>(free * page / range) : thickness;
    const int least = free < 8 ? free : 8;
    size = size < least ? least : size > free ? free : size;
    const long long last = range - (page > 0 ? page : 1);
    long long at = static_cast<long long>(info.nPos) - info.nMin;
    at = at < 0 ? 0 : at > last ? last : at;
    m->thumbShown = true;
    m->thumbTop = m->button + (last > 0 ? static_cast<int>((free - size) * at / last) : 0);
    m->thumbBottom = m->thumbTop + size;
    return true;
}

bool Measure(HWND window, LONG object, Measures* m) {
    if (object == OBJID_CLIENT) return MeasureControl(window, m);
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    if (!GetScrollBarInfo(window, object, &info)) return false;
    if (info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) return false;
    m->bar = info.rcScrollBar;
    if (m->bar.right <= m->bar.left || m->bar.bottom <= m->bar.top) return false;
    m->vertical = IsVertical(window, object);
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

// One bar, `origin` the screen point of the device context's (0,0); `thumb` >= 0
// draws the thumb there (a drag's), `held` an arrow button drawn held down.
void PaintBar(HWND window, HDC dc, LONG object, POINT origin, const Colours& c, int thumbAt, int held) {
    Measures m;
    if (!Measure(window, object, &m)) return;
    RECT bar = m.bar;
    OffsetRect(&bar, -origin.x, -origin.y);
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
    // A held button is drawn the other way round: arrow colour under a button-coloured arrow.
    Fill(dc, first, held == kFirstArrow ? c.arrow : c.button);
    Fill(dc, last, held == kLastArrow ? c.arrow : c.button);
    Arrow(dc, first, vertical ? 0 : 2, held == kFirstArrow ? c.button : c.arrow);
    Arrow(dc, last, vertical ? 1 : 3, held == kLastArrow ? c.button : c.arrow);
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

// Paints a scroll-bar control whole into `dc` (its client area's); false without the skin's colours.
bool PaintControl(HWND window, HDC dc) {
    Colours c;
    Library::Drag drag;
    Library::Press press;
    {
        Lock lock;
        if (!State().skinned) return false;
        c = State().colours;
        drag = State().drag;
        press = State().press;
    }
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    PaintBar(window, dc, OBJID_CLIENT, origin, c, drag.window == window ? drag.thumb : -1,
             press.window == window && press.over ? press.part : kNoPart);
    return true;
}

void PaintBars(HWND window) {
    if (IsScrollBarControl(window)) {
        if (!IsWindowVisible(window)) return;
        HDC dc = GetDC(window);
        if (!dc) return;
        PaintControl(window, dc);
        ReleaseDC(window, dc);
        return;
    }
    Colours c;
    Library::Drag drag;
    Library::Press press;
    {
        Lock lock;
        if (!State().skinned) return;
        c = State().colours;
        drag = State().drag;
        press = State().press;
    }
    if (!IsWindowVisible(window)) return;
    auto thumbAt = [&](LONG object) { return drag.window == window && drag.object == object ? drag.thumb : -1; };
    auto held = [&](LONG object) {
        return press.window == window && press.object == object && press.over ? press.part : kNoPart;
    };
    RECT windowRect = {};
    GetWindowRect(window, &windowRect);
    const POINT origin = {windowRect.left, windowRect.top};
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    if (!(style & (WS_VSCROLL | WS_HSCROLL))) return;
    HDC dc = GetWindowDC(window);
    if (!dc) return;
    PaintBar(window, dc, OBJID_VSCROLL, origin, c, thumbAt(OBJID_VSCROLL), held(OBJID_VSCROLL));
    PaintBar(window, dc, OBJID_HSCROLL, origin, c, thumbAt(OBJID_HSCROLL), held(OBJID_HSCROLL));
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
    case WM_CAPTURECHANGED:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return true;
    default:
        // The list's and tree's own messages change their items and so their bars, and
        // a scroll-bar control's setting messages its position (its reading ones are
        // what the library measures it by).
        return (message >= LVM_FIRST && message < LVM_FIRST + 0x100) ||
               (message >= TV_FIRST && message < TV_FIRST + 0x100) || message == SBM_SETPOS || message == SBM_SETRANGE ||
               message == SBM_SETRANGEREDRAW || message == SBM_ENABLE_ARROWS || message == SBM_SETSCROLLINFO;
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

// A scroll message to the window that scrolls: the window itself, or a scroll-bar
// control's parent.
void SendScroll(HWND window, LONG object, int code, int position) {
    const UINT message = IsVertical(window, object) ? WM_VSCROLL : WM_HSCROLL;
    const WPARAM wParam = MAKEWPARAM(code, position & 0xFFFF);
    if (object == OBJID_CLIENT)
        SendMessageW(GetParent(window), message, wParam, reinterpret_cast<LPARAM>(window));
    else
        SendMessageW(window, message, wParam, 0);
}

// Tells the window where the thumb is. A window whose own handling did not follow
// the position (some read it only from the platform's own drag) is stepped there by lines.
void SendTrack(HWND window, LONG object, int code, int position) {
    const int kind = BarKind(object);
    if (kind == SB_CTL) {
        // The owner reads the control's position (its track position outside the
        // platform's own drag): it is there before the owner hears of it.
        SetScrollPos(window, SB_CTL, position, FALSE);
        SendScroll(window, object, code, position);
        return;
    }
    const UINT message = IsVertical(window, object) ? WM_VSCROLL : WM_HSCROLL;
    SendScroll(window, object, code, position);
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

// The part of a bar under a screen point.
int PartAt(const Measures& m, POINT screen) {
    const int along = m.vertical ? screen.y - m.bar.top : screen.x - m.bar.left;
    const int across = m.vertical ? screen.x : screen.y;
    if ((m.vertical ? across < m.bar.left || across >= m.bar.right : across < m.bar.top || across >= m.bar.bottom) ||
        along < 0 || along >= m.length)
        return kNoPart;
    if (along < m.button) return kFirstArrow;
    if (along >= m.length - m.button) return kLastArrow;
    if (!m.thumbShown) return kNoPart;
    if (along < m.thumbTop) return kPageBefore;
    if (along >= m.thumbBottom) return kPageAfter;
    return kThumb;
}

int PartCode(int part) {
    switch (part) {
    case kFirstArrow: return SB_LINEUP;
    case kLastArrow: return SB_LINEDOWN;
    case kPageBefore: return SB_PAGEUP;
    default: return SB_PAGEDOWN;
    }
}

bool PointerOver(HWND window, LONG object, int part) {
    POINT at = {};
    Measures m;
    return GetCursorPos(&at) && Measure(window, object, &m) && PartAt(m, at) == part;
}

// A press of the left button on a thumb (screen point) starts a drag of it.
bool StartDrag(HWND window, LONG object, POINT screen) {
    Measures m;
    if (!Measure(window, object, &m) || !IsWindowEnabled(window) || PartAt(m, screen) != kThumb) return false;
    const int along = m.vertical ? screen.y - m.bar.top : screen.x - m.bar.left;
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

// A press of the left button on an arrow button or a page part scrolls once at
// once, then again every little while as long as it is held over that part.
bool StartPress(HWND window, LONG object, POINT screen) {
    if (StartDrag(window, object, screen)) return true;
    Measures m;
    if (!Measure(window, object, &m) || !IsWindowEnabled(window)) return false;
    const int part = PartAt(m, screen);
    if (part == kNoPart || part == kThumb) return false;
    {
        Lock lock;
        if (!State().skinned) return false;
        State().press = {window, object, part, true};
    }
    SetCapture(window);
    SendScroll(window, object, PartCode(part), 0);
    SetTimer(window, kRepeatTimer, 400, nullptr);
    PaintBars(window);
    return true;
}

bool Pressing(HWND window) {
    Lock lock;
    return State().press.window == window;
}

void FollowPress(HWND window, bool repeat) {
    Library::Press press;
    {
        Lock lock;
        press = State().press;
    }
    if (press.window != window) return;
    const bool over = PointerOver(window, press.object, press.part);
    {
        Lock lock;
        State().press.over = over;
    }
    if (repeat) {
        if (over) SendScroll(window, press.object, PartCode(press.part), 0);
        SetTimer(window, kRepeatTimer, 50, nullptr);
    }
    PaintBars(window);
}

void EndPress(HWND window) {
    Library::Press press;
    {
        Lock lock;
        press = State().press;
        if (press.window != window) return;
        State().press = Library::Press();
    }
    KillTimer(window, kRepeatTimer);
    if (GetCapture() == window) ReleaseCapture();
    SendScroll(window, press.object, SB_ENDSCROLL, 0);
    PaintBars(window);
}

POINT ScreenPoint(HWND window, LPARAM lParam, bool client) {
    POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (client) ClientToScreen(window, &at);
    return at;
}

// The mouse messages of a drag or a press, which the window does not see; true when handled.
bool DragMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (wParam != HTVSCROLL && wParam != HTHSCROLL) return false;
        return StartPress(window, wParam == HTVSCROLL ? OBJID_VSCROLL : OBJID_HSCROLL, ScreenPoint(window, lParam, false));
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return IsScrollBarControl(window) && StartPress(window, OBJID_CLIENT, ScreenPoint(window, lParam, true));
    case WM_MOUSEMOVE:
        if (Pressing(window)) {
            FollowPress(window, false);
            return true;
        }
        if (!Dragging(window)) return false;
        MoveDrag(window, ScreenPoint(window, lParam, true));
        return true;
    case WM_TIMER:
        if (wParam != kRepeatTimer) return false;
        if (Pressing(window))
            FollowPress(window, true);
        else
            KillTimer(window, kRepeatTimer);
        return true;
    case WM_LBUTTONUP:
        if (Pressing(window)) {
            EndPress(window);
            return true;
        }
        if (!Dragging(window)) return false;
        MoveDrag(window, ScreenPoint(window, lParam, true));
        EndDrag(window, true);
        return true;
    case WM_CAPTURECHANGED:
        if (Dragging(window)) EndDrag(window, false);
        if (Pressing(window)) EndPress(window);
        return false;
    case WM_CANCELMODE:
    case WM_KEYDOWN:
        if (Pressing(window) && (message == WM_CANCELMODE || wParam == VK_ESCAPE)) {
            EndPress(window);
            return message == WM_KEYDOWN;
        }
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
            if (State().press.window == window) State().press = Library::Press();
        }
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        return CallWindowProcW(own, window, message, wParam, lParam);
    }
    if (painting && DragMessage(window, message, wParam, lParam)) return 0;
    // A scroll-bar control is painted whole by the library: the platform's paint would
    // show its own look until the library's came over it.
    if (painting && IsScrollBarControl(window) && SkinIsSet()) {
        if (message == WM_ERASEBKGND) return 1;
        // The pointer over the control is followed by the library alone: the platform
        // draws its own hot parts as the pointer passes.
        if (message == WM_MOUSEMOVE || message == WM_MOUSELEAVE || message == WM_MOUSEHOVER || message == WM_LBUTTONUP)
            return 0;
        if (message == WM_PAINT) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (dc) PaintControl(window, dc);
            EndPaint(window, &paint);
            return 0;
        }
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
    State().drag = Library::Drag();
    State().press = Library::Press();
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
    if (State().drag.window == list) State().drag = Library::Drag();
    if (State().press.window == list) State().press = Library::Press();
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
