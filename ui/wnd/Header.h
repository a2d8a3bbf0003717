/*
 * Wraps the common header control: Create makes the child window, and the other methods each send
 * it one HDM_ message, passing items and rectangles by address.
 */
#pragma once
#include <commctrl.h>

#include "Wnd.h"

namespace wnd {

class CHeaderCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CreateChild(WC_HEADERW, L"", style, rect, parent, id);
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
    // Returns the new item's index, or -1 on failure; an index beyond the last item appends.
    int InsertItem(int index, const HDITEMW& item) const {
        return static_cast<int>(SendMessage(HDM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item)));
    }
    // The caller sets item.mask to choose the fields to fetch, and supplies the buffer when text
    // is among them.
    BOOL GetItem(int index, HDITEMW& item) const {
        return static_cast<BOOL>(SendMessage(HDM_GETITEMW, index, reinterpret_cast<LPARAM>(&item)));
    }
    BOOL SetItem(int index, const HDITEMW& item) const {
        return static_cast<BOOL>(SendMessage(HDM_SETITEMW, index, reinterpret_cast<LPARAM>(&item)));
    }
    BOOL GetItemRect(int index, RECT& rect) const {
        return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect)));
    }
};

}  // namespace wnd
