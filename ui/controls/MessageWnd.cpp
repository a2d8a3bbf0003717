/*
 * Offers WM_NOTIFY to SkinSB_ParentWndProc first; a nonzero result is the answer, and everything
 * else goes to CWnd.
 */
#include "MessageWnd.h"

#include "SkinScrollBar.h"

namespace controls {

LRESULT CMessageWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        LRESULT handled = SkinSB_ParentWndProc(m_hWnd, message, wParam, lParam);
        if (handled) return handled;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace controls
