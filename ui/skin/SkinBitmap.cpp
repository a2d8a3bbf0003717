/*
 * Cuts, masks and draws GDI bitmaps through memory DCs. Source bitmaps are read and not changed,
 * and a copy or a region that is made belongs to the caller. To become a region, a bitmap is first
 * copied into a 32-bit DIB whose pixels can be read directly; runs of opaque pixels then go row by
 * row to a builder that merges them. Drawing with a key colour combines one-bit masks with an
 * off-screen copy of the target, so the target receives a single finished blit.
 */
#include "skin/SkinBitmap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "wnd/Dc.h"
#include "wnd/GdiObject.h"

namespace nsSkin {

using wnd::CMemoryDC;
using wnd::CSelectObject;

// Right and bottom are excluded, so {10, 0, 30, 20} gives a copy 20 by 20; a reversed rectangle
// has a negative size and is refused like an empty one.
BOOL CopyBitmapRect(HDC reference, HBITMAP* out, HBITMAP source, const RECT* rect) {
    if (!reference || !out || !source) return FALSE;
    SIZE whole = wnd::BitmapSize(source);
    RECT area = rect ? *rect : RECT{0, 0, whole.cx, whole.cy};
    int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return FALSE;
    wnd::CBitmap copy(::CreateCompatibleBitmap(reference, width, height));
    if (!copy) return FALSE;
    CMemoryDC from(reference), to(reference);
    BOOL copied;
    {
        // The inner block ends both selections before the copy is handed out, because a bitmap can
        // be selected into just one DC at a time.
        CSelectObject selectFrom(from, source), selectTo(to, copy);
        copied = ::BitBlt(to, 0, 0, width, height, from, area.left, area.top, SRCCOPY);
    }
    if (copied) *out = copy.Detach();
    return copied;
}

namespace {

// Rectangles are gathered and made into a region every 2000, since very large
// region data is refused by some platform versions.
class RegionBuilder {
public:
    // Right and bottom lie outside the rectangle. Flush empties the list, so the count starts
    // again from zero after each batch of 2000.
    void Add(LONG left, LONG top, LONG right, LONG bottom) {
        m_rects.push_back(RECT{left, top, right, bottom});
        if (m_rects.size() == 2000) Flush();
    }
    // Merges the last, partly filled batch. The result is null if nothing was added, and the
    // builder does not delete it, so it must be taken over by the caller.
    HRGN Finish() {
        Flush();
        return m_result;
    }

private:
    void Flush() {
        if (m_rects.empty()) return;
        // ExtCreateRegion expects one block with the header directly followed by the rectangles. A
        // full batch takes 32 + 2000 * 16 = 32032 bytes.
        std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + m_rects.size() * sizeof(RECT));
        auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
        header->dwSize = sizeof(RGNDATAHEADER);
        header->iType = RDH_RECTANGLES;
        header->nCount = static_cast<DWORD>(m_rects.size());
        header->nRgnSize = static_cast<DWORD>(m_rects.size() * sizeof(RECT));
        // Seeded from the first rectangle; starting from zeros would stretch the bounds to the
        // origin.
        RECT bounds = m_rects.front();
        for (const RECT& r : m_rects) {
            bounds.left = std::min(bounds.left, r.left);
            bounds.top = std::min(bounds.top, r.top);
            bounds.right = std::max(bounds.right, r.right);
            bounds.bottom = std::max(bounds.bottom, r.bottom);
        }
        header->rcBound = bounds;
        std::copy(m_rects.begin(), m_rects.end(), reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER)));
        HRGN part = ::ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                                      reinterpret_cast<const RGNDATA*>(data.data()));
        m_rects.clear();
        if (!part) return;
        // The first batch becomes the result itself. Later ones are merged into it and then
        // deleted, as CombineRgn copies their area and leaves the handle alive.
        if (!m_result) {
            m_result = part;
        } else {
            ::CombineRgn(m_result, m_result, part, RGN_OR);
            ::DeleteObject(part);
        }
    }
    std::vector<RECT> m_rects;
    HRGN m_result = nullptr;
};

}  // namespace

