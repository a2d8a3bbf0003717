/*
 * Runs an owner-drawn push button whose look comes from bitmap parts, one per state. Mouse, focus
 * and enable messages move the current state and remember the previous one; a timer then blends
 * from the old picture to the new, while painting draws the still picture and the caption. The
 * button holds mouse capture while hovered, so that it sees the pointer leave. Because releasing
 * capture sends a message back to the button at once, the state has to be changed before the
 * release. A derived button adds reports of clicks and mouse moves to its dialog.
 */
#include "skin/SkinButton.h"

#include <windowsx.h>

#include "skin/SkinDialog.h"
#include "wnd/Dc.h"

namespace nsSkin {

namespace {

// Visual styles would paint over the bitmaps; systems without them skip this.
void SwitchOffVisualStyles(HWND hwnd) {
    HMODULE theme = ::LoadLibraryW(L"UxTheme.dll");
    if (!theme) return;
    using SetWindowThemeProc = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    // Looked up at run time, so a missing DLL or function means no call rather than a program that
    // cannot load.
    auto setTheme = reinterpret_cast<SetWindowThemeProc>(
        reinterpret_cast<void*>(::GetProcAddress(theme, "SetWindowTheme")));
    if (setTheme) setTheme(hwnd, L"", L"");
    ::FreeLibrary(theme);
}

int DesktopPixelsPerInch() {
    wnd::CClientDC desktop(nullptr);
    int perInch = ::GetDeviceCaps(desktop, LOGPIXELSY);
    // The fallback keeps a zero out of the divisor in the font size conversions.
    return perInch > 0 ? perInch : 96;
}

// Right and bottom are subtracted, so positive values shrink the rectangle, while {1, 1, -1, -1}
// moves it by one pixel: {0, 0, 80, 20} becomes {1, 1, 81, 21}.
RECT Inset(RECT r, const RECT& by) {
    r.left += by.left;
    r.top += by.top;
    r.right -= by.right;
    r.bottom -= by.bottom;
    return r;
}

}  // namespace

CBitmapBtn::CBitmapBtn() {
    m_textColors[Normal] = m_textColors[Hover] = m_textColors[Down] = ::GetSysColor(COLOR_BTNTEXT);
    m_textColors[Disabled] = ::GetSysColor(COLOR_GRAYTEXT);
    // The slot after the four states holds the colour of the caption's shadow.
    m_textColors[StateCount] = ::GetSysColor(COLOR_BTNHIGHLIGHT);
}

CBitmapBtn::~CBitmapBtn() {
    if (m_ownToolTip.IsWindow()) m_ownToolTip.DestroyWindow();
}

BOOL CBitmapBtn::Create(const std::wstring& caption, DWORD style, const RECT& rect, CSkinDialog* dialog) {
    m_dialog = dialog;
    m_skinRect = rect;
    if (!CreateChild(L"BUTTON", caption.c_str(), style, rect, dialog, 0)) return FALSE;
    SwitchOffVisualStyles(m_hWnd);
    // Without the tab stop, dialog navigation with the Tab key passes the button by.
    ModifyStyle(WS_TABSTOP, 0);
    return TRUE;
}

// One bitmap with a separate rectangle for each state. The same handle goes into four slots and is
// just stored, so the bitmap must stay alive while the button draws from it.
void CBitmapBtn::SetStateImages(HBITMAP image, const RECT& normal, const RECT& hover, const RECT& down,
                                const RECT& disabled) {
    const RECT rects[StateCount] = {normal, hover, down, disabled};
    for (int state = 0; state < StateCount; ++state) {
        m_stateImages[state] = image;
        m_stateRects[state] = rects[state];
    }
    if (IsWindow()) ModifyStyle(WS_BORDER | WS_TABSTOP, 0);
}

// The opposite layout: a separate bitmap for each state, all cut at the same rectangle, as when
// each is a picture of the whole dialog.
void CBitmapBtn::SetStateImagesFromDialog(const RECT& source, HBITMAP normal, HBITMAP hover, HBITMAP down,
                                          HBITMAP disabled) {
    HBITMAP images[StateCount] = {normal, hover, down, disabled};
    for (int state = 0; state < StateCount; ++state) {
        m_stateImages[state] = images[state];
        m_stateRects[state] = source;
    }
    if (IsWindow()) ModifyStyle(WS_BORDER | WS_TABSTOP, 0);
}

// The strip's direction is judged from the client width, so the window must already have its size.
// For a client of 80 by 20, a strip 80 wide and 80 high is read as four bands stacked 20 high; one
// 320 wide is read as four bands side by side, each 80 wide. A strip that cannot be loaded leaves
// the old pictures in place.
void CBitmapBtn::SetStripImagePart(const std::wstring& path, int part) {
    HBITMAP strip = GetCachedBitmap(path);
    if (!strip) return;
    const SIZE size = wnd::BitmapSize(strip);
    const RECT client = GetClientRect();
    RECT bands[StateCount];
    for (int i = 0; i < StateCount; ++i) {
        if (size.cx == client.right) {
            const int h = size.cy / 4;
            bands[i] = RECT{0, i * h, size.cx, (i + 1) * h};
        } else {
            const int w = size.cx / 4;
            bands[i] = RECT{i * w, 0, (i + 1) * w, client.bottom};
        }
    }
    for (int i = 0; i < StateCount; ++i) {
        m_stateImages[i] = strip;
        // A negative part gives each state its own band; otherwise every state shows that one
        // band, so part must be below StateCount.
        m_stateRects[i] = bands[part < 0 ? i : part];
    }
    Invalidate(TRUE);
}

void CBitmapBtn::SetStripImage(const std::wstring& path) { SetStripImagePart(path, -1); }

void CBitmapBtn::SetCheck(BOOL check) {
    // Compares truth values, so any two non-zero values count as the same check state and cause no
    // repaint.
    if (!m_checked == !check) return;
    m_checked = check ? TRUE : FALSE;
    m_fading = FALSE;
    if (m_checked) {
        m_previousState = m_state;
        m_state = BtnDown;
    } else {
        m_previousState = m_state = BtnNormal;
    }
    if (IsWindow()) {
        Invalidate(TRUE);
        UpdateWindow();
    }
}

void CBitmapBtn::SetTextColors(COLORREF normal, COLORREF hover, COLORREF down, COLORREF disabled, COLORREF shadow) {
    m_textColors[Normal] = normal;
    m_textColors[Hover] = hover;
    m_textColors[Down] = down;
    m_textColors[Disabled] = disabled;
    m_textColors[StateCount] = shadow;
}

void CBitmapBtn::SetRegion(HRGN region, BOOL redraw) {
    m_regionCopy.Reset();
    if (region) {
        // CombineRgn needs an existing region as its destination, so an empty one is made first.
        // The copy is needed because the system owns a region once SetWindowRgn has accepted it,
        // while DrawItem and the fade still have to clip to the shape.
        HRGN copy = ::CreateRectRgn(0, 0, 0, 0);
        if (copy && ::CombineRgn(copy, region, nullptr, RGN_COPY) != ERROR) m_regionCopy.Reset(copy);
        else if (copy) ::DeleteObject(copy);
    }
    SetWindowRgn(region, redraw);
}

void CBitmapBtn::SetFontFromLogFont(const LOGFONTW& font) {
    // Turns a pixel height into points, ignoring the sign that LOGFONT uses to tell character
    // height from cell height: -16 at 96 pixels per inch gives 12.
    const int size = ::MulDiv(font.lfHeight < 0 ? -font.lfHeight : font.lfHeight, 72, DesktopPixelsPerInch());
    m_fontKey = SkinFontKey(font.lfWeight, font.lfUnderline != 0, font.lfItalic != 0, size, font.lfFaceName);
}

void CBitmapBtn::SetFontSize(int size, const std::wstring& face) {
    // A key without a weight falls back to 400, the normal weight. The size is taken in pixels and
    // converted to points as above.
    const int weight = m_fontKey.Weight() ? m_fontKey.Weight() : 400;
    m_fontKey = SkinFontKey(weight, m_fontKey.Underline(), m_fontKey.Italic(),
                            ::MulDiv(size, 72, DesktopPixelsPerInch()), face);
}

HFONT CBitmapBtn::CaptionFont() const { return GetCachedFont(m_fontKey); }

// Asks for the topmost window at the cursor, so a window covering the button counts as the cursor
// being elsewhere.
bool CBitmapBtn::CursorOverSelf() const {
    POINT cursor;
    ::GetCursorPos(&cursor);
    return ::WindowFromPoint(cursor) == m_hWnd;
}

// Restarts from the first step even when a fade is running. The caller must have set both states
// beforehand, as the timer reads them at each tick.
void CBitmapBtn::StartFade() {
    if (m_checkStyle || !m_fadeEnabled) return;
    m_fading = TRUE;
    KillTimer(0);
    m_fadeCounter = 0;
    SetTimer(0, 30);
}

void CBitmapBtn::OnFadeTimer() {
    m_fading = TRUE;
    auto stop = [this] {
        KillTimer(0);
        m_fadeCounter = 0;
        m_fading = FALSE;
    };
    // Ticks come with the counter at 0, 60, 120, 180 and 240; the next finds 300 and ends the
    // fade.
    if (m_fadeCounter > 255) {
        stop();
        return;
    }
    int from = m_previousState, to = m_state;
    // The tens digit is the new state and the units digit the previous one: 21 means state 2
    // reached from state 1. Pairs not listed have no fade and stop the timer.
    const int pair = m_state * 10 + m_previousState;
    switch (pair) {
    case 21: case 10: case 2: case 1: case 12:
        break;
    // Both states are normal after a press released away from the button, so the fade is told here
    // to start from the pressed picture.
    case 0:
        from = Down;
        to = Normal;
        break;
    default:
        stop();
        return;
    }
    {
        wnd::CClientDC dc(m_hWnd);
        if (m_regionCopy) ::SelectClipRgn(dc, m_regionCopy);
        // The first half draws the old picture with falling strength and the second half the new
        // one with rising strength: alpha runs 255, 135, 15, then 106, 226.
        const int use = m_fadeCounter < 128 ? from : to;
        const BYTE alpha = static_cast<BYTE>(m_fadeCounter < 128 ? 255 - 2 * m_fadeCounter : 2 * (m_fadeCounter - 127));
        if (HBITMAP image = m_stateImages[use]) {
            const RECT& r = m_stateRects[use];
            wnd::CMemoryDC memory(dc);
            wnd::CSelectObject select(memory, image);
            BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, 0};
            ::AlphaBlend(dc, 0, 0, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, blend);
        }
    }
    m_fadeCounter += 60;
}

