#pragma once
// A two-level tree in a skinned report list: group rows that expand and collapse,
// each followed by its item rows. Every row lives in the control's row vector; the
// list shows the visible ones, each list item carrying its row's index as data.

#include <map>
#include <string>
#include <vector>

#include "SkinListCtrlEx.h"

namespace controls {

struct TreeListRow {
    BYTE level = 0;  // 0 group row, 1 item row; also the list item's indent
    BYTE image = 0;
    BYTE check = 0;  // 0 no check box, 1 unchecked, 2 checked
    std::vector<std::wstring> texts;
    BYTE collapsed = 1;
    void* userData = nullptr;
    int listPosition = -1;
    int parent = -1;
};

class CSkinTreeListCtrl : public CSkinListCtrlEx {
public:
    CSkinTreeListCtrl() { m_rows.reserve(40000); }

    // The new row's index, or -1 when nothing was added.
    virtual int AddRow(LPCWSTR text, int image, int level, int check);
    virtual int InsertRowItem(int position, int rowIndex, TreeListRow& row);
    // True when the tree took the click (expander or check box).
    virtual bool OnItemClick(NMITEMACTIVATE* record);

    void UpdateHeaderCheck() override;
    void SetCheck(int item, BOOL check, BOOL notify) override;
    BOOL GetCheck(int item, BOOL strict) override;
    void ApplyAttributes(const std::vector<std::wstring>& attributes) override;

    void ExpandItem(int listItem);
    BOOL SetRowText(int row, int column, LPCWSTR text);
    void SetRowData(int row, void* data) {
        if (row >= 0 && static_cast<size_t>(row) < m_rows.size()) m_rows[static_cast<size_t>(row)].userData = data;
    }
    void* GetItemData(int listItem);
    int FindItemByData(int rowIndex);
    const std::vector<TreeListRow>& GetRows() const { return m_rows; }
    void DeleteAllRows();
    int GroupCount() const { return static_cast<int>(m_groups.size()); }

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    // The row a list item shows, or null.
    TreeListRow* RowOf(int listItem);
    int RowIndexOf(int listItem);
    void Expand(int row, bool recursive, int position);
    void Collapse(int row, int listItem);
    // Expands a collapsed row or collapses an expanded one, as the user asks.
    void Toggle(int listItem);
    // After a user's expand or collapse: every shown row learns its place again.
    void Renumber();
    void SetCheckImage(int listItem, int stateImage);
    // Stores the check in the item's row and reports it; null for a row without a check box.
    TreeListRow* StoreCheck(int item, BOOL check);
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw) override;
    void DrawGroupCell(NMLVCUSTOMDRAW* draw, const TreeListRow& row);

    std::vector<TreeListRow> m_rows;
    std::map<int, int> m_groups;
    COLORREF m_highlight = 0xFFFFFF;
    COLORREF m_highlightText = 0;
    COLORREF m_groupText = 0;
    bool m_settingCheck = false;
};

}  // namespace controls
