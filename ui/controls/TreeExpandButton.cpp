/*
 * Paints a small framed box with a plus or minus at the place where the tree has its own. Level
 * finds how deep the item lies, DrawExpandButton works out the box's centre from that, the tree's
 * indent and the scroll position, and FillSolid paints each part as a filled rectangle.
 */
#include "controls/TreeExpandButton.h"

#include <cstring>

#include "controls/SkinColours.h"

namespace controls {

namespace {

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    const COLORREF old = ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
}

int Level(HWND tree, HTREEITEM item) {
    int level = 0;
    while ((item = TreeView_GetParent(tree, item)) != nullptr) ++level;
    return level;
}

}  // namespace

void DrawExpandButton(HWND tree, HDC dc, HTREEITEM item, COLORREF background, COLORREF text) {
    const LONG style = ::GetWindowLongW(tree, GWL_STYLE);
    if (!(style & TVS_HASBUTTONS) || !item) return;
    TVITEMW info = {};
    info.mask = TVIF_CHILDREN | TVIF_STATE;
    info.stateMask = TVIS_EXPANDED;
    info.hItem = item;
    if (!TreeView_GetItem(tree, &info) || info.cChildren == 0) return;
    // Roots have a button only with lines at the root; each level is one indent further in.
    const bool linesAtRoot = (style & TVS_LINESATROOT) != 0;
    // A root gets -1 without TVS_LINESATROOT, so no button, and 0 with it; its child gets 0 or 1.
    const int level = Level(tree, item) + (linesAtRoot ? 1 : 0) - 1;
    if (level < 0) return;
    RECT row = {};
    // TVM_GETITEMRECT reads the item's handle from the start of the rectangle it will fill; it
    // fails for an item not in view.
    std::memcpy(&row, &item, sizeof item);
    if (!::SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row))) return;
    const int indent = static_cast<int>(TreeView_GetIndent(tree));
    const int scrolled = (style & TVS_NOHSCROLL) ? 0 : ::GetScrollPos(tree, SB_HORZ);
    // An indent of 19 at level 1, unscrolled, puts cx at 19 + 9 = 28.
    const int cx = indent * level + indent / 2 - scrolled, cy = (row.top + row.bottom) / 2;
    int half = (indent < row.bottom - row.top ? indent : row.bottom - row.top) / 4;
    if (half < 3) half = 3;
    if (half > 6) half = 6;
    // One pixel round the box too, where the platform's may lie a pixel off.
    FillSolid(dc, RECT{cx - half - 1, cy - half - 1, cx + half + 2, cy + half + 2}, background);
    RECT box = {cx - half, cy - half, cx + half + 1, cy + half + 1};
    const COLORREF frame = BlendColour(background, text, 1, 2);
    FillSolid(dc, RECT{box.left, box.top, box.right, box.top + 1}, frame);
    FillSolid(dc, RECT{box.left, box.bottom - 1, box.right, box.bottom}, frame);
    FillSolid(dc, RECT{box.left, box.top, box.left + 1, box.bottom}, frame);
    FillSolid(dc, RECT{box.right - 1, box.top, box.right, box.bottom}, frame);
    // Leaves one pixel free inside the frame: with half at 4 the frame lies 4 from the centre and
    // the arm ends at 2.
    const int arm = half - 2;
    FillSolid(dc, RECT{cx - arm, cy, cx + arm + 1, cy + 1}, text);
    if (!(info.state & TVIS_EXPANDED)) FillSolid(dc, RECT{cx, cy - arm, cx + 1, cy + arm + 1}, text);
}

}  // namespace controls