HRGN BitmapToRegion(HBITMAP bitmap, COLORREF low, COLORREF tolerance) {
    if (!bitmap) return nullptr;
    SIZE size = wnd::BitmapSize(bitmap);
    if (size.cx <= 0 || size.cy <= 0) return nullptr;
    CMemoryDC source(nullptr), target(nullptr);
    if (!source || !target) return nullptr;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel the rows need no padding, which lets the scan below step exactly
    // size.cx values from row to row.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    wnd::CBitmap copy(::CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!copy || !bits) return nullptr;
    {
        CSelectObject selectSource(source, bitmap), selectTarget(target, copy);
        ::BitBlt(target, 0, 0, size.cx, size.cy, source, 0, 0, SRCCOPY);
    }
    ::GdiFlush();

    // A COLORREF holds red in its low byte, while a 32-bit DIB pixel holds blue there, hence the
    // different shifts here and in `transparent`. Upper limits stop at 255: low red 250 with
    // tolerance 16 gives 250 to 255.
    auto channel = [](COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    const int lowR = channel(low, 0), lowG = channel(low, 8), lowB = channel(low, 16);
    const int highR = std::min(lowR + channel(tolerance, 0), 255);
    const int highG = std::min(lowG + channel(tolerance, 8), 255);
    const int highB = std::min(lowB + channel(tolerance, 16), 255);
    auto transparent = [&](uint32_t pixel) {
        int b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
        return r >= lowR && r <= highR && g >= lowG && g <= highG && b >= lowB && b <= highB;
    };

    RegionBuilder builder;
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (LONG y = 0; y < size.cy; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * size.cx;
        // Each pass skips transparent pixels and then measures one opaque run. With columns 1, 2
        // and 4 opaque in a row of five, it adds 1 to 3 and 4 to 5. A row ending in transparent
        // pixels leaves start equal to x, so no empty rectangle is added.
        for (LONG x = 0; x < size.cx;) {
            while (x < size.cx && transparent(row[x])) ++x;
            LONG start = x;
            while (x < size.cx && !transparent(row[x])) ++x;
            if (x > start) builder.Add(start, y, x, y + 1);
        }
    }
    return builder.Finish();
}

void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, COLORREF transparent, int x, int y) {
    if (!dc || !bitmap) return;
    SIZE size = wnd::BitmapSize(bitmap);
    if (size.cx <= 0 || size.cy <= 0) return;
    CMemoryDC sourceDc(dc), maskDc(dc), inverseDc(dc), backDc(dc), pictureDc(dc);
    ::SetMapMode(sourceDc, ::GetMapMode(dc));
    // The source DC takes the target's mapping mode, and the size is converted to its logical
    // units. In MM_TEXT the numbers stay the same.
    POINT extent = {size.cx, size.cy};
    ::DPtoLP(sourceDc, &extent, 1);
    const int w = extent.x, h = extent.y;

    // At a key pixel the mask is 1 and the inverse 0: the background is kept, the picture turns
    // black, and OR yields the background. Elsewhere the background turns black and the picture is
    // kept, so OR yields the picture.
    wnd::CBitmap mask(::CreateBitmap(w, h, 1, 1, nullptr));
    wnd::CBitmap inverse(::CreateBitmap(w, h, 1, 1, nullptr));
    wnd::CBitmap back(::CreateCompatibleBitmap(dc, w, h));
    wnd::CBitmap picture(::CreateCompatibleBitmap(dc, w, h));
    CSelectObject s1(sourceDc, bitmap), s2(maskDc, mask), s3(inverseDc, inverse), s4(backDc, back),
        s5(pictureDc, picture);

    // The picture is worked on as a copy, so the caller's bitmap is never changed.
    ::BitBlt(pictureDc, 0, 0, w, h, sourceDc, 0, 0, SRCCOPY);
    // When colour is blitted to monochrome, pixels equal to the source DC's background colour
    // become 1 and others 0, so the key colour must be set before this blit.
    COLORREF oldBack = ::SetBkColor(pictureDc, transparent);
    ::BitBlt(maskDc, 0, 0, w, h, pictureDc, 0, 0, SRCCOPY);  // key colour -> 1
    ::SetBkColor(pictureDc, oldBack);
    ::BitBlt(inverseDc, 0, 0, w, h, maskDc, 0, 0, NOTSRCCOPY);

    // Monochrome to colour: 1 becomes the background colour, 0 the text colour.
    ::SetBkColor(backDc, RGB(255, 255, 255));
    ::SetTextColor(backDc, RGB(0, 0, 0));
    ::SetBkColor(pictureDc, RGB(255, 255, 255));
    ::SetTextColor(pictureDc, RGB(0, 0, 0));
    ::BitBlt(backDc, 0, 0, w, h, dc, x, y, SRCCOPY);
    ::BitBlt(backDc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
    ::BitBlt(pictureDc, 0, 0, w, h, inverseDc, 0, 0, SRCAND);
    ::BitBlt(backDc, 0, 0, w, h, pictureDc, 0, 0, SRCPAINT);
    ::BitBlt(dc, x, y, w, h, backDc, 0, 0, SRCCOPY);
}

RECT OffsetRectCopy(const RECT& rect, int dx, int dy) {
    RECT moved = rect;
    ::OffsetRect(&moved, dx, dy);
    return moved;
}

}  // namespace nsSkin
