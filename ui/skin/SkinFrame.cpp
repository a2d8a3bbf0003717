/*
 * Cuts a template picture into border pieces and paints them around a window of another size.
 * CutEdge stores an edge's numbers in the shared metrics and copies its pieces; Paint then keeps
 * corners and middles at their own size and tiles the fills between them. MapRect moves control
 * rectangles by the same arithmetic, and HitTestBorder uses the border widths for resizing. The
 * edges depend on each other's numbers: Top must be cut before Left and Right, and both Top and
 * Left before Bottom.
 */
#include "skin/SkinFrame.h"

#include <algorithm>

#include "skin/SkinBitmap.h"
#include "skin/SkinText.h"
#include "wnd/Dc.h"

namespace nsSkin {

void DrawBitmapAt(HDC dc, HBITMAP piece, const RECT& rect) {
    if (!dc || !piece) return;
    wnd::CMemoryDC memory(dc);
    wnd::CSelectObject select(memory, piece);
    ::BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0, SRCCOPY);
}

void TileBitmap(HBITMAP piece, const RECT& r, HDC dc) {
    SIZE size = wnd::BitmapSize(piece);
    // An empty picture must be refused here: its zero width or height would be the step of the
    // loops below, which would then never end.
    if (::IsRectEmpty(&r) || !dc || size.cx <= 0 || size.cy <= 0) return;
    // A rectangle smaller than the tile both ways needs one copy, cut to the rectangle in width
    // and height.
    if (r.right - r.left < size.cx && r.bottom - r.top < size.cy) {
        DrawBitmapAt(dc, piece, r);
        return;
    }
    wnd::CMemoryDC memory(dc);
    wnd::CSelectObject select(memory, piece);
    // Rows are cut at r.bottom, but the last column keeps its full width: from 0 to 100 with a
    // tile 30 wide, copies start at 0, 30, 60 and 90 and end at 120. Paint therefore draws the
    // pieces of the top and bottom edges from left to right, the right corner last.
    for (LONG x = r.left; x < r.right; x += size.cx)
        for (LONG y = r.top; y < r.bottom; y += size.cy)
            ::BitBlt(dc, x, y, size.cx, std::min<LONG>(size.cy, r.bottom - y), memory, 0, 0, SRCCOPY);
}

void CSkinFrame::CutPiece(SkinFramePiece piece, HBITMAP frameTemplate, HDC reference, int left, int top, int right,
                          int bottom) {
    RECT rect = {left, top, right, bottom};
    HBITMAP copy = nullptr;
    // Only a successful copy replaces the piece, which then belongs to m_pieces; after a failure
    // the former piece stays.
    if (CopyBitmapRect(reference, &copy, frameTemplate, &rect)) m_pieces[piece].Reset(copy);
}

