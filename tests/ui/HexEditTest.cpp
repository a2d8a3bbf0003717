// The hex view over the sector cache: row texts, unreadable bytes, empty files,
// narrow windows, hit testing, 64-bit scrolling to the last row, and a screenshot.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ControlTestSupport.h"
#include "../model/FakeEngine.h"
#include "controls/HexEdit.h"
#include "model/SectorCache.h"

using controls::CHexEdit;
using controltest::RecordingEngine;

namespace {

// Members are destroyed in reverse order, so the view goes before the cache it reads from, the
// cache before the node and engine it points to, and the parent window last. Keep this order when
// adding members.
struct HexEditFixture : ::testing::Test {
    controltest::RecordingParent parent;
    RecordingEngine engine;
    FileNode node;
    CSectorCache cache;
    CHexEdit view;

    // The cache gets its engine and node before the view exists, because the view is created
    // visible and may ask for bytes while painting. The function must return void, since
    // ASSERT_TRUE leaves it with a plain return.
    void Make(uint64_t size, int width = 420, int height = 200) {
        node.size = size;
        cache.m_engine = &engine;
        cache.Attach(&node);
        ASSERT_TRUE(parent.Create(width + 20, height + 20));
        view.SetSource(&cache);
        ASSERT_TRUE(view.Create(WS_VISIBLE, RECT{0, 0, width, height}, &parent, 5));
        controltest::Pump(20);
    }
    // Builds the expected hex column from the engine's own pattern: three characters per byte,
    // trailing blank included, so the result is 3 * count long.
    std::wstring Hex(uint64_t offset, int count) {
        std::wstring text;
        wchar_t part[8];
        for (int i = 0; i < count; ++i) {
            swprintf(part, 8, L"%02X ", RecordingEngine::Pattern(offset + i, 0));
            text += part;
        }
        return text;
    }
    // Expected character column: the byte value is taken as the character code unchanged, and only
    // a zero byte becomes a dot.
    std::wstring Chars(uint64_t offset, int count) {
        std::wstring text;
        for (int i = 0; i < count; ++i) {
            uint8_t b = RecordingEngine::Pattern(offset + i, 0);
            text += b ? static_cast<wchar_t>(b) : L'.';
        }
        return text;
    }
    // Whether the last row of the file is wholly on the screen at the current position.
    bool LastRowShown() {
        // All in 64 bits, as pixel positions in a 5 GiB file pass 32 bits. With 100 bytes at 8 per
        // row the last row is 99 / 8 = 12 and its top is 12 row heights. The size must not be 0,
        // or size - 1 wraps.
        uint64_t perRow = view.BytesPerRow(), rowHeight = view.RowHeight();
        uint64_t top = (node.size - 1) / perRow * rowHeight;
        uint64_t height = static_cast<uint64_t>(view.GetClientRect().bottom);
        return top >= view.ScrollPosition() && top + rowHeight <= view.ScrollPosition() + height;
    }
};

TEST_F(HexEditFixture, FixedPitchFontAndRowsWithShortLastRowPadded) {
    Make(100);
    // Courier New must be a fixed-pitch face for the columns to line up.
    {
        wnd::CClientDC dc(view.m_hWnd);
        wnd::CSelectObject font(dc, view.GetFont());
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        EXPECT_FALSE(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH);  // the bit is set for variable pitch
    }
    int n = view.BytesPerRow();
    ASSERT_GE(n, 4);
    // Ten characters are set aside for the offset column and each byte takes four, three in hex
    // and one as a character. With 8-pixel characters and a client 400 wide that is (400 - 80) /
    // 32 = 10 bytes.
    EXPECT_EQ(n, (view.GetClientRect().right - 10 * view.CharWidth()) / (4 * view.CharWidth()));
    EXPECT_FALSE(view.WideOffsets());
    // Dividing 99, not 100, keeps the last row from being empty when n divides the size: n = 10
    // gives last = 90 and rest = 10, n = 8 gives last = 96 and rest = 4.
    uint64_t last = (99 / n) * n;
    int rest = static_cast<int>(100 - last);
    // The expected offsets are spelled digit by digit, independently of the view's formatting. Six
    // zeros and two hex digits are enough because n and last are both below 100.
    struct Case {
        uint64_t offset;
        std::wstring text;
    } cases[] = {
        {0, L"00000000 " + Hex(0, n) + Chars(0, n)},
        {static_cast<uint64_t>(n), L"000000" + std::wstring(1, L"0123456789ABCDEF"[n >> 4]) +
                                       std::wstring(1, L"0123456789ABCDEF"[n & 15]) + L" " + Hex(n, n) + Chars(n, n)},
        {last, std::wstring(L"000000") + std::wstring(1, L"0123456789ABCDEF"[last >> 4]) +
                   std::wstring(1, L"0123456789ABCDEF"[last & 15]) + L" " + Hex(last, rest) +
                   std::wstring(3 * (n - rest), L' ') + Chars(last, rest)},
    };
    for (const Case& c : cases) EXPECT_EQ(view.RowText(c.offset), c.text) << c.offset;
    // The row count is rounded up: at 8 bytes per row, (100 + 7) / 8 = 13 rows.
    EXPECT_EQ(view.ScrollRange(), static_cast<uint64_t>((100 + n - 1) / n * view.RowHeight()));

    controltest::Settle(parent);
    controltest::ClientCapture shot(view);
    shot.Save(L"hex-view.png");
    int rowHeight = view.RowHeight(), cw = view.CharWidth();
    int rows = (100 + n - 1) / n;
    // Proves that text was drawn at all; without it the zero counts below would also hold for a
    // view that painted nothing.
    EXPECT_GT(shot.DarkPixels(RECT{0, 0, 8 * cw, rowHeight}), 0);
    EXPECT_EQ(shot.DarkPixels(RECT{0, rows * rowHeight + 1, view.GetClientRect().right, view.GetClientRect().bottom}), 0);
    // The short last row leaves its missing bytes blank.
    EXPECT_EQ(shot.DarkPixels(RECT{(9 + 3 * rest) * cw + 1, (rows - 1) * rowHeight, (9 + 3 * n) * cw - 1,
                                   rows * rowHeight}), 0);
}

TEST_F(HexEditFixture, WideOffsetsAndUnreadableBytes) {
    // Needs more than 32 bits, which is what switches the offset column to two groups of eight
    // digits.
    const uint64_t size = 5ull << 30;
    Make(size);
    EXPECT_TRUE(view.WideOffsets());
    int n = view.BytesPerRow();
    uint64_t last = ((size - 1) / n) * n;
    wchar_t offsetText[32];
    // The high and low halves are printed apart. With 8 bytes per row the last offset is
    // 0x13FFFFFF8, shown as "00000001 3FFFFFF8 ".
    swprintf(offsetText, 32, L"%08X %08X ", static_cast<unsigned>(last >> 32), static_cast<unsigned>(last));
    int rest = static_cast<int>(size - last);
    EXPECT_EQ(view.RowText(last), offsetText + Hex(last, rest) + std::wstring(3 * (n - rest), L' ') + Chars(last, rest));

    // Back to a small file and out again: the offset column's width decides the bytes per row.
    FileNode small;
    small.size = 100000;  // longer than a page, so the scroll bar stays and no resize comes
    cache.Attach(&small);
    view.Refresh();
    EXPECT_FALSE(view.WideOffsets());
    int cw = view.CharWidth();
    EXPECT_EQ(view.BytesPerRow(), (view.GetClientRect().right - 10 * cw) / (4 * cw));
    cache.Attach(&node);
    view.Refresh();
    // The second group of eight digits and its blank take nine more characters, hence 19 here
    // against 10 for the small file.
    EXPECT_EQ(view.BytesPerRow(), (view.GetClientRect().right - 19 * cw) / (4 * cw));
    EXPECT_EQ(view.BytesPerRow(), n);

    engine.fail = true;
    // The node is attached afresh once the engine fails, so the row below has to show the failure
    // and not bytes read before it.
    cache.Attach(&node);
    view.Refresh();
    std::wstring row = view.RowText(0);
    // The hex part starts at 18, after two groups of eight digits with a blank each. Unreadable
    // bytes are shown as zeros there and as dots in the character column.
    EXPECT_EQ(row.substr(18, 3 * n), [&] {
        std::wstring zeros;
        for (int i = 0; i < n; ++i) zeros += L"00 ";
        return zeros;
    }());
    EXPECT_EQ(row.substr(18 + 3 * n), std::wstring(n, L'.'));

    // A read the cache refuses with an exception shows the same way.
    engine.fail = false;
    cache.Attach(&node);
    // Moving the window start by hand puts offset 0 in front of the cached range, so GetByte
    // throws. RowText has to absorb that exception and give the same row as a failed read.
    cache.m_windowStart = 100;
    EXPECT_THROW(cache.GetByte(0), std::runtime_error);
    EXPECT_EQ(view.RowText(0), row);
}

TEST_F(HexEditFixture, ScrollsToTheLastRowOfAFiveGigabyteFile) {
    Make(5ull << 30);
    view.SendMessage(WM_VSCROLL, SB_BOTTOM);
    EXPECT_TRUE(LastRowShown());
    // One more line down at the very end must neither pass the end nor push the last row out of
    // view.
    view.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_TRUE(LastRowShown());
    EXPECT_LE(view.ScrollPosition(), view.ScrollRange());
    view.SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(view.ScrollPosition(), 0u);
    for (int i = 0; i < 3; ++i) view.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(view.ScrollPosition(), 3u * view.Page());

    // The thumb dragged to the bottom of the scaled bar.
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(view, SB_VERT, &info));
    // The range in pixels does not fit the bar's int: with 10 bytes per row and 16-pixel rows it
    // would be 2^33. The bar therefore runs to a fixed maximum and the view scales between the
    // two.
    EXPECT_EQ(info.nMax, 0x7FFF);
    SetScrollPos(view, SB_VERT, 0x7FFF, FALSE);
    // The message carries 0 as its position, so the view has to take the thumb from the scroll bar
    // itself. Its 16-bit field is not relied on.
    view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0));
    EXPECT_TRUE(LastRowShown());
    controltest::Settle(parent);
    controltest::ClientCapture shot(view);
    shot.Save(L"hex-view-5gib-end.png");
    // The thumb half-way shows the middle of the file.
    SetScrollPos(view, SB_VERT, 0x4000, FALSE);
    view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0));
    // 0x4000 of 0x7FFF is just over one half; the tolerance leaves room for the page size and
    // rounding.
    double middle = static_cast<double>(view.ScrollPosition()) / static_cast<double>(view.ScrollRange());
    EXPECT_NEAR(middle, 0.5, 0.01);
}

