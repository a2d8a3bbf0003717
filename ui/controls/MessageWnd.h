#pragma once
// The plain window that holds a skinned report list, so that the scroll bars the
// skinned scroll-bar library draws for the list receive their notifications.

#include "wnd/Wnd.h"

namespace controls {

class CMessageWnd : public wnd::CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CreateChild(PlainClassName(), L"", style, rect, parent, id);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace controls
