/*
 * Wraps the system list box: Create makes the child window, and the other methods send it LB_
 * messages and cast the answers. GetText is the one that needs two messages, the length first and
 * then the characters.
 */
#pragma once
#include <commctrl.h>

#include <string>

#include "Wnd.h"

namespace wnd {

class CListBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CreateChild(WC_LISTBOXW, L"", style, rect, parent, id);
    }
    // Returns the index the string got, which depends on the sort order under LBS_SORT, or a
    // negative error code.
    int AddString(LPCWSTR text) const { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // Index -1 appends; the list is not sorted, even under LBS_SORT.
    int InsertString(int index, LPCWSTR text) const {
        return static_cast<int>(SendMessage(LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(int index) const { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() const { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    // Index -1 clears the selection and also returns LB_ERR, though nothing failed.
    int SetCurSel(int index) const { return static_cast<int>(SendMessage(LB_SETCURSEL, index)); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
    int GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, index)); }
    std::wstring GetText(int index) const {
        LRESULT length = SendMessage(LB_GETTEXTLEN, index);
        if (length == LB_ERR) return L"";
        // The list box writes a terminating zero too: for "abc" the length is 3, the buffer 4, and
        // the final resize cuts it back to the 3 copied characters.
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        LRESULT copied = SendMessage(LB_GETTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
        text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
        return text;
    }
};

}  // namespace wnd
