/*
 * Draws a bitmap progress bar and turns clicks and drags on it into a position. Paint composes
 * background, limit bar, fill and thumb from the state image and rectangle arrays in a memory
 * bitmap, then copies the result to the window in one blit. The mouse messages move m_position32
 * through ValueAt and keep m_dragging and m_dragValid, and SetPos leaves the position alone while
 * a drag runs. CSkinProgress lets the base class handle a message first and then reports the new
 * position to its dialog.
 */
#include "skin/SkinProgress.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>

#include "skin/SkinBitmap.h"
#include "skin/SkinDialog.h"
#include "wnd/Dc.h"

namespace nsSkin {

namespace {

// Skin sizes and values are outside input: 64-bit products, no division by zero.
int64_t Part(int64_t value, int64_t times, int64_t over) { return over ? value * times / over : 0; }

// An empty source or target is skipped, so a part scaled down to zero draws nothing; StretchBlt
// would mirror the image for a negative size.
void Stretch(HDC dc, int x, int y, int w, int h, HBITMAP image, int sx, int sy, int sw, int sh) {
    if (!image || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    wnd::CMemoryDC memory(dc);
    wnd::CSelectObject select(memory, image);
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, x, y, w, h, memory, sx, sy, sw, sh, SRCCOPY);
}

}  // namespace

// A position above the limit is refused, while one above the maximum is cut down: without a limit
// and with a maximum of 100, 250 becomes 100.
void CBitmapProgress::SetPos(unsigned position) {
    if (m_dragging || position == m_position32 || (HasLimit() && position > m_limit)) return;
    m_position32 = std::min(position, m_maximum);
    m_dragValid = TRUE;
    Invalidate(FALSE);
}

void CBitmapProgress::SetBarImage(const std::wstring& path) {
    HBITMAP bar = GetCachedBitmap(path);
    if (!bar) return;
    // The looks share one bitmap and differ only in their rectangles. LimitBar keeps an empty one,
    // which makes Stretch skip it.
    for (int i = 0; i < StateCount; ++i) {
        m_stateImages[i] = bar;
        m_stateRects[i] = RECT{};
    }
    const SIZE size = wnd::BitmapSize(bar);
    const RECT client = GetClientRect();
    // An image as high as the window holds its halves side by side, any other holds them one above
    // the other, background first. A 200 by 20 image on a bar 20 high gives two halves of 100 by
    // 20. The window therefore needs its final height before this call.
    if (size.cy == client.bottom) {
        m_stateRects[Background] = RECT{0, 0, size.cx / 2, size.cy};
        m_stateRects[Fill] = RECT{size.cx / 2, 0, size.cx, size.cy};
    } else {
        m_stateRects[Background] = RECT{0, 0, size.cx, size.cy / 2};
        m_stateRects[Fill] = RECT{0, size.cy / 2, size.cx, size.cy};
    }
}

// Horizontal bars count from the left, vertical ones from the bottom. With a width of 200 and a
// maximum of 100, x = 50 gives 50 * 100 / 200 = 25. While the mouse is captured the point may lie
// outside the window, so x = -10 gives -5 and is raised to 0.
unsigned CBitmapProgress::ValueAt(POINT point) const {
    const RECT client = GetClientRect();
    int64_t value = m_horizontal ? Part(point.x, m_maximum, client.right)
                                 : Part(int64_t(client.bottom) - point.y, m_maximum, client.bottom);
    value = std::max<int64_t>(value, 0);
    if (HasLimit()) value = std::min<int64_t>(value, m_limit);
    return static_cast<unsigned>(std::min<int64_t>(value, m_maximum));
}

void CBitmapProgress::Paint(HDC target) {
    const RECT client = GetClientRect();
    const int W = client.right, H = client.bottom;
    if (W <= 0 || H <= 0) return;
    wnd::CMemoryDC dc(target);
    wnd::CBitmap canvas(::CreateCompatibleBitmap(target, W, H));
    wnd::CSelectObject select(dc, canvas);
    const int64_t P = m_position32, L = m_limit, M = m_maximum;
    auto width = [](const RECT& r) { return r.right - r.left; };
    auto height = [](const RECT& r) { return r.bottom - r.top; };

    const RECT& back = m_stateRects[Background];
    Stretch(dc, 0, 0, W, H, m_stateImages[Background], back.left, back.top, width(back), height(back));

    const RECT& limit = m_stateRects[LimitBar];
    // Target and cut-out shrink by the same share: a limit of 40 out of 100 on a bar 200 wide
    // covers 80 pixels with the first 40 percent of the cut-out. A limit above the maximum would
    // reach past both and is not drawn.
    if (HasLimit() && L <= M && M > 0) {
        if (m_horizontal)
            Stretch(dc, 0, 0, int(Part(W, L, M)), H, m_stateImages[LimitBar], limit.left, limit.top,
                    int(Part(width(limit), L, M)), height(limit));
        else
            Stretch(dc, 0, int(H - Part(H, L, M)), W, int(Part(H, L, M)), m_stateImages[LimitBar], limit.left,
                    limit.top, width(limit), height(limit));
    }

    const RECT& fill = m_stateRects[Fill];
    if (M > 0) {
        if (m_horizontal)
            Stretch(dc, 0, 0, int(Part(W, P, M)), H, m_stateImages[Fill], fill.left, fill.top,
                    int(Part(width(fill), P, M)), height(fill));
        else
            Stretch(dc, 0, int(H - Part(H, P, M)), W, int(Part(H, P, M)), m_stateImages[Fill], fill.left,
                    int(fill.top + H - Part(H, P, M)), width(fill), int(Part(height(fill), P, M)));
    }

    HBITMAP thumb = m_stateImages[Thumb];
    if (thumb && IsWindowEnabled() && m_horizontal) {
        const RECT& t = m_stateRects[Thumb];
        const int tw = width(t), th = height(t);
        // The thumb travels over the width less its own, so it ends flush with the right edge: W =
        // 200, tw = 20 and half the maximum give x = 90. The clamp holds it inside when the
        // maximum was lowered below the position.
        int x = int(Part(std::max(W - tw, 0), P, M));
        x = std::clamp(x, 0, std::max(W - tw, 0));
        HBITMAP piece = nullptr;
        // The copied piece belongs to this block and is deleted once drawn.
        if (CopyBitmapRect(dc, &piece, thumb, &t)) {
            DrawTransparentBitmap(dc, piece, RGB(0, 0, 0), x, 0);
            ::DeleteObject(piece);
        }
        // WM_LBUTTONDOWN tests this rectangle to tell a press on the thumb from one on the bar.
        m_thumbRect = RECT{x, 0, x + tw, th};
    }
    if (m_showText) DrawButtonText(dc, client, m_textColors[Normal], m_textFormat);
    ::BitBlt(target, 0, 0, W, H, dc, 0, 0, SRCCOPY);
}

LRESULT CBitmapProgress::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    // Paint covers the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        wnd::CPaintDC dc(m_hWnd);
        Paint(dc);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (!m_clickable) return 0;
        {
            // The limit is left out here, unlike in ValueAt, so that a press beyond it can be
            // recognised: with a limit of 40, a press worth 70 is refused instead of counting as
            // 40.
            const RECT client = GetClientRect();
            unsigned value = m_horizontal ? unsigned(std::max<int64_t>(0, Part(at.x, m_maximum, client.right)))
                                          : unsigned(std::max<int64_t>(0, Part(int64_t(client.bottom) - at.y,
                                                                               m_maximum, client.bottom)));
            // A press on the thumb counts as the current position, whatever value the pixel under
            // the mouse stands for.
            if (::PtInRect(&m_thumbRect, at)) value = m_position32;
            m_dragValid = !(HasLimit() && value > m_limit);
            m_dragging = TRUE;
            SetCapture();
            Invalidate(FALSE);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (!m_clickable) return 0;
        CBitmapBtn::WindowProc(message, wParam, lParam);
        if (m_dragging && m_dragValid) {
            m_position32 = ValueAt(at);
            Invalidate(FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (!m_clickable) return 0;
        if (HasCapture()) ::ReleaseCapture();
        // m_dragValid must be read before it is set back to TRUE below, or a refused press would
        // still move the bar on release.
        if (m_dragValid) m_position32 = ValueAt(at);
        m_dragging = FALSE;
        m_dragValid = TRUE;
        Invalidate(FALSE);
        return 0;
    }
    return CBitmapBtn::WindowProc(message, wParam, lParam);
}

void CSkinProgress::SetImagesFromDialog(const RECT& rect, HBITMAP background, HBITMAP limitBar, HBITMAP fill) {
    // The order must follow the Look values. The null in the Thumb slot makes Paint leave the
    // thumb out.
    HBITMAP images[StateCount] = {background, limitBar, fill, nullptr};
    for (int i = 0; i < StateCount; ++i) {
        m_stateImages[i] = images[i];
        m_stateRects[i] = rect;
    }
    if (IsWindow()) ModifyStyle(WS_BORDER | WS_TABSTOP, 0);
}

LRESULT CSkinProgress::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_clickable || (message != WM_LBUTTONUP && message != WM_MOUSEMOVE))
        return CBitmapProgress::WindowProc(message, wParam, lParam);
    // These are read before the base class runs, because it clears m_dragging and sets m_dragValid
    // again on button up. Only moves and releases that belong to an accepted press are reported.
    const bool wasDragging = m_dragging, wasValid = m_dragValid;
    LRESULT result = CBitmapProgress::WindowProc(message, wParam, lParam);
    if (!m_dialog || !wasValid || !wasDragging) return result;
    if (message == WM_LBUTTONUP || m_reportWhileDragging)
        m_dialog->NotifyProgressClicked(m_position, static_cast<int>(m_position32));
    return result;
}

}  // namespace nsSkin
