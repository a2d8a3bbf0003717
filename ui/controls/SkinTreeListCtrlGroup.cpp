/*
 * Paints the list cell by cell and turns mouse positions into expanding, checking and hovering.
 * List items are the rows on show, while m_rows also holds the rows of collapsed groups, so
 * methods go from item to row through RowOf or RowIndexOf. Clicks run through OnItemClick to
 * Toggle or ToggleCheck, and a changed check goes on to SetCheck and the row's group. OnCustomDraw
 * hands each cell to DrawCell; OnItemClick tests the same pixel offsets that DrawCell draws at, so
 * the two must change together.
 */
#include "SkinTreeListCtrlGroup.h"

#include <windowsx.h>

#include "wnd/Dc.h"
#include "wnd/GdiObject.h"
#include "wnd/Image.h"

namespace controls {

std::wstring ShortenText(const std::wstring& text, int room, const std::function<int(const std::wstring&)>& width) {
    if (width(text) <= room) return text;
    // The longest start that fits with "...": found by halving, since a settings file or a
    // disk can hold texts long enough that measuring every length would stall the drawing.
    size_t fits = 0, tooLong = text.size();
    // Throughout, fits is a length that fits, or 0, and tooLong one that does not. With 10 units a
    // character, a text of 10 and room for 60, the middles 5, 2, 3 and 4 leave fits at 3: three
    // letters and the dots take exactly 60. This relies on the width growing with the length.
    while (tooLong - fits > 1) {
        size_t middle = fits + (tooLong - fits) / 2;
        if (width(text.substr(0, middle) + L"...") <= room) fits = middle;
        else tooLong = middle;
    }
    return text.substr(0, fits) + L"...";
}

CSkinTreeListCtrlGroup::CSkinTreeListCtrlGroup() {
    // COLORREF keeps blue in the high byte: 0xFCE2CD is red 205, green 226, blue 252.
    m_highlight = 0xFCE2CD;
    m_highlightText = 0;
    m_groupText = 0xCD5900;
}

void CSkinTreeListCtrlGroup::ApplyAttributes(const std::vector<std::wstring>& attributes) {
    m_prepose = !GetAttribute(attributes, L"Prepose", false).empty();
    // With Prepose the margin of 16 leaves the expander, 16 wide, its place left of the heading.
    m_textMargin = m_prepose ? 16 : 4;
    COLORREF colour = 0;
    if (ParseColour(GetAttribute(attributes, L"HoverClr:", true), &colour)) m_hoverColour = colour;
    if (ParseColour(GetAttribute(attributes, L"GrpLineClr:", true), &colour)) m_lineColour = colour;
    if (ParseColour(GetAttribute(attributes, L"HighLightBrdClr:", true), &colour)) m_borderColour = colour;
    std::wstring lost = GetAttribute(attributes, L"LostHighLight:", false);
    m_lostHighlight = !lost.empty() && lost != L"0";
    std::wstring button = GetAttribute(attributes, L"TreeBtn:", false);
    if (!button.empty() && m_settings) {
        wnd::CBitmap bitmap(wnd::LoadImageFile(SettingPath(L"CurrentSkinPath") + button));
        if (bitmap && m_expanderImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 1)) {
            // Red pixels become the mask, so they are drawn transparent. DrawCell gets this list
            // back through LVM_GETIMAGELIST with LVSIL_NORMAL.
            m_expanderImages.Add(bitmap, RGB(255, 0, 0));
            CSkinListCtrl::SetImageList(m_expanderImages, LVSIL_NORMAL);
            m_header.SetCheckImages(m_expanderImages);
        }
    }
    CSkinTreeListCtrl::ApplyAttributes(attributes);
}

int CSkinTreeListCtrlGroup::GroupItemOf(int item) {
    for (int i = item - 1; i >= 0; --i) {
        TreeListRow* row = RowOf(i);
        if (row && row->level == 0) return i;
    }
    return -1;
}