void CBitmapBtn::DrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    if (m_regionCopy) ::SelectClipRgn(dc, m_regionCopy);
    if (item.itemState & ODS_DISABLED) m_state = BtnDisabled;
    const RECT client = GetClientRect();
    // During a fade the picture is left to OnFadeTimer; the caption is still drawn here.
    if (!m_fading) {
        // A check-style button shows just the pressed or the normal picture, so hovering does not
        // change it.
        const int index = m_checkStyle ? (m_checked ? Down : Normal) : m_state;
        if (HBITMAP image = m_stateImages[index]) {
            wnd::CMemoryDC memory(dc);
            wnd::CSelectObject select(memory, image);
            ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, m_stateRects[index].left,
                     m_stateRects[index].top, SRCCOPY);
        }
    }
    if (!m_showText) return;
    RECT text = Inset(client, m_textMargins);
    COLORREF colour = m_textColors[Normal];
    switch (m_state) {
    case BtnHover:
        colour = m_textColors[Hover];
        text = Inset(text, m_hoverOffsets);
        break;
    case BtnDown:
        colour = m_textColors[Down];
        text = Inset(text, m_downOffsets);
        break;
    case BtnDisabled:
        colour = m_textColors[Disabled];
        break;
    default:
        break;
    }
    DrawButtonText(dc, text, colour, m_textFormat);
}

