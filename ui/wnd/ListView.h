/*
 * Wraps the common list-view control: Create makes the child window, and the other methods each
 * send it one LVM_ message and cast the answer. Items and columns are passed by address in the
 * system's own structures, whose mask tells the control which fields count, so the caller must set
 * it.
 */
#pragma once
#include <commctrl.h>

#include "Wnd.h"

namespace wnd {

class CListCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CreateChild(WC_LISTVIEWW, L"", style, rect, parent, id);
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    // The position comes from item.iItem and iSubItem must be 0; the texts of further columns are
    // set afterwards with SetItem. Returns the index, or -1 on failure.
    int InsertItem(const LVITEMW& item) const {
        return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }
    BOOL SetItem(const LVITEMW& item) const { return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item))); }
    BOOL GetItem(LVITEMW& item) const { return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))); }
    BOOL DeleteItem(int index) const { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, index)); }
    BOOL DeleteAllItems() const { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    int InsertColumn(int index, const LVCOLUMNW& column) const {
        return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)));
    }
    // The search begins after start, so -1 includes the first item. To visit the selected items,
    // pass -1 with LVNI_SELECTED, then each result in turn, until -1 comes back.
    int GetNextItem(int start, UINT flags) const { return static_cast<int>(SendMessage(LVM_GETNEXTITEM, start, flags)); }
    // Under LVS_OWNERDATA this sets the number of virtual items; otherwise it only lets the
    // control reserve memory ahead.
    BOOL SetItemCount(int count) const { return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, count)); }
    // The zero is the mask and means that the whole set of extended styles is replaced, so styles
    // to be kept must be passed again. Returns the previous set.
    DWORD SetExtendedStyle(DWORD style) const {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style));
    }
    // Returns the list used before, or null. Without LVS_SHAREIMAGELISTS the control destroys its
    // list itself, so a list that a CImageList also owns needs that style.
    HIMAGELIST SetImageList(HIMAGELIST list, int kind) const {
        return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, kind, reinterpret_cast<LPARAM>(list)));
    }
    HWND GetHeader() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)); }
    BOOL EnsureVisible(int index, BOOL partialOk) const {
        return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, index, partialOk));
    }
    // Only the bits in mask change: state 0 with mask LVIS_SELECTED deselects and leaves the focus
    // alone. Index -1 applies the change to all items.
    BOOL SetItemState(int index, UINT state, UINT mask) const {
        LVITEMW item = {};
        item.state = state;
        item.stateMask = mask;
        return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item)));
    }
    UINT GetItemState(int index, UINT mask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, index, mask)); }
};

}  // namespace wnd
