/*
 * Keeps a two-level tree in a row vector and shows part of it in a flat list. Adding a group row
 * also makes its list item, while an item row is only stored until its group is expanded;
 * collapsing deletes those list items again but keeps the rows. Each list item carries its row's
 * index, which leads from a click, a check or a drawing request back to the row, and each row
 * remembers its list position or -1. Row order is therefore the structure: a group's items follow
 * it directly, and the positions must be corrected whenever list items come or go.
 */
#include "SkinTreeListCtrl.h"

#include <windowsx.h>

#include "wnd/GdiObject.h"

namespace controls {

// The pointer goes into m_rows, so it must not be kept across an AddRow or DeleteAllRows.
TreeListRow* CSkinTreeListCtrl::RowOf(int listItem) {
    int index = RowIndexOf(listItem);
    return index < 0 ? nullptr : &m_rows[static_cast<size_t>(index)];
}

// The stored index is checked against the vector as well, because a list item can exist before its
// row is stored (AddRow inserts first) or after the rows are cleared.
int CSkinTreeListCtrl::RowIndexOf(int listItem) {
    if (listItem < 0 || listItem >= GetItemCount()) return -1;
    LVITEMW info = {};
    info.mask = LVIF_PARAM;
    info.iItem = listItem;
    if (!GetItem(info) || info.lParam < 0 || static_cast<size_t>(info.lParam) >= m_rows.size()) return -1;
    return static_cast<int>(info.lParam);
}

// The list asks through LVN_ITEMCHANGING while the state is being set, and OnChildNotify refuses
// box changes unless this flag is up.
void CSkinTreeListCtrl::SetCheckImage(int listItem, int stateImage) {
    m_settingCheck = true;
    SetItemState(listItem, INDEXTOSTATEIMAGEMASK(stateImage), LVIS_STATEIMAGEMASK);
    m_settingCheck = false;
}

int CSkinTreeListCtrl::AddRow(LPCWSTR text, int image, int level, int check) {
    if (!text) return -1;
    // -1 lets the list decide: an unchecked box when it has the check-box style, otherwise no box.
    if (check == -1) check = (SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE) & LVS_EX_CHECKBOXES) ? 1 : 0;
    TreeListRow row;
    row.level = static_cast<BYTE>(level);
    row.image = static_cast<BYTE>(image);
    row.check = check == 0 ? 0 : check == 2 ? 2 : 1;
    int columns = m_header.IsWindow() ? m_header.GetItemCount() : 0;
    row.texts.assign(static_cast<size_t>(columns > 0 ? columns : 1), std::wstring());
    row.texts[0] = text;
    int index = static_cast<int>(m_rows.size());

    if (level == 0) {
        // The key is the group's running number and the value its row index, so the last entry is
        // the group that new item rows join.
        m_groups[static_cast<int>(m_groups.size())] = index;
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT | LVIF_PARAM | LVIF_STATE;
        item.iItem = GetItemCount();
        item.pszText = const_cast<LPWSTR>(text);
        item.iImage = image;
        item.lParam = index;
        item.state = INDEXTOSTATEIMAGEMASK(row.check == 2 ? 2 : 1);
        item.stateMask = LVIS_STATEIMAGEMASK;
        row.listPosition = InsertItem(item);
        m_rows.push_back(row);
        // Comes after the push because SetCheck finds the row through the list item's index. It
        // sets the box and also raises the check event.
        if (row.check == 2 && row.listPosition >= 0) SetCheck(row.listPosition, TRUE, TRUE);
    } else if (level == 1 && !m_groups.empty()) {
        int groupIndex = m_groups.rbegin()->second;
        row.parent = groupIndex;
        m_rows.push_back(row);
        const TreeListRow& group = m_rows[static_cast<size_t>(groupIndex)];
        // An unchecked item clears its group's check, but a checked one sets it only as the
        // group's first item. With an unchecked group at row 0, a checked row 1 checks the group,
        // an unchecked row 2 clears it, and a checked row 3 leaves it cleared.
        if (row.check != group.check && group.listPosition >= 0) {
            if (row.check == 1) SetCheck(group.listPosition, FALSE, TRUE);
            else if (row.check == 2 && index == groupIndex + 1) SetCheck(group.listPosition, TRUE, TRUE);
        }
    } else {
        return -1;
    }
    UpdateHeaderCheck();
    return index;
}

