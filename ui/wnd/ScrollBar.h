/*
 * Wraps a scroll bar control: Create makes the child window, and the other methods call the
 * system's scroll functions with SB_CTL, which means that the window is itself the bar.
 */
#pragma once
#include <commctrl.h>

#include "Wnd.h"

namespace wnd {

class CScrollBar : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CreateChild(WC_SCROLLBARW, L"", style, rect, parent, id);
    }
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    // Returns the previous position.
    int SetScrollPos(int pos, BOOL redraw = TRUE) const { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    BOOL SetScrollRange(int minimum, int maximum, BOOL redraw = TRUE) const {
        return ::SetScrollRange(m_hWnd, SB_CTL, minimum, maximum, redraw);
    }
    // The caller fills in cbSize and fMask, and only the fields named in fMask are set. Returns
    // the resulting position.
    int SetScrollInfo(const SCROLLINFO& info, BOOL redraw = TRUE) const {
        return ::SetScrollInfo(m_hWnd, SB_CTL, &info, redraw);
    }
    // Here too cbSize and fMask must be set before the call.
    BOOL GetScrollInfo(SCROLLINFO& info) const { return ::GetScrollInfo(m_hWnd, SB_CTL, &info); }
};

}  // namespace wnd
