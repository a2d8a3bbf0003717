#pragma once
// A tree view with columns: a header over a tree, scrolled sideways together by a
// scroll bar of their own. Each item's text holds every column's text, each one
// followed by a tab; the tree draws column 0 and the control draws the rest.

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <string>

#include "wnd/Header.h"
#include "wnd/ScrollBar.h"
#include "wnd/Static.h"
#include "wnd/TreeView.h"

namespace controls {

// What a left-button press in the tree posts to the column tree, which posts it on to its parent.
const UINT WM_COLUMNTREE_LBUTTONDOWN = WM_USER + 101;

class CCustomTreeChildCtrl : public wnd::CTreeCtrl {
public:
    int m_nFirstColumnWidth = 0;
    int m_nOffsetX = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Whether the point lies on an item as clicks see it: its button, icons or column-0 text.
    HTREEITEM ItemAtPoint(POINT point) const;

private:
    void OnPaint();
};

class CColumnTreeCtrl : public wnd::CStatic {
public:
    static const int kMaxColumns = 16;
    enum { kHeaderId = 1, kTreeId = 2, kScrollBarId = 3, kCornerHeaderId = 4 };

    BOOL Create(DWORD style, const RECT& rect, wnd::CWnd* parent, UINT id);
    virtual void Initialize();

    // The header's index of the new column; -1 when the control holds all the columns it can.
    int InsertColumn(int index, const std::wstring& title, int format = HDF_LEFT, int width = -1);
    void SetItemText(HTREEITEM item, int column, const std::wstring& text);
    void UpdateColumns();
    void Reposition();

    // The owner's colours for the rows' texts and behind them; CLR_NONE keeps the system's.
    void SetColours(COLORREF text, COLORREF background);
    COLORREF Background() const;
    COLORREF TextColour() const { return m_text; }

    int ColumnCount() const { return m_Header.GetItemCount(); }
    int HorizontalOffset() const { return m_xOffset; }

    CCustomTreeChildCtrl m_Tree;
    wnd::CHeaderCtrl m_Header;
    wnd::CHeaderCtrl m_Header2;
    wnd::CScrollBar m_horScroll;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);

private:
    LRESULT OnCustomDraw(NMTVCUSTOMDRAW* draw);
    LRESULT OnHeaderDraw(NMCUSTOMDRAW* draw);
    void DrawRow(NMTVCUSTOMDRAW* draw);
    void OnHScroll(int code);
    void OnPaint();
    void ReadHeaderHeight();
    int ContentWidth() const;
    static const UINT kRepositionLater = WM_USER + 102;
    std::array<wnd::CWnd*, 4> Children() { return {&m_Tree, &m_Header, &m_Header2, &m_horScroll}; }

    COLORREF m_text = CLR_NONE, m_background = CLR_NONE;
    int m_cyHeader = 0;
    int m_cxTotal = 0;
    int m_xOffset = 0;
    int m_uMinFirstColWidth = 100;
    int m_xPos = 6;
    BOOL m_bHeaderChangesBlocked = FALSE;
    int m_arrColWidths[kMaxColumns] = {};
    int m_arrColFormats[kMaxColumns] = {};
};

}  // namespace controls