TEST_F(HexEditFixture, FilesShorterThanAPageStayAtTheirStart) {
    Make(40);
    // The whole file fits in the window, so there is nowhere to scroll to and each code must leave
    // the position at 0, the thumb message included.
    for (int code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_THUMBTRACK, SB_LINEUP, SB_PAGEUP}) {
        view.SendMessage(WM_VSCROLL, code);
        EXPECT_EQ(view.ScrollPosition(), 0u) << code;
    }
    // The cast keeps the bits of -120 in the high word, which is a wheel turn towards the user,
    // that is, downwards.
    view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)));
    EXPECT_EQ(view.ScrollPosition(), 0u);
    controltest::Settle(parent);
    controltest::ClientCapture shot(view);
    EXPECT_GT(shot.DarkPixels(RECT{0, 0, 8 * view.CharWidth(), view.RowHeight()}), 0);
}

TEST_F(HexEditFixture, EmptyFileShowsWhiteAndIgnoresClicks) {
    Make(0);
    EXPECT_EQ(view.ScrollRange(), 0u);
    controltest::Settle(parent);
    controltest::ClientCapture shot(view);
    RECT client = view.GetClientRect();
    EXPECT_EQ(shot.DarkPixels(client), 0);
    EXPECT_EQ(shot.At(client.right / 2, client.bottom / 2), RGB(255, 255, 255));
    // With bytes present, a shift-click sets a selection; here there is no byte to select, and the
    // caret has to stay in column 0.
    view.SendMessage(WM_LBUTTONDOWN, MK_SHIFT, MAKELPARAM(5, 5));
    EXPECT_EQ(view.SelectionStart(), CHexEdit::kNoSelection);
    EXPECT_EQ(view.Caret().x, 0);
    // Neither the painting nor the click may have asked the engine for data.
    EXPECT_TRUE(engine.reads.empty());
}