// Builds the list item for a stored row. The insert carries only the first column, so the other
// texts are set one by one; the box is set through SetCheckImage, which neither changes the row
// nor raises an event.
int CSkinTreeListCtrl::InsertRowItem(int position, int rowIndex, TreeListRow& row) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT | LVIF_PARAM | LVIF_STATE;
    item.iItem = position;
    item.pszText = const_cast<LPWSTR>(row.texts.empty() ? L"" : row.texts[0].c_str());
    item.iImage = row.image;
    item.iIndent = row.level;
    item.lParam = rowIndex;
    item.state = INDEXTOSTATEIMAGEMASK(row.check);
    item.stateMask = LVIS_STATEIMAGEMASK;
    int at = InsertItem(item);
    if (at < 0) return at;
    // The list view gives a new item of a check-box list an unchecked box whatever
    // the insert asked: the row's own check is applied afterwards.
    if (row.check != 0) SetCheckImage(at, row.check);
    for (size_t column = 1; column < row.texts.size(); ++column) {
        LVITEMW sub = {};
        sub.iSubItem = static_cast<int>(column);
        sub.pszText = const_cast<LPWSTR>(row.texts[column].c_str());
        SendMessage(LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&sub));
    }
    row.listPosition = at;
    return at;
}

// `position` is the list item of the row itself. The row must be collapsed, since its items are
// inserted without asking whether they are already shown; Toggle tests this first.
void CSkinTreeListCtrl::Expand(int rowIndex, bool recursive, int position) {
    TreeListRow& row = m_rows[static_cast<size_t>(rowIndex)];
    row.collapsed = 0;
    BYTE level = row.level;
    ++position;
    int inserted = 0;
    size_t r = static_cast<size_t>(rowIndex) + 1;
    while (r < m_rows.size() && m_rows[r].level > level) {
        TreeListRow& child = m_rows[r];
        if (InsertRowItem(position, static_cast<int>(r), child) >= 0) {
            ++position;
            ++inserted;
        }
        if (recursive) child.collapsed = 0;
        ++r;
        // Rows below a child that stays collapsed are passed over and remain without a list item.
        if (child.collapsed)
            while (r < m_rows.size() && m_rows[r].level > child.level) ++r;
    }
    // Shown rows behind the group move down: with two items inserted under list item 0, the next
    // group goes from position 1 to 3.
    for (; r < m_rows.size(); ++r)
        if (m_rows[r].listPosition >= 0) m_rows[r].listPosition += inserted;
}

void CSkinTreeListCtrl::Collapse(int rowIndex, int listItem) {
    TreeListRow& row = m_rows[static_cast<size_t>(rowIndex)];
    row.collapsed = 1;
    SetRedraw(FALSE);
    int deleted = 0;
    for (;;) {
        // The item to delete is always the next one, because the list closes up after each
        // deletion. The loop ends at a row of the same or a higher level, or at the end of the
        // list.
        int child = RowIndexOf(listItem + 1);
        if (child < 0 || m_rows[static_cast<size_t>(child)].level <= row.level) break;
        DeleteItem(listItem + 1);
        m_rows[static_cast<size_t>(child)].listPosition = -1;
        ++deleted;
    }
    SetRedraw(TRUE);
    // The removed rows already hold -1, so only the rows shown further down move up.
    for (size_t r = static_cast<size_t>(rowIndex) + 1; r < m_rows.size(); ++r)
        if (m_rows[r].listPosition > listItem) m_rows[r].listPosition -= deleted;
}

void CSkinTreeListCtrl::Renumber() {
    int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        TreeListRow* row = RowOf(i);
        if (!row) continue;
        row->listPosition = i;
        // The overlay index serves as the expander's state, 1 expanded and 0 collapsed;
        // DrawGroupCell reads it back to pick the image.
        SetItemState(i, INDEXTOOVERLAYMASK(row->collapsed ? 0 : 1), LVIS_OVERLAYMASK);
    }
}

void CSkinTreeListCtrl::Toggle(int listItem) {
    int index = RowIndexOf(listItem);
    if (index < 0) return;
    SetRedraw(FALSE);
    if (m_rows[static_cast<size_t>(index)].collapsed) Expand(index, false, listItem);
    else Collapse(index, listItem);
    SetRedraw(TRUE);
    Renumber();
}

void CSkinTreeListCtrl::ExpandItem(int listItem) {
    int index = RowIndexOf(listItem);
    if (index < 0) return;
    Expand(index, false, listItem);
    Renumber();
}

