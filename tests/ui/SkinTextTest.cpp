// The reading rules of the skin description: tokens, numbers, colours,
// rectangles and numbered lists.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "skin/SkinIniFile.h"
#include "skin/SkinText.h"

using namespace nsSkin;

namespace {

// One call of a tokenizer: it returns the first token and shortens the string it was given to what
// follows the comma. plainSplitter selects NextCommaToken instead of NextSkinToken.
struct TokenCase {
    const wchar_t* value;
    bool plainSplitter;
    const wchar_t* token;
    const wchar_t* rest;
};

// The skin tokenizer trims both parts, removes quotes only when they enclose the whole token, and
// reads a backslash before a comma as a literal comma. Backslashes do not escape each other: in
// two backslashes and a comma, the second still takes the comma. The plain splitter knows no
// quotes or escapes and trims the rest but not the token.
const TokenCase kTokenCases[] = {
    {L"A\\,B,C", false, L"A,B", L"C"},
    {L"a\\b,c", false, L"a\\b", L"c"},
    {L"A\\,B", false, L"A,B", L""},
    {L"  \"quoted text\"  , next ", false, L"quoted text", L"next"},
    {L"say \"hi\" there,x", false, L"say \"hi\" there", L"x"},
    {L"\",x", false, L"", L"x"},
    {L",x", false, L"", L"x"},
    {L"", false, L"", L""},
    {L"  last  ", false, L"last", L""},
    {L"a\\\\,b", false, L"a\\,b", L""},
    {L"name ,1", true, L"name ", L"1"},
    {L" name , 1 , 2 ", true, L" name ", L"1 , 2"},
    {L"A\\,B", true, L"A\\", L"B"},
    {L"\"q\"", true, L"\"q\"", L""},
};

TEST(SkinText, TokenizersSplitAsTheSkinExpects) {
    for (const TokenCase& c : kTokenCases) {
        std::wstring rest = c.value;
        std::wstring token = c.plainSplitter ? NextCommaToken(rest) : NextSkinToken(rest);
        EXPECT_EQ(token, c.token) << "value " << testing::PrintToString(std::wstring(c.value));
        EXPECT_EQ(rest, c.rest) << "value " << testing::PrintToString(std::wstring(c.value));
    }
}

TEST(SkinText, NumbersColoursAndRectangles) {
    struct {
        const wchar_t* token;
        int value;
    } decimals[] = {{L"045", 45},  {L"-12", -12}, {L"  42abc", 42}, {L"abc", 0}, {L"+7", 7},
                    {L"", 0},      {L"99999999999", INT_MAX},      {L"-99999999999", INT_MIN}},
      numbers[] = {{L"0x25", 37}, {L"045", 37},  {L"-12", -12}, {L"0", 0},   {L"0x", 0},
                   {L"0X1f", 31}, {L"", 0},      {L"99999999999", 1215752191},
                   {L"-99999999999", -1215752191}, {L"0xFFFFFFFFFF", -1}};
    // SkinDecimal always reads base 10, so "045" is 45, and it clamps overflow to the int limits.
    // ParseSkinNumber takes a leading 0 as octal (4 * 8 + 5 = 37) and 0x as hexadecimal, and keeps
    // the low 32 bits on overflow: 99999999999 - 23 * 4294967296 = 1215752191.
    for (const auto& n : decimals) EXPECT_EQ(SkinDecimal(n.token), n.value) << testing::PrintToString(std::wstring(n.token));
    for (const auto& n : numbers)
        EXPECT_EQ(ParseSkinNumber(n.token), n.value) << testing::PrintToString(std::wstring(n.token));

    std::wstring colour = L"300,0,0";
    // A channel keeps its low byte: 300 - 256 = 44.
    EXPECT_EQ(ParseSkinColor(colour), RGB(44, 0, 0));
    colour = L"1, 2 ,3, rest";
    EXPECT_EQ(ParseSkinColor(colour), RGB(1, 2, 3));
    EXPECT_EQ(colour, L"rest");
    colour = L"7";
    // Channels that the text does not give count as 0.
    EXPECT_EQ(ParseSkinColor(colour), RGB(7, 0, 0));

    std::wstring rect = L"10, 20, 30, 40, tail";
    RECT r = ParseSkinRect(rect);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    // The third and fourth numbers are a width and a height, not edges: 10 + 30 = 40 and 20 + 40 =
    // 60.
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 60);
    EXPECT_EQ(rect, L"tail");
    rect = L"5,6";
    r = ParseSkinRect(rect);
    // A missing width or height counts as 0, so the far edges equal the near ones.
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, 6);
    rect = L"2147483647,0,10,0";  // the far edge must not be undefined behaviour
    r = ParseSkinRect(rect);
    EXPECT_EQ(r.left, INT_MAX);
}

TEST(SkinText, SkinFolderEndsInOneBackslash) {
    EXPECT_EQ(GetSkinFolder(L"C:\\skins\\default\\skin.ini"), L"C:\\skins\\default\\");
    EXPECT_EQ(GetSkinFolder(L"C:\\skins\\default\\"), L"C:\\skins\\default\\");
    std::wstring longPath = L"C:\\" + std::wstring(300, L'x') + L"\\skin.ini";
    // The path is longer than MAX_PATH, 260 characters, and must come back uncut.
    EXPECT_EQ(GetSkinFolder(longPath), L"C:\\" + std::wstring(300, L'x') + L"\\");
}

// Writes the text byte for byte, so callers supply their own line ends. The returned path is
// widened one char at a time, which is right only for ASCII paths.
std::wstring WriteIni(const std::string& name, const std::string& text) {
    std::string path = testsupport::ScratchPath(name);
    testsupport::WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    return std::wstring(path.begin(), path.end());
}

TEST(SkinText, NumberedListsStopAtTheFirstGapOrCountTheLines) {
    CSkinIniFile ini(WriteIni("lists.ini", "[L]\r\n1=one\r\n2=two\r\n4=four\r\n[D]\r\nMain=m.bmp\r\nmain=x\r\n"));
    std::vector<SkinListEntry> gap = ReadListToFirstGap(ini, L"L");
    ASSERT_EQ(gap.size(), 2u);
    // The missing key 3 ends this list, so key 4 is not reached.
    EXPECT_EQ(gap[1].value, L"two");
    std::vector<SkinListEntry> counted = ReadListCountBounded(ini, L"L");
    ASSERT_EQ(counted.size(), 2u);  // keys 1 to 3: the fourth is beyond the line count
    // Indexes start at 0 while keys start at 1, so key 1 becomes index 0.
    EXPECT_EQ(counted[0].index, 0);
    EXPECT_EQ(counted[1].index, 1);

    std::vector<std::wstring> lines;
    EXPECT_TRUE(ini.ReadSection(L"D", lines));
    EXPECT_EQ(CSkinIniFile::GetSectionValue(lines, L"Main"), L"m.bmp");
    // Keys match by exact case: neither "Main" nor "main" answers for "MAIN", so the default is
    // returned.
    EXPECT_EQ(CSkinIniFile::GetSectionValue(lines, L"MAIN", L"none"), L"none");
    EXPECT_FALSE(ini.ReadSection(L"Missing", lines));
    // The vector still held the lines of section D, so a failed read has to empty it.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(ini.ReadString(L"D", L"Other", L"dflt"), L"dflt");
}

}  // namespace
