// The skinned dialog under Wine and Xvfb: shapes from masks, the frame painted
// from its template, anchored controls, border hit tests and resizing, dragging,
// and control events by name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "skin/SkinBitmap.h"
#include "skin/SkinCache.h"
#include "skin/SkinDialog.h"
#include "skin/SkinFontManager.h"
#include "wnd/DialogTemplate.h"

using namespace nsSkin;
using uitest::Capture;

namespace {

// Set before the skin loads and equal to no size a skin gives in these tests, so a window that
// still measures 123 by 77 shows that its skin left the size alone.
const SIZE kStartSize = {123, 77};

// Gives the tests a real skinned dialog whose protected state they can fill by hand. Its overrides
// record what the base class reports: button clicks by name, WM_SIZE types and WM_SIZING edges.
// Everything it records starts with Create(), after the vectors have been constructed.
class TestDialog : public CSkinDialog {
public:
    explicit TestDialog(const wchar_t* section, const DLGTEMPLATE* dialogTemplate = Template().Get(),
                        wnd::CWnd* parent = nullptr)
        : CSkinDialog(dialogTemplate, parent), m_section(section) {}

    static const wnd::DialogTemplate& Template() {
        // Static because the constructor's default argument passes only a pointer into this
        // object; the storage has to outlive each dialog created from it.
        static wnd::DialogTemplate blank(WS_POPUP | WS_CLIPCHILDREN, 0, 60, 40);
        return blank;
    }

    BOOL OnInitDialog() override {
        // The order matters. The base class sets itself up first, then the start size is applied,
        // and only then are the skin file and section named and loaded. A size that comes from the
        // skin therefore replaces kStartSize, while a skin that gives none leaves it standing.
        CSkinDialog::OnInitDialog();
        SetWindowPos(nullptr, 100, 100, kStartSize.cx, kStartSize.cy, SWP_NOZORDER);
        SetSkin(*this, uitest::SkinFile(), m_section);
        LoadSkin();
        return TRUE;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Answered here without the base class, so the tests know the limits: 200 by 120 at least,
        // 1200 by 900 at most. The top edge drag stops at height 120 and the 1300 wide region is
        // refused because of these numbers. Change them only together with those tests.
        if (message == WM_GETMINMAXINFO) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = POINT{200, 120};
            info->ptMaxTrackSize = POINT{1200, 900};
            return 0;
        }
        // Both messages are noted before the base class sees them, so an entry exists whatever the
        // base class does with the message.
        if (message == WM_SIZE) sizeTypes.push_back(wParam);
        if (message == WM_SIZING) sizingEdges.push_back(wParam);
        return CSkinDialog::WindowProc(message, wParam, lParam);
    }

    void OnButtonClicked(const std::wstring& name) override { clicked.push_back(name); }

    // Adds a push button as if the skin had listed it. The rectangle is in template coordinates
    // and the index counts from zero, so skin key 3 is index 2. Name and index are set before the
    // dialog takes the button over. If Create fails, the unique_ptr destroys the button and the
    // caller gets null; otherwise ownership moves into AddButton and the caller keeps a plain
    // pointer.
    CSkinButton* Button(const wchar_t* name, RECT skinRect, int index) {
        auto button = std::make_unique<CSkinButton>();
        button->m_name = name;
        button->m_index = index;
        if (!button->Create(L"", WS_VISIBLE | BS_PUSHBUTTON, skinRect, this)) return nullptr;
        return AddButton(std::move(button));
    }

    // Framed dialogs start at their template's size.
    // A background text as the skin's string list gives one.
    void AddText(const wchar_t* text, RECT rect, COLORREF colour) {
        auto info = std::make_unique<_STRING_INFO>();
        info->text = info->untranslated = text;
        info->rect = rect;
        info->color = colour;
        info->format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        info->font.Reset(CreateSkinFont(700, false, false, 12, L"Liberation Sans"));
        // The text carries its own copy of the main image below its rectangle, so the rectangle
        // must be in the image's coordinates. When the copy fails, background stays empty and the
        // text has to be painted without one.
        HBITMAP cut = nullptr;
        wnd::CClientDC dc(m_hWnd);
        if (CopyBitmapRect(dc, &cut, m_mainImage, &rect)) info->background.Reset(cut);
        // Nothing is repainted here. A caller that wants to see the text must invalidate and
        // update the window afterwards.
        m_strings.push_back(std::move(info));
    }