std::vector<int> CSkinTreeListCtrlGroup::ItemRowsOf(int groupRow) const {
    std::vector<int> rows;
    // A group's rows follow it directly in m_rows, up to the next row of level 0. groupRow must be
    // a real index: -1 would wrap to 0 and collect rows from the top.
    for (size_t r = static_cast<size_t>(groupRow) + 1; r < m_rows.size() && m_rows[r].level > 0; ++r)
        rows.push_back(static_cast<int>(r));
    return rows;
}

// Looks at the very next list item: when it belongs to this group, the group is open. A collapsed
// group and an empty one both give false.
bool CSkinTreeListCtrlGroup::ItemsShown(int groupItem) {
    int groupRow = RowIndexOf(groupItem);
    int next = RowIndexOf(groupItem + 1);
    return groupRow >= 0 && next >= 0 && m_rows[static_cast<size_t>(next)].level > 0 &&
           m_rows[static_cast<size_t>(next)].parent == groupRow;
}

// Checks are 0 for no box, 1 for unchecked and 2 for checked. With notify the row is stored and
// its group brought in line; without it only the item's image and the header are updated.
void CSkinTreeListCtrlGroup::SetCheck(int item, BOOL check, BOOL notify) {
    if (item < 0 || item >= GetItemCount()) return;
    if (notify) {
        // Stored first, since the loop below reads the item's own check from m_rows too; a stale 1
        // there would keep the group unchecked.
        TreeListRow* row = StoreCheck(item, check);
        if (!row) return;
        if (row->level > 0) {
            int groupItem = GroupItemOf(item);
            int groupRow = RowIndexOf(groupItem);
            if (groupRow >= 0) {
                const TreeListRow& group = m_rows[static_cast<size_t>(groupRow)];
                if (group.check == 2 && !check) {
                    CSkinTreeListCtrl::SetCheck(groupItem, FALSE, TRUE);
                } else if (group.check == 1 && check) {
                    bool allChecked = true;
                    // Rows with check 0 do not hold the group back: 2, 0, 2 counts as all checked,
                    // while 2, 1, 2 leaves the group as it is.
                    for (int r : ItemRowsOf(groupRow))
                        if (m_rows[static_cast<size_t>(r)].check == 1) allChecked = false;
                    if (allChecked) CSkinTreeListCtrl::SetCheck(groupItem, TRUE, TRUE);
                }
            }
        }
    }
    SetCheckImage(item, check ? 2 : 1);
    UpdateHeaderCheck();
}

void CSkinTreeListCtrlGroup::CheckAll(BOOL check) {
    int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        CSkinTreeListCtrl::SetCheck(i, check, TRUE);
        int rowIndex = RowIndexOf(i);
        // The items of an open group get their turn in the outer loop, so only the hidden rows of
        // a closed group are handled below.
        if (rowIndex < 0 || m_rows[static_cast<size_t>(rowIndex)].level != 0 || ItemsShown(i)) continue;
        for (int r : ItemRowsOf(rowIndex)) {
            TreeListRow& row = m_rows[static_cast<size_t>(r)];
            if (row.check == 0) continue;
            row.check = check ? 2 : 1;
            // A hidden row has no list item, so the event carries -1 and the row is known by its
            // userData.
            Raise(StrelEvent::CheckChanged, -1, check ? 1 : 0, reinterpret_cast<LONG_PTR>(row.userData));
        }
    }
    UpdateHeaderCheck();
}

