#pragma once
// Colours made from a skin's own, for the parts of platform controls the skin names
// no colour for.

#include <windows.h>

namespace controls {

// `share` parts in `of` of the way from `from` to `to`.
inline COLORREF BlendColour(COLORREF from, COLORREF to, int share, int of) {
    auto channel = [&](int shift) {
        const int a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        return static_cast<COLORREF>(a + (b - a) * share / of) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

// The selected item of a tree without the focus, and the lines between a tree's rows
// and columns: its text a little over its background (the platform draws them in
// its own grey and white).
inline COLORREF UnfocusedSelection(COLORREF background, COLORREF text) { return BlendColour(background, text, 1, 4); }
inline COLORREF RowLine(COLORREF background, COLORREF text) { return BlendColour(background, text, 1, 4); }

}  // namespace controls