    bool Show() {
        if (!Create()) return false;
        // At 400 by 300 template coordinates and window coordinates are the same, which is why the
        // tests can place buttons and probe pixels with the template's numbers. Other sections
        // take their size from the mask or keep kStartSize.
        if (m_section == L"FramedDialog") SetWindowPos(nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
        ShowWindow(SW_SHOW);
        ::SetForegroundWindow(m_hWnd);
        // Paints at once instead of waiting for an idle queue; the pump then handles what showing
        // and activating the window left behind, so that captures and mouse input meet a settled
        // window.
        UpdateWindow();
        uitest::Pump(150);
        return true;
    }

    // Offsets count from the window's corner. The blank template has neither caption nor border,
    // so they are client coordinates as well.
    POINT ScreenPoint(int x, int y) const {
        RECT r = GetWindowRect();
        return POINT{r.left + x, r.top + y};
    }

    // Names in the order of the clicks; a click that reaches no control adds nothing.
    std::vector<std::wstring> clicked;
    // The raw wParam values: SIZE_ codes from WM_SIZE and WMSZ_ codes from WM_SIZING, oldest
    // first.
    std::vector<WPARAM> sizeTypes, sizingEdges;

private:
    std::wstring m_section;
};

SIZE WindowSize(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Window rectangles are in screen coordinates, so the corner is converted to the parent's client
// area before it can be compared with a skin rectangle.
POINT PlaceInParent(const wnd::CWnd& control) {
    RECT r = control.GetWindowRect();
    POINT p = {r.left, r.top};
    ::ScreenToClient(control.GetParent(), &p);
    return p;
}

TEST(SkinDialogShape, MaskGivesSizePlusOffsetAndShiftedShape) {
    TestDialog dialog(L"ShapedDialog");
    ASSERT_TRUE(dialog.Show());
    EXPECT_EQ(dialog.WindowType(), 1);
    SIZE size = WindowSize(dialog);
    // The mask's shape is 300 by 200 and is shifted by (4, 6): 300 + 4 = 304 and 200 + 6 = 206.
    // The region box below starts at that same offset and ends at the window's far corner.
    EXPECT_EQ(size.cx, 304);
    EXPECT_EQ(size.cy, 206);

    // GetWindowRgn copies into a region that must already exist, hence the empty one.
    wnd::CRgn region(CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(GetWindowRgn(dialog, region), ERROR);
    RECT box;
    GetRgnBox(region, &box);
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(box.right, 304);
    EXPECT_EQ(box.bottom, 206);

    // A point outside the shape misses the window; one inside hits it.
    EXPECT_NE(WindowFromPoint(dialog.ScreenPoint(8, 10)), dialog.m_hWnd);
    // The middle of the shape: (154, 106) less the offset is (150, 100). The point missed above,
    // (8, 10), lies inside the region's bounding box, so that check depends on the shape itself
    // and not only on its box.
    EXPECT_EQ(WindowFromPoint(dialog.ScreenPoint(154, 106)), dialog.m_hWnd);

    EXPECT_EQ(CSkinDialog::SkinCursor(), LoadCursorW(nullptr, IDC_HAND));  // the skin names no cursor file
    // A nonzero answer to a deactivation lets the system carry on with it; zero would hold the
    // window active.
    EXPECT_EQ(dialog.SendMessage(WM_NCACTIVATE, FALSE), 1);

    // Without a normal background the main image is the background, unscaled.
    Capture picture(dialog);
    EXPECT_EQ(picture.At(60, 100), RGB(255, 128, 0));
    EXPECT_EQ(picture.At(240, 100), RGB(0, 128, 128));
    uitest::SaveScreenshot(dialog, L"shaped-dialog.png");
}

TEST(SkinDialogShape, NormalBackgroundWinsAndAMaskThatDoesNotLoadKeepsTheSize) {
    TestDialog plain(L"PlainShapedDialog");
    ASSERT_TRUE(plain.Show());
    EXPECT_EQ(WindowSize(plain).cx, 300);
    Capture picture(plain);
    EXPECT_EQ(picture.At(150, 100), RGB(90, 60, 150));

    TestDialog bad(L"BadMaskDialog");
    ASSERT_TRUE(bad.Show());
    // Show() succeeds even though the mask does not load, and the size is still the one
    // OnInitDialog set before LoadSkin.
    SIZE size = WindowSize(bad);
    EXPECT_EQ(size.cx, kStartSize.cx);
    EXPECT_EQ(size.cy, kStartSize.cy);
    EXPECT_FALSE(bad.ApplyMask(L"MaskNoAdvancedPanel"));
    EXPECT_FALSE(bad.ApplyMask(L"NoSuchKey"));
}

TEST(SkinDialogShape, WindowWithoutMainImageIsFilledWithItsBackgroundColour) {
    TestDialog dialog(L"ColouredDialog");
    ASSERT_TRUE(dialog.Show());
    dialog.AddText(L"Text", RECT{10, 10, 110, 60}, RGB(250, 250, 0));
    dialog.Invalidate(TRUE);
    dialog.UpdateWindow();
    Capture picture(dialog);
    // Ten pixels below the text rectangle, which ends at y 60, so only the window's own fill can
    // be seen here.
    EXPECT_EQ(picture.At(60, 70), RGB(20, 40, 60));
    EXPECT_EQ(picture.At(12, 12), RGB(20, 40, 60));  // around the text: the background colour, no black box
    // Counts exact matches only. Smoothed glyph edges have mixed colours and do not count, and the
    // glyphs depend on the font, so the limit is a low one.
    int textPixels = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 10; x < 110; ++x) textPixels += picture.At(x, y) == RGB(250, 250, 0);
    EXPECT_GT(textPixels, 10);
}

// The top band of the template: corner 0-10, fill A 10-30, middle 30-200, fill B 200-220, right part 220-400.
TEST(SkinDialogFrame, FramePaintsTheTemplatePiecesAtTheirColumns) {
    TestDialog dialog(L"FramedDialog");
    ASSERT_TRUE(dialog.Show());
    const SkinFrameMetrics& m = dialog.Frame().Metrics();
    // Both widths follow from the template columns: the right part is 400 - 220 = 180 and the
    // middle 200 - 30 = 170.
    EXPECT_EQ(m.TR, 180);
    EXPECT_EQ(m.TM, 170);
    // The 200 extra pixels are shared equally by the two fills, which grow from 20 to 120 each,
    // while the other pieces keep their width. Fill A then covers 10 to 130, the middle 130 to
    // 300, fill B 300 to 420 and the right part 420 to 600. The probes below sit on the first and
    // last column of each piece.
    dialog.SetWindowPos(nullptr, 0, 0, 600, 300, SWP_NOMOVE | SWP_NOZORDER);
    dialog.Invalidate(TRUE);
    dialog.UpdateWindow();
    uitest::Pump(50);

    Capture picture(dialog);
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), yellow = RGB(255, 255, 0),
                   magenta = RGB(255, 0, 255);
    const struct {
        int x;
        COLORREF colour;
    } top[] = {{0, red},     {9, red},      {10, green},  {129, green},    {130, blue},   {299, blue},
               {300, yellow}, {419, yellow}, {420, magenta}, {599, magenta}};
    for (const auto& column : top) EXPECT_EQ(picture.At(column.x, 15), column.colour) << "x " << column.x;
    // Sides, bottom and the client fill of "OtherColor".
    EXPECT_EQ(picture.At(5, 40), RGB(0, 255, 255));
    EXPECT_EQ(picture.At(595, 150), RGB(0, 128, 0));
    // Still the left side, since the bottom band starts at 300 - 30 = 270. Its colour differs from
    // the one at y 40, so the side is made of more than one piece.
    EXPECT_EQ(picture.At(5, 260), RGB(128, 0, 0));
    EXPECT_EQ(picture.At(300, 285), RGB(128, 128, 0));
    EXPECT_EQ(picture.At(595, 295), RGB(0, 128, 128));
    EXPECT_EQ(picture.At(300, 150), RGB(240, 240, 240));

    // Background texts are drawn over the frame through their cut of the template.
    const RECT textRect = {40, 60, 360, 100};
    // The rectangle lies in the client area, which keeps its template place, so the same
    // coordinates hold although the window is now 600 wide.
    dialog.AddText(L"Frame cut from its template", textRect, RGB(0, 0, 160));
    CSkinButton* scan = dialog.Button(L"BTNSCAN", RECT{250, 140, 350, 180}, 0);
    ASSERT_NE(scan, nullptr);
    scan->SetWindowText(L"Scan");
    dialog.Invalidate(TRUE);
    dialog.UpdateWindow();
    uitest::Pump(100);
    Capture withText(dialog);
    int textPixels = 0;
    for (int y = textRect.top; y < textRect.bottom; ++y)
        for (int x = textRect.left; x < textRect.right; ++x) textPixels += withText.At(x, y) == RGB(0, 0, 160);
    EXPECT_GT(textPixels, 50);
    // The cut shows the template's own grey, 200, where the plain client fill would be 240. This
    // tells the two backgrounds apart.
    EXPECT_EQ(withText.At(textRect.left + 2, textRect.top + 2), RGB(200, 200, 200));  // the template under the text
    uitest::SaveScreenshot(dialog, L"framed-dialog.png");
}

TEST(SkinDialogFrame, ControlsAnchorToTheFrameWhenTheWindowIsResized) {
    TestDialog dialog(L"FramedDialog");
    ASSERT_TRUE(dialog.Show());
    // Holds a control's template rectangle and the corner expected after growing from 400 by 300
    // to 500 by 350. The right edge moves by 100 and the bottom by 50. The top band's middle piece
    // moves by only 50, because fill A takes half of the added width: 100 + 50 = 150.
    struct Anchor {
        const wchar_t* name;
        RECT skinRect;
        POINT at500x350;
    } anchors[] = {
        {L"TOPLEFT", {2, 2, 8, 8}, {2, 2}},
        {L"TOPRIGHT", {380, 5, 395, 25}, {480, 5}},      // in the top-right part: follows the right edge
        {L"TOPBAND", {100, 5, 120, 25}, {150, 5}},       // in the top band: moves with the middle piece
        {L"BOTTOMLEFT", {2, 280, 8, 290}, {2, 330}},
        {L"BOTTOMRIGHT", {395, 280, 399, 290}, {495, 330}},
        {L"CLIENT", {200, 150, 240, 170}, {200, 150}},   // client area: keeps its template place
    };
    std::vector<CSkinButton*> buttons;
    for (int i = 0; i < 6; ++i) buttons.push_back(dialog.Button(anchors[i].name, anchors[i].skinRect, i));
    // The buttons are created before this resize, so their places have to come from the dialog's
    // own layout.
    dialog.SetWindowPos(nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER);
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(buttons[i], nullptr);
        POINT p = PlaceInParent(*buttons[i]);
        EXPECT_EQ(p.x, anchors[i].at500x350.x) << testing::PrintToString(std::wstring(anchors[i].name));
        EXPECT_EQ(p.y, anchors[i].at500x350.y) << testing::PrintToString(std::wstring(anchors[i].name));
        SIZE size = WindowSize(*buttons[i]);
        // Anchored controls move but do not stretch.
        EXPECT_EQ(size.cx, anchors[i].skinRect.right - anchors[i].skinRect.left);
    }
}

