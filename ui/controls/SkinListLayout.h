#pragma once
// The layout text a skin gives with a report list's placement: header format,
// header images, colours, column widths and lower-cased attributes, read token by
// token (commas between tokens; a list value inside a token writes dots).

#include <windows.h>

#include <string>
#include <vector>

namespace controls {

struct ListColumn {
    const wchar_t* title;
    int format;  // 0 left, 2 centre
    int width;   // used when the layout text gives none
};

struct ListLayout {
    bool hasHeaderFormat = false;
    UINT headerFormat = 0;
    std::wstring headerImages[3];  // left cap, right cap, background slice
    // Colours given in full (all three numbers present); absent ones keep the list's own.
    bool hasHeaderText = false, hasOddRow = false, hasEvenRow = false, hasItemText = false;
    COLORREF headerText = 0, oddRow = 0, evenRow = 0, itemText = 0;
    std::vector<int> widths;  // one per column of the table
    std::vector<std::wstring> attributes;
};

ListLayout ParseListLayout(const wchar_t* text, const ListColumn* columns, int count);

// The first attribute equal to the key gives the key itself, the first that begins
// with it the rest (dots made commas when asked); none gives an empty text.
std::wstring GetAttribute(const std::vector<std::wstring>& attributes, const wchar_t* key, bool dotsToCommas);

// "r,g,b" (each decimal, low 8 bits); false unless three numbers are there.
bool ParseColour(const std::wstring& text, COLORREF* colour);

}  // namespace controls
