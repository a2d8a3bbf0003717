/*
 * Draws a track bar from its own bitmaps and handles its mouse, while the Windows track bar
 * underneath still holds the range and the position. UpdateChannel places m_start and m_end, the
 * thumb's centre at the minimum and at the maximum. ThumbRect and PointToPosition convert between
 * positions and pixels along that line, and both painting and mouse handling rest on them.
 * Dragging sends scroll messages to the parent. CSkinSlider lets the base class act first and then
 * reports the resulting position to its dialog.
 */
#include "skin/SkinSlider.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>

#include "skin/SkinBitmap.h"
#include "skin/SkinDialog.h"
#include "wnd/Dc.h"

namespace nsSkin {

namespace {

// Skin geometry is outside input: a zero span gives the start, products never overflow.
int Scale(int64_t value, int64_t times, int64_t over) {
    if (over == 0) return 0;
    int64_t r = value * times / over;
    // The quotient is held within int before the cast, so a huge result stays at the limit instead
    // of changing its sign.
    return static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, r)));
}

// The caller owns the returned bitmap; SetThumbImages hands it to a wnd::CBitmap member through
// Reset.
HBITMAP CopyWhole(HBITMAP source) {
    HBITMAP copy = nullptr;
    wnd::CClientDC screen(nullptr);
    CopyBitmapRect(screen, &copy, source, nullptr);
    return copy;
}

HBITMAP CopyPart(HBITMAP source, const RECT& rect) {
    HBITMAP copy = nullptr;
    wnd::CClientDC screen(nullptr);
    CopyBitmapRect(screen, &copy, source, &rect);
    return copy;
}

// The caller chooses the source columns only; the rows are the full height of the image.
void StretchWhole(HDC dc, const RECT& target, HBITMAP image, int sourceX, int sourceWidth) {
    if (!image) return;
    SIZE size = wnd::BitmapSize(image);
    wnd::CMemoryDC memory(dc);
    wnd::CSelectObject select(memory, image);
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, memory,
                 sourceX, 0, sourceWidth, size.cy, SRCCOPY);
}

}  // namespace