TEST(SkinDialogFrame, ResizingShapeGrowsAtTheSplitLines) {
    TestDialog dialog(L"ResizingDialog");
    ASSERT_TRUE(dialog.Show());
    SIZE size = WindowSize(dialog);
    EXPECT_EQ(size.cx, 300);  // the shape's bounding box
    EXPECT_EQ(size.cy, 200);
    dialog.SetWindowPos(nullptr, 0, 0, 400, 250, SWP_NOMOVE | SWP_NOZORDER);
    wnd::CRgn region(CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(GetWindowRgn(dialog, region), ERROR);
    RECT box;
    GetRgnBox(region, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 400);
    EXPECT_EQ(box.bottom, 250);
    // The width grew from 300 to 400. A row that spans the split is lengthened by 100, and a piece
    // to the right of it is shifted by 100: x 300 now stands for the former 200, and x 395 for
    // 295, which lies outside the shape at that height.
    EXPECT_TRUE(PtInRegion(region, 395, 150));  // a row across the split column grows
    EXPECT_TRUE(PtInRegion(region, 300, 20));   // a row right of it moves over
    EXPECT_FALSE(PtInRegion(region, 395, 20));

    // Beyond the maximum tracking size the shape is refused.
    wnd::CRgn copy(CreateRectRgn(0, 0, 0, 0));
    // The call works on the region it is given, so it gets a copy and the original is kept for
    // comparison. Only the width breaks a limit, 1300 against 1200, and a refusal must leave the
    // region as it was.
    CombineRgn(copy, region, nullptr, RGN_COPY);
    EXPECT_FALSE(dialog.StretchWindowRgn(copy, 1300, 250));
    EXPECT_TRUE(EqualRgn(copy, region));
}

TEST(SkinDialogFrame, HitTestBorderCases) {
    TestDialog dialog(L"FramedDialog");
    ASSERT_TRUE(dialog.Show());
    RECT w = dialog.GetWindowRect();
    // Edges between the corners are as thick as the system's dialog frame, so their probes are
    // computed from it and not written as fixed numbers.
    const int cx = GetSystemMetrics(SM_CXDLGFRAME), cy = GetSystemMetrics(SM_CYDLGFRAME);
    // The points sit on the limits of each zone. Right - 10 and bottom - 30 give the innermost
    // pixel of a corner 10 wide and 30 high, and top + cy - 1 is the last row of the top edge.
    // Code 0 means that no border was hit.
    const struct {
        LONG x, y;
        int code;
    } cases[] = {
        {w.right - 1, w.bottom - 1, HTBOTTOMRIGHT}, {w.right - 10, w.bottom - 30, HTBOTTOMRIGHT},
        {w.right - 5, w.top + 29, HTTOPRIGHT},      // the corner height is B, not T
        {w.left + 9, w.top, HTTOPLEFT},             {w.left, w.bottom - 1, HTBOTTOMLEFT},
        {w.right - cx, w.top + 100, HTRIGHT},       {w.left + 200, w.bottom - cy, HTBOTTOM},
        {w.left + 200, w.top + cy - 1, HTTOP},      {w.left + cx - 1, w.top + 100, HTLEFT},
        {w.left + 200, w.top + 100, 0},             {w.right, w.top + 100, 0},  // right side is exclusive
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialog.HitTestBorder(POINT{c.x, c.y}), c.code) << c.x - w.left << "," << c.y - w.top;

    // Without metrics the corners are 5 pixels.
    CSkinFrame bare;
    RECT box = {0, 0, 100, 100};
    // In a box of 100 the corners cover 0 to 4 and 95 to 99, so (96, 4) is just inside the top
    // right one and (4, 95) just inside the bottom left one.
    EXPECT_EQ(bare.HitTestBorder(box, POINT{96, 4}), HTTOPRIGHT);
    // Outside the corners the result depends on the system's frame width: with 3 pixels the edge
    // starts at 97 and 94 misses it, with 6 or more it hits.
    EXPECT_EQ(bare.HitTestBorder(box, POINT{94, 50}), 94 >= 100 - cx ? HTRIGHT : 0);
    EXPECT_EQ(bare.HitTestBorder(box, POINT{4, 95}), HTBOTTOMLEFT);
}

TEST(SkinDialogFrame, ChildDialogReportsNoBordersAndItsSkinClientRectLosesTheFrame) {
    TestDialog top(L"FramedDialog");
    ASSERT_TRUE(top.Show());
    RECT frameless;
    top.GetSkinClientRect(frameless);
    // The frame takes 10 pixels at each side and 30 at top and bottom: 400 - 10 = 390 and 300 - 30
    // = 270.
    EXPECT_EQ(frameless.left, 10);
    EXPECT_EQ(frameless.top, 30);
    EXPECT_EQ(frameless.right, 390);
    EXPECT_EQ(frameless.bottom, 270);

    // Declared after the parent and before the child, so both the parent and the template memory
    // outlive the child dialog.
    wnd::DialogTemplate childTemplate(WS_CHILD | WS_VISIBLE, 0, 60, 40);
    TestDialog child(L"FramedDialog", childTemplate.Get(), &top);
    ASSERT_TRUE(child.Create());
    child.SetWindowPos(nullptr, 0, 0, 200, 150, SWP_NOZORDER);
    RECT r = child.GetWindowRect();
    // The same corner pixel is asked of both windows. The child answers as client area, so the
    // system starts no resize there, while the top window reports its corner.
    EXPECT_EQ(child.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(r.right - 1, r.bottom - 1)), HTCLIENT);
    EXPECT_EQ(top.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(top.GetWindowRect().right - 1, top.GetWindowRect().bottom - 1)),
              HTBOTTOMRIGHT);
}

