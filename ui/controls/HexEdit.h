#pragma once
// A read-only hex dump of one found file: an offset column, the bytes in
// hexadecimal and the same bytes as characters, as many bytes per row as fit.
// Offsets and the vertical position are 64-bit; the 32-bit scroll bar gets a
// scaled copy of them.

#include <windows.h>

#include <cstdint>

#include "controls/ByteSource.h"
#include "wnd/Edit.h"
#include "wnd/GdiObject.h"

namespace controls {

class CScroll64Wrapper {
public:
    static constexpr uint64_t kScrollLimit = 0x8000;

    void SetScrollInfo64(HWND window, int bar, UINT mask, uint64_t range, uint64_t position, int page, BOOL redraw);
    uint64_t GetScrollPos64(HWND window, int bar, UINT mask, uint64_t range);
};

class CHexEdit : public wnd::CEdit, public CScroll64Wrapper {
public:
    static constexpr uint64_t kNoSelection = ~0ull;

    CHexEdit();
    BOOL Create(DWORD style, const RECT& rect, wnd::CWnd* parent, UINT id);
    void SetSource(IByteSource* source);
    void Refresh();
    // The owner's colours for the bytes and behind them (black on white until set).
    void SetColours(COLORREF text, COLORREF background) {
        m_textColour = text;
        m_backgroundColour = background;
        if (IsWindow()) Invalidate(FALSE);
    }
    COLORREF BackgroundColour() const { return m_backgroundColour; }

    struct Hit {
        int column = -1, row = -1;
        uint64_t offset = 0;
        int area = 0;
    };
    // Where a click at (x, y) of the client area lands; column and row -1 when on no data.
    Hit HitTest(int x, int y) const;

    uint64_t ScrollRange() const { return m_scrollRange; }
    uint64_t ScrollPosition() const { return m_scrollPos; }
    int Page() const { return m_page; }
    int BytesPerRow() const { return m_bytesPerRow; }
    int RowHeight() const { return m_rowHeight; }
    int CharWidth() const { return m_charWidth; }
    bool WideOffsets() const { return m_wideOffsets != FALSE; }
    uint64_t SelectionStart() const { return m_selStart; }
    uint64_t SelectionEnd() const { return m_selEnd; }
    POINT Caret() const { return POINT{m_caretColumn, m_caretRow}; }
    // The text of the row that starts at `offset`, as it is drawn.
    std::wstring RowText(uint64_t offset) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    uint8_t ReadByte(uint64_t offset) const;
    uint64_t Size() const;
    void FitBytesPerRow();
    void Recompute();
    void UpdateScrollBar(BOOL redraw);
    void OnSize(int cx, int cy);
    void OnVScroll(int code);
    void Paint(HDC target);
    void PlaceCaret();
    void OnLButtonDown(UINT flags, POINT point);

    uint64_t m_scrollRange = 0;
    uint64_t m_scrollPos = 0;
    int m_page = 1;
    int m_bytesPerRow = 8;
    int m_rowHeight = 16;
    int m_charWidth = 10;
    int m_clientWidth = 0, m_clientHeight = 0;
    BOOL m_wideOffsets = FALSE;
    IByteSource* m_source = nullptr;
    wnd::CFont m_font;
    COLORREF m_textColour = RGB(0, 0, 0), m_backgroundColour = RGB(255, 255, 255);
    uint64_t m_selStart = kNoSelection, m_selEnd = kNoSelection;
    int m_caretColumn = 0, m_caretRow = 0;
    uint64_t m_clickOffset = 0;
    int m_clickArea = 0;
};

}  // namespace controls
