/*
 * Paints a list's column header by itself, for the screen and for print requests alike. Paint lays
 * down a plain fill, then the background slices if they are loaded, then each column's separator,
 * slices, image and title, and last the check image. The font is asked from the parent list at
 * each paint, so the header follows the list's font.
 */
#include "SkinHeaderCtrl.h"

#include <shlwapi.h>

#include "SkinMemDC.h"
#include "wnd/Dc.h"
#include "wnd/Image.h"

namespace nsSkin {

namespace {

// A COLORREF holds blue, green, red from the high byte down: red 0x4C, green 0x55, blue 0x76.
const COLORREF kHeaderFill = 0x76554C;

// Draws `slice` stretched to `height` at x, as wide as the slice itself unless told.
void DrawSlice(HDC dc, HDC slices, HBITMAP slice, int x, int height, int width = -1) {
    // Only the height is stretched by default; a negative width stands for the slice's own, which
    // leaves 0 usable as a real width.
    SIZE size = wnd::BitmapSize(slice);
    wnd::CSelectObject select(slices, slice);
    ::StretchBlt(dc, x, 0, width < 0 ? size.cx : width, height, slices, 0, 0, size.cx, size.cy, SRCCOPY);
}

}  // namespace

bool CSkinHeaderCtrl::LoadSlices(const std::wstring& leftCap, const std::wstring& rightCap,
                                 const std::wstring& background) {
    // All files are checked before the first Reset, so a missing one leaves the former slices in
    // place.
    if (!::PathFileExistsW(leftCap.c_str()) || !::PathFileExistsW(rightCap.c_str()) ||
        !::PathFileExistsW(background.c_str()))
        return false;
    m_left.Reset(wnd::LoadImageFile(leftCap));
    m_right.Reset(wnd::LoadImageFile(rightCap));
    m_background.Reset(wnd::LoadImageFile(background));
    if (IsWindow()) Invalidate();
    return true;
}

LRESULT CSkinHeaderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Paint fills the whole client rectangle, so erasing it first would only flicker.
        return 0;
    case WM_PAINT: {
        wnd::CPaintDC paint(m_hWnd);
        Paint(paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        return CHeaderCtrl::WindowProc(message, wParam, lParam);
    }
}

// Without all three slices the header is still the skin's: its fill, its separators
// and its titles in its text colour (never a bar without titles).
void CSkinHeaderCtrl::Paint(HDC target) {
    RECT client = GetClientRect();
    CMemDC dc(target, &client);
    wnd::CMemoryDC slices(dc);
    ::SetStretchBltMode(dc, COLORONCOLOR);
    int height = client.bottom - client.top;
    // The background width is the step of the tiling loops, so a width of 0 must count as unsliced
    // or they would never end.
    const bool sliced = HasSlices() && wnd::BitmapSize(m_background).cx > 0;
    int backWidth = sliced ? wnd::BitmapSize(m_background).cx : 0;
    int leftWidth = sliced ? wnd::BitmapSize(m_left).cx : 0;

    wnd::CBrush fill(::CreateSolidBrush(kHeaderFill));
    ::FillRect(dc, &client, fill);
    if (sliced)
        for (int x = client.left + 2; x < client.right; x += backWidth) DrawSlice(dc, slices, m_background, x, height);

    HWND list = GetParent();
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0));
    wnd::CSelectObject selectFont(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_textColour);
    HIMAGELIST images = GetImageList();
    wnd::CBrush black(::CreateSolidBrush(0));

    int count = GetItemCount();
    // Both rectangles live outside the loop because the check image is placed by the last column's
    // values afterwards.
    RECT textRect = {};
    RECT r = {};
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        HDITEMW item = {};
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_ORDER | HDI_IMAGE;
        item.pszText = text;
        // One place less than the zeroed buffer, so the title is terminated in any case.
        item.cchTextMax = 255;
        if (!GetItemRect(i, r) || !GetItem(i, item)) continue;
        int rowHeight = r.bottom - r.top;
        // iOrder is the place on screen, while i stays with the column when it is dragged. The
        // leftmost column has no separator; at r.left 100 the others' covers x 99 and 100, and the
        // slices start at 101.
        if (item.iOrder != 0) {
            RECT separator = {r.left - 1, r.top, r.left + 1, r.bottom};
            ::FillRect(dc, &separator, black);
        }
        if (sliced) {
            if (item.iOrder == 0)
                DrawSlice(dc, slices, m_left, r.left, rowHeight);
            else
                DrawSlice(dc, slices, m_background, r.left + 1, rowHeight, leftWidth);
            for (int x = r.left + 2; x < r.right - 3; x += backWidth) DrawSlice(dc, slices, m_background, x, rowHeight);
            // Drawn after the background tiles, whose last copy may run under the cap.
            DrawSlice(dc, slices, m_right, r.right - 2, rowHeight);
        }

        textRect = RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        if (i == 0 && images) {
            ImageList_Draw(images, item.iImage, dc, 4, (textRect.bottom - textRect.top - 13) / 2, ILD_TRANSPARENT);
            // Left alignment is DT_LEFT, which is 0 and cannot be tested for, so the text makes
            // room for the image when neither of the other alignments is set.
            if (!(m_textFormat & (DT_CENTER | DT_RIGHT))) textRect.left += 20;
        }
        ::DrawTextW(dc, text, -1, &textRect, m_textFormat);
    }
    // textRect.right is already 2 inside the column, so a column ending at 300 gets its check
    // image at 298 - 19 = 279.
    if (count > 0 && m_checkImages)
        ImageList_Draw(m_checkImages, m_checkImage, dc, textRect.right - 19, (r.bottom - r.top - 16) / 2 + 2,
                       ILD_TRANSPARENT);
}

}  // namespace nsSkin