// Works on 16-pixel slots that match DrawGroupCell: x from 16 to 31 is the check box, and a
// smaller x is the expander. For a group, x from 1 to 15 toggles it; for an item row x would have
// to exceed 16, which cannot happen in this branch, so the click is not taken.
bool CSkinTreeListCtrl::OnItemClick(NMITEMACTIVATE* record) {
    if (m_rows.empty() || !record) return false;
    TreeListRow* row = RowOf(record->iItem);
    if (!row) return false;
    int x = record->ptAction.x;
    if (x > 15) {
        if (x <= 31 && row->check != 0) {
            SetCheck(record->iItem, !GetCheck(record->iItem, FALSE), TRUE);
            return true;
        }
        return false;
    }
    if (x > 16 * row->level) {
        Toggle(record->iItem);
        return true;
    }
    return false;
}

// With `notify` the row is updated and the event raised before the image changes, and a row
// without a check box stops the call. Without it only the image changes and the row keeps its
// stored check.
void CSkinTreeListCtrl::SetCheck(int item, BOOL check, BOOL notify) {
    // Bounded by the shown items: a collapsed group leaves rows without a list item.
    if (item < 0 || item >= GetItemCount()) return;
    if (notify && !StoreCheck(item, check)) return;
    SetCheckImage(item, check ? 2 : 1);
}

TreeListRow* CSkinTreeListCtrl::StoreCheck(int item, BOOL check) {
    TreeListRow* row = RowOf(item);
    if (!row || row->check == 0) return nullptr;
    row->check = check ? 2 : 1;
    Raise(StrelEvent::CheckChanged, item, check ? 1 : 0, reinterpret_cast<LONG_PTR>(row->userData));
    return row;
}

// The plain answer comes from the box shown in the list; the strict one also needs the row's
// stored check to agree.
BOOL CSkinTreeListCtrl::GetCheck(int item, BOOL strict) {
    if (item < 0 || item >= GetItemCount() || StateImage(item) != 2) return FALSE;
    if (!strict) return TRUE;
    TreeListRow* row = RowOf(item);
    return row && row->check == 2;
}

// Only group rows count. One unchecked group is enough for image 0; groups without a box are
// ignored, and with no groups at all the result is image 1.
void CSkinTreeListCtrl::UpdateHeaderCheck() {
    if (!m_header.IsWindow() || !m_header.GetImageList()) return;
    bool anyUnchecked = false;
    for (const auto& group : m_groups) anyUnchecked = anyUnchecked || m_rows[static_cast<size_t>(group.second)].check == 1;
    SetHeaderCheckImage(anyUnchecked ? 0 : 1);
}

BOOL CSkinTreeListCtrl::SetRowText(int row, int column, LPCWSTR text) {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || !text) return FALSE;
    TreeListRow& target = m_rows[static_cast<size_t>(row)];
    // The number of texts was fixed by the header's columns when the row was added, so a column
    // inserted later is refused for older rows.
    if (column < 0 || static_cast<size_t>(column) >= target.texts.size()) return FALSE;
    target.texts[static_cast<size_t>(column)] = text;
    // The row's own list item, wherever the groups before it leave it.
    if (target.level == 0 && target.listPosition >= 0) {
        LVITEMW sub = {};
        sub.iSubItem = column;
        sub.pszText = const_cast<LPWSTR>(text);
        SendMessage(LVM_SETITEMTEXTW, target.listPosition, reinterpret_cast<LPARAM>(&sub));
    }
    return TRUE;
}

void* CSkinTreeListCtrl::GetItemData(int listItem) {
    TreeListRow* row = RowOf(listItem);
    return row ? row->userData : nullptr;
}

