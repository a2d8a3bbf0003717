#pragma once
// What every control of a skinned dialog shares: its dialog, its name and skin
// rectangle from the skin, its key in the skin's list, and its position in the
// dialog's list of its kind, by which it reports its events.

#include <string>

#include "wnd/Wnd.h"

namespace nsSkin {

class CSkinDialog;

class CSkinControl : public wnd::CWnd {
public:
    CSkinDialog* m_dialog = nullptr;
    std::wstring m_name;
    RECT m_skinRect = {};
    // The entry's key number minus 1 (another section's entry of that key re-applies to it).
    int m_index = 0;
    // Where the dialog keeps it in its list; set when the dialog takes it.
    int m_position = -1;

    // Before the frame moves the control to a new place.
    virtual void PrepareFrameMove() {}
};

}  // namespace nsSkin