void CBitmapBtn::DrawButtonText(HDC dc, const RECT& rect, COLORREF colour, UINT format) {
    std::wstring caption = GetWindowText();
    if (caption.empty()) return;
    // Restoring the DC at the end also takes the cached font out of it, so the caller gets the DC
    // back with its own font and colours.
    const int saved = ::SaveDC(dc);
    ::SetBkMode(dc, TRANSPARENT);
    if (HFONT font = CaptionFont()) ::SelectObject(dc, font);
    // The shadow goes first so that the caption covers it, and a disabled button has none.
    if (m_shadow && IsWindowEnabled()) {
        RECT moved = rect;
        ::OffsetRect(&moved, m_shadowOffset.x, m_shadowOffset.y);
        ::SetTextColor(dc, m_textColors[StateCount]);
        ::DrawTextW(dc, caption.c_str(), -1, &moved, format);
    }
    ::SetTextColor(dc, colour);
    RECT r = rect;
    ::DrawTextW(dc, caption.c_str(), -1, &r, format);
    ::RestoreDC(dc, saved);
}

// The owner-draw request reaches the button through its parent; returning true marks it as
// handled.
bool CBitmapBtn::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM) return false;
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return true;
}

BOOL CBitmapBtn::PreTranslateMessage(MSG* msg) {
    // The tooltip sees mouse messages only if they are relayed to it, so this comes before the
    // base class, which may consume the message.
    if (m_ownToolTip.IsWindow()) m_ownToolTip.RelayEvent(msg);
    return CSkinControl::PreTranslateMessage(msg);
}