void CSkinTreeListCtrlGroup::ToggleCheck(int item) {
    int rowIndex = RowIndexOf(item);
    if (rowIndex < 0) return;
    BOOL c = GetCheck(item, FALSE);
    SetRedraw(FALSE);
    if (m_rows[static_cast<size_t>(rowIndex)].level == 0) {
        if (ItemsShown(item)) {
            for (int i = item + 1; i < GetItemCount(); ++i) {
                TreeListRow* row = RowOf(i);
                if (!row || row->level == 0) break;
                // The base method is called because this class's own would also look for the group
                // at each item and, when unchecking, change it at the first one, before the rest.
                CSkinTreeListCtrl::SetCheck(i, !c, TRUE);
            }
        } else {
            for (int r : ItemRowsOf(rowIndex)) {
                TreeListRow& row = m_rows[static_cast<size_t>(r)];
                if (row.check == 0) continue;
                row.check = c ? 1 : 2;
                Raise(StrelEvent::CheckChanged, -1, c ? 0 : 1, reinterpret_cast<LONG_PTR>(row.userData));
            }
        }
    }
    SetRedraw(TRUE);
    // The clicked row comes last, by which time a group's items have been given the new check. For
    // an item row this call is what brings its group in line.
    SetCheck(item, !c, TRUE);
}

// True means the click is used up, even where it changes nothing, such as in the indent of an item
// row.
bool CSkinTreeListCtrlGroup::OnItemClick(NMITEMACTIVATE* record) {
    if (m_rows.empty() || !record) return false;
    int item = record->iItem;
    TreeListRow* row = RowOf(item);
    if (!row) return false;
    int x = record->ptAction.x;
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    SendMessage(LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&bounds));
    bool group = row->level == 0;
    // With Prepose only a group can match: level 0 takes x from 1 to 15, whereas level 1 would
    // need x both above 16 and below 16. Otherwise the expander is the last 16 pixels of a group's
    // row.
    bool onExpander = m_prepose ? (x < 16 && x > 16 * row->level) : (group && x > bounds.right - 16);
    if (onExpander) {
        Toggle(item);
        return true;
    }
    if (group) {
        bool onBox = m_prepose ? (x > 16 && x < 32) : (x < 16);
        if (onBox && row->check != 0) {
            ToggleCheck(item);
            return true;
        }
        return !m_prepose && x < 16;
    }
    // The box starts after margin and indent, as in DrawCell: at 4 + 16 = 20, or 16 + 16 = 32 with
    // Prepose.
    int zone = m_textMargin + m_itemIndent;
    // Left of the box, or on its place in a row that has none, the click is taken without a
    // change; further right it is left to the caller.
    if (x < zone || row->check == 0) return x <= zone + 16;
    if (x <= zone + 16) {
        ToggleCheck(item);
        return true;
    }
    return false;
}

LRESULT CSkinTreeListCtrlGroup::OnColumnClick(NMLISTVIEW* notice) {
    int columns = m_header.IsWindow() ? m_header.GetItemCount() : 0;
    if (m_header.GetCheckImages() && GetItemCount() > 0 && columns > 0 && notice->iSubItem == columns - 1) {
        RECT r = {};
        m_header.GetItemRect(notice->iSubItem, r);
        POINT at = CursorInClient();
        if (at.x >= r.right - 19 && at.x <= r.right - 3) {
            int image = m_header.GetCheckImage() == 1 ? 0 : 1;
            m_header.SetCheckImage(image);
            SetRedraw(FALSE);
            // Goes from the bottom up, since opening or closing a group shifts the items below it;
            // those above, still to come, keep their numbers.
            for (int i = GetItemCount() - 1; i >= 0; --i) {
                int rowIndex = RowIndexOf(i);
                if (rowIndex < 0) continue;
                TreeListRow& row = m_rows[static_cast<size_t>(rowIndex)];
                if (row.level != 0 || (row.collapsed ? 0 : 1) == image) continue;
                if (image) Expand(rowIndex, false, i);
                else Collapse(rowIndex, i);
            }
            SetRedraw(TRUE);
            Renumber();
        }
    }
    return CSkinTreeListCtrl::OnColumnClick(notice);
}

void CSkinTreeListCtrlGroup::RedrawItem(int item) {
    if (item >= 0) SendMessage(LVM_REDRAWITEMS, item, item);
}

