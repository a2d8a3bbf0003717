#pragma once
// The tree list drawn as a grouped list: group rows are headings with a line
// through their width and an expander button, item rows indented entries with a
// check box; the row under the mouse is highlighted, and checking a group checks
// its items while the group's check follows its items.

#include <functional>
#include <string>

#include "SkinTreeListCtrl.h"

namespace controls {

// The text shortened from its end until the rest and "..." fit `room`; the text
// itself when it fits.
std::wstring ShortenText(const std::wstring& text, int room, const std::function<int(const std::wstring&)>& width);

class CSkinTreeListCtrlGroup : public CSkinTreeListCtrl {
public:
    CSkinTreeListCtrlGroup();

    void SetCheck(int item, BOOL check, BOOL notify) override;
    void CheckAll(BOOL check) override;
    void ApplyAttributes(const std::vector<std::wstring>& attributes) override;
    bool OnItemClick(NMITEMACTIVATE* record) override;

    bool Prepose() const { return m_prepose; }
    int HoverItem() const { return m_hoverItem; }
    COLORREF HoverColor() const { return m_hoverColour; }
    // The left click on a check box: groups pass the new check to their items first.
    void ToggleCheck(int item);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    LRESULT OnColumnClick(NMLISTVIEW* notice) override;
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw) override;
    void DrawCell(HDC dc, int item, int column);
    void RedrawItem(int item);
    // The group row's list item before `item`, or -1.
    int GroupItemOf(int item);
    // Item rows of the group row `groupRow`, in order.
    std::vector<int> ItemRowsOf(int groupRow) const;
    bool ItemsShown(int groupItem);

    bool m_prepose = false;
    COLORREF m_hoverColour = 0xFFF9F5;
    COLORREF m_lineColour = 0xE0C1B2;
    COLORREF m_borderColour = 0xCEA27D;
    bool m_lostHighlight = false;
    int m_textMargin = 4;
    int m_itemIndent = 16;
    int m_hoverItem = -1;
    wnd::CImageList m_expanderImages;
};

}  // namespace controls