TEST(SkinDialogFrame, BorderDragsResizeThroughTheSizingMessage) {
    TestDialog dialog(L"FramedDialog");
    ASSERT_TRUE(dialog.Show());
    RECT before = dialog.GetWindowRect();
    uitest::Drag(POINT{before.right - 1, before.top + 150}, POINT{before.right + 49, before.top + 150});
    RECT after = dialog.GetWindowRect();
    EXPECT_EQ(after.left, before.left);
    // The grab is one pixel inside the edge and the cursor travels 50, yet the edge ends 49
    // further out: it takes the cursor's position and does not keep the grab distance.
    EXPECT_EQ(after.right, before.right + 49);  // the right side follows the cursor
    ASSERT_FALSE(dialog.sizingEdges.empty());
    EXPECT_EQ(dialog.sizingEdges.front(), static_cast<WPARAM>(WMSZ_RIGHT));
    // SIZE_MAXHIDE is the highest code WM_SIZE defines, so a larger value would mean that
    // something other than a size type was passed.
    for (WPARAM type : dialog.sizeTypes) EXPECT_LE(type, static_cast<WPARAM>(SIZE_MAXHIDE));

    // The top edge dragged below the bottom is held at the minimum tracking height.
    before = after;
    // The cursor ends 40 pixels below the bottom edge, which would give a negative height. The
    // moving side is the one held back, so the top stops at bottom - 120 and the bottom stays put.
    uitest::Drag(POINT{before.left + 200, before.top + 1}, POINT{before.left + 200, before.bottom + 40});
    after = dialog.GetWindowRect();
    EXPECT_EQ(after.bottom - after.top, 120);
    EXPECT_EQ(after.bottom, before.bottom);
}

