/*
 * Wraps the static control: created as a child window, its picture swapped by message, with no
 * copy of the bitmap or icon kept in the object.
 */
#pragma once
#include <commctrl.h>

#include "Wnd.h"

namespace wnd {

class CStatic : public CWnd {
public:
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
        return CreateChild(WC_STATICW, text, style, rect, parent, id);
    }
    // Returns the bitmap shown before, if any, so the caller can free it.
    HBITMAP SetBitmap(HBITMAP bitmap) const {
        return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    HICON SetIcon(HICON icon) const { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
};

}  // namespace wnd
