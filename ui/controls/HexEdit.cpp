/*
 * Draws a byte source as rows of offset, hex digits and characters inside an edit window.
 * SetSource and OnSize drive the layout: FitBytesPerRow picks the row length, Recompute turns the
 * source's size into a pixel height, and UpdateScrollBar copies that to the bar; each step uses
 * the one before. The true position is m_scrollPos, in pixels; scrolling changes it, and Paint and
 * HitTest derive their rows from it. The source is a plain pointer read at every paint, so it must
 * stay alive while set.
 */
#include "HexEdit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "wnd/Dc.h"

namespace controls {

namespace {

const int kMaxPaintedBytesPerRow = 260;
const uint64_t kScaledMaximum = 0x7FFF;

void AppendHex(std::wstring& text, uint32_t value, int digits) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
}

void Fill(HDC dc, int width, int height, COLORREF colour) {
    RECT all = {0, 0, width, height};
    wnd::CBrush brush(::CreateSolidBrush(colour));
    ::FillRect(dc, &all, brush);
}

}  // namespace

// ---- 64-bit positions on a 32-bit scroll bar ----

void CScroll64Wrapper::SetScrollInfo64(HWND window, int bar, UINT mask, uint64_t range, uint64_t position, int page,
                                       BOOL redraw) {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = mask;
    info.nMin = 0;
    if (range < kScrollLimit) {
        info.nMax = static_cast<int>(range);
        info.nPos = static_cast<int>(position);
    } else {
        info.nMax = static_cast<int>(kScaledMaximum);
        // The divisor is rounded down, so a position near the end can pass the maximum: for range
        // 65533 the divisor is 1, and position 60000 is cut to 32767. It is never 0, as range is
        // at least 0x8000 here.
        info.nPos = static_cast<int>(std::min<uint64_t>(position / (range / kScaledMaximum), kScaledMaximum));
    }
    info.nPage = static_cast<UINT>(page);
    ::SetScrollInfo(window, bar, &info, redraw);
}

uint64_t CScroll64Wrapper::GetScrollPos64(HWND window, int bar, UINT mask, uint64_t range) {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = mask | SIF_PAGE;
    if (!::GetScrollInfo(window, bar, &info)) return 0;
    int position = (mask & SIF_TRACKPOS) ? info.nTrackPos : info.nPos;
    if (position < 0) return 0;
    uint64_t page = info.nPage;
    // The scaled bar's last position stands for the end, which the scaling would miss.
    if (static_cast<uint64_t>(position) + page == kScrollLimit) return range + 1 > page ? range - page + 1 : 0;
    // With range 100000 the factor is 3, so bar position 20000 means 60000. With a page of 320 the
    // last bar position, 32448, would give only 97344; the check above returns 99681.
    if (range >= kScrollLimit) return static_cast<uint64_t>(position) * (range / kScaledMaximum);
    return static_cast<uint64_t>(position);
}

// ---- the hex view ----

