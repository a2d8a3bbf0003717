/*
 * Turns a skin's layout text into tile geometry, then answers where a tile lies and which tile a
 * point hits. SplitValues cuts the text into trimmed values, Reader hands them out in order, and
 * ParseScanTileLayout fills the layout group by group until they run out. TileRect and HitTestTile
 * use the same column count and steps, and a hit is confirmed against TileRect, so painting and
 * clicking agree.
 */
#include "scantypes/ScanTileLayout.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "skin/SkinText.h"

namespace {

// Empty values keep their place, so "4|10,,20" gives "4", "10", "" and "20". A closing separator
// adds one more empty value, which makes the parser enter the next group.
std::vector<std::wstring> SplitValues(std::wstring text) {
    std::replace(text.begin(), text.end(), L'|', L',');
    std::vector<std::wstring> values;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(L',', start);
        values.push_back(nsSkin::TrimSkinText(text.substr(start, comma == std::wstring::npos ? std::wstring::npos
                                                                                             : comma - start)));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return values;
}

class Reader {
public:
    explicit Reader(std::vector<std::wstring> values) : m_values(std::move(values)) {}
    bool Done() const { return m_next >= m_values.size(); }
    int Number() { return Done() ? 0 : nsSkin::SkinDecimal(m_values[m_next++]); }
    std::wstring Text() { return Done() ? std::wstring() : m_values[m_next++]; }
    COLORREF Colour() {
        // Separate declarators are read from left to right. Calls placed directly in the arguments
        // of RGB could run in any order and mix up the channels.
        const int red = Number(), green = Number(), blue = Number();
        return RGB(red & 255, green & 255, blue & 255);
    }
    RECT Rect() {
        RECT rect;
        rect.left = Number();
        rect.top = Number();
        rect.right = Number();
        rect.bottom = Number();
        return rect;
    }
    TileFont Font() {
        TileFont font;
        font.size = Number();
        font.italic = Number();
        font.weight = Number();
        return font;
    }

private:
    std::vector<std::wstring> m_values;
    size_t m_next = 0;
};

LONG Clamp(int64_t value) { return static_cast<LONG>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, value))); }

// Also keeps the divisions in TileRect from dividing by zero.
int ColumnsOf(const ScanTileLayout& layout) { return layout.columns > 0 ? layout.columns : 1; }

// Rounds toward minus infinity, so points left of or above the first tile never
// land on it.
int64_t FloorDiv(int64_t a, int64_t b) {
    // Division truncates toward zero, so -1 / 220 is 0; the nonzero remainder and the differing
    // signs lower it to -1.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

ScanTileLayout ParseScanTileLayout(const std::wstring& text) {
    ScanTileLayout layout;
    // Splitting blank text would still yield one empty value and count as a first group; returning
    // here leaves groups at 0.
    if (nsSkin::TrimSkinText(text).empty()) return layout;
    Reader read(SplitValues(text));
    layout.columns = read.Number();
    layout.left = read.Number();
    layout.top = read.Number();
    layout.tileWidth = read.Number();
    layout.tileHeight = read.Number();
    layout.groups = 1;
    // Done is asked only between groups. Five values end here with groups 1; a sixth sets gapX,
    // leaves gapY at 0 and gives groups 2. A complete text has 38 values, and further ones are
    // ignored.
    if (read.Done()) return layout;
    layout.gapX = read.Number();
    layout.gapY = read.Number();
    layout.groups = 2;
    if (read.Done()) return layout;
    layout.pictureRect = read.Rect();
    layout.groups = 3;
    if (read.Done()) return layout;
    layout.nameFont = read.Font();
    layout.nameColor = read.Colour();
    layout.nameHotColor = read.Colour();
    layout.nameRect = read.Rect();
    layout.groups = 4;
    if (read.Done()) return layout;
    layout.tipFont = read.Font();
    layout.tipColor = read.Colour();
    layout.tipHotColor = read.Colour();
    layout.tipRect = read.Rect();
    layout.groups = 5;
    if (read.Done()) return layout;
    layout.backgroundName = read.Text();
    layout.groups = 6;
    return layout;
}

RECT TileRect(const ScanTileLayout& layout, int index, int count) {
    RECT rect = {0, 0, 0, 0};
    if (index < 0 || index >= count) return rect;
    const int columns = ColumnsOf(layout);
    // With 3 columns, left 10, tiles 200 wide and a gap of 20, index 4 falls in column 1 and
    // starts at 10 + 220 = 230. The sums are 64-bit so that large skin values reach Clamp without
    // wrapping first.
    const int64_t x = int64_t(layout.left) + int64_t(index % columns) * (int64_t(layout.tileWidth) + layout.gapX);
    const int64_t y = int64_t(layout.top) + int64_t(index / columns) * (int64_t(layout.tileHeight) + layout.gapY);
    rect.left = Clamp(x);
    rect.top = Clamp(y);
    rect.right = Clamp(x + layout.tileWidth);
    rect.bottom = Clamp(y + layout.tileHeight);
    return rect;
}

int HitTestTile(const ScanTileLayout& layout, int count, int width, int height, POINT point) {
    if (point.x <= 0 || point.x >= width || point.y < 0 || point.y > height) return -1;
    const int64_t stepX = int64_t(layout.tileWidth) + layout.gapX;
    const int64_t stepY = int64_t(layout.tileHeight) + layout.gapY;
    // A gap of minus the tile size would make the step 0 and the divisions below invalid.
    if (layout.tileWidth <= 0 || layout.tileHeight <= 0 || stepX <= 0 || stepY <= 0) return -1;
    const int64_t column = FloorDiv(int64_t(point.x) - layout.left, stepX);
    const int64_t row = FloorDiv(int64_t(point.y) - layout.top, stepY);
    // Without the column limit, a point to the right of the last tile would count as the first
    // tile of the next row: column 3 of 3 in row 0 gives index 3.
    if (column < 0 || row < 0 || column >= ColumnsOf(layout)) return -1;
    const int64_t index = row * ColumnsOf(layout) + column;
    if (index >= count) return -1;
    const RECT tile = TileRect(layout, static_cast<int>(index), count);
    // The division assigns the gap to the tile before it. With left 10, width 200 and step 220, x
    // = 215 gives column 0, but that tile ends before 210, so the result is -1.
    return ::PtInRect(&tile, point) ? static_cast<int>(index) : -1;
}