void CSkinFrame::CutEdge(Edge edge, std::wstring value, HBITMAP tpl, HDC dc) {
    int n[6];
    for (int& number : n) number = SkinDecimal(NextSkinToken(value));
    switch (edge) {
    case Top: {
        m.W = n[0], m.T = n[1], m.a1 = n[2], m.a2 = n[3], m.a3 = n[4], m.a4 = n[5];
        RECT b = {m.a3, 0, m.a3 + m.a4, m.T};
        bool hasB = !::IsRectEmpty(&b);
        // a3 is a position while a1, a2 and a4 are widths. With W 200, a1 20, a2 10, a3 100 and a4
        // 10, the right corner is 200 - 110 = 90 wide and the middle 100 - 30 = 70. Without a
        // second fill the corner begins right after the first.
        m.TR = hasB ? m.W - (m.a3 + m.a4) : m.W - (m.a1 + m.a2);
        m.TM = hasB ? m.a3 - (m.a1 + m.a2) : 0;
        CutPiece(TopLeft, tpl, dc, 0, 0, m.a1, m.T);
        CutPiece(TopFillA, tpl, dc, m.a1, 0, m.a1 + m.a2, m.T);
        if (hasB) {
            CutPiece(TopMiddle, tpl, dc, m.a1 + m.a2, 0, m.a3, m.T);
            CutPiece(TopFillB, tpl, dc, m.a3, 0, m.a3 + m.a4, m.T);
        }
        CutPiece(TopRight, tpl, dc, hasB ? m.a3 + m.a4 : m.a1 + m.a2, 0, m.W, m.T);
        break;
    }
    case Left: {
        m.L = n[0], m.H = n[1], m.b1 = n[2], m.b2 = n[3], m.b3 = n[4], m.b4 = n[5];
        bool hasB = m.b3 != 0 && m.b2 != 0;
        // b1 counts from the top of the whole template, not from the end of the top edge, so T
        // comes off: b1 50 and T 30 leave an upper piece 20 high.
        m.LF = m.b1 - m.T;
        m.LB = hasB ? (m.T + m.H) - (m.b3 + m.b4) : (m.T + m.H) - (m.b1 + m.b2);
        m.LM = hasB ? m.b3 - (m.b1 + m.b2) : 0;
        CutPiece(LeftFirst, tpl, dc, 0, m.T, m.L, m.b1);
        CutPiece(LeftFillA, tpl, dc, 0, m.b1, m.L, m.b1 + m.b2);
        if (hasB) {
            CutPiece(LeftMiddle, tpl, dc, 0, m.b1 + m.b2, m.L, m.b3);
            CutPiece(LeftFillB, tpl, dc, 0, m.b3, m.L, m.b3 + m.b4);
        }
        CutPiece(LeftBottom, tpl, dc, 0, hasB ? m.b3 + m.b4 : m.b1 + m.b2, m.L, m.T + m.H);
        break;
    }
    case Bottom: {
        m.BW = n[0], m.B = n[1], m.c1 = n[2], m.c2 = n[3], m.c3 = n[4], m.c4 = n[5];
        // The bottom strip lies under the top edge and the side height H, so both must already be
        // known.
        const int top = m.T + m.H, bottom = m.T + m.H + m.B;
        RECT b = {m.c3, top, m.c3 + m.c4, bottom};
        bool hasB = !::IsRectEmpty(&b);
        m.BR = hasB ? m.BW - (m.c3 + m.c4) : m.BW - (m.c1 + m.c2);
        m.BM = hasB ? m.c3 - (m.c1 + m.c2) : 0;
        CutPiece(BottomLeft, tpl, dc, 0, top, m.c1, bottom);
        CutPiece(BottomFillA, tpl, dc, m.c1, top, m.c1 + m.c2, bottom);
        if (hasB) {
            CutPiece(BottomMiddle, tpl, dc, m.c1 + m.c2, top, m.c3, bottom);
            CutPiece(BottomFillB, tpl, dc, m.c3, top, m.c3 + m.c4, bottom);
        }
        CutPiece(BottomRight, tpl, dc, hasB ? m.c3 + m.c4 : m.c1 + m.c2, top, m.BW, bottom);
        break;
    }
    case Right: {
        m.R = n[0], m.RH = n[1], m.d1 = n[2], m.d2 = n[3], m.d3 = n[4], m.d4 = n[5];
        bool hasB = m.d3 != 0 && m.d2 != 0;
        m.RF = m.d1 - m.T;
        m.RB = hasB ? (m.T + m.RH) - (m.d3 + m.d4) : (m.T + m.RH) - (m.d1 + m.d2);
        m.RM = hasB ? m.d3 - (m.d1 + m.d2) : 0;
        // The right strip is found from the template width W that the Top key set.
        const int left = m.W - m.R;
        CutPiece(RightFirst, tpl, dc, left, m.T, m.W, m.d1);
        CutPiece(RightFillA, tpl, dc, left, m.d1, m.W, m.d1 + m.d2);
        if (hasB) {
            CutPiece(RightMiddle, tpl, dc, left, m.d1 + m.d2, m.W, m.d3);
            CutPiece(RightFillB, tpl, dc, left, m.d3, m.W, m.d3 + m.d4);
        }
        CutPiece(RightBottom, tpl, dc, left, hasB ? m.d3 + m.d4 : m.d1 + m.d2, m.W, m.T + m.RH);
        break;
    }
    }
}