CHexEdit::CHexEdit() {
    // HitTest finds columns by dividing x by one character width, so the font must be fixed pitch.
    m_font.Reset(::CreateFontW(-12, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New"));
}

BOOL CHexEdit::Create(DWORD style, const RECT& rect, wnd::CWnd* parent, UINT id) {
    if (!CreateChild(WC_EDITW, L"", style | WS_VSCROLL | WS_HSCROLL, rect, parent, id)) return FALSE;
    SetFont(m_font, FALSE);
    return TRUE;
}

uint64_t CHexEdit::Size() const { return m_source ? m_source->GetSize() : 0; }

uint8_t CHexEdit::ReadByte(uint64_t offset) const {
    if (!m_source) return 0;
    try {
        return m_source->GetByte(offset);
    } catch (...) {
        // An unreadable byte shows as 00 and a dot, so a failing GetByte does not stop a paint.
        return 0;
    }
}

void CHexEdit::Recompute() {
    uint64_t size = Size();
    uint64_t perRow = static_cast<uint64_t>(m_bytesPerRow);
    // Rounds up without adding to size, which could overflow: 1000 bytes at 16 per row give 62 + 1
    // = 63 rows, or 1008 pixels at 16 each.
    uint64_t rows = size / perRow + (size % perRow ? 1 : 0);
    uint64_t height = static_cast<uint64_t>(m_rowHeight);
    // A size that no real file has would wrap the pixel range.
    m_scrollRange = rows > ~0ull / 2 / height ? (~0ull / 2 / height) * height : rows * height;
}

void CHexEdit::UpdateScrollBar(BOOL redraw) {
    if (m_hWnd)
        SetScrollInfo64(m_hWnd, SB_VERT, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS, m_scrollRange, m_scrollPos,
                        m_page, redraw);
}

void CHexEdit::FitBytesPerRow() {
    // A byte takes four characters: two digits, a space and its character. The rest is the offset,
    // its space and one spare. An 800-pixel client with 10-pixel characters gives (800 - 100) / 40
    // = 17. The minimum of 1 keeps Recompute from dividing by 0.
    m_bytesPerRow = std::max(1, (m_clientWidth - (m_wideOffsets ? 19 : 10) * m_charWidth) / (4 * m_charWidth));
}

void CHexEdit::SetSource(IByteSource* source) {
    m_source = source;
    BOOL wide = Size() >= (1ull << 32);
    // A file on the other side of 4 GiB changes the offset column's width, and so the row.
    if (wide != m_wideOffsets && m_clientWidth > 0) {
        // FitBytesPerRow reads the flag, so it is set first. Before the first WM_SIZE there is no
        // width to fit; OnSize does it then.
        m_wideOffsets = wide;
        FitBytesPerRow();
    }
    m_wideOffsets = wide;
    Recompute();
    m_scrollPos = 0;
    UpdateScrollBar(FALSE);
}

void CHexEdit::Refresh() {
    SetSource(m_source);
    if (m_hWnd) Invalidate(FALSE);
}

void CHexEdit::OnSize(int cx, int cy) {
    m_clientWidth = cx;
    m_clientHeight = cy;
    {
        wnd::CClientDC dc(m_hWnd);
        wnd::CSelectObject font(dc, m_font);
        TEXTMETRICW metrics = {};
        if (::GetTextMetricsW(dc, &metrics)) {
            m_charWidth = std::max<int>(1, metrics.tmAveCharWidth);
            m_rowHeight = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
        }
    }
    // Order matters: the fit needs the character width just measured, the range needs the bytes
    // per row, and the position check below needs both range and page.
    FitBytesPerRow();
    Recompute();
    m_page = std::max(1, (cy / m_rowHeight) * m_rowHeight);
    // Beyond the end after a resize: show the last page, or the start of a file shorter than a page.
    if (m_scrollPos > m_scrollRange)
        m_scrollPos = m_scrollRange > static_cast<uint64_t>(m_page) ? m_scrollRange - m_page : 0;
    UpdateScrollBar(TRUE);
}

void CHexEdit::OnVScroll(int code) {
    const uint64_t page = static_cast<uint64_t>(m_page), range = m_scrollRange, row = static_cast<uint64_t>(m_rowHeight);
    const uint64_t lastPage = range > page ? range - page : 0;
    uint64_t position = m_scrollPos;
    switch (code) {
    case SB_LINEUP: position = position > row ? position - row : 0; break;
    // Near the end it stops at the last page: with range 1008, page 240 and row 16, position 760
    // would need 1016, so it becomes 768.
    case SB_LINEDOWN: position = position + page + row <= range ? position + row : lastPage; break;
    case SB_PAGEUP: position = position > page ? position - page : 0; break;
    case SB_PAGEDOWN: position = position + 2 * page <= range ? position + page : lastPage; break;
    case SB_THUMBPOSITION:
    // The bar may hold a scaled position, so it is converted back to pixels; the result can fall
    // in the middle of a row.
    case SB_THUMBTRACK: position = GetScrollPos64(m_hWnd, SB_VERT, SIF_TRACKPOS, range); break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: {
        // Uses the client height, not the page, so the last row ends at the window's lower edge:
        // 1008 - 250 = 758, which cuts the top row.
        uint64_t height = static_cast<uint64_t>(std::max(m_clientHeight, 0));
        position = range > height ? range - height : 0;
        break;
    }
    default: break;
    }
    m_scrollPos = position;
    UpdateScrollBar(TRUE);
    Invalidate(FALSE);
}

std::wstring CHexEdit::RowText(uint64_t offset) const {
    uint64_t size = Size();
    int perRow = m_bytesPerRow;
    int count = offset < size ? static_cast<int>(std::min<uint64_t>(perRow, size - offset)) : 0;
    std::wstring text;
    text.reserve(static_cast<size_t>(19 + 4 * perRow));
    if (m_wideOffsets) {
        AppendHex(text, static_cast<uint32_t>(offset >> 32), 8);
        text += L' ';
    }
    AppendHex(text, static_cast<uint32_t>(offset), 8);
    text += L' ';
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[i] = ReadByte(offset + static_cast<uint64_t>(i));
        AppendHex(text, bytes[i], 2);
        text += L' ';
    }
    // Missing bytes of a short last row become three spaces each, so its characters stay under
    // those of full rows.
    text.append(static_cast<size_t>(perRow - count) * 3, L' ');
    for (uint8_t b : bytes) text += b ? static_cast<wchar_t>(b) : L'.';
    return text;
}

void CHexEdit::Paint(HDC target) {
    RECT client = GetClientRect();
    int width = std::max<LONG>(client.right, 1), height = std::max<LONG>(client.bottom, 1);
    wnd::CMemoryDC shown(target);
    wnd::CBitmap shownBitmap(::CreateCompatibleBitmap(target, width, height));
    wnd::CSelectObject selectShown(shown, shownBitmap);
    Fill(shown, width, height, m_backgroundColour);

    const uint64_t size = Size();
    const uint64_t perRow = static_cast<uint64_t>(m_bytesPerRow), row = static_cast<uint64_t>(m_rowHeight);
    if (m_bytesPerRow <= kMaxPaintedBytesPerRow && size > 0) {
        uint64_t firstRow = m_scrollPos / row;
        int subRow = static_cast<int>(m_scrollPos % row);
        uint64_t start = firstRow * perRow;
        // The division leaves out a row cut by the lower edge: at position 40 with 16-pixel rows
        // and height 100, rows 2 to 7 are drawn, and the copy starts 8 pixels into row 2.
        uint64_t end = std::min(((m_scrollPos + static_cast<uint64_t>(height)) / row) * perRow, size);
        if (start < end) {
            int rows = static_cast<int>((end - start + perRow - 1) / perRow);
            int rowsHeight = rows * m_rowHeight;
            // Whole rows are drawn to a second bitmap, then copied from subRow down, so the view
            // can stand at a pixel inside a row.
            wnd::CMemoryDC drawn(target);
            wnd::CBitmap drawnBitmap(::CreateCompatibleBitmap(target, width, rowsHeight));
            wnd::CSelectObject selectDrawn(drawn, drawnBitmap);
            Fill(drawn, width, rowsHeight, m_backgroundColour);
            wnd::CSelectObject font(drawn, m_font);
            ::SetBkMode(drawn, TRANSPARENT);
            ::SetTextColor(drawn, m_textColour);
            int line = 0;
            for (uint64_t at = start; at < end; at += perRow, ++line) {
                std::wstring text = RowText(at);
                RECT box = {0, line * m_rowHeight, width, (line + 1) * m_rowHeight};
                // No prefix processing: a byte '&' is shown, not taken as a mnemonic.
                ::DrawTextW(drawn, text.c_str(), static_cast<int>(text.size()), &box,
                            DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            }
            ::BitBlt(shown, 0, 0, width, std::min(height, rowsHeight - subRow), drawn, 0, subRow, SRCCOPY);
        }
    }
    ::BitBlt(target, 0, 0, width, height, shown, 0, 0, SRCCOPY);
}

CHexEdit::Hit CHexEdit::HitTest(int x, int y) const {
    Hit hit;
    if (y < 0 || y > m_page || x < 0) return hit;
    int row = y / m_rowHeight;
    uint64_t perRow = static_cast<uint64_t>(m_bytesPerRow);
    uint64_t rowOffset = (m_scrollPos / static_cast<uint64_t>(m_rowHeight) + static_cast<uint64_t>(row)) * perRow;
    if (rowOffset >= Size()) return hit;
    int c = (x + m_charWidth - 1) / m_charWidth;
    int offsetWidth = m_wideOffsets ? 17 : 8, hexStart = m_wideOffsets ? 18 : 9;
    int hexEnd = hexStart + 3 * m_bytesPerRow;
    if (c <= offsetWidth) {
        hit.column = 0;
        hit.offset = rowOffset;
        hit.area = 0;
    } else if (c < hexEnd) {
        // Columns go in threes, and hexStart is a multiple of 3. With 10-pixel characters and
        // 32-bit offsets, x = 95 gives c = 10, so l = 9, the first digit; x = 105 gives 11, so l =
        // 10, the second. The space before a byte gives 9 and counts as its first digit.
        int l = c % 3 ? c - 1 : c;
        hit.column = l;
        hit.offset = rowOffset + static_cast<uint64_t>((l - hexStart) / 3);
        // Area 2 is the first digit and 3 the second: l = 9 gives 9 + 3, even; l = 10 gives 10 +
        // 3, odd.
        hit.area = 2 + ((l + l / 3) & 1);
    } else if (c <= hexEnd + m_bytesPerRow) {
        hit.column = c;
        hit.offset = rowOffset + static_cast<uint64_t>(c - hexEnd);
        hit.area = 1;
    } else {
        return hit;
    }
    hit.row = row;
    return hit;
}

void CHexEdit::PlaceCaret() {
    int width = m_caretColumn == 0 ? (m_wideOffsets ? 17 : 8) * m_charWidth : m_charWidth;
    ::CreateCaret(m_hWnd, nullptr, width, m_rowHeight);
    ::SetCaretPos(m_caretColumn * m_charWidth, m_caretRow * m_rowHeight);
    if (m_selStart == kNoSelection) ::ShowCaret(m_hWnd);
}

void CHexEdit::OnLButtonDown(UINT flags, POINT point) {
    // Focus comes first, so that the edit class makes its own caret in WM_SETFOCUS before the
    // click places ours; afterwards it would replace ours.
    SetFocus();
    if (!m_source || Size() == 0) return;
    Hit hit = HitTest(point.x, point.y);
    if (hit.column >= 0) {
        m_clickOffset = hit.offset;
        m_clickArea = hit.area;
    }
    if (flags & MK_SHIFT) m_selStart = m_clickOffset;
    if (hit.column < 0) return;
    m_caretColumn = hit.column;
    m_caretRow = hit.row;
    PlaceCaret();
    if (flags & MK_SHIFT) {
        m_selEnd = m_clickOffset + (m_clickArea >= 2 ? 1 : 0);
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
}

LRESULT CHexEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        wnd::CPaintDC paint(m_hWnd);
        Paint(paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_SIZE: {
        LRESULT result = Default();
        OnSize(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return result;
    }
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        // One page per message, whatever the distance. The signed cast matters: 0xFF88 is -120, a
        // turn towards the user.
        SendMessage(WM_VSCROLL, static_cast<short>(HIWORD(wParam)) > 0 ? SB_PAGEUP : SB_PAGEDOWN);
        return 1;
    case WM_SETFOCUS: {
        // The edit class makes a caret of its own on focus; ours replaces it afterwards.
        LRESULT result = Default();
        if (Size() > 0 && m_selStart == kNoSelection) PlaceCaret();
        return result;
    }
    case WM_KILLFOCUS:
        ::DestroyCaret();
        return Default();
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam),
                      POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_LBUTTONUP:
        if (m_selStart != kNoSelection && HasCapture()) ::ReleaseCapture();
        return Default();
    // Paint covers the whole client area from a bitmap, so erasing first would only flicker.
    case WM_ERASEBKGND:
        return 0;
    // Swallowed, so the edit class does not type, select or open its menu over the dump.
    case WM_LBUTTONDBLCLK:
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_CONTEXTMENU:
        return 0;
    default:
        return CEdit::WindowProc(message, wParam, lParam);
    }
}

}  // namespace controls
