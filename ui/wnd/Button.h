/*
 * Wraps the system button control: Create makes the child window through CreateChild, and the
 * other methods each send it one BM_ message and cast the answer where there is one.
 */
#pragma once
#include <commctrl.h>

#include "Wnd.h"

namespace wnd {

class CButton : public CWnd {
public:
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CreateChild(WC_BUTTONW, text, style, rect, parent, id);
    }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) const { SendMessage(BM_SETCHECK, check); }
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    void SetState(BOOL pushed) const { SendMessage(BM_SETSTATE, pushed); }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) const { SendMessage(BM_SETSTYLE, style, redraw); }
    // The button acts as if the user had clicked it, so its parent receives BN_CLICKED.
    void Click() const { SendMessage(BM_CLICK); }
};

}  // namespace wnd
