// The skin's process-wide managers and caches, and the bitmap helpers.
#include <gtest/gtest.h>

#include <vector>

#include "UiTestSupport.h"
#include "skin/SkinBitmap.h"
#include "skin/SkinCache.h"
#include "skin/SkinEnumManager.h"
#include "skin/SkinFontManager.h"
#include "skin/SkinImageListManager.h"
#include "skin/SkinSystem.h"

using namespace nsSkin;
using uitest::SkinFile;
using uitest::SkinFixture;

namespace {

// Reads one pixel through a memory DC of its own. GDI lets a bitmap be selected into one DC at a
// time, so the caller must have released the bitmap from any other DC first. The selection is
// declared after the DC and therefore ends before the DC is destroyed.
COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
    wnd::CMemoryDC dc(nullptr);
    wnd::CSelectObject select(dc, bitmap);
    return GetPixel(dc, x, y);
}

TEST(SkinManagers, ImageListNamesIgnoreCaseButKeepTheirSpaces) {
    CSkinImageListManager manager;
    EXPECT_EQ(manager.SetSkinPath(SkinFile()), 1);
    ASSERT_EQ(manager.Count(), 2u);
    RECT rect;
    EXPECT_NE(manager.GetImageRect(L"btnnormal", rect), nullptr);
    EXPECT_EQ(rect.right, 32);
    EXPECT_EQ(rect.bottom, 32);
    // The rectangle still holds the 32 by 32 result of the call before, so a miss has to overwrite
    // it with an empty one. The name misses because the stored one ends in a space.
    manager.GetImageRect(L"SPACED", rect);
    EXPECT_TRUE(IsRectEmpty(&rect));
    manager.GetImageRect(L"Spaced ", rect);
    EXPECT_EQ(rect.left, 32);
    EXPECT_EQ(manager.GetBitmap(L"spaced"), nullptr);
    wnd::CBitmap piece(manager.GetBitmap(L"spaced "));
    ASSERT_TRUE(piece);
    EXPECT_EQ(wnd::BitmapSize(piece).cx, 32);
    // Coordinates count from the piece's own corner, not from the corner of the whole image, where
    // this entry begins at x 32.
    EXPECT_EQ(PixelOf(piece, 5, 5), RGB(40, 50, 60));

    // A folder without a description clears the names and keeps the image.
    manager.SetSkinPath(uitest::Wide(testsupport::FixturePath("basic")));
    EXPECT_EQ(manager.Count(), 0u);
    // A non-null result does not mean that the name was found: no names are left here, yet the
    // image still comes back. The rectangle is what tells a hit from a miss.
    EXPECT_NE(manager.GetImageRect(L"btnnormal", rect), nullptr);
}

