// The program's shared window-free helpers: size texts, split and comma lists,
// found-file names.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <list>
#include <string>

#include "varnis/FileNode.h"
#include "model/Utilities.h"

namespace {

// Runs each helper over a table of inputs and expected texts, with the edge cases beside the
// ordinary ones: null, empty, negative, and values just below a unit's limit. The name test takes
// its nodes from NameAtPageEnd, which turns a read that goes too far into a crash instead of a
// wrong text.
TEST(ShellUtilities, ByteSizes) {
    struct Case {
        int64_t bytes;
        // The unit is chosen before rounding, so 1048575 bytes stay in KB and show as "1024.00
        // KB". GB is the largest unit: 4 * 2^40 bytes give "4096.00 GB".
        const wchar_t* text;
    } cases[] = {
        {0, L"0 byte"},          {-5, L"0 byte"},        {1, L"1 bytes"},
        {1023, L"1023 bytes"},   {1024, L"1.00 KB"},     {1536, L"1.50 KB"},
        {1048575, L"1024.00 KB"}, {1048576, L"1.00 MB"}, {1073741823, L"1024.00 MB"},
        {1073741824, L"1.00 GB"}, {5LL << 30, L"5.00 GB"}, {int64_t(4) << 40, L"4096.00 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(ShellUtilities, StringListsAndCommaLists) {
    struct Split {
        const wchar_t* text;
        wchar_t separator;
        std::list<std::wstring> pieces;
    } splits[] = {
        {L"a,,b,", L',', {L"a", L"b"}},
        {L",x", L',', {L"x"}},
        {L"", L',', {}},
        {L"one two", L' ', {L"one", L"two"}},
        {nullptr, L',', {}},
    };
    for (const Split& s : splits) {
        // The list starts with an entry to show that the pieces are appended and what it held
        // stays in front.
        std::list<std::wstring> out = {L"kept"};
        SplitString(out, s.text, s.separator);
        std::list<std::wstring> expected = s.pieces;
        expected.push_front(L"kept");
        EXPECT_EQ(out, expected);
    }
    struct Member {
        const wchar_t* list;
        const wchar_t* name;
        // Whole names are compared, with their case. A null name counts as listed, but an empty
        // one does not, even where two commas meet.
        bool in;
    } members[] = {
        {L"Btn1,Btn2,", L"Btn2", true}, {L"Btn1,Btn2,", L"btn2", false}, {L"Btn1,Btn2", L"Btn", false},
        {L"", L"Btn1", false},          {L"Btn1", nullptr, true},        {L"Btn1,,", L"", false},
    };
    for (const Member& m : members) EXPECT_EQ(IsInCommaList(m.list, m.name), m.in);
}

// A name placed at the very end of readable memory: a read past its stored
// length faults.
class NameAtPageEnd {
public:
    explicit NameAtPageEnd(const std::string& bytes) {
        m_block = static_cast<uint8_t*>(::VirtualAlloc(nullptr, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        ::VirtualProtect(m_block + 4096, 4096, PAGE_NOACCESS, &old);
        // The name's last byte is the last one before the closed page: the 9 bytes of "photo.jpg"
        // start at offset 4087.
        uint8_t* start = m_block + 4096 - bytes.size();
        memcpy(start, bytes.data(), bytes.size());
        node.name.bytes = start;
        node.name.length = static_cast<uint16_t>(bytes.size());
    }
    ~NameAtPageEnd() {
        // The node is destroyed after this body has run, so it must let go of the block before
        // that is freed.
        node.name.bytes = nullptr;
        node.name.length = 0;
        ::VirtualFree(m_block, 0, MEM_RELEASE);
    }
    FileNode node;

private:
    uint8_t* m_block;
};

TEST(ShellUtilities, FoundFileNamesAreReadWithinTheirLength) {
    struct Case {
        // Names with zeros inside are built with an explicit length, since a plain literal would
        // end at the first zero.
        std::string bytes;
        bool narrow;
        std::wstring text;
    } cases[] = {
        {"photo.jpg", true, L"photo.jpg"},
        {std::string("ab\0cd", 5), true, L"ab"},
        {std::string("\0x", 2), true, L""},
        {std::string("h\0\xE9\0", 4), false, L"h\x00E9"},
        {std::string("a\0b\0\0\0c\0", 8), false, L"ab"},
        {std::string("a\0b", 3), false, L"a"},  // an odd length drops the half character
        {std::string("\xE9t\xE9", 3), true, L"\x00E9t\x00E9"},
    };
    for (const Case& c : cases) {
        NameAtPageEnd name(c.bytes);
        name.node.name.narrow = c.narrow ? 1 : 0;
        EXPECT_EQ(GetNodeNameText(&name.node), c.text);
    }
    EXPECT_EQ(GetNodeNameText(nullptr), L"");
    FileNode unnamed;
    EXPECT_EQ(GetNodeNameText(&unnamed), L"");
}

}  // namespace