TEST_F(HexEditFixture, TooNarrowWindowStillShowsOneBytePerRow) {
    Make(10, 60, 120);
    // With 8-pixel characters (60 - 80) / 32 is 0, so the count is raised to 1; as a divisor for
    // rows and offsets it must not be 0.
    EXPECT_EQ(view.BytesPerRow(), 1);
    EXPECT_EQ(view.ScrollRange(), 10u * view.RowHeight());
    EXPECT_EQ(view.RowText(3), L"00000003 " + Hex(3, 1) + Chars(3, 1));
    controltest::Settle(parent);  // paints without a negative width anywhere
}

TEST_F(HexEditFixture, ClicksLandOnOffsetHexAndCharacterColumns) {
    Make(100);
    int n = view.BytesPerRow(), cw = view.CharWidth(), h = view.RowHeight();
    // c and row say where to click, in characters and rows; the rest is the expected hit, whose
    // column snaps to the start of a field. With n = 10 the hex digits begin at 9 and the
    // characters at 39; column 49 still counts as the row's end, and 50 is a miss.
    struct Case {
        int c, row;
        int column, area;
        uint64_t offset;
    } cases[] = {
        {3, 0, 0, 0, 0},                        // offset column
        {8, 1, 0, 0, static_cast<uint64_t>(n)},
        {9, 0, 9, 2, 0},                        // first hex digit of byte 0
        {10, 0, 9, 2, 0},
        {11, 0, 10, 3, 0},                      // second digit
        {12, 0, 12, 2, 1},                      // byte 1
        {9 + 3 * n, 0, 9 + 3 * n, 1, 0},        // character column, byte 0
        {9 + 4 * n, 1, 9 + 4 * n, 1, static_cast<uint64_t>(2 * n)},  // one past the row's last character
        {10 + 4 * n, 0, -1, 0, 0},              // right of the data
    };
    for (const Case& k : cases) {
        CHexEdit::Hit hit = view.HitTest(k.c * cw, k.row * h + h / 2);
        EXPECT_EQ(hit.column, k.column) << k.c;
        // A miss is told by the column alone, so the other members are not looked at.
        if (k.column < 0) continue;
        EXPECT_EQ(hit.row, k.row) << k.c;
        EXPECT_EQ(hit.area, k.area) << k.c;
        EXPECT_EQ(hit.offset, k.offset) << k.c;
    }
    int rows = (100 + n - 1) / n;
    EXPECT_EQ(view.HitTest(3 * cw, rows * h + 1).column, -1);  // below the last row
    EXPECT_EQ(view.HitTest(3 * cw, -1).column, -1);

    view.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(12 * cw, h + 2));
    EXPECT_EQ(view.Caret().x, 12);
    EXPECT_EQ(view.Caret().y, 1);
    // Character 12 of row 1 is byte 1 of that row, so with n = 10 the selection runs from 11 to
    // 12; its end is exclusive.
    view.SendMessage(WM_LBUTTONDOWN, MK_SHIFT, MAKELPARAM(12 * cw, h + 2));
    EXPECT_EQ(view.SelectionStart(), static_cast<uint64_t>(n + 1));
    EXPECT_EQ(view.SelectionEnd(), static_cast<uint64_t>(n + 2));
    view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(12 * cw, h + 2));
    // Keys and characters never edit the bytes.
    view.SendMessage(WM_CHAR, 'A');
    view.SendMessage(WM_KEYDOWN, VK_DELETE);
    EXPECT_EQ(view.GetWindowText(), L"");
}

}  // namespace