LRESULT CSkinTreeListCtrlGroup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEMOVE) {
        LVHITTESTINFO hit = {};
        hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int item = static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        int top = static_cast<int>(SendMessage(LVM_GETTOPINDEX));
        int page = static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE));
        if (item >= 0 && (item < top || item > top + page)) item = -1;
        if (item != m_hoverItem) {
            int old = m_hoverItem;
            // Cleared first, so the old row is painted without the highlight whenever its redraw
            // comes. It stays -1 over a selected row, which keeps its own look.
            m_hoverItem = -1;
            RedrawItem(old);
            if (item >= 0 && !(GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED)) {
                m_hoverItem = item;
                RedrawItem(item);
            }
        }
    } else if (message == WM_RBUTTONDOWN) {
        LVHITTESTINFO hit = {};
        hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int item = static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        TreeListRow* row = RowOf(item);
        if (row && row->check != 0 && (hit.flags & LVHT_ONITEMSTATEICON)) ToggleCheck(item);
    }
    return CSkinTreeListCtrl::WindowProc(message, wParam, lParam);
}

bool CSkinTreeListCtrlGroup::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_DBLCLK) {
        auto* record = reinterpret_cast<NMITEMACTIVATE*>(lParam);
        bool taken = OnItemClick(record);
        *result = taken ? 1 : 0;
        if (!taken && m_sink) {
            if (record->iItem < 0) {
                *result = 0;
                return true;
            }
            RECT last = {};
            int columns = m_header.IsWindow() ? m_header.GetItemCount() : 0;
            if (columns > 0) m_header.GetItemRect(columns - 1, last);
            // Moves the point into the expander zone that OnItemClick tests, so a double click on
            // a heading's text opens or closes the group. The record passed with the event carries
            // this moved point.
            record->ptAction.x = m_prepose ? 10 : last.right - 10;
            *result = OnItemClick(record) ? 1 : 0;
            Raise(StrelEvent::DoubleClick, Self(), reinterpret_cast<LONG_PTR>(record), 0);
        }
        return true;
    }
    return CSkinTreeListCtrl::OnChildNotify(message, wParam, lParam, result);
}

LRESULT CSkinTreeListCtrlGroup::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        wnd::CSelectObject font(draw->nmcd.hdc, GetFont());
        DrawCell(draw->nmcd.hdc, static_cast<int>(draw->nmcd.dwItemSpec), draw->iSubItem);
        return CDRF_SKIPDEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