TEST(SkinDialogFrame, DragOnTheBackgroundMovesTheWindow) {
    TestDialog dialog(L"FramedDialog");
    ASSERT_TRUE(dialog.Show());
    RECT before = dialog.GetWindowRect();
    // Well inside the client area, where the border test gives 0 and no control lies, so the press
    // starts a move and not a resize.
    POINT from = dialog.ScreenPoint(200, 150);
    uitest::Drag(from, POINT{from.x + 40, from.y + 30});
    RECT after = dialog.GetWindowRect();
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 30);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

TEST(SkinDialogEvents, ClickReachesTheDialogByControlName) {
    TestDialog dialog(L"FramedDialog");
    ASSERT_TRUE(dialog.Show());
    // Skin keys 1 and 3: the gap in the numbering must not shift the names.
    ASSERT_NE(dialog.Button(L"BTNBACK", RECT{50, 100, 120, 130}, 0), nullptr);
    // Index 2 at position 1 of the button list. A lookup that mixed up the two would find the
    // wrong name or none.
    ASSERT_NE(dialog.Button(L"BTNSCAN", RECT{200, 100, 270, 130}, 2), nullptr);
    uitest::Pump(50);
    uitest::Click(dialog.ScreenPoint(235, 115));
    ASSERT_EQ(dialog.clicked.size(), 1u);
    EXPECT_EQ(dialog.clicked[0], L"BTNSCAN");
    uitest::Click(dialog.ScreenPoint(60, 110));
    ASSERT_EQ(dialog.clicked.size(), 2u);
    EXPECT_EQ(dialog.clicked[1], L"BTNBACK");

    dialog.NotifyButtonClicked(2);  // a key number, not a position: reaches nobody
    dialog.NotifyButtonClicked(-1);
    // The dialog has no sliders or combo boxes, so even index 0 is out of range; these calls must
    // simply return.
    dialog.NotifySliderChanged(0, 4, 1);
    dialog.NotifyComboSelChanged(0);
    EXPECT_EQ(dialog.clicked.size(), 2u);
}