void CSkinFrame::Paint(HDC dc, int w, int h, COLORREF otherColor) const {
    // Until an edge with some height has been cut there is nothing to paint, the client fill
    // included.
    if (m.T + m.H + m.B <= 0) return;
    auto tileIfAny = [&](SkinFramePiece piece, RECT r) {
        if (!::IsRectEmpty(&r)) TileBitmap(m_pieces[piece], r, dc);
    };
    // Top edge.
    DrawBitmapAt(dc, m_pieces[TopLeft], RECT{0, 0, m.a1, m.T});
    if (m.a3 != 0) {
        // The room left by the corners and the middle is shared between the two fills. With the
        // corner 20, middle 70 and right corner 90 of a 200 wide template, a window 300 wide gives
        // (300 - 70 - 90 - 20) / 2 = 60 each. An odd pixel goes to the second fill, which runs up
        // to the right corner.
        int f = (w - m.TM - m.TR - m.a1) / 2;
        TileBitmap(m_pieces[TopFillA], RECT{m.a1, 0, m.a1 + f, m.T}, dc);
        tileIfAny(TopMiddle, RECT{m.a1 + f, 0, m.a1 + f + m.TM, m.T});
        tileIfAny(TopFillB, RECT{m.a1 + f + m.TM, 0, w - m.TR, m.T});
    } else {
        TileBitmap(m_pieces[TopFillA], RECT{m.a1, 0, w - m.TR, m.T}, dc);
    }
    DrawBitmapAt(dc, m_pieces[TopRight], RECT{w - m.TR, 0, w, m.T});
    // Left edge. The middle's own height is not taken from the room on the sides.
    DrawBitmapAt(dc, m_pieces[LeftFirst], RECT{0, m.T, m.L, m.b1});
    if (m.b3 != 0) {
        int f = (h - m.LF - m.T - m.LB - m.B) / 2;
        TileBitmap(m_pieces[LeftFillA], RECT{0, m.b1, m.L, m.b1 + f}, dc);
        tileIfAny(LeftMiddle, RECT{0, m.b1 + f, m.L, m.b1 + f + m.LM});
        // This fill runs down to the bottom edge, behind the lower end piece, so that piece has to
        // be drawn after it.
        tileIfAny(LeftFillB, RECT{0, m.b1 + f + m.LM, m.L, h - m.B});
    } else {
        TileBitmap(m_pieces[LeftFillA], RECT{0, m.b1, m.L, h - m.B}, dc);
    }
    DrawBitmapAt(dc, m_pieces[LeftBottom], RECT{0, h - m.B - m.LB, m.L, h - m.B});
    // Bottom edge.
    DrawBitmapAt(dc, m_pieces[BottomLeft], RECT{0, h - m.B, m.c1, h});
    if (m.c3 != 0) {
        int f = (w - m.c1 - m.BM - m.BR) / 2;
        TileBitmap(m_pieces[BottomFillA], RECT{m.c1, h - m.B, m.c1 + f, h}, dc);
        tileIfAny(BottomMiddle, RECT{m.c1 + f, h - m.B, m.c1 + f + m.BM, h});
        tileIfAny(BottomFillB, RECT{m.c1 + f + m.BM, h - m.B, w - m.BR, h});
    } else {
        TileBitmap(m_pieces[BottomFillA], RECT{m.c1, h - m.B, w - m.BR, h}, dc);
    }
    DrawBitmapAt(dc, m_pieces[BottomRight], RECT{w - m.BR, h - m.B, w, h});
    // Right edge.
    DrawBitmapAt(dc, m_pieces[RightFirst], RECT{w - m.R, m.T, w, m.d1});
    if (m.d3 != 0) {
        int f = (h - m.RF - m.RB - m.T - m.B) / 2;
        TileBitmap(m_pieces[RightFillA], RECT{w - m.R, m.d1, w, m.d1 + f}, dc);
        tileIfAny(RightMiddle, RECT{w - m.R, m.d1 + f, w, m.d1 + f + m.RM});
        tileIfAny(RightFillB, RECT{w - m.R, m.d1 + f + m.RM, w, h - m.B});
    } else {
        TileBitmap(m_pieces[RightFillA], RECT{w - m.R, m.d1, w, h - m.B}, dc);
    }
    DrawBitmapAt(dc, m_pieces[RightBottom], RECT{w - m.R, h - m.B - m.RB, w, h - m.B});

    // The value with all bits set means no colour, and the client area is then left as it was.
    if (otherColor != 0xFFFFFFFF) {
        RECT client = {m.L, m.T, w - m.R, h - m.B};
        // An opaque text call without characters fills the rectangle with the background colour,
        // so no brush is needed; the DC gets its former colour back afterwards.
        COLORREF previous = ::SetBkColor(dc, otherColor);
        ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
        ::SetBkColor(dc, previous);
    }
}

