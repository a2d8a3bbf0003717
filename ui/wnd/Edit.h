/*
 * Wraps the system edit control: Create makes the child window with no text, and the other methods
 * each send it one EM_ message.
 */
#pragma once
#include <commctrl.h>

#include "Wnd.h"

namespace wnd {

class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CreateChild(WC_EDITW, L"", style, rect, parent, id);
    }
    // 0 and -1 select the whole text; a start of -1 removes the selection.
    void SetSel(int start, int end) const { SendMessage(EM_SETSEL, start, end); }
    // With nothing selected, the text is inserted at the caret.
    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) const {
        SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    void SetReadOnly(BOOL readOnly = TRUE) const { SendMessage(EM_SETREADONLY, readOnly); }
    void SetLimitText(UINT limit) const { SendMessage(EM_SETLIMITTEXT, limit); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) const { SendMessage(EM_SETMODIFY, modified); }
    // Both margins travel in one value, left in the low word and right in the high word: 4 and 6
    // give 0x00060004.
    void SetMargins(UINT left, UINT right) const {
        SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right));
    }
};

}  // namespace wnd
