#pragma once
// Where the picture tiles of the start pages lie: the layout text a tile list
// receives from its skin, read group by group, and the geometry of tile i and of
// a hit. No window is needed.

#include <windows.h>

#include <string>

struct TileFont {
    int size = 0;  // points; 0 means no font
    int italic = 0;
    int weight = 0;
};

struct ScanTileLayout {
    int columns = 0;
    int left = 0, top = 0;
    int tileWidth = 0, tileHeight = 0;
    int gapX = 0, gapY = 0;
    RECT pictureRect = {};
    TileFont nameFont;
    COLORREF nameColor = 0, nameHotColor = 0;
    RECT nameRect = {};
    TileFont tipFont;
    COLORREF tipColor = 0, tipHotColor = 0;
    RECT tipRect = {};
    // The background strip's file name under the default skin folder; empty for none.
    std::wstring backgroundName;
    // How many of the six groups the text reached.
    int groups = 0;
};

// Values separated by "," or "|", each trimmed, numbers decimal (not a number: 0),
// in six groups: columns, left, top, tile width and height; the two gaps; the
// picture rectangle; the name's font size, italic flag, weight, colour, hot colour
// (three numbers each) and rectangle; the same for the description; the background
// file name. Reading stops at the end of the text before a group; values missing
// inside a group read 0.
ScanTileLayout ParseScanTileLayout(const std::wstring& text);

// Tile `index` of `count` in client coordinates; the empty rectangle outside
// 0 .. count - 1. A column count below 1 lays the tiles out one per row.
RECT TileRect(const ScanTileLayout& layout, int index, int count);

// The tile under `point` in a client area of `width` by `height`, or -1 (outside the
// window, in a gap or margin, or with a layout whose tiles have no size or step).
int HitTestTile(const ScanTileLayout& layout, int count, int width, int height, POINT point);
