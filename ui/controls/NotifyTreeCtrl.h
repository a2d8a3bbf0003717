#pragma once
// A tree that tells its parent of a selection change on every left-button
// release (also on the item already selected, and on empty space), selects the
// item a release lands on, and shows a cursor of its own while the mouse is over it.

#include <windows.h>

#include "wnd/TreeView.h"

namespace controls {

class CNotifyTreeCtrl : public wnd::CTreeCtrl {
public:
    void SetTreeCursor(HCURSOR cursor) { m_cursor = cursor; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void NotifyRelease(POINT at);

    bool m_pressed = false;
    BOOL m_trackLeave = TRUE;
    HCURSOR m_previousCursor = nullptr;
    HCURSOR m_cursor = nullptr;
};

}  // namespace controls
