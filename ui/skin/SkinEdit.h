#pragma once
// The skin library's edit: a standard edit with a tooltip of its own. CSkinEdit is
// the edit of a dialog's edit list and reports its text and focus changes.

#include <string>

#include "skin/SkinControl.h"
#include "wnd/GdiObject.h"
#include "wnd/ToolTip.h"

namespace nsSkin {

class CBitmapEdit : public CSkinControl {
public:
    BOOL Create(DWORD style, const RECT& rect, CSkinDialog* dialog, UINT id = 0);
    void SetTooltip(const std::wstring& text, BOOL activate);
    void SetTextColor(COLORREF colour) {
        m_textColor = colour;
        Invalidate(TRUE);
    }
    // Keeps its own copy of `source` at `rect`; the hover image is not used.
    void SetBackground(const RECT& rect, HBITMAP source, HBITMAP hover = nullptr);
    BOOL PreTranslateMessage(MSG* msg) override;
    // The edit paints in the skin's looks: its text colour over its cut-out of the
    // dialog's image (the platform's white only without a cut-out).
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    COLORREF m_textColor = 0xFF0000;
    wnd::CBitmap m_background;
    wnd::CToolTipCtrl m_toolTip;

private:
    void CreateToolTip();
    wnd::CBrush m_backgroundBrush;  // a pattern of the cut-out
    COLORREF m_backgroundColour = 0;  // the cut-out's middle, behind the text
};

class CSkinEdit : public CBitmapEdit {
public:
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    std::wstring m_text;
    int m_number = 1;
};

}  // namespace nsSkin
