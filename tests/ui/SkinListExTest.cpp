// The program's report list: its layout text, skin colours read back as pixels,
// sorting and the header check box by real clicks, check boxes and the events
// the page receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "ListTestSupport.h"
#include "controls/SkinListCtrlEx.h"

using controls::CSkinListCtrlEx;
using controls::GetAttribute;
using controls::ListColumn;
using controls::ParseListLayout;
using controltest::ClientCapture;
using controltest::RecordingParent;
using listtest::FakeSettings;
using listtest::RecordingSink;
using uitest::Pump;

namespace {

// The third value is the width a column falls back to, which is why 90 and 70 recur in the
// expected widths.
const ListColumn kColumns[] = {{L"Name", 0, 90}, {L"Size", 2, 70}};

// Each text is read by position: token 0 is the header format, 1 to 3 the images, 7 to 9 the odd
// row colour, 10 to 12 the even one, 13 to 15 the item text, then one width per column and the
// attributes. In the first case the width tokens 120 and 0 give 120 and 70, as 0 falls back to the
// table.
TEST(SkinListLayout, TokensInOrder) {
    struct Case {
        const wchar_t* text;
        bool hasFormat;
        UINT format;
        const wchar_t* leftCap;
        bool hasOdd;
        COLORREF odd, even, itemText;
        std::vector<int> widths;
        std::vector<std::wstring> attributes;
    } cases[] = {
        {L"37, l.bmp ,r.bmp,b.bmp, 1,2,3, 4,5,6, 7,8,9, 10,11,12, 120, 0, CheckBoxImage:Check.BMP ,SORT,DefScrollBar",
         true, 37, L"l.bmp", true, RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12), {120, 70},
         {L"checkboximage:check.bmp", L"sort", L"defscrollbar"}},
        // Colours keep their low 8 bits; a width that is no number is the default.
        {L"5,a,b,c,0,0,0,256,257,511,0,0,0,0,0,0,x1,,HeaderCheckBox", true, 5, L"a", true, RGB(0, 1, 255), 0, 0,
         {90, 70}, {L"headercheckbox"}},
        // Too short a text leaves the list its own look and the table's widths.
        {L"oops", false, 0, L"", false, 0, 0, 0, {90, 70}, {}},
        {L"", false, 0, L"", false, 0, 0, 0, {90, 70}, {}},
        {L"1,a,b,c,1,2", true, 1, L"a", false, 0, 0, 0, {90, 70}, {}},
        {L"99999999999999999999,,,,1,1,1,1,1,1,1,1,1,1,1,1,-5,7", true, 0x7FFFFFFF, L"", true, RGB(1, 1, 1),
         RGB(1, 1, 1), RGB(1, 1, 1), {-5, 7}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
        // A format too large for an int comes out as 0x7FFFFFFF, and a width of -5 is kept as it
        // stands; 0, an empty token and x1 give the default instead.
        controls::ListLayout layout = ParseListLayout(c.text, kColumns, 2);
        EXPECT_EQ(layout.hasHeaderFormat, c.hasFormat);
        if (c.hasFormat) {
            EXPECT_EQ(layout.headerFormat, c.format);
        }
        EXPECT_EQ(layout.headerImages[0], c.leftCap);
        EXPECT_EQ(layout.hasOddRow, c.hasOdd);
        if (c.hasOdd) {
            EXPECT_EQ(layout.oddRow, c.odd);
            EXPECT_EQ(layout.evenRow, c.even);
            EXPECT_EQ(layout.itemText, c.itemText);
        }
        EXPECT_EQ(layout.widths, c.widths);
        EXPECT_EQ(layout.attributes, c.attributes);
    }
}

// GetAttribute matches the beginning of an attribute and returns what follows the key, so CheckBox
// finds checkboximage:check.bmp and leaves image:check.bmp. If nothing follows, as for SORT, it
// returns the attribute itself; an absent or empty key gives an empty string.
TEST(SkinListLayout, AttributesByKeyInAnyCase) {
    std::vector<std::wstring> attributes = {L"checkboximage:check.bmp", L"highlightclr:255.10.0", L"sort"};
    struct Case {
        const wchar_t* key;
        // Commas already separate the layout's tokens, so a colour inside an attribute is written
        // with dots. With this flag 255.10.0 comes back as 255,10,0, the form ParseColour reads.
        bool dots;
        const wchar_t* expected;
    } cases[] = {
        {L"CheckBox", false, L"image:check.bmp"},  // present: the attribute begins with the key
        {L"CheckBoxImage:", false, L"check.bmp"},
        {L"SORT", false, L"sort"},
        {L"HighLightClr:", true, L"255,10,0"},
        {L"HighLightClr:", false, L"255.10.0"},
        {L"DefScrollBar", false, L""},
        {L"", false, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetAttribute(attributes, c.key, c.dots), c.expected) << c.key;
    COLORREF colour = 0;
    EXPECT_TRUE(controls::ParseColour(L"255,10,0", &colour));
    EXPECT_EQ(colour, RGB(255, 10, 0));
    EXPECT_FALSE(controls::ParseColour(L"255,10", &colour));
}

// These two must equal tokens 7 to 9 and 10 to 12 of kSpec, since the pixel test compares the
// painted rows with them.
const COLORREF kOdd = RGB(180, 220, 250);
const COLORREF kEven = RGB(250, 220, 180);
const wchar_t kSpec[] =
    L"37,left.bmp,right.bmp,back.bmp,255,255,255,180,220,250,250,220,180,0,0,0,0,0,"
    L"checkbox,checkboximage:check.bmp,headercheckbox,sort";

// The list is given pointers to settings and sink. Members are destroyed in reverse order, so
// declaring list last makes it go first, while the others still exist.
struct SkinListExFixture : ::testing::Test {
    RecordingParent parent;
    FakeSettings settings;
    RecordingSink sink;
    CSkinListCtrlEx list;

    void Make(const wchar_t* layout, int rows) {
        std::wstring folder = uitest::Wide(testsupport::FixturePath("lists"));
        settings.values[L"SkinPath"] = folder;
        settings.values[L"CurrentSkinPath"] = folder + L"\\";
        list.SetSettingsService(&settings);
        list.SetEventSink(&sink);
        list.SetName(L"TestList");
        ASSERT_TRUE(parent.Create(300, 220));
        ASSERT_TRUE(list.CreateList(&parent, RECT{10, 10, 290, 210}, layout, kColumns, 2));
        const wchar_t* names[] = {L"beta", L"gamma", L"alpha", L"Delta"};
        const wchar_t* sizes[] = {L"3", L"1", L"2", L"4"};
        for (int i = 0; i < rows; ++i) {
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = i;
            item.pszText = const_cast<LPWSTR>(names[i % 4]);
            // The value marks the row's place at insertion, 100 for beta up to 103 for Delta, so
            // Names can tell which row it meets after a sort.
            item.lParam = 100 + i;
            ASSERT_EQ(list.InsertItem(item), i);
            // The same struct now sets the second column. The mask drops LVIF_PARAM because a data
            // value belongs to the whole row, not to a subitem.
            item.mask = LVIF_TEXT;
            item.iSubItem = 1;
            item.pszText = const_cast<LPWSTR>(sizes[i % 4]);
            list.SetItem(item);
            // State image 1 is the empty check box and 2 the ticked one, so the rows start
            // unchecked.
            list.SetItemState(i, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
        }
        sink.events.clear();
        Pump(50);
    }
    std::wstring Names() {
        std::wstring all;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            wchar_t text[64] = {};
            LVITEMW info = {};
            info.pszText = text;
            info.cchTextMax = 64;
            list.SendMessage(LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&info));
            LVITEMW data = {};
            data.mask = LVIF_PARAM;
            data.iItem = i;
            list.GetItem(data);
            // Each row keeps its own data value through the sort.
            const wchar_t* expected[] = {L"beta", L"gamma", L"alpha", L"Delta"};
            EXPECT_STREQ(text, expected[(data.lParam - 100) % 4]);
            all += text;
            all += L" ";
        }
        return all;
    }
    // Clicks the list's client point, where the header lies for small y.
    void ClickAt(int x, int y) {
        POINT p = {x, y};
        list.ClientToScreen(p);
        uitest::Click(p);
    }
    // The rectangle is in the header's client coordinates while ClickAt works in the list's. The
    // sort test mixes the two, which holds as long as the header starts at the list's client
    // origin.
    RECT HeaderItem(int i) {
        RECT r = {};
        list.Header().GetItemRect(i, r);
        return r;
    }
};

TEST_F(SkinListExFixture, CreatesItsContainerAndTakesTheSkinLook) {
    Make(kSpec, 4);
    EXPECT_EQ(GetDlgCtrlID(list.Container()), 4114);
    EXPECT_EQ(GetDlgCtrlID(list), 4105);
    EXPECT_EQ(list.GetParent(), list.Container().m_hWnd);
    DWORD ex = static_cast<DWORD>(list.SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
    EXPECT_TRUE(ex & LVS_EX_CHECKBOXES);
    EXPECT_TRUE(ex & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(list.Header().HasSlices());
    EXPECT_EQ(list.Header().GetTextFormat(), 37u);
    EXPECT_TRUE(list.SortingOn());
    EXPECT_TRUE(list.HeaderCheckBoxOn());
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    list.SendMessage(LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    EXPECT_EQ(column.cx, 70) << "width token 0 is the table's width";

    ClientCapture picture(list);
    for (int i = 0; i < 4; ++i) {
        RECT r = {};
        r.left = LVIR_BOUNDS;
        list.SendMessage(LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        // x = 150 lies in the second column, which spans 90 to 160. Rows count from 0, so the top
        // row has the even colour.
        EXPECT_EQ(picture.At(150, (r.top + r.bottom) / 2), (i & 1) ? kOdd : kEven) << "row " << i;
    }
    uitest::SaveScreenshot(parent, L"skin-list-ex-report.png");

    wchar_t name[5] = {};
    // A buffer of 5 holds four characters and the terminator: TestList is cut to Test and the call
    // still succeeds.
    EXPECT_EQ(list.GetName(name, 5), S_OK);
    EXPECT_STREQ(name, L"Test");
    EXPECT_EQ(list.GetName(nullptr, 5), E_POINTER);
}

TEST_F(SkinListExFixture, ColumnClicksSortAscendingThenDescendingAndAnotherColumnAscending) {
    Make(kSpec, 4);
    RECT name = HeaderItem(0), size = HeaderItem(1);
    int y = (name.top + name.bottom) / 2;
    // 50 pixels in is clear of the header check box, where a click would toggle the checks instead
    // of sorting.
    ClickAt(name.left + 50, y);
    EXPECT_EQ(Names(), L"Delta alpha beta gamma ") << "ordinal: capitals first";
    ClickAt(name.left + 50, y);
    EXPECT_EQ(Names(), L"gamma beta alpha Delta ");
    ClickAt(size.left + 20, y);
    EXPECT_EQ(list.SortColumn(), 1);
    EXPECT_TRUE(list.Ascending());
    EXPECT_EQ(Names(), L"gamma alpha beta Delta ");
}

TEST_F(SkinListExFixture, HeaderBoxTogglesInsideItsSquareOnly) {
    Make(kSpec, 3);
    list.UpdateHeaderCheck();
    EXPECT_EQ(list.HeaderCheckImage(), 0);
    // x = 3 is left of the box: that click sorts.
    ClickAt(3, 10);
    EXPECT_TRUE(sink.Of(StrelEvent::CheckChanged).empty());
    EXPECT_EQ(list.SortColumn(), 0);

    // x = 4 is the first position inside the box, and 17, clicked further down, still lies in it.
    ClickAt(4, 10);
    EXPECT_EQ(list.HeaderCheckImage(), 1);
    auto checks = sink.Of(StrelEvent::CheckChanged);
    ASSERT_EQ(checks.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(checks[i].a, i);
        EXPECT_EQ(checks[i].b, 1);
        EXPECT_TRUE(list.IsItemChecked(i));
    }
    ClickAt(17, 10);
    EXPECT_EQ(list.HeaderCheckImage(), 0);
    EXPECT_FALSE(list.IsItemChecked(0));
    uitest::SaveScreenshot(parent, L"skin-list-ex-header-box.png");
}

TEST_F(SkinListExFixture, AnEmptyListShowsTheHeaderBoxChecked) {
    Make(kSpec, 0);
    list.UpdateHeaderCheck();
    // No row is unchecked here, and the box then shows image 1 rather than the 0 that unchecked
    // rows give.
    EXPECT_EQ(list.HeaderCheckImage(), 1);
}

TEST_F(SkinListExFixture, ChecksOutOfRangeChangeNothingAndClicksOnTheBoxReportTheNewCheck) {
    Make(kSpec, 2);
    // Index 2 is the first past the two rows. To the platform's list view -1 means all items when
    // a state is set, so passing it on would tick both rows; the checks on rows 0 and 1 would
    // catch that.
    for (int item : {-1, 2, 1000}) {
        list.SetCheck(item, TRUE, TRUE);
        EXPECT_FALSE(list.IsItemChecked(item));
    }
    EXPECT_TRUE(sink.events.empty());
    EXPECT_FALSE(list.IsItemChecked(0));
    EXPECT_FALSE(list.IsItemChecked(1));
    list.CheckItem(1, TRUE);
    EXPECT_TRUE(list.GetCheck(1, FALSE));
    sink.events.clear();

    RECT box = {};
    box.left = LVIR_ICON;
    list.SendMessage(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&box));
    LVHITTESTINFO hit = {};
    // Walks right along the middle of row 0 until the hit test reports the state icon, which is
    // where the list view puts its check box; hit.pt then keeps the point found.
    for (int x = 0; x < 30 && !(hit.flags & LVHT_ONITEMSTATEICON); ++x) {
        hit.pt = POINT{x, (box.top + box.bottom) / 2};
        list.SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    }
    ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON);
    ClickAt(hit.pt.x + 2, hit.pt.y);
    ASSERT_GE(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0].code, StrelEvent::Click);
    EXPECT_EQ(sink.events[0].a, reinterpret_cast<LONG_PTR>(&list));
    auto checks = sink.Of(StrelEvent::CheckChanged);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].a, 0);
    // Compares with the row's state after the click, so an event that carried the old check would
    // fail.
    EXPECT_EQ(checks[0].b, list.IsItemChecked(0) ? 1 : 0);
}

// Each call leaves out one input and has the rest valid. The last line makes sure that no refused
// call left a window behind.
TEST_F(SkinListExFixture, MissingInputsCreateNothing) {
    ASSERT_TRUE(parent.Create(100, 100));
    CSkinListCtrlEx other;
    EXPECT_FALSE(other.CreateList(nullptr, RECT{0, 0, 50, 50}, kSpec, kColumns, 2));
    EXPECT_FALSE(other.CreateList(&parent, RECT{0, 0, 50, 50}, nullptr, kColumns, 2));
    EXPECT_FALSE(other.CreateList(&parent, RECT{0, 0, 50, 50}, kSpec, nullptr, 2));
    EXPECT_FALSE(other.CreateList(&parent, RECT{0, 0, 50, 50}, kSpec, kColumns, 0));
    EXPECT_FALSE(other.IsWindow());
}

}  // namespace