TEST(SkinDialogSkin, ReloadKeepsWhatTheNewSectionDoesNotGiveAndSetSkinComparesPathsExactly) {
    TestDialog dialog(L"FramedDialog");
    ASSERT_TRUE(dialog.Show());
    EXPECT_EQ(dialog.OtherColor(), RGB(240, 240, 240));
    // SetSkin names the new section and LoadSkin applies it. That section gives no "OtherColor",
    // so the value from the first load has to survive.
    CSkinDialog::SetSkin(dialog, uitest::SkinFile(), L"ColouredDialog");
    dialog.LoadSkin();
    EXPECT_EQ(dialog.OtherColor(), RGB(240, 240, 240));
    EXPECT_EQ(dialog.SkinName(), L"ColouredDialog");
    EXPECT_TRUE(dialog.IsWindowVisible());

    std::string empty = testsupport::ScratchPath("empty-skin.ini");
    testsupport::WriteWholeFile(empty, std::vector<uint8_t>{'[', 'X', ']', '\n'});
    // Empties the shared font manager so that its count works as a marker: it stays 0 if SetSkin
    // skips the fonts and becomes 4 if it loads them again.
    FontManager().LoadFonts(uitest::Wide(empty));
    ASSERT_EQ(FontManager().Count(), 0u);
    CSkinDialog::SetSkin(dialog, uitest::SkinFile(), L"FramedDialog");
    EXPECT_EQ(FontManager().Count(), 0u);  // the same path: nothing reloaded
    std::wstring otherCase = uitest::SkinFile();
    // Swaps the last eight characters, the length of the file name. Windows file names ignore
    // case, so the same file opens, but the path text differs and the fonts are loaded again.
    otherCase.replace(otherCase.size() - 8, 8, L"SKIN.INI");
    CSkinDialog::SetSkin(dialog, otherCase, L"FramedDialog");
    EXPECT_EQ(FontManager().Count(), 4u);
    // Puts the usual spelling of the path back, as the font manager is shared with the tests that
    // follow.
    CSkinDialog::SetSkin(dialog, uitest::SkinFile(), L"FramedDialog");
}