TEST(SkinManagers, EnumTablesWithRepeatAndHostileRanges) {
    CSkinEnumManager manager;
    EXPECT_FALSE(manager.LoadEnums(SkinFixture("missing.ini")));
    ASSERT_TRUE(manager.LoadEnums(SkinFile()));
    EXPECT_EQ(manager.Count(), 5u);
    // The text's index is the value less the table's first value, divided by the repeat count.
    // "Twice" repeats each text for two values, so 2 and 3 both give index 1, "b"; "Offset" starts
    // at 10, so 11 gives index 1. Values outside the range, values without a text and unknown
    // tables all give an empty text.
    const struct {
        const wchar_t* table;
        int value;
        const wchar_t* text;
    } cases[] = {
        {L"looks", 0, L"a"},      {L"Looks", 3, L"d"},     {L"Looks", 4, L""},       {L"Looks", -1, L""},
        {L"Twice", 0, L"a"},      {L"Twice", 1, L"a"},     {L"Twice", 2, L"b"},      {L"Twice", 3, L"b"},
        {L"Huge", 0, L"x"},       {L"Huge", 1, L"y"},      {L"Huge", 1999999999, L""}, {L"Never", 1, L""},
        {L"Offset", 10, L"ten"},  {L"Offset", 11, L"eleven"}, {L"Offset", 12, L""}, {L"Offset", 0, L""},
        {L"Nothing", 0, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager.GetEnumText(c.table, c.value), c.text) << testing::PrintToString(std::wstring(c.table))
                                                                 << " " << c.value;
    // Two billion values cost two texts, not two billion.
    auto huge = CSkinEnum::Parse(L"Huge,0,2000000000,1000000,x,y");
    EXPECT_EQ(huge->texts.size(), 2u);
    // The fields after the name are first value, last value and repeat count: 999999 / 1000000 is
    // index 0, and 1000000 / 1000000 is index 1.
    EXPECT_EQ(huge->GetText(999999), L"x");
    EXPECT_EQ(huge->GetText(1000000), L"y");
    auto wide = CSkinEnum::Parse(L"Wide,-2147483648,2147483647,1,x");
    // The distance from the first value is 4294967295, which overflows a signed 32-bit int. A
    // wrapped index could land on "x" instead of finding no text.
    EXPECT_EQ(wide->GetText(2147483647), L"");
    // The smallest int is spelled as a subtraction because 2147483648 by itself does not fit an
    // int.
    EXPECT_EQ(wide->GetText(-2147483647 - 1), L"x");
}

TEST(SkinManagers, FontEntriesShareCachedFontsByKey) {
    CSkinFontManager manager;
    EXPECT_FALSE(manager.LoadFonts(SkinFixture("missing.ini")));
    ASSERT_TRUE(manager.LoadFonts(SkinFile()));
    SkinFontEntry* caption = manager.FindFont(L"Caption");
    ASSERT_NE(caption, nullptr);
    // Font names must match in case, unlike the image and enum table names above.
    EXPECT_EQ(manager.FindFont(L"caption"), nullptr);
    EXPECT_EQ(caption->format, 37u);
    EXPECT_EQ(caption->shadow, 1);
    EXPECT_EQ(caption->shadowColor, RGB(10, 20, 30));
    EXPECT_EQ(caption->shadowOffsetX, 1);
    EXPECT_EQ(caption->margins.left, 1);
    EXPECT_EQ(caption->margins.bottom, 4);
    EXPECT_EQ(caption->normalColor, RGB(255, 255, 255));
    EXPECT_EQ(caption->disabledColor, RGB(50, 50, 50));
    EXPECT_EQ(caption->hoverOffsets.left, 1);
    EXPECT_EQ(caption->downOffsets.left, 2);
    // The point size 10 sits from bit 8 up and the weight 700, in hundreds, from bit 4: 2560 + 112
    // = 2672.
    EXPECT_EQ(caption->key.packed, (10 << 8) | (7 << 4));
    ASSERT_NE(caption->font, nullptr);
    LOGFONTW logFont = {};
    GetObjectW(caption->font, sizeof logFont, &logFont);
    EXPECT_EQ(logFont.lfWeight, 700);
    EXPECT_STREQ(logFont.lfFaceName, L"Liberation Sans");

    SkinFontEntry* again = manager.FindFont(L"CaptionAgain");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->font, caption->font);  // faces that differ in case only share one font
    SkinFontEntry* none = manager.FindFont(L"NoFont");
    ASSERT_NE(none, nullptr);
    // The entry exists although it has no font, so finding an entry does not spare the caller a
    // check of its font handle.
    EXPECT_EQ(none->font, nullptr);
    SkinFontEntry* longFace = manager.FindFont(L"Long");
    ASSERT_NE(longFace, nullptr);
    ASSERT_NE(longFace->font, nullptr);
    GetObjectW(longFace->font, sizeof logFont, &logFont);
    // LOGFONTW holds 32 characters for the face, the last being the terminator, so a longer name
    // is cut to 31.
    EXPECT_EQ(wcslen(logFont.lfFaceName), 31u);

    auto longName = SkinFontEntry::Parse(std::wstring(600, L'n') + L",10,400,Face");
    // The name is cut to 259 characters plus a terminator, but the whole token is consumed: the
    // size after it still reads as 10.
    EXPECT_EQ(wcslen(longName->name), 259u);
    EXPECT_EQ(longName->key.PointSize(), 10);
}

TEST(SkinManagers, CachedBitmapsByExactPath) {
    HBITMAP first = GetCachedBitmap(SkinFixture("keyed.bmp"));
    ASSERT_NE(first, nullptr);
    // Both calls give the same handle, so deleting it in one place would break every other user of
    // that path.
    EXPECT_EQ(GetCachedBitmap(SkinFixture("keyed.bmp")), first);
    EXPECT_EQ(GetCachedBitmap(SkinFixture("missing.bmp")), nullptr);
    EXPECT_EQ(GetCachedFont(SkinFontKey(400, false, false, 0, L"Liberation Sans")), nullptr);
}

