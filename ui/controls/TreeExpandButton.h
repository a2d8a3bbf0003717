#pragma once
// A tree item's expand button (the +/- box) in the tree's own colours: the platform
// fills the box with its own white whatever the tree's background.

#include <windows.h>
#include <commctrl.h>

namespace controls {

// Draws `item`'s button over the platform's, when the tree shows one for it: the box
// in `background`, its frame a blend of both colours, the sign in `text`.
void DrawExpandButton(HWND tree, HDC dc, HTREEITEM item, COLORREF background, COLORREF text);

}  // namespace controls