// What the dialog relays to its tooltip control, caught on the tooltip's window.
WNDPROC g_toolTipProc = nullptr;
// Holds copies, because the MSG that lParam points to is only good while the relay message is
// being handled.
std::vector<MSG> g_relayed;
// A window procedure has no object to keep state in, hence the globals. Each message still goes on
// to the tooltip's own procedure, so the control keeps working.
LRESULT CALLBACK RecordRelay(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TTM_RELAYEVENT && lParam) g_relayed.push_back(*reinterpret_cast<MSG*>(lParam));
    return CallWindowProcW(g_toolTipProc, hwnd, message, wParam, lParam);
}

TEST(SkinDialogEvents, MouseMessagesReachTheTooltipInClientCoordinatesOfTheWindowUnderThePointer) {
    TestDialog dialog(L"FramedDialog");
    ASSERT_TRUE(dialog.Show());
    CSkinButton* button = dialog.Button(L"BTNSCAN", RECT{200, 100, 270, 130}, 0);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(dialog.ToolTip().IsWindow());
    g_toolTipProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(dialog.ToolTip(), GWLP_WNDPROC,
                                                                reinterpret_cast<LONG_PTR>(RecordRelay)));
    g_relayed.clear();
    POINT over = dialog.ScreenPoint(210, 105);
    // The button's corner is at (200, 100), so the dialog point (210, 105) is (10, 5) in the
    // button's client area. Position and screen point describe the same spot, as in a real
    // message.
    MSG move = {button->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 5), GetTickCount(), over};
    dialog.PreTranslateMessage(&move);
    MSG key = {button->m_hWnd, WM_KEYDOWN, VK_SHIFT, 0, GetTickCount(), over};
    dialog.PreTranslateMessage(&key);
    // The old procedure goes back before the first assertion, since a failed ASSERT leaves the
    // test at once and would skip it.
    SetWindowLongPtrW(dialog.ToolTip(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_toolTipProc));
    ASSERT_EQ(g_relayed.size(), 2u);
    EXPECT_EQ(g_relayed[0].hwnd, button->m_hWnd);
    EXPECT_EQ(g_relayed[0].lParam, MAKELPARAM(10, 5));
    EXPECT_EQ(g_relayed[1].lParam, MAKELPARAM(over.x, over.y));  // not a mouse message: the screen point
}

