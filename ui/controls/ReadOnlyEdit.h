#pragma once
// An edit with text and background colours of its own, which it keeps when
// disabled or read-only because it answers its colour request itself.

#include <windows.h>

#include "wnd/Edit.h"
#include "wnd/GdiObject.h"

namespace controls {

class CReadOnlyEdit : public wnd::CEdit {
public:
    void SetTextColor(COLORREF colour);
    void SetBackgroundColor(COLORREF colour);
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    COLORREF m_textColour = 0;
    COLORREF m_backColour = 0xFFFFFF;
    wnd::CBrush m_backBrush;
};

}  // namespace controls