void CSkinTreeListCtrlGroup::DrawCell(HDC dc, int item, int column) {
    TreeListRow* row = RowOf(item);
    if (!row) return;
    int columns = m_header.IsWindow() ? m_header.GetItemCount() : 1;
    RECT cell = {};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    SendMessage(LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&cell));
    // For column 0 the message gives the bounds of the whole row, so the cell is cut where column
    // 1 starts. A single column keeps the full width.
    if (column == 0 && columns > 1) {
        RECT next = {};
        next.top = 1;
        next.left = LVIR_BOUNDS;
        SendMessage(LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&next));
        cell.right = next.left;
    }
    bool selected = (GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    bool focused = ::GetFocus() == m_hWnd;
    COLORREF textColour = 0;
    // Each cell draws its part of one frame round the row: top and bottom lines in every cell, the
    // left line only in the first column and the right only in the last.
    auto borderedFill = [&](COLORREF colour) {
        RECT fill = cell;
        fill.top += 1;
        if (column == 0) fill.left += 1;
        wnd::CBrush brush(::CreateSolidBrush(colour));
        ::FillRect(dc, &fill, brush);
        textColour = m_highlightText;
        wnd::CBrush border(::CreateSolidBrush(m_borderColour));
        RECT line = {cell.left, cell.top + 1, cell.right, cell.top + 2};
        ::FillRect(dc, &line, border);
        line = RECT{cell.left, cell.bottom - 2, cell.right, cell.bottom - 1};
        ::FillRect(dc, &line, border);
        if (column == 0) {
            line = RECT{cell.left, cell.top + 1, cell.left + 1, cell.bottom - 1};
            ::FillRect(dc, &line, border);
        }
        if (column == columns - 1) {
            line = RECT{cell.right - 1, cell.top + 1, cell.right, cell.bottom - 1};
            ::FillRect(dc, &line, border);
        }
    };
    // A selected row gets no fill here while the focus is elsewhere, unless LostHighLight is on.
    if (!selected) {
        if (item == m_hoverItem) {
            borderedFill(m_hoverColour);
        } else {
            wnd::CBrush brush(::CreateSolidBrush((item & 1) ? m_oddColour : m_evenColour));
            ::FillRect(dc, &cell, brush);
        }
    } else if (focused || m_lostHighlight) {
        borderedFill(m_highlight);
    }
    ::SetBkMode(dc, TRANSPARENT);
    HIMAGELIST expander = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_NORMAL));
    HIMAGELIST state = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_STATE));
    HIMAGELIST small = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL));
    // The overlay bits, 8 to 11 of the item state, choose the expander image: 0x0100 gives image
    // 1.
    int overlay = static_cast<int>((GetItemState(item, LVIS_OVERLAYMASK) & LVIS_OVERLAYMASK) >> 8);
    int middle = (cell.top + cell.bottom) / 2;
    bool group = row->level == 0;
    auto drawText = [&](RECT r, COLORREF colour) {
        const std::wstring& text = static_cast<size_t>(column) < row->texts.size() ? row->texts[static_cast<size_t>(column)]
                                                                                : std::wstring();
        r.left += 2;
        r.top += 2;
        std::wstring shown = ShortenText(text, r.right - r.left, [&](const std::wstring& t) {
            SIZE size = {};
            ::GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &size);
            return static_cast<int>(size.cx);
        });
        ::SetTextColor(dc, colour);
        ::DrawTextW(dc, shown.c_str(), -1, &r, DT_EXPANDTABS | DT_SINGLELINE | DT_NOPREFIX);
        // Measured again after shortening, because the returned right end is where a heading's
        // line takes over.
        SIZE size = {};
        ::GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
        return r.left + size.cx;
    };
    auto groupLine = [&](int from, int to) {
        if (from >= to) return;
        wnd::CBrush line(::CreateSolidBrush(m_lineColour));
        RECT r = {from, middle, to, middle + 1};
        ::FillRect(dc, &r, line);
    };
    COLORREF itemColour = selected || item == m_hoverItem ? m_highlightText : textColour;
    if (!selected && item != m_hoverItem) itemColour = static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR));

    if (column > 0) {
        if (group) {
            if (!m_prepose && column == columns - 1) {
                if (expander) ImageList_Draw(expander, overlay, dc, cell.right - 16, cell.top + 2, ILD_TRANSPARENT);
                // Leaves 2 pixels between line and image: with cell.right at 200 the image starts
                // at 184 and the line ends at 182.
                cell.right -= 18;
            }
            groupLine(cell.left, cell.right);
        } else {
            drawText(cell, itemColour);
        }
        return;
    }
    int x = cell.left;
    if (m_prepose && group) {
        if (expander) ImageList_Draw(expander, overlay, dc, x, middle - 8, ILD_TRANSPARENT);
    }
    x += m_textMargin;
    int stateImage = StateImage(item);
    if (row->check != 0 && state) {
        if (!group) x += m_itemIndent;
        // State images count from 1 and 0 means none, while the image list counts from 0.
        if (stateImage > 0) ImageList_Draw(state, stateImage - 1, dc, x, middle - 6, ILD_TRANSPARENT);
        x += 16;
    }
    if (small) {
        ImageList_Draw(small, row->image, dc, x, middle - 8, ILD_TRANSPARENT);
        x += 16;
    }
    RECT text = cell;
    text.left = x;
    // With one column, column 0 is also the last, so the expander has to be drawn here.
    if (group && cell.right > cell.left && !m_prepose && columns == 1) {
        if (expander) ImageList_Draw(expander, overlay, dc, cell.right - 16, cell.top + 2, ILD_TRANSPARENT);
        text.right -= 18;
    }
    int end = drawText(text, group ? m_groupText : itemColour);
    if (group && cell.right > cell.left) groupLine(end + 4, text.right);
}

}  // namespace controls