TEST(SkinDialogEvents, ControlAccessByName) {
    TestDialog dialog(L"FramedDialog");
    ASSERT_TRUE(dialog.Show());
    CSkinButton* button = dialog.Button(L"BTNSCAN", RECT{200, 100, 270, 130}, 0);
    ASSERT_NE(button, nullptr);
    // Written in other letter cases than the button's name on purpose: the lookup ignores case.
    dialog.SetButtonEnabled(L"btnscan", FALSE);
    EXPECT_FALSE(button->IsWindowEnabled());
    dialog.SetButtonEnabled(L"BtnScan", TRUE);
    EXPECT_TRUE(button->IsWindowEnabled());

    CSkinDialog::SetSkin(dialog, uitest::SkinFile(), L"FramedDialog");
    dialog.SetButtonImages(L"BTNSCAN", L"spaced ", L"", L"", L"");
    EXPECT_EQ(button->m_stateRects[CSkinButton::Down].left, 32);
    dialog.SetButtonImages(L"BTNSCAN", L"", L"", L"", L"");
    EXPECT_EQ(button->m_stateRects[CSkinButton::Down].left, 200);
    EXPECT_NE(button->m_stateImages[CSkinButton::Hover], nullptr);
    // No button has this name, so the call must change nothing; the next check finds the rectangle
    // left by the call before.
    dialog.SetButtonImages(L"NOBUTTON", L"btnnormal", L"", L"", L"");
    EXPECT_EQ(button->m_stateRects[CSkinButton::Down].left, 200);

    std::wstring text;
    dialog.GetEnumText(text, L"Twice", 2);
    EXPECT_EQ(text, L"b");
}

}  // namespace
