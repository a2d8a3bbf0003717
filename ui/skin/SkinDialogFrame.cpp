// The framed dialog's side of the frame: painting at the window's size, controls
// that follow it, the border resizing loop and the stretching of a resizing shape.
#include <vector>

#include "skin/SkinDialog.h"
#include "wnd/Dc.h"

namespace nsSkin {

// Paints into the caller's device context if there is one, else into one for the whole window. The
// size comes from the window rectangle, not the client area, so the frame reaches the outer edges.
void CSkinDialog::PaintFrame(HDC dc) {
    RECT window = GetWindowRect();
    if (dc) {
        m_frame.Paint(dc, window.right - window.left, window.bottom - window.top, m_otherColor);
    } else {
        wnd::CWindowDC own(m_hWnd);
        m_frame.Paint(own, window.right - window.left, window.bottom - window.top, m_otherColor);
    }
}

// Translates a rectangle in skin coordinates to the window's present size, so the result is valid
// only until the next resize.
RECT CSkinDialog::MapFrameRect(const RECT& skinRect) const {
    RECT window = GetWindowRect();
    return m_frame.MapRect(skinRect, window.right - window.left, window.bottom - window.top);
}

// Each position is computed afresh from the control's skin rectangle, not from where it stands
// now, so rounding does not build up over many resizes.
void CSkinDialog::LayoutControls() {
    auto place = [this](CSkinControl& control) {
        // Has to come before the move, while the control is still at its old place.
        control.PrepareFrameMove();
        RECT r = MapFrameRect(control.m_skinRect);
        control.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
        control.Invalidate(TRUE);
    };
    for (auto& c : m_buttons) place(*c);
    for (auto& c : m_sliders) place(*c);
    for (auto& c : m_edits) place(*c);
    for (auto& c : m_listBoxes) place(*c);
    for (auto& c : m_comboBoxes) place(*c);
    for (auto& c : m_labels) place(*c);
}

// The structure starts zeroed, so a limit that no handler fills in stays 0. The callers rely on
// this to recognise an absent maximum.
MINMAXINFO CSkinDialog::AskMinMaxInfo() {
    MINMAXINFO info = {};
    SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
}

// One step of a border drag: builds the wanted rectangle from the cursor, lets WM_SIZING handlers
// adjust it, clamps it and moves the window. Returns false if the cursor has not moved or no
// border is being dragged, true after a resize.
bool CSkinDialog::TrackBorderResize() {
    POINT cursor;
    ::GetCursorPos(&cursor);
    if (cursor.x == m_lastCursor.x && cursor.y == m_lastCursor.y) return false;
    m_lastCursor = cursor;
    if (m_borderCode < HTLEFT || m_borderCode > HTBOTTOMRIGHT) return false;

    // The rectangle as it was before this step; the edges opposite the dragged ones are taken from
    // it and so stay put.
    const RECT window = GetWindowRect();
    MINMAXINFO limits = AskMinMaxInfo();
    LONG left = window.left, top = window.top;
    LONG width = window.right - window.left, height = window.bottom - window.top;
    // The right edge is the anchor. With right 500, minimum 200, a larger maximum and the cursor
    // at 400, the width of 100 is raised to 200 and left becomes 300; without recomputing left,
    // the window would be pushed to the right.
    auto leftRule = [&] {
        left = cursor.x;
        width = window.right - cursor.x;
        if (width < limits.ptMinTrackSize.x && width < limits.ptMaxTrackSize.x) {
            width = limits.ptMinTrackSize.x;
            left = window.right - width;
        }
    };
    // The same rule for the height, with the bottom edge as anchor.
    auto topRule = [&] {
        top = cursor.y;
        height = window.bottom - cursor.y;
        if (height < limits.ptMinTrackSize.y && height < limits.ptMaxTrackSize.y) {
            height = limits.ptMinTrackSize.y;
            top = window.bottom - height;
        }
    };
    switch (m_borderCode) {
    case HTLEFT: leftRule(); break;
    case HTRIGHT: width = cursor.x - window.left; break;
    case HTTOP: topRule(); break;
    case HTTOPLEFT: leftRule(); topRule(); break;
    case HTTOPRIGHT:
        width = cursor.x - window.left;
        top = cursor.y;
        height = window.bottom - cursor.y;
        break;
    case HTBOTTOM: height = cursor.y - window.top; break;
    case HTBOTTOMLEFT: leftRule(); height = cursor.y - window.top; break;
    case HTBOTTOMRIGHT:
        width = cursor.x - window.left;
        height = cursor.y - window.top;
        break;
    }
    // The edge codes of WM_SIZING (WMSZ_LEFT ... WMSZ_BOTTOMRIGHT) follow the border codes in order.
    RECT proposed = {left, top, left + width, top + height};
    // HTTOPLEFT, for example, gives 13 - 10 + 1 = 4, which is WMSZ_TOPLEFT. A handler may change
    // the rectangle, so from here on only the proposed one counts.
    SendMessage(WM_SIZING, static_cast<WPARAM>(m_borderCode - HTLEFT + WMSZ_LEFT), reinterpret_cast<LPARAM>(&proposed));
    HWND parent = GetParent();
    // Only top-level windows are clamped again after the handlers. The left and top edges are kept
    // here and the right and bottom ones give way.
    if (!parent || parent == ::GetDesktopWindow()) {
        MINMAXINFO again = AskMinMaxInfo();
        // The minimum is applied before the maximum, so the maximum wins if the two conflict.
        if (proposed.right - proposed.left < again.ptMinTrackSize.x) proposed.right = proposed.left + again.ptMinTrackSize.x;
        if (proposed.bottom - proposed.top < again.ptMinTrackSize.y) proposed.bottom = proposed.top + again.ptMinTrackSize.y;
        if (again.ptMaxTrackSize.x > 0 && proposed.right - proposed.left > again.ptMaxTrackSize.x)
            proposed.right = proposed.left + again.ptMaxTrackSize.x;
        if (again.ptMaxTrackSize.y > 0 && proposed.bottom - proposed.top > again.ptMaxTrackSize.y)
            proposed.bottom = proposed.top + again.ptMaxTrackSize.y;
    }
    SetWindowPos(nullptr, proposed.left, proposed.top, proposed.right - proposed.left, proposed.bottom - proposed.top,
                 SWP_DEFERERASE);
    return true;
}

// Does nothing unless this window holds the capture.
void CSkinDialog::EndBorderResize() {
    if (!HasCapture()) return;
    // A position no real cursor is expected to have, so the first step of the next drag is not
    // mistaken for an unmoved cursor.
    m_lastCursor = POINT{0xFFFFFF, 0xFFFFFF};
    ::ReleaseCapture();
}

// Opposite borders and corners share a shape. False means the code is no sizing border and the
// cursor was left alone, so the caller can choose another.
bool CSkinDialog::SetBorderCursor(int hitCode) {
    LPCWSTR shape = nullptr;
    switch (hitCode) {
    case HTLEFT: case HTRIGHT: shape = IDC_SIZEWE; break;
    case HTTOP: case HTBOTTOM: shape = IDC_SIZENS; break;
    case HTTOPLEFT: case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
    case HTTOPRIGHT: case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
    default: return false;
    }
    ::SetCursor(::LoadCursorW(nullptr, shape));
    return true;
}

void CSkinDialog::FollowSize(WPARAM sizeType) {
    if (m_windowType != 0) return;
    LayoutControls();
    // A minimized window's rectangle says nothing about its normal size, and stretching to it
    // would ruin the shape.
    if (!m_resizingMask || sizeType == SIZE_MINIMIZED) return;
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    // Fetches a copy of the window's shape; ERROR means the window has none, so there is nothing
    // to stretch.
    if (::GetWindowRgn(m_hWnd, region) == ERROR) {
        ::DeleteObject(region);
        return;
    }
    RECT window = GetWindowRect();
    // After a successful SetWindowRgn the system owns the region and it must not be deleted. If
    // stretching fails, the copy is deleted and the window keeps its present shape.
    if (StretchWindowRgn(region, window.right - window.left, window.bottom - window.top))
        SetWindowRgn(region, TRUE);
    else
        ::DeleteObject(region);
}

// Works on the region's list of rectangles: those crossing the split column or row grow, those
// beyond it shift, those before it stay. On FALSE the region is unchanged.
BOOL CSkinDialog::StretchWindowRgn(HRGN region, int width, int height) {
    MINMAXINFO limits = AskMinMaxInfo();
    // A maximum of 0 is no limit, as in the resizing loop.
    if ((limits.ptMaxTrackSize.x > 0 && width > limits.ptMaxTrackSize.x) ||
        (limits.ptMaxTrackSize.y > 0 && height > limits.ptMaxTrackSize.y))
        return FALSE;
    // The first call only returns the number of bytes needed.
    DWORD bytes = ::GetRegionData(region, 0, nullptr);
    if (!bytes) return FALSE;
    std::vector<BYTE> data(bytes);
    auto* header = reinterpret_cast<RGNDATA*>(data.data());
    if (!::GetRegionData(region, bytes, header)) return FALSE;
    RECT box;
    ::GetRgnBox(region, &box);
    // How much the shape must grow to fill the window; negative when it has shrunk.
    const LONG dx = width - (box.right - box.left), dy = height - (box.bottom - box.top);
    const LONG splitColumn = m_frame.Metrics().c1, splitRow = m_frame.Metrics().b1;
    auto* rects = reinterpret_cast<RECT*>(header->Buffer);
    for (DWORD i = 0; i < header->rdh.nCount; ++i) {
        RECT& r = rects[i];
        POINT column = {splitColumn, r.top};
        // With split column 100 and dx 40, a rectangle from 0 to 300 now ends at 340, one from 250
        // to 300 moves to 290 to 340, and one ending at 100 stays, because the right edge is
        // exclusive.
        if (::PtInRect(&r, column)) r.right += dx;
        if (r.left > splitColumn) ::OffsetRect(&r, dx, 0);
        // Uses the left edge as already moved, so this test depends on the row alone.
        POINT row = {r.left, splitRow};
        if (::PtInRect(&r, row)) r.bottom += dy;
        if (r.top > splitRow) ::OffsetRect(&r, 0, dy);
    }
    ::SetRectEmpty(&header->rdh.rcBound);
    HRGN stretched = ::ExtCreateRegion(nullptr, bytes, header);
    if (!stretched) return FALSE;
    ::CombineRgn(region, stretched, nullptr, RGN_COPY);
    ::DeleteObject(stretched);
    return TRUE;
}

}  // namespace nsSkin
