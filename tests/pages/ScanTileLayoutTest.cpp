// The tile lists' layout text and tile geometry.
#include <gtest/gtest.h>

#include "scantypes/ScanTileLayout.h"

namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(ScanTileLayout, TheTextIsReadGroupByGroup) {
    // The shipped skin's form: "|" counts as ",", blanks around values are dropped.
    const ScanTileLayout full = ParseScanTileLayout(
        L"2,0,0,335,170|10,10| 20,35,116,131 |12,1,700,1,2,3,4,5,6,140,28,325,64,"
        L"9,0,400,7,8,9,10,11,12,140,72,325,160, tile-std.png ");
    EXPECT_EQ(full.groups, 6);
    EXPECT_EQ(full.columns, 2);
    EXPECT_EQ(full.tileWidth, 335);
    EXPECT_EQ(full.tileHeight, 170);
    EXPECT_EQ(full.gapX, 10);
    EXPECT_EQ(full.gapY, 10);
    EXPECT_TRUE(SameRect(full.pictureRect, RECT{20, 35, 116, 131}));
    EXPECT_EQ(full.nameFont.size, 12);
    EXPECT_EQ(full.nameFont.italic, 1);
    EXPECT_EQ(full.nameFont.weight, 700);
    EXPECT_EQ(full.nameColor, RGB(1, 2, 3));
    EXPECT_EQ(full.nameHotColor, RGB(4, 5, 6));
    EXPECT_TRUE(SameRect(full.nameRect, RECT{140, 28, 325, 64}));
    EXPECT_EQ(full.tipFont.size, 9);
    EXPECT_EQ(full.tipColor, RGB(7, 8, 9));
    EXPECT_EQ(full.tipHotColor, RGB(10, 11, 12));
    EXPECT_TRUE(SameRect(full.tipRect, RECT{140, 72, 325, 160}));
    EXPECT_EQ(full.backgroundName, L"tile-std.png");

    struct Case {
        const wchar_t* text;
        int groups, columns, tileWidth, gapX, pictureRight, nameSize;
    } cases[] = {
        {L"", 0, 0, 0, 0, 0, 0},
        {L"   ", 0, 0, 0, 0, 0, 0},
        {L"3,1,2", 1, 3, 0, 0, 0, 0},               // missing values of a group read 0
        {L"3,1,2,220,170", 1, 3, 220, 0, 0, 0},     // stops before the gaps
        {L"3,1,2,220,170,8", 2, 3, 220, 8, 0, 0},   // a started group is read whole
        {L"x,1,2,abc,170,9,9,1,2,3", 3, 0, 0, 9, 3, 0},  // text that is no number reads 0
        {L"1,0,0,9,9,1,1,0,0,50,50,11", 4, 1, 9, 1, 50, 11},
    };
    for (const Case& c : cases) {
        const ScanTileLayout layout = ParseScanTileLayout(c.text);
        EXPECT_EQ(layout.groups, c.groups) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.tileWidth, c.tileWidth);
        EXPECT_EQ(layout.gapX, c.gapX);
        EXPECT_EQ(layout.pictureRect.right, c.pictureRight);
        EXPECT_EQ(layout.nameFont.size, c.nameSize);
        EXPECT_TRUE(layout.backgroundName.empty());
    }
}

TEST(ScanTileLayout, TilesAndHitsWithGapsMarginsAndBrokenLayouts) {
    ScanTileLayout layout = ParseScanTileLayout(L"3,5,7,100,50,10,20");
    EXPECT_TRUE(SameRect(TileRect(layout, 0, 6), RECT{5, 7, 105, 57}));
    EXPECT_TRUE(SameRect(TileRect(layout, 4, 6), RECT{115, 77, 215, 127}));
    EXPECT_TRUE(SameRect(TileRect(layout, 6, 6), RECT{0, 0, 0, 0})) << "past the last tile";
    EXPECT_TRUE(SameRect(TileRect(layout, -1, 6), RECT{0, 0, 0, 0}));

    struct Hit {
        int x, y, tile;
    } hits[] = {
        {5, 7, 0},     {104, 56, 0},  {105, 20, -1},  // the gap right of tile 0
        {115, 7, 1},   {240, 100, 5}, {110, 60, -1},  // the gap below
        {4, 20, -1},   {1, 1, -1},                    // the margin left of and above the first tile
        {0, 20, -1},   {400, 20, -1}, {20, -1, -1},   // on or outside the window's edge
        {330, 20, -1},                                // right of the last column
        {20, 150, -1},                                // a third row that holds no tile
    };
    for (const Hit& h : hits)
        EXPECT_EQ(HitTestTile(layout, 6, 400, 140, POINT{h.x, h.y}), h.tile) << h.x << "," << h.y;
    EXPECT_EQ(HitTestTile(layout, 4, 400, 140, POINT{240, 100}), -1) << "only four tiles";

    // A first tile left of or above the origin: points before it never round onto it.
    ScanTileLayout shifted = ParseScanTileLayout(L"2,-30,-30,50,50,10,10");
    EXPECT_EQ(HitTestTile(shifted, 4, 200, 200, POINT{10, 10}), 0);
    EXPECT_EQ(HitTestTile(shifted, 4, 200, 200, POINT{25, 25}), -1) << "the gap after tile 0";

    // Layouts that would divide by zero or lay nothing out.
    for (const wchar_t* text : {L"", L"0,0,0,100,50,10,10", L"2,0,0,0,0", L"2,0,0,10,10,-10,-10", L"2,0,0,10,10,-20,5",
                                L"-3,0,0,100,50"}) {
        ScanTileLayout broken = ParseScanTileLayout(text);
        for (int x : {1, 5, 50, 99}) {
            const int hit = HitTestTile(broken, 4, 400, 400, POINT{x, 5});
            if (broken.tileWidth > 0 && broken.tileWidth + broken.gapX > 0 && broken.tileHeight + broken.gapY > 0)
                EXPECT_EQ(hit, 0) << testing::PrintToString(std::wstring(text)) << " one column from 0";
            else
                EXPECT_EQ(hit, -1) << testing::PrintToString(std::wstring(text));
        }
    }
    ScanTileLayout noColumns = ParseScanTileLayout(L"0,0,0,100,50,10,10");
    EXPECT_TRUE(SameRect(TileRect(noColumns, 2, 4), RECT{0, 120, 100, 170})) << "one tile per row";
    EXPECT_EQ(HitTestTile(noColumns, 4, 400, 400, POINT{50, 130}), 2);

    // Positions beyond the int range are held at its limits.
    ScanTileLayout huge = ParseScanTileLayout(L"1,2147483000,0,2147483000,2147483000,2147483000,0");
    RECT distant = TileRect(huge, 0, 3);
    EXPECT_EQ(distant.right, 2147483647);
    EXPECT_EQ(HitTestTile(huge, 3, 400, 400, POINT{50, 50}), -1);
}