LRESULT CBitmapBtn::OnMouseMove(WPARAM flags, LPARAM point) {
    LRESULT result = Default();
    if (((flags & MK_LBUTTON) && m_state != BtnHover) || m_checked) return result;
    if (!HasCapture() && ::GetActiveWindow() && (GetParent() || ::GetWindow(m_hWnd, GW_OWNER))) {
        // Otherwise the old and new state would both be hover, a pair for which OnFadeTimer has no
        // fade.
        if (m_previousState == BtnHover) m_previousState = BtnNormal;
        m_state = BtnHover;
        SetCapture();
        StartFade();
        Invalidate(TRUE);
        UpdateWindow();
        return result;
    }
    // With capture held, moves outside the button arrive here too, with coordinates that may be
    // negative; the window under the point tells whether the pointer has left.
    POINT at = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    ClientToScreen(at);
    HWND under = ::WindowFromPoint(at);
    if (!under || under == m_hWnd) return result;
    if (m_state == BtnHover) {
        m_previousState = BtnHover;
        m_state = BtnNormal;
        StartFade();
        Invalidate(TRUE);
    }
    if (!(flags & MK_LBUTTON)) {
        m_previousState = BtnHover;
        // Set before the release below, so that the WM_CAPTURECHANGED it sends no longer finds the
        // hover state.
        m_state = BtnNormal;
        StartFade();
        if (HasCapture()) ::ReleaseCapture();
    }
    return result;
}

LRESULT CBitmapBtn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        return OnMouseMove(wParam, lParam);
    case WM_LBUTTONDOWN:
        if (m_state == BtnHover) {
            m_previousState = BtnHover;
            m_state = BtnDown;
            StartFade();
            Invalidate(TRUE);
        }
        // The hover capture is given up before the standard button handles the press and takes
        // capture for itself.
        if (HasCapture()) ::ReleaseCapture();
        break;
    case WM_LBUTTONUP: {
        // The standard button goes first and sends its click from here, so a SetCheck made in
        // response is already visible in m_checked below.
        LRESULT result = Default();
        if (m_state == BtnDown && !m_checked) {
            m_previousState = BtnDown;
            if (CursorOverSelf()) m_state = BtnHover;
            else m_state = m_previousState = BtnNormal;
            StartFade();
            Invalidate(TRUE);
        }
        return result;
    }
    case WM_CAPTURECHANGED:
        if (m_state == BtnHover) {
            if (HasCapture()) ::ReleaseCapture();
            Invalidate(TRUE);
            UpdateWindow();
        }
        break;
    case WM_KILLFOCUS: {
        LRESULT result = Default();
        // Check-style buttons keep their state when focus moves on.
        if (!m_checkStyle) {
            m_previousState = m_state;
            m_state = BtnNormal;
            m_fading = FALSE;
        }
        Invalidate(TRUE);
        return result;
    }
    case WM_ENABLE:
        if (wParam) {
            m_state = m_checkStyle ? BtnDown : BtnNormal;
        } else {
            m_fading = FALSE;
            m_state = BtnDisabled;
        }
        break;
    case WM_ERASEBKGND:
        // Nothing is erased, since a background painted before the picture would flicker.
        return 0;
    case WM_SETCURSOR:
        if (CSkinDialog::SkinCursor() && m_useSkinCursor) ::SetCursor(CSkinDialog::SkinCursor());
        // TRUE ends the handling, so the default procedure does not put the class cursor back.
        return TRUE;
    case WM_TIMER: {
        OnFadeTimer();
        return Default();
    }
    }
    return CSkinControl::WindowProc(message, wParam, lParam);
}

LRESULT CSkinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONUP: {
        // The base class finishes its state change and fade first, because the notification below
        // has to be the last use of this object.
        LRESULT result = CBitmapBtn::WindowProc(message, wParam, lParam);
        RECT client = GetClientRect();
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The dialog may reload its skin and delete this button: nothing may follow.
        if (::PtInRect(&client, at) && m_dialog) m_dialog->NotifyButtonClicked(m_position);
        return result;
    }
    case WM_RBUTTONUP:
        Invalidate(TRUE);
        break;
    case WM_MOUSEMOVE: {
        LRESULT result = CBitmapBtn::WindowProc(message, wParam, lParam);
        // Sent after the button has updated its own hover state. The coordinates are relative to
        // the button and can lie outside it while capture is held.
        if (m_dialog) m_dialog->OnControlMouseMove(m_name, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return result;
    }
    }
    return CBitmapBtn::WindowProc(message, wParam, lParam);
}

}  // namespace nsSkin