TEST(SkinManagers, RegionOfAMaskWithThousandsOfRunsEqualsOneBuiltInOneStep) {
    wnd::CBitmap mask(wnd::LoadImageFile(SkinFixture("runs.bmp")));
    ASSERT_TRUE(mask);
    wnd::CRgn region(BitmapToRegion(mask, 0xFFFFFFFF, 0x101010));
    ASSERT_TRUE(region);

    std::vector<RECT> runs;
    // One-pixel runs on the even columns: 200 in each of 100 rows, 20000 rectangles in all, listed
    // top to bottom and left to right.
    for (LONG y = 0; y < 100; ++y)
        for (LONG x = 0; x < 400; x += 2) runs.push_back(RECT{x, y, x + 1, y + 1});
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(runs.size());
    // Right and bottom edges are exclusive: the last run starts at x 398 and ends at 399.
    header->rcBound = RECT{0, 0, 399, 100};
    memcpy(data.data() + sizeof(RGNDATAHEADER), runs.data(), runs.size() * sizeof(RECT));
    wnd::CRgn oneStep(ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data())));
    ASSERT_TRUE(oneStep);
    EXPECT_TRUE(EqualRgn(region, oneStep));

    // Only pure white is outside a window shape; red with a small tolerance is outside a control mask.
    wnd::CBitmap white(wnd::LoadImageFile(SkinFixture("mask.bmp")));
    wnd::CRgn shape(BitmapToRegion(white, 0xFFFFFFFF, 0x101010));
    ASSERT_TRUE(shape);
    EXPECT_FALSE(PtInRegion(shape, 1, 1));
    EXPECT_TRUE(PtInRegion(shape, 150, 100));
    wnd::CBitmap keyed(wnd::LoadImageFile(SkinFixture("keyed.bmp")));
    wnd::CRgn centre(BitmapToRegion(keyed, RGB(255, 0, 0), 0x101010));
    ASSERT_TRUE(centre);  // magenta has blue 255: not in the red range, so it stays
    wnd::CRgn keyless(BitmapToRegion(keyed, RGB(255, 0, 255), 0));
    RECT box;
    GetRgnBox(keyless, &box);
    // With a tolerance of 0 only the exact key colour drops out, which leaves the picture from x 5
    // up to, but not including, 15.
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 15);
}

TEST(SkinManagers, AllWhiteMaskGivesNoRegion) {
    HDC screen = GetDC(nullptr);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colours.
    wnd::CBitmap white(CreateCompatibleBitmap(screen, 16, 16));
    ReleaseDC(nullptr, screen);
    {
        // The inner block ends the selection before BitmapToRegion needs the bitmap in a DC.
        wnd::CMemoryDC dc(nullptr);
        wnd::CSelectObject select(dc, white);
        RECT all = {0, 0, 16, 16};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    EXPECT_EQ(BitmapToRegion(white, 0xFFFFFFFF, 0x101010), nullptr);
    // A null bitmap and a mask with nothing left give the same null, so the result alone cannot
    // tell them apart.
    EXPECT_EQ(BitmapToRegion(nullptr, 0xFFFFFFFF, 0x101010), nullptr);
}

TEST(SkinManagers, TransparentDrawingKeepsKeyColouredPixelsOfTheTarget) {
    wnd::CBitmap keyed(wnd::LoadImageFile(SkinFixture("keyed.bmp")));
    ASSERT_TRUE(keyed);
    HDC screen = GetDC(nullptr);
    wnd::CBitmap target(CreateCompatibleBitmap(screen, 40, 40));
    ReleaseDC(nullptr, screen);
    wnd::CMemoryDC dc(nullptr);
    wnd::CSelectObject select(dc, target);
    wnd::CBrush green(CreateSolidBrush(RGB(0, 200, 0)));
    RECT all = {0, 0, 40, 40};
    FillRect(dc, &all, green);
    // Target (11, 11) is source (1, 1), in the key-coloured border; target (20, 20) is source (10,
    // 10), inside the picture.
    DrawTransparentBitmap(dc, keyed, RGB(255, 0, 255), 10, 10);
    EXPECT_EQ(GetPixel(dc, 11, 11), RGB(0, 200, 0));  // key colour: target kept
    EXPECT_EQ(GetPixel(dc, 20, 20), RGB(0, 0, 255));  // picture drawn
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 200, 0));    // outside: untouched
    // Reading the source here also needs the drawing call to have deselected it from its own DC.
    EXPECT_EQ(PixelOf(keyed, 0, 0), RGB(255, 0, 255));  // the source is unchanged
}

TEST(SkinManagers, SystemVersionCode) {
    // GetVersionExW fails unless the structure's size is filled in first.
    OSVERSIONINFOW info = {sizeof info};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&info);
#pragma GCC diagnostic pop
    // Major version 6 gives 9, version 5.1 gives 8, and the rest, such as 5.2 or 10.0, give -1.
    // The expectation is worked out from what the platform reports, so the test is not tied to one
    // system.
    int expected = info.dwMajorVersion == 6 ? 9 : (info.dwMajorVersion == 5 && info.dwMinorVersion == 1) ? 8 : -1;
    EXPECT_EQ(GetOsVersionCode(), expected);
}

}  // namespace
