#pragma once
// A standard list box written transparently over a background bitmap of its own,
// in a text colour of its own. CSkinListBox is the list box of a dialog's list.

#include "skin/SkinControl.h"
#include "wnd/GdiObject.h"

namespace nsSkin {

class CBitmapListBox : public CSkinControl {
public:
    BOOL Create(DWORD style, const RECT& rect, CSkinDialog* dialog, UINT id = 0);
    void SetTextColor(COLORREF colour) {
        m_textColor = colour;
        Invalidate(TRUE);
    }
    int AddString(const std::wstring& text) const {
        return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    }
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    COLORREF m_textColor = 0xFF0000;
    wnd::CBitmap m_background;
    BOOL m_selectionChanged = FALSE;
};

class CSkinListBox : public CBitmapListBox {
public:
    // Keeps its own copy of `source` at `rect`; the hover image is not used.
    void SetBackground(const RECT& rect, HBITMAP source, HBITMAP hover = nullptr);
};

}  // namespace nsSkin
