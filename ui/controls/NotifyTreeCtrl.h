#pragma once
// A tree that tells its parent of a selection change on every left-button
// release (also on the item already selected, and on empty space), selects the
// item a release lands on, draws a selection without the focus in its own
// colours, and shows a cursor of its own while the mouse is over it.

#include <windows.h>
#include <commctrl.h>

#include "wnd/TreeView.h"

namespace controls {

class CNotifyTreeCtrl : public wnd::CTreeCtrl {
public:
    void SetTreeCursor(HCURSOR cursor) { m_cursor = cursor; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The tree's custom drawing, for its parent to hand on: with colours of the tree's
    // own, its selected item without the focus is drawn in them, not the platform's grey,
    // and its expand buttons too, not in the platform's white.
    LRESULT OnCustomDraw(NMTVCUSTOMDRAW* draw);

private:
    void NotifyRelease(POINT at);

    bool m_pressed = false;
    BOOL m_trackLeave = TRUE;
    HCURSOR m_previousCursor = nullptr;
    HCURSOR m_cursor = nullptr;
};

}  // namespace controls
