#pragma once
// What the results browser's sources (ResultsDlg*.cpp) share beside the class:
// the names of the skin's items they switch together, moving child windows, and
// a list row's node and box.

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "varnis/FileNode.h"
#include "wnd/ListView.h"

namespace browser {

inline const wchar_t* const kPagingButtons[] = {L"BtnGoFirst", L"BtnGoBack", L"BtnGoNext", L"BtnGoLast"};
inline const wchar_t* const kListControls[] = {L"BtnGoFirst",       L"BtnGoBack",       L"BtnGoNext",
                                               L"BtnGoLast",        L"TextResultsCount", L"TextResultsSize",
                                               L"BtnCheckState",    L"TextCheckState"};
inline const wchar_t* const kTreeButtons[] = {L"BtnPath", L"BtnType", L"BtnDelete"};

// Moved windows paint themselves anew: a copy of their old pixels would carry what
// a pane moved before them painted over their old place.
inline void MoveTo(HWND window, const RECT& r) {
    if (window)
        ::SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

// A child's window rectangle in its parent's client coordinates; empty without a child.
inline RECT ChildRect(HWND parent, HWND child) {
    RECT r = {};
    if (!child) return r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline FileNode* RowNode(wnd::CListCtrl& list, int row) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!list.GetItem(item)) return nullptr;
    return reinterpret_cast<FileNode*>(item.lParam);
}

// The nodes of the rows the list shows, in row order (null where a row has none).
inline std::vector<FileNode*> PageNodes(wnd::CListCtrl& list) {
    std::vector<FileNode*> nodes;
    const int rows = list.GetItemCount();
    for (int row = 0; row < rows; ++row) nodes.push_back(RowNode(list, row));
    return nodes;
}

inline bool RowBox(wnd::CListCtrl& list, int row) { return (list.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) == 2; }

inline void SetRowBox(wnd::CListCtrl& list, int row, bool checked) {
    list.SetItemState(row, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
}

}  // namespace browser