BOOL CBitmapSlider::Create(DWORD style, const RECT& rect, CSkinDialog* dialog, UINT id) {
    m_dialog = dialog;
    if (!CreateChild(TRACKBAR_CLASSW, L"", style, rect, dialog, id)) return FALSE;
    POINT centre = {(rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2};
    // Until UpdateChannel runs, the channel has no length and both ends sit in the middle of the
    // window.
    m_start = m_end = centre;
    return TRUE;
}

void CBitmapSlider::SetThumbImages(HBITMAP disabledSource, const RECT& rect, HBITMAP normal, HBITMAP pressed,
                                   HBITMAP hover, HBITMAP disabled) {
    m_disabledBackground.Reset(CopyPart(disabledSource, rect));
    m_thumbNormal.Reset(CopyWhole(normal));
    m_thumbPressed.Reset(CopyWhole(pressed));
    m_thumbHoverImage.Reset(CopyWhole(hover));
    m_thumbDisabled.Reset(CopyWhole(disabled));
    // The channel is measured from m_thumbNormal, so this has to follow its Reset above.
    UpdateChannel();
    ModifyStyle(WS_BORDER | WS_TABSTOP, 0);
    m_pressed = FALSE;
}

// The three images are cut at the same rectangle, so a column of the fill or the band lies over
// the same column of the background. Paint relies on this when it takes the fill's source width
// from the background.
void CBitmapSlider::SetTrackImages(const RECT& rect, HBITMAP background, HBITMAP fill, HBITMAP band) {
    m_background.Reset(CopyPart(background, rect));
    m_fill.Reset(CopyPart(fill, rect));
    m_band.Reset(CopyPart(band, rect));
}

// With a range of 0 to 100, the value 0x143C0032 lies outside it and unpacks to a band from 20 to
// 60 and position 50. A value inside the range moves only the position and keeps the band, except
// that 0 also clears it.
void CBitmapSlider::SetValue(int value) {
    int position = value;
    if (value < GetRangeMin() || value > GetRangeMax()) {
        // The shift is done unsigned, so that a low end of 128 or more does not come out negative.
        m_bandLow = static_cast<int>(static_cast<unsigned>(value) >> 24);
        m_bandHigh = (value >> 16) & 0xFF;
        position = value & 0xFFFF;
    } else if (value == 0) {
        m_bandLow = m_bandHigh = 0;
    }
    SendMessage(TBM_SETPOS, TRUE, position);
    Invalidate(FALSE);
}

// The channel is inset by half a thumb at both ends, so the thumb stays inside the window: a width
// of 200 and a thumb of 20 give 10 to 190. Vertical sliders start at the bottom. Run this again
// whenever the thumb image or the window size changes.
void CBitmapSlider::UpdateChannel() {
    const RECT client = GetClientRect();
    const SIZE thumb = wnd::BitmapSize(m_thumbNormal);
    if (Horizontal()) {
        m_start = POINT{thumb.cx / 2, client.bottom / 2};
        m_end = POINT{client.right - thumb.cx / 2, client.bottom / 2};
    } else {
        m_start = POINT{client.right / 2, client.bottom - thumb.cy / 2};
        m_end = POINT{client.right / 2, thumb.cy / 2};
    }
}

// With a channel from 10 to 190 and a range of 0 to 100, x = 55 gives 45 * 100 / 180 = 25. Points
// at or beyond an end give that end's value.
int CBitmapSlider::PointToPosition(POINT point) const {
    const int minimum = GetRangeMin(), maximum = GetRangeMax();
    if (Horizontal()) {
        if (point.x <= m_start.x) return minimum;
        if (point.x >= m_end.x) return maximum;
        return minimum + Scale(point.x - m_start.x, int64_t(maximum) - minimum, m_end.x - m_start.x);
    }
    if (point.y >= m_start.y) return minimum;
    if (point.y <= m_end.y) return maximum;
    return minimum + Scale(m_start.y - point.y, int64_t(maximum) - minimum, m_start.y - m_end.y);
}

// The reverse of PointToPosition: in a channel from 10 to 190, position 25 of 100 puts the centre
// at 10 + 180 * 25 / 100 = 55. The size comes from the normal image, whichever look is drawn.
RECT CBitmapSlider::ThumbRect() const {
    const SIZE thumb = wnd::BitmapSize(m_thumbNormal);
    const int minimum = GetRangeMin(), maximum = GetRangeMax(), position = GetPos();
    POINT centre = m_start;
    if (Horizontal())
        centre.x = m_start.x + Scale(m_end.x - m_start.x, int64_t(position) - minimum, int64_t(maximum) - minimum);
    else
        centre.y = m_start.y - Scale(int64_t(position) - minimum, m_start.y - m_end.y, int64_t(maximum) - minimum);
    // Subtracting the half from the full size keeps odd sizes whole: a thumb 21 wide reaches 10 to
    // the left and 11 to the right.
    return RECT{centre.x - thumb.cx / 2, centre.y - thumb.cy / 2, centre.x + thumb.cx - thumb.cx / 2,
                centre.y + thumb.cy - thumb.cy / 2};
}

void CBitmapSlider::DrawThumb(HDC dc) {
    HBITMAP thumb = m_thumbNormal;
    // Disabled wins over pressed, and pressed over hover.
    if (!IsWindowEnabled()) thumb = m_thumbDisabled;
    else if (m_dragging) thumb = m_thumbPressed;
    else if (m_thumbHover) thumb = m_thumbHoverImage;
    if (!thumb) return;
    RECT r = ThumbRect();
    DrawTransparentBitmap(dc, thumb, 0x00FF0000, r.left, r.top);
}

void CBitmapSlider::Paint(HDC dc) {
    const RECT client = GetClientRect();
    if (client.right <= 0 || client.bottom <= 0) return;
    wnd::CMemoryDC memory(dc);
    wnd::CBitmap canvas(::CreateCompatibleBitmap(dc, client.right, client.bottom));
    wnd::CSelectObject select(memory, canvas);
    // A slider without a background (its skin images missing) shows a plain face.
    ::FillRect(memory, &client, ::GetSysColorBrush(COLOR_BTNFACE));

    // The disabled background is optional; without it a disabled slider keeps the normal one.
    HBITMAP background = (!IsWindowEnabled() && m_disabledBackground) ? m_disabledBackground.Get() : m_background.Get();
    const SIZE backSize = wnd::BitmapSize(background);
    StretchWhole(memory, client, background, 0, backSize.cx);

    const int minimum = GetRangeMin(), maximum = GetRangeMax();
    const double span = double(maximum) - minimum;
    if (m_fill && span > 0) {
        // The same ratio cuts the source and the target, so the fill is uncovered rather than
        // squeezed: position 25 of 0 to 100 shows a quarter of the image on a quarter of the
        // width.
        const double ratio = std::clamp((double(GetPos()) - minimum) / span, 0.0, 1.0);
        const int sourceWidth = static_cast<int>(ratio * backSize.cx);
        RECT part = {0, 0, static_cast<int>(ratio * client.right), client.bottom};
        if (sourceWidth > 0 && part.right > 0) StretchWhole(memory, part, m_fill, 0, sourceWidth);
    }
    // Equal ends mean no band. With a client width of 200 and a span of 100, a band from 20 to 60
    // starts at x = 40 and is 80 wide, taken from the same columns of the band image.
    if (m_band && m_bandLow >= 0 && m_bandHigh >= 0 && m_bandLow != m_bandHigh && span > 0) {
        const int x = static_cast<int>(double(client.right) * m_bandLow / span);
        const int width = static_cast<int>((double(m_bandHigh) - m_bandLow) * client.right / span);
        RECT strip = {x, 0, x + width, client.bottom};
        StretchWhole(memory, strip, m_band, x, width);
    }
    DrawThumb(memory);
    ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
}

// The position travels in the high word of wParam, so only its low 16 bits arrive. The window in
// lParam can be asked for the full value.
void CBitmapSlider::SendScroll(int code, int position) {
    ::SendMessageW(GetParent(), Horizontal() ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, position),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

void CBitmapSlider::TakeCapture() {
    if (!m_captureHeld) SetCapture();
    m_captureHeld = TRUE;
}

void CBitmapSlider::DropCapture() {
    if (m_captureHeld) {
        // The flag is cleared first because ReleaseCapture sends WM_CAPTURECHANGED to this window
        // before it returns; the nested DropCapture then finds nothing to do.
        m_captureHeld = FALSE;
        if (HasCapture()) ::ReleaseCapture();
    }
}

BOOL CBitmapSlider::PreTranslateMessage(MSG* msg) {
    if (m_ownToolTip.IsWindow()) m_ownToolTip.RelayEvent(msg);
    return CSkinControl::PreTranslateMessage(msg);
}

LRESULT CBitmapSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_PAINT: {
        wnd::CPaintDC dc(m_hWnd);
        Paint(dc);
        return 0;
    }
    case WM_ERASEBKGND:
        return 0;
    case WM_LBUTTONDOWN: {
        m_pressPoint = at;
        SetFocus();
        m_dragging = m_thumbHover = FALSE;
        RECT thumb = ThumbRect();
        // A press on the thumb keeps the value, a press elsewhere jumps there first. In both cases
        // the drag starts from the position the track bar then holds.
        if (::PtInRect(&thumb, at)) {
            m_pressPosition = GetPos();
        } else {
            SetValue(PointToPosition(at));
            m_pressPosition = GetPos();
        }
        m_dragging = TRUE;
        TakeCapture();
        Invalidate(FALSE);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (m_dragging) {
            const int minimum = GetRangeMin(), maximum = GetRangeMax();
            const bool horizontal = Horizontal();
            // The drag is relative to the press, so the thumb does not jump to the mouse. On a
            // vertical slider delta and length are both negative when moving up: 45 pixels up in a
            // channel from 190 to 10 give 100 * -45 / -180 = 25.
            const int delta = horizontal ? at.x - m_pressPoint.x : at.y - m_pressPoint.y;
            const int length = horizontal ? m_end.x - m_start.x : m_end.y - m_start.y;
            int64_t position = int64_t(Scale(int64_t(maximum) - minimum, delta, length)) + m_pressPosition;
            // Without this clamp SetValue would take a position beyond the range for a packed
            // band.
            position = std::clamp<int64_t>(position, minimum, maximum);
            SetValue(static_cast<int>(position));
            SendScroll(SB_THUMBTRACK, static_cast<int>(position));
        } else {
            RECT thumb = ThumbRect();
            if (::PtInRect(&thumb, at)) {
                // Capturing during hover lets the slider see the first move outside its window,
                // which takes the hover look away again.
                TakeCapture();
                m_thumbHover = TRUE;
            } else {
                DropCapture();
                m_thumbHover = FALSE;
            }
        }
        Invalidate(FALSE);
        return 0;
    }
    case WM_LBUTTONUP:
        // m_dragging is cleared before the capture is dropped, so that WM_CAPTURECHANGED does not
        // find a drag still running.
        m_dragging = m_thumbHover = FALSE;
        DropCapture();
        SendScroll(SB_ENDSCROLL, GetPos());
        Invalidate(FALSE);
        return 0;
    case WM_CAPTURECHANGED:
        if (m_dragging) {
            DropCapture();
            Invalidate(FALSE);
        }
        m_captureHeld = FALSE;
        break;
    case WM_SETCURSOR:
        if (CSkinDialog::SkinCursor()) ::SetCursor(CSkinDialog::SkinCursor());
        return TRUE;
    }
    return CSkinControl::WindowProc(message, wParam, lParam);
}

