#pragma once
// Bitmap helpers of the skin library: copies of parts, regions from masks and
// drawing with a key colour left out.

#include <windows.h>

namespace nsSkin {

// A new bitmap compatible with `reference` holding `rect` of `source` (all of it when null).
// On failure (no DC, no source, an empty rectangle) `out` is left alone.
BOOL CopyBitmapRect(HDC reference, HBITMAP* out, HBITMAP source, const RECT* rect);
// The region of every pixel whose colour lies outside low ... low + tolerance in
// some channel; null when there is none. The caller owns the region.
HRGN BitmapToRegion(HBITMAP bitmap, COLORREF low, COLORREF tolerance);
// Draws `bitmap` at (x, y), leaving the target as it is wherever the bitmap has `transparent`.
void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, COLORREF transparent, int x, int y);
RECT OffsetRectCopy(const RECT& rect, int dx, int dy);

}  // namespace nsSkin