// Only the top-left corner of the rectangle decides which part of the frame it belongs to, and its
// size never changes. The limits are inclusive, so a point on a shared border goes to the earlier
// test. A rectangle that matches no part keeps its template position.
RECT CSkinFrame::MapRect(const RECT& r, int w, int h) const {
    const int x = r.left, y = r.top, th = m.T + m.H + m.B;
    RECT moved = r;
    auto shift = [&moved](int dx, int dy) { ::OffsetRect(&moved, dx, dy); };
    if (0 <= x && x <= m.a1 && 0 <= y && y <= std::max(m.LF, m.T)) {
        // top-left: stays
    } else if (m.W - m.TR <= x && x <= m.W && 0 <= y && y <= std::max(m.RF, m.T)) {
        shift(w - m.W, 0);
    } else if (m.a1 <= x && x <= m.W - m.TR && 0 <= y && y <= m.T) {
        // Follows the middle piece, which Paint starts at a1 + f instead of a1 + a2, so the shift
        // is f - a2. With f 60 and a2 10 a control moves 50 to the right.
        shift((w - m.TM - m.a1 - m.TR) / 2 - m.a2, 0);
    } else if (0 <= x && x <= m.c1 && th - m.B <= y && y <= th) {
        shift(0, h - th);
    } else if (m.W - m.BR <= x && x <= m.W && th - m.B <= y && y <= th) {
        shift(w - m.W, h - th);
    }
    return moved;
}

int CSkinFrame::HitTestBorder(const RECT& window, POINT p) const {
    const LONG l = window.left, t = window.top, r = window.right, b = window.bottom;
    // A side without a cut width still gets corners of 5 pixels to grab.
    const int L = m.L ? m.L : 5, R = m.R ? m.R : 5, B = m.B ? m.B : 5;
    const int cx = ::GetSystemMetrics(SM_CXDLGFRAME), cy = ::GetSystemMetrics(SM_CYDLGFRAME);
    const struct {
        RECT area;
        int code;
    } tests[] = {
        {{r - R, b - B, r, b}, HTBOTTOMRIGHT}, {{r - R, t, r, t + B}, HTTOPRIGHT}, {{l, t, l + L, t + B}, HTTOPLEFT},
        {{l, b - B, l + L, b}, HTBOTTOMLEFT},  {{r - cx, t, r, b}, HTRIGHT},        {{l, b - cy, r, b}, HTBOTTOM},
        {{l, t, r, t + cy}, HTTOP},            {{l, t, l + cx, b}, HTLEFT},
    };
    // The first hit wins, so the corners stand before the sides that overlap them. The point must
    // be in the same coordinates as the window rectangle; its right and bottom limits themselves
    // lie outside.
    for (const auto& test : tests)
        if (::PtInRect(&test.area, p)) return test.code;
    return 0;
}

}  // namespace nsSkin