LRESULT CSkinSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: {
        // The base class runs first so that GetPos returns the position after the press. The
        // dialog gets 4 for a press, a move or the wheel and 8 for the release.
        LRESULT result = CBitmapSlider::WindowProc(message, wParam, lParam);
        m_pressed = TRUE;
        if (m_dialog) m_dialog->NotifySliderChanged(m_position, 4, GetPos());
        return result;
    }
    case WM_MOUSEMOVE: {
        LRESULT result = CBitmapSlider::WindowProc(message, wParam, lParam);
        // Moves without a press go to the dialog as plain mouse moves under the control's name.
        if (m_pressed) {
            if (m_dialog) m_dialog->NotifySliderChanged(m_position, 4, GetPos());
        } else if (m_dialog) {
            m_dialog->OnControlMouseMove(m_name, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        return result;
    }
    case WM_LBUTTONUP: {
        LRESULT result = CBitmapSlider::WindowProc(message, wParam, lParam);
        m_pressed = FALSE;
        if (m_dialog) m_dialog->NotifySliderChanged(m_position, 8, GetPos());
        return result;
    }
    case WM_MOUSEWHEEL: {
        LRESULT result = CBitmapSlider::WindowProc(message, wParam, lParam);
        Invalidate(FALSE);
        if (m_dialog) m_dialog->NotifySliderChanged(m_position, 4, GetPos());
        return result;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (m_dialog) m_dialog->NotifySliderChanged(m_position, LOWORD(wParam), GetPos());
        return 0;
    // Keys are swallowed, so the track bar's own keyboard handling cannot move the thumb.
    case WM_KEYDOWN:
    case WM_KEYUP:
        return 0;
    case WM_SIZE: {
        LRESULT result = CBitmapSlider::WindowProc(message, wParam, lParam);
        // The channel ends depend on the client size and would keep the old geometry after a
        // resize.
        UpdateChannel();
        return result;
    }
    }
    return CBitmapSlider::WindowProc(message, wParam, lParam);
}

}  // namespace nsSkin