// Searches from the start of the list for the item carrying this row index; a row that is not
// shown gives -1.
int CSkinTreeListCtrl::FindItemByData(int rowIndex) {
    LVFINDINFOW find = {};
    find.flags = LVFI_PARAM;
    find.lParam = rowIndex;
    return static_cast<int>(SendMessage(LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

// Rows and groups go together, as the groups hold row indexes. Once they are cleared, a lookup
// made while the list items are being deleted finds no row. The user data pointers are dropped,
// not freed.
void CSkinTreeListCtrl::DeleteAllRows() {
    m_rows.clear();
    m_groups.clear();
    DeleteAllItems();
    m_header.SetCheckImage(0);
}

void CSkinTreeListCtrl::ApplyAttributes(const std::vector<std::wstring>& attributes) {
    COLORREF colour = 0;
    // A colour is written with dots inside its token, so "HighLightClr:10.20.30" arrives here as
    // "10,20,30". A missing attribute gives an empty text, which fails to parse and keeps the
    // current colour.
    if (ParseColour(GetAttribute(attributes, L"HighLightClr:", true), &colour)) m_highlight = colour;
    if (ParseColour(GetAttribute(attributes, L"HighLightTxtClr:", true), &colour)) m_highlightText = colour;
    if (ParseColour(GetAttribute(attributes, L"GrpTextClr:", true), &colour)) m_groupText = colour;
    CSkinListCtrlEx::ApplyAttributes(attributes);
}

void CSkinTreeListCtrl::DrawGroupCell(NMLVCUSTOMDRAW* draw, const TreeListRow& row) {
    HDC dc = draw->nmcd.hdc;
    int item = static_cast<int>(draw->nmcd.dwItemSpec);
    RECT cell = {};
    // LVM_GETSUBITEMRECT takes its question in the rectangle itself: the column in `top`, the
    // wanted part in `left`.
    cell.top = draw->iSubItem;
    cell.left = LVIR_BOUNDS;
    SendMessage(LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&cell));
    bool selected = (GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    wnd::CBrush fill(::CreateSolidBrush(selected ? m_highlight : m_evenColour));
    ::FillRect(dc, &cell, fill);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, selected ? m_highlightText : m_groupText);
    RECT text = cell;
    if (draw->iSubItem == 0) {
        int x = cell.left;
        // Centres a 16-pixel image: a cell 20 high starting at 40 gives 42.
        int y = cell.top + (cell.bottom - cell.top - 16) / 2;
        HIMAGELIST expander = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_NORMAL));
        HIMAGELIST state = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_STATE));
        HIMAGELIST small = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL));
        int overlay = static_cast<int>((GetItemState(item, LVIS_OVERLAYMASK) & LVIS_OVERLAYMASK) >> 8);
        if (expander) ImageList_Draw(expander, overlay, dc, x, y, ILD_TRANSPARENT);
        x += 16;
        int stateImage = StateImage(item);
        // State images count from 1 with 0 for none, while the image list counts from 0.
        if (state && stateImage > 0) ImageList_Draw(state, stateImage - 1, dc, x, y, ILD_TRANSPARENT);
        x += 16;
        if (small) ImageList_Draw(small, row.image, dc, x, y, ILD_TRANSPARENT);
        // Each slot advances even when its image list is missing, so the text starts 48 pixels in,
        // plus the margin of 2, and the click areas stay where OnItemClick expects them.
        x += 16;
        text.left = x;
    }
    text.left += 2;
    text.top += 2;
    size_t column = static_cast<size_t>(draw->iSubItem);
    if (column < row.texts.size()) ::DrawTextW(dc, row.texts[column].c_str(), -1, &text, 0);
}

// Each stage has to ask for the next one, or the list would never offer the single cells. Group
// cells are drawn here in full and the default drawing skipped; item rows go to the base class.
LRESULT CSkinTreeListCtrl::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        const RECT& r = draw->nmcd.rc;
        if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return CDRF_SKIPDEFAULT;
        TreeListRow* row = RowOf(static_cast<int>(draw->nmcd.dwItemSpec));
        if (!row || row->level != 0) return CSkinListCtrlEx::OnCustomDraw(draw);
        DrawGroupCell(draw, *row);
        return CDRF_SKIPDEFAULT;
    }
    default:
        return CSkinListCtrlEx::OnCustomDraw(draw);
    }
}

bool CSkinTreeListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        auto* record = reinterpret_cast<NMITEMACTIVATE*>(lParam);
        if (header->code == LVN_ITEMCHANGING) {
            // The tree keeps its rows' checks itself: the list's own toggle on a box click is refused.
            auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
            // Only a change of the state image is a box change. Answering TRUE refuses it, while
            // selection and focus changes pass.
            bool boxChange = (change->uChanged & LVIF_STATE) &&
                             ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK);
            *result = boxChange && !m_settingCheck ? TRUE : FALSE;
            return true;
        }
        if (header->code == NM_CLICK) {
            bool taken = OnItemClick(record);
            if (!taken) Raise(StrelEvent::Click, Self(), reinterpret_cast<LONG_PTR>(record), 0);
            *result = taken ? 1 : 0;
            return true;
        }
        if (header->code == NM_DBLCLK) {
            bool taken = OnItemClick(record);
            *result = taken ? 1 : 0;
            if (!taken && m_sink) {
                // A double click outside the items is answered without raising an event.
                if (record->iItem < 0) {
                    *result = 0;
                    return true;
                }
                // Moves the click onto the expander: 10 is above 0, so a double click on a group's
                // text toggles it, but below 16, so an item row only raises the event. The page
                // receives the record with this changed x.
                record->ptAction.x = 10;
                *result = OnItemClick(record) ? 1 : 0;
                Raise(StrelEvent::DoubleClick, Self(), reinterpret_cast<LONG_PTR>(record), 0);
            }
            return true;
        }
    }
    return CSkinListCtrlEx::OnChildNotify(message, wParam, lParam, result);
}

}  // namespace controls
