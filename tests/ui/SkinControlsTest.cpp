// The skinned controls under Wine and Xvfb: the loaders of every control list, the
// button's looks under the real mouse, slider and progress encodings and drags,
// scrolling labels, and the combo box with its popup list and history file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "skin/SkinDialog.h"
#include "skin/SkinImageListManager.h"
#include "wnd/DialogTemplate.h"

using namespace nsSkin;

namespace {

std::wstring ControlsSkin() { return uitest::SkinFixture("controls/skin.ini"); }

// The test skin paints each button state in one flat colour, so a single pixel tells which look is
// on the screen.
const COLORREF kMain = RGB(100, 100, 100), kOver = RGB(0, 160, 0), kDown = RGB(160, 0, 0),
               kDisabled = RGB(60, 60, 160);

struct SliderEvent {
    std::wstring name;
    int code, position;
};

// A skinned dialog that writes down what its controls report. Creating it runs OnInitDialog, which
// loads the skin and so makes the controls; their callbacks then append to the public vectors in
// the order they arrive, and tests read or clear these between steps.
class ControlsDialog : public CSkinDialog {
public:
    explicit ControlsDialog(const wchar_t* section) : CSkinDialog(Template().Get(), nullptr), m_section(section) {}

    // Static, because the base class constructor needs the template before any member of this
    // class has been built.
    static const wnd::DialogTemplate& Template() {
        static wnd::DialogTemplate blank(WS_POPUP | WS_CLIPCHILDREN, 0, 60, 40);
        return blank;
    }

    BOOL OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        // Sets the size in pixels; the template's 60 by 40 are dialog units, whose size depends on
        // the font. It comes before the skin is loaded, so the controls are created in a window
        // that has its final size.
        SetWindowPos(nullptr, 100, 100, 400, 300, SWP_NOZORDER);
        SetSkin(*this, ControlsSkin(), m_section);
        LoadSkin();
        return TRUE;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Recorded before the base class handles the message, so the list keeps the raw order
        // whatever the handling sets off.
        if (message == WM_HSCROLL || message == WM_VSCROLL) scrolls.push_back(wParam);
        return CSkinDialog::WindowProc(message, wParam, lParam);
    }

    void OnButtonClicked(const std::wstring& name) override { clicked.push_back(name); }
    void OnSliderChanged(const std::wstring& name, int code, int position) override {
        sliderEvents.push_back({name, code, position});
    }
    void OnProgressClicked(const std::wstring& name, int value) override { progressClicks.push_back(value); }
    void OnComboSelChanged(const std::wstring& name, int selection, const std::wstring& text) override {
        comboEvents.push_back(name + L":" + std::to_wstring(selection) + L":" + text);
    }
    void OnEditChanged(const std::wstring& name, const std::wstring& text) override {
        editEvents.push_back(name + L":" + text);
    }

    // Waits up to two seconds for the dialog to become active, then returns true in either case.
    // FALSE comes back only if the window could not be created, so a test that depends on
    // activation has to assert it itself.
    bool Show() {
        if (!Create()) return false;
        ShowWindow(SW_SHOW);
        ::SetForegroundWindow(m_hWnd);
        UpdateWindow();
        uitest::Pump(150);
        // Hover needs an active window; a fresh display may take a moment to give it.
        for (DWORD start = GetTickCount(); ::GetActiveWindow() != m_hWnd && GetTickCount() - start < 2000;) {
            ::SetForegroundWindow(m_hWnd);
            ::SetActiveWindow(m_hWnd);
            uitest::Pump(20);
        }
        return true;
    }

    template <class T>
    static T* Named(const std::vector<std::unique_ptr<T>>& list, const wchar_t* name) {
        for (const auto& control : list)
            if (control->m_name == name) return control.get();
        return nullptr;
    }

    std::vector<std::wstring> clicked, comboEvents, editEvents;
    std::vector<SliderEvent> sliderEvents;
    std::vector<int> progressClicks;
    std::vector<WPARAM> scrolls;

private:
    std::wstring m_section;
};

// A RECT is laid out as two points, so mapping with a count of 2 converts both corners from screen
// to parent coordinates in one call.
RECT PlaceInParent(const wnd::CWnd& control) {
    RECT r = control.GetWindowRect();
    ::MapWindowPoints(nullptr, control.GetParent(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

POINT ScreenAt(const wnd::CWnd& control, int x, int y) {
    POINT p = {x, y};
    control.ClientToScreen(p);
    return p;
}

// Reads the real screen, so the result is what the user would see: the control must already be
// painted and must not be covered by another window.
COLORREF ScreenPixel(POINT at) {
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

COLORREF PixelOf(const wnd::CWnd& control, int x, int y) { return ScreenPixel(ScreenAt(control, x, y)); }

// Dispatches until `done` holds (a loaded machine delivers input late), at most `ms`.
template <class Condition>
bool WaitFor(Condition done, DWORD ms = 2000) {
    // The condition is tested before the clock, so one that already holds returns without pumping.
    // Messages are dispatched between tests because the controls live on this same thread and
    // could not change while it merely slept.
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        uitest::Pump(20);
    }
    return true;
}

// Injects real input and then pumps, since the resulting messages are delivered only when this
// thread dispatches them. With no flags it is a plain move.
void MoveMouse(POINT at, DWORD flags = 0) {
    INPUT input = uitest::MouseInput(at, flags);
    SendInput(1, &input, sizeof(INPUT));
    uitest::Pump(60);
}

// Asks the tooltip control for the text of a tool known by its window and the id 1. The buffer
// starts zeroed, so an unknown tool gives an empty string.
std::wstring ToolText(HWND toolTip, HWND tool) {
    wchar_t text[80] = {};
    TTTOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = tool;
    info.uId = 1;
    info.lpszText = text;
    SendMessageW(toolTip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    return text;
}

// Argument-dependent lookup for the global RECT does not reach into an unnamed namespace, so the
// tests compare inside EXPECT_TRUE, not with EXPECT_EQ, whose comparison is compiled elsewhere.
bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

}  // namespace

TEST(SkinLoaders, EveryListCreatesItsControls) {
    ControlsDialog dialog(L"Controls");
    ASSERT_TRUE(dialog.Show());

    // An ASSERT, not an EXPECT: the lines below index the list and must not run if it is shorter.
    // The same holds for the other lists in this test.
    ASSERT_EQ(dialog.Buttons().size(), 4u);
    const wchar_t* names[] = {L"BTNSCAN", L"BTNCHECK", L"BTNGROUP", L"BTNMASKED"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog.Buttons()[i]->m_name, names[i]);
        EXPECT_EQ(dialog.Buttons()[i]->m_index, i);
        EXPECT_EQ(dialog.Buttons()[i]->m_position, i);
    }
    CSkinButton* scan = dialog.Buttons()[0].get();
    EXPECT_TRUE(PlaceInParent(*scan) == (RECT{10, 10, 70, 34}));
    EXPECT_EQ(scan->GetWindowText(), L"Scan");
    EXPECT_EQ(scan->m_textColors[CBitmapBtn::Normal], RGB(255, 255, 255));
    EXPECT_EQ(scan->m_textColors[CBitmapBtn::Hover], RGB(255, 255, 0));
    EXPECT_EQ(scan->m_fontKey.face, L"Liberation Sans");
    EXPECT_FALSE(scan->GetCheck());
    EXPECT_FALSE(scan->GetStyle() & WS_TABSTOP);
    // A capital T makes a check-style button that starts checked; a lower-case one does not.
    EXPECT_TRUE(dialog.Buttons()[1]->GetCheck());
    EXPECT_FALSE(dialog.Buttons()[2]->GetCheck());
    EXPECT_FALSE(dialog.Buttons()[1]->m_group);
    EXPECT_TRUE(dialog.Buttons()[2]->m_group);
    EXPECT_EQ(ToolText(dialog.ToolTip(), *dialog.Buttons()[2]), L"Grouped tip");
    EXPECT_EQ(ToolText(dialog.ToolTip(), *scan), L"Scan now");
    // GetWindowRgn copies into a region that must already exist, and returns ERROR for a window
    // that has none. The masked button is cut away at x 5 and solid at x 30; the click test relies
    // on the same shape.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(GetWindowRgn(*dialog.Buttons()[3], region), ERROR);
    EXPECT_FALSE(PtInRegion(region, 5, 5));
    EXPECT_TRUE(PtInRegion(region, 30, 5));
    DeleteObject(region);

    ASSERT_EQ(dialog.Labels().size(), 2u);
    CSkinLabel* twoLines = dialog.Labels()[0].get();
    EXPECT_EQ(twoLines->Text(), L"First\nSecond");
    EXPECT_EQ(twoLines->m_textFormat, 0x10u);
    // A text with a line break needs the multi-line format, as DT_SINGLELINE would draw both lines
    // as one.
    UINT format = twoLines->DrawFormat(twoLines->Text());
    EXPECT_TRUE(format & DT_WORDBREAK);
    EXPECT_FALSE(format & DT_SINGLELINE);
    EXPECT_EQ(twoLines->m_fontKey.Weight(), 700);
    // Its background is the image-list entry of its value list, not the dialog's image.
    EXPECT_EQ(PixelOf(*twoLines, 57, 38), RGB(80, 0, 80));
    EXPECT_EQ(dialog.Labels()[1]->m_fontKey.Weight(), 400);

    // The slider whose pressed thumb is missing exists, is owned, and is in no list.
    ASSERT_EQ(dialog.Sliders().size(), 3u);
    ASSERT_EQ(dialog.UnlistedSliders().size(), 1u);
    EXPECT_TRUE(dialog.UnlistedSliders()[0]->IsWindow());
    CSkinSlider* volume = dialog.Sliders()[0].get();
    EXPECT_EQ(volume->m_name, L"VOLUME");
    EXPECT_TRUE(volume->Horizontal());
    EXPECT_EQ(volume->GetRangeMin(), 0);
    EXPECT_EQ(volume->GetRangeMax(), 100);
    EXPECT_EQ(volume->GetPos(), 25);
    CSkinSlider* upright = dialog.Sliders()[2].get();
    // The index counts the unlisted slider too, so it is no position in the list: the third listed
    // slider carries index 3.
    EXPECT_EQ(upright->m_index, 3);
    EXPECT_FALSE(upright->Horizontal());
    EXPECT_EQ(upright->GetRangeMax(), 100);  // a maximum of 0 keeps the slider's own range

    ASSERT_EQ(dialog.Progresses().size(), 3u);
    CSkinProgress* progress = dialog.Progresses()[0].get();
    EXPECT_TRUE(progress->m_stateRects[CBitmapProgress::Fill] == (RECT{100, 40, 200, 50}));
    EXPECT_TRUE(progress->m_stateRects[CBitmapProgress::LimitBar] == (RECT{200, 40, 300, 50}));
    // The thumb is 10 wide; the progress test needs this width to work out where the thumb stands.
    EXPECT_TRUE(progress->m_stateRects[CBitmapProgress::Thumb] == (RECT{0, 50, 10, 60}));

    ASSERT_EQ(dialog.Edits().size(), 1u);
    CSkinEdit* edit = dialog.Edits()[0].get();
    EXPECT_EQ(edit->m_name, L"NAME");
    EXPECT_TRUE(edit->GetStyle() & ES_NUMBER);
    EXPECT_FALSE(edit->GetStyle() & (ES_READONLY | ES_PASSWORD));
    EXPECT_TRUE(PlaceInParent(*edit) == (RECT{170, 130, 270, 150}));

    ASSERT_EQ(dialog.ListBoxes().size(), 1u);
    wnd::CWnd& list = *dialog.ListBoxes()[0];
    ASSERT_EQ(list.SendMessage(LB_GETCOUNT), 100);
    auto line = [&](int i) {
        wchar_t text[64] = {};
        list.SendMessage(LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        return std::wstring(text);
    };
    EXPECT_EQ(line(0), L"I love this game0");
    EXPECT_EQ(line(1), L"I love this game1");
    // The list sorts its items as text, so "game10" comes directly after "game1" and before
    // "game2".
    EXPECT_EQ(line(2), L"I love this game10");

    ASSERT_EQ(dialog.ComboBoxes().size(), 1u);
    CSkinComboBox* combo = dialog.ComboBoxes()[0].get();
    EXPECT_EQ(combo->m_name, L"Kind");
    EXPECT_EQ(combo->Items(), (std::vector<std::wstring>{L"First", L"Second", L"Third"}));
    // This combo box is a plain drop-down, so it has no edit control and callers must expect a
    // null pointer here.
    EXPECT_EQ(combo->Edit(), nullptr);

    ASSERT_EQ(dialog.Strings().size(), 2u);
    EXPECT_EQ(dialog.OtherColor(), RGB(255, 255, 255));

    uitest::SaveScreenshot(dialog, L"controls-dialog.png");
    dialog.DestroyWindow();
}

TEST(SkinLoaders, AnotherSectionMovesButtonsButNotProgressBars) {
    ControlsDialog dialog(L"Controls");
    ASSERT_TRUE(dialog.Show());
    dialog.ApplyLayout(L"Other");
    CSkinButton* scan = dialog.Buttons()[0].get();
    EXPECT_TRUE(PlaceInParent(*scan) == (RECT{20, 40, 80, 64}));
    // The stored skin rectangle has to move together with the window, or a later layout step would
    // start from the old place. The size stays 60 by 24.
    EXPECT_TRUE(scan->m_skinRect == (RECT{20, 40, 80, 64}));
    EXPECT_EQ(scan->GetWindowText(), L"Moved");
    EXPECT_TRUE(PlaceInParent(*dialog.Buttons()[1]) == (RECT{80, 10, 140, 34}));
    EXPECT_TRUE(PlaceInParent(*dialog.Progresses()[0]) == (RECT{10, 160, 110, 170}));
    dialog.DestroyWindow();
}

TEST(SkinButton, LooksFollowTheRealMouseAndEachReleaseInsideIsOneClick) {
    ControlsDialog dialog(L"Controls");
    ASSERT_TRUE(dialog.Show());
    CSkinButton* scan = dialog.Buttons()[0].get();
    const POINT corner = ScreenAt(*scan, 3, 3);
    dialog.ToolTip().Activate(FALSE);  // a tip popping up under the pointer would hide the button
    ASSERT_EQ(GetActiveWindow(), static_cast<HWND>(dialog));
    // State and screen must agree. The state changes first and the pixel follows with the next
    // paint, so testing one alone could pass too early or miss a look that was not drawn.
    auto shows = [&](BitmapBtnState state, COLORREF colour) {
        return scan->State() == state && ScreenPixel(corner) == colour;
    };
    auto report = [&]() {
        return testing::AssertionFailure() << "state " << scan->State() << " pixel " << std::hex << ScreenPixel(corner)
                                           << " capture " << scan->HasCapture() << " active " << (GetActiveWindow() == dialog.m_hWnd);
    };
    // For presses and releases: it waits without sending anything again, since a repeated click
    // would spoil the click counts checked below.
    auto looks = [&](BitmapBtnState state, COLORREF colour) {
        if (WaitFor([&] { return shows(state, colour); })) return testing::AssertionSuccess();
        return report();
    };
    // A plain move is sent again until the button shows its look (moves get lost under load).
    auto moveLooks = [&](POINT at, BitmapBtnState state, COLORREF colour) {
        if (uitest::MoveUntil(at, [&] { return shows(state, colour); })) return testing::AssertionSuccess();
        return report();
    };
    // The condition holds the point by value, because the parameter no longer exists when the
    // returned lambda is called.
    auto cursorAt = [](POINT at) {
        return [at] {
            POINT now;
            return GetCursorPos(&now) && now.x == at.x && now.y == at.y;
        };
    };
    const POINT away = ScreenAt(dialog, 300, 280);

    // Starts from outside the button, so that the next move really enters it.
    EXPECT_TRUE(moveLooks(away, BtnNormal, kMain));
    EXPECT_TRUE(moveLooks(corner, BtnHover, kOver));
    MoveMouse(corner, MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(looks(BtnDown, kDown));
    MoveMouse(corner, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(looks(BtnHover, kOver));
    // The click is reported on release, and the press before it has added nothing of its own.
    EXPECT_EQ(dialog.clicked, std::vector<std::wstring>{L"BTNSCAN"});
    // After a release the button holds no capture; the next move over it takes it again.
    EXPECT_TRUE(uitest::MoveUntil(ScreenAt(*scan, 6, 6), [&] { return scan->HasCapture(); }));
    EXPECT_TRUE(moveLooks(away, BtnNormal, kMain));
    EXPECT_EQ(dialog.clicked.size(), 1u);

    // A checked check-style button shows the down look and ignores the mouse.
    CSkinButton* check = dialog.Buttons()[1].get();
    // Nothing about a checked button changes under the mouse, so there is no look to wait for. The
    // test waits for the cursor to arrive and then gives a wrong reaction 100 ms to show up.
    EXPECT_TRUE(uitest::MoveUntil(ScreenAt(*check, 3, 3), cursorAt(ScreenAt(*check, 3, 3))));
    uitest::Pump(100);
    EXPECT_EQ(PixelOf(*check, 3, 3), kDown);
    EXPECT_FALSE(check->HasCapture());
    EXPECT_TRUE(uitest::MoveUntil(away, cursorAt(away)));

    scan->EnableWindow(FALSE);
    EXPECT_TRUE(looks(BtnDisabled, kDisabled));
    scan->EnableWindow(TRUE);
    // The pointer was moved away before, so enabling leads back to the normal look and not to
    // hover.
    EXPECT_TRUE(looks(BtnNormal, kMain));

    // The masked button has no left half: a click there reaches the dialog, not the button.
    dialog.clicked.clear();
    CSkinButton* masked = dialog.Buttons()[3].get();
    uitest::Click(ScreenAt(*masked, 5, 10));
    EXPECT_TRUE(dialog.clicked.empty());
    uitest::Click(ScreenAt(*masked, 30, 10));
    EXPECT_EQ(dialog.clicked, std::vector<std::wstring>{L"BTNMASKED"});
    // Pressed on the button but released at (300, 280) in the dialog; the count stays at the one
    // click of the masked button.
    uitest::Drag(ScreenAt(*scan, 5, 5), ScreenAt(dialog, 300, 280));
    EXPECT_EQ(dialog.clicked.size(), 1u);  // released outside
    dialog.DestroyWindow();
}

TEST(SkinButton, FadeEndsAfterItsFrames) {
    ControlsDialog dialog(L"Controls");
    ASSERT_TRUE(dialog.Show());
    CSkinButton* scan = dialog.Buttons()[0].get();
    scan->SetFade(1);
    // The move and the timer ticks are sent straight to the button and no messages are pumped, so
    // neither the real pointer nor a real timer can add steps between the checks.
    scan->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    ASSERT_EQ(scan->State(), BtnHover);
    ASSERT_TRUE(scan->Fading());
    // Each tick adds 60. Five ticks reach 300 with the fade still running, and the sixth ends it
    // and sets the counter back to 0.
    const int counters[] = {60, 120, 180, 240, 300};
    for (int counter : counters) {
        scan->SendMessage(WM_TIMER, 0);
        EXPECT_TRUE(scan->Fading());
        EXPECT_EQ(scan->FadeCounter(), counter);
    }
    scan->SendMessage(WM_TIMER, 0);
    EXPECT_FALSE(scan->Fading());
    EXPECT_EQ(scan->FadeCounter(), 0);
    // A check-style button never fades.
    CSkinButton* check = dialog.Buttons()[1].get();
    check->SetFade(1);
    // A checked button ignores the mouse, so it is unchecked first; otherwise the missing fade
    // would prove nothing.
    check->SetCheck(FALSE);
    check->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(check->Fading());
    // The sent moves made a button take the capture while the real pointer was elsewhere, so no
    // later move would give it back.
    ReleaseCapture();
    dialog.DestroyWindow();
}

TEST(SkinSlider, BandEncodingAndPixels) {
    ControlsDialog dialog(L"Controls");
    ASSERT_TRUE(dialog.Show());
    CSkinSlider* volume = dialog.Sliders()[0].get();
    // One int carries three values: the position in the low 16 bits, the band's upper end in the
    // next 8 and its lower end in the top 8. Here that is 0x0A280019, for 10, 40 and 25.
    volume->SetValue((10 << 24) | (40 << 16) | 25);
    EXPECT_EQ(volume->GetPos(), 25);
    EXPECT_EQ(volume->m_bandLow, 10);
    EXPECT_EQ(volume->m_bandHigh, 40);
    // Paints at once; the pump after it gives the screen time to show the result before pixels are
    // read from it.
    volume->UpdateWindow();
    uitest::Pump(50);
    EXPECT_EQ(PixelOf(*volume, 2, 2), RGB(250, 250, 250));   // fill
    EXPECT_EQ(PixelOf(*volume, 15, 2), RGB(255, 0, 255));    // band over the fill
    EXPECT_EQ(PixelOf(*volume, 36, 2), RGB(255, 0, 255));    // band past the fill
    // With a channel from x 5 to 95, position 25 lies at 5 + 25 * 90 / 100 = 27, inside the thumb.
    EXPECT_EQ(PixelOf(*volume, 27, 10), RGB(255, 255, 0));   // thumb at 25
    EXPECT_EQ(PixelOf(*volume, 60, 2), RGB(40, 40, 40));     // background
    // The band shares the value with the position, so a plain 0 clears the band too.
    volume->SetValue(0);
    EXPECT_EQ(volume->GetPos(), 0);
    EXPECT_EQ(volume->m_bandLow, 0);
    EXPECT_EQ(volume->m_bandHigh, 0);

    // A vertical slider counts from its bottom end.
    CSkinSlider* upright = dialog.Sliders()[2].get();
    // The same formula gives (50 - 59) * 100 / 40 = -22 here and 125 for y 0, so both ends have to
    // be limited to 0 and 100.
    EXPECT_EQ(upright->PointToPosition(POINT{10, 59}), 0);
    EXPECT_EQ(upright->PointToPosition(POINT{10, 0}), 100);
    EXPECT_EQ(upright->PointToPosition(POINT{10, 30}), 50);  // (50 - 30) * 100 / (50 - 10)
    upright->SetValue(100);
    EXPECT_EQ(upright->ThumbRect().top, 0);

    // No span and no channel: positions stay in range, nothing divides by zero.
    CSkinSlider* flat = dialog.Sliders()[1].get();
    // The range is a single value, 5, so any point on the slider must give it, without dividing by
    // the empty span.
    EXPECT_EQ(flat->PointToPosition(POINT{3, 3}), 5);
    EXPECT_EQ(flat->PointToPosition(POINT{9, 3}), 5);
    RECT thumb = flat->ThumbRect();
    EXPECT_EQ(thumb.right - thumb.left, 10);
    // Invalidate with UpdateWindow forces a paint right here, so the drawing code meets the empty
    // span and channel as well.
    flat->Invalidate();
    flat->UpdateWindow();
    dialog.DestroyWindow();
}

TEST(SkinSlider, PressOnTheChannelJumpsThereAndDrags) {
    ControlsDialog dialog(L"Controls");
    ASSERT_TRUE(dialog.Show());
    CSkinSlider* volume = dialog.Sliders()[0].get();
    // Channel from x 5 to 95; 77 is (77 - 5) * 100 / 90 = 80, nine pixels further ten more.
    uitest::Drag(ScreenAt(*volume, 77, 10), ScreenAt(*volume, 86, 10));
    EXPECT_EQ(volume->GetPos(), 90);
    ASSERT_FALSE(dialog.sliderEvents.empty());
    EXPECT_EQ(dialog.sliderEvents.front().name, L"VOLUME");
    EXPECT_EQ(dialog.sliderEvents.front().code, 4);
    // The press alone already jumps to 80 and reports it, before the pointer has moved; the last
    // event then carries the position at release.
    EXPECT_EQ(dialog.sliderEvents.front().position, 80);
    EXPECT_EQ(dialog.sliderEvents.back().code, 8);
    EXPECT_EQ(dialog.sliderEvents.back().position, 90);
    ASSERT_GE(dialog.scrolls.size(), 2u);
    EXPECT_EQ(LOWORD(dialog.scrolls.back()), SB_ENDSCROLL);
    // Starts at 0, whose low word is not SB_THUMBTRACK, so the check after the loop fails if no
    // tracking message came. The loop overwrites it on each match and so ends with the last one.
    WPARAM lastTrack = 0;
    for (WPARAM scroll : dialog.scrolls)
        if (LOWORD(scroll) == SB_THUMBTRACK) lastTrack = scroll;
    EXPECT_EQ(LOWORD(lastTrack), SB_THUMBTRACK);
    EXPECT_EQ(HIWORD(lastTrack), 90);
    dialog.DestroyWindow();
}

TEST(SkinProgress, LimitClampAndClicks) {
    ControlsDialog dialog(L"Controls");
    ASSERT_TRUE(dialog.Show());
    CSkinProgress* progress = dialog.Progresses()[0].get();
    progress->SetLimit(50);
    // A position beyond the limit is refused, not cut down to it: the bar stays at 0 and does not
    // go to 50.
    progress->SetPos(60);
    EXPECT_EQ(progress->GetPos(), 0u);
    progress->SetPos(40);
    EXPECT_EQ(progress->GetPos(), 40u);
    progress->UpdateWindow();
    uitest::Pump(50);
    EXPECT_EQ(PixelOf(*progress, 20, 5), RGB(0, 220, 0));    // fill
    // The thumb starts at 36 and is 10 wide, so it covers x 40 but not the limit bar probed at 48.
    EXPECT_EQ(PixelOf(*progress, 40, 5), RGB(255, 255, 255));// thumb at (100 - 10) * 40 / 100
    EXPECT_EQ(PixelOf(*progress, 48, 5), RGB(220, 220, 0));  // limit bar
    EXPECT_EQ(PixelOf(*progress, 70, 5), RGB(20, 20, 80));   // background

    // Unlike SetPos, a drag past the limit is cut down to it: released at x 90, the bar stops at
    // 50.
    uitest::Drag(ScreenAt(*progress, 20, 5), ScreenAt(*progress, 90, 5));
    EXPECT_EQ(progress->GetPos(), 50u);
    ASSERT_FALSE(dialog.progressClicks.empty());
    EXPECT_EQ(dialog.progressClicks.back(), 50);
    // A press beyond the limit is no drag at all.
    dialog.progressClicks.clear();
    // The release at x 30 would be a valid position, so an unchanged 50 shows that the press
    // itself was ignored.
    uitest::Drag(ScreenAt(*progress, 80, 5), ScreenAt(*progress, 30, 5));
    EXPECT_EQ(progress->GetPos(), 50u);
    EXPECT_TRUE(dialog.progressClicks.empty());

    CSkinProgress* fixed = dialog.Progresses()[1].get();
    // This bar takes no mouse input: a click in its middle neither moves it nor reports anything.
    uitest::Click(ScreenAt(*fixed, 50, 5));
    EXPECT_EQ(fixed->GetPos(), 0u);
    EXPECT_TRUE(dialog.progressClicks.empty());

    CSkinProgress* empty = dialog.Progresses()[2].get();
    empty->SetPos(10);
    empty->UpdateWindow();
    EXPECT_EQ(empty->GetPos(), 10u);
    dialog.DestroyWindow();
}

TEST(SkinLabel, OnlyATooWideTextScrolls) {
    ControlsDialog dialog(L"Controls");
    ASSERT_TRUE(dialog.Show());
    CSkinLabel* marquee = dialog.Labels()[1].get();
    marquee->UpdateScroll();
    EXPECT_TRUE(marquee->m_timerRunning);
    // No real tick can then fall between the sent ones and shift the offset.
    marquee->KillTimer(1);  // the test steps the timer itself
    EXPECT_EQ(marquee->m_scrollOffset, 0);
    marquee->SendMessage(WM_TIMER, 1);
    EXPECT_EQ(marquee->m_scrollOffset, 1);
    const int length = static_cast<int>(marquee->Text().size());
    // Together with the tick above this sends length + 1 ticks: the offset climbs to length and
    // the last tick takes it back to 0. A text of 20 characters needs 21 ticks for a full round.
    for (int i = 1; i <= length; ++i) marquee->SendMessage(WM_TIMER, 1);
    EXPECT_EQ(marquee->m_scrollOffset, 0);  // past the end it starts over

    // A new text is measured afresh: one that fits stops the timer and puts the offset back to the
    // start.
    marquee->SetText(L"Fits");
    EXPECT_FALSE(marquee->m_timerRunning);
    EXPECT_EQ(marquee->m_scrollOffset, 0);
    dialog.DestroyWindow();
}

namespace {

// The scratch folder's path is joined directly, so it has to end in a separator. Creating a folder
// that is already there fails, which does no harm. The file name must match the one the combo box
// builds, spelling included; the history test compares the two paths.
std::wstring HistoryFile() {
    const std::wstring& folder = uitest::ProcessScratchFolder();
    CreateDirectoryW((folder + L"config").c_str(), nullptr);
    return folder + L"config\\HistroyRecord.bin";
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    // Binary mode, because text mode would turn the "\r\n" in the bytes into "\r\r\n".
    FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Reads the bytes unchanged, line ends included. A file that cannot be opened gives an empty
// string, so a comparison with expected contents then fails.
std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
        fclose(file);
    }
    return bytes;
}

const wchar_t kChinese[] = L"\u4e2d\u6587";  // 0xD6D0 0xCEC4 in code page 936

using uitest::SendKey;

HWND OpenPopup() { return FindWindowW(L"SkinListPopup", nullptr); }

}  // namespace

TEST(SkinComboBox, HistoryTypingCommitAndPopups) {
    const std::wstring history = HistoryFile();
    // Twelve lines, one a case duplicate of an earlier one.
    WriteFileBytes(history, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\neight\r\nnine\r\n"
                            "\xD6\xD0\xCE\xC4\r\nSix\r\ntwelve\r\n");
    // The file has its newest line last and the list shows it first, so the order is reversed.
    // "six" gives way to the later "Six", as case does not count, and of the eleven left only ten
    // are kept, which drops the oldest, "one".
    const std::vector<std::wstring> loaded = {L"twelve", L"Six",  L"\u4e2d\u6587", L"nine",  L"eight",
                                              L"seven",  L"five", L"four",         L"three", L"two"};
    {
        ControlsDialog dialog(L"Search");
        ASSERT_TRUE(dialog.Show());
        ASSERT_EQ(dialog.ComboBoxes().size(), 2u);
        CSkinComboBox* search = dialog.ComboBoxes()[0].get();
        ASSERT_NE(search->Edit(), nullptr);
        EXPECT_EQ(search->HistoryPath(), history);
        // The loader's items come after the history until the first reload.
        std::vector<std::wstring> withLoaderItem = loaded;
        withLoaderItem.push_back(L"Loader item");
        // The loader adds its item after the history has been read, and the item is not part of
        // the file, so the reload on focus below removes it.
        EXPECT_EQ(search->Items(), withLoaderItem);
        EXPECT_EQ(search->GetCurSel(), -1);
        EXPECT_EQ(std::wstring(kChinese), loaded[2]);

        // Focus reloads the history; typing offers the longer items that begin with the text.
        search->Edit()->SetFocus();
        uitest::Pump(50);
        EXPECT_EQ(search->Items(), loaded);
        search->Edit()->SetWindowText(L"T");
        // Matching ignores case, and the matches keep the list's order, newest first, not the
        // alphabet's.
        EXPECT_EQ(search->m_matches, (std::vector<std::wstring>{L"twelve", L"three", L"two"}));
        EXPECT_TRUE(search->m_autocompleteOpen);
        HWND popup = OpenPopup();
        ASSERT_NE(popup, nullptr);
        // The popup must leave the focus in the edit control, or the next key typed would no
        // longer reach the text.
        EXPECT_EQ(GetFocus(), static_cast<HWND>(*search->Edit()));
        search->Edit()->SetWindowText(L"two");
        // "two" equals an item but no item is longer and begins with it, so there is nothing left
        // to offer and the popup closes.
        EXPECT_TRUE(search->m_matches.empty());
        EXPECT_FALSE(search->m_autocompleteOpen);
        uitest::Pump(50);
        EXPECT_EQ(OpenPopup(), nullptr);

        // Enter with a new text adds it, selects it, reports it and keeps it in the file.
        search->Edit()->SetWindowText(L"brand new");
        search->Edit()->SetFocus();
        SendKey(VK_RETURN);
        EXPECT_EQ(search->GetItemText(search->GetCurSel()), L"brand new");
        ASSERT_FALSE(dialog.editEvents.empty());
        EXPECT_EQ(dialog.editEvents.back(), L"Search:brand new");
        // Reading the file again proves that the entry was saved. It takes the first place and
        // pushes out "two", the oldest, so ten items remain and "three" is the last.
        search->LoadHistory();
        ASSERT_EQ(search->Items().size(), 10u);
        EXPECT_EQ(search->Items()[0], L"brand new");
        EXPECT_EQ(search->Items()[9], L"three");
        // Enter with a text equal to an item selects that item.
        search->Edit()->SetWindowText(L"nine");
        // Sends the commit message that Enter leads to. As the text is already an item, the list
        // does not grow, but the edit event is still reported.
        search->SendMessage(WM_COMBO_COMMIT, VK_RETURN, 0);
        EXPECT_EQ(search->GetItemText(search->GetCurSel()), L"nine");
        EXPECT_EQ(search->Items().size(), 10u);
        EXPECT_EQ(dialog.editEvents.back(), L"Search:nine");

        // A drop-down closed by a click outside reports nothing; a pick reports the item.
        CSkinComboBox* kind = dialog.ComboBoxes()[1].get();
        dialog.comboEvents.clear();
        kind->ShowDropDown();
        uitest::Pump(50);
        ASSERT_NE(OpenPopup(), nullptr);
        // Screen coordinates: the dialog stands at (100, 100), so this point lies outside both it
        // and the popup.
        uitest::Click(POINT{40, 40});
        EXPECT_EQ(OpenPopup(), nullptr);
        // Leaving the search box may report an event of its own, so only those whose text begins
        // with the five characters "Kind:" are kept.
        auto kindEvents = [&] {
            std::vector<std::wstring> events;
            for (const auto& e : dialog.comboEvents)
                if (e.compare(0, 5, L"Kind:") == 0) events.push_back(e);
            return events;
        };
        EXPECT_TRUE(kindEvents().empty());
        EXPECT_EQ(kind->GetCurSel(), -1);

        kind->ShowDropDown();
        uitest::Pump(50);
        popup = OpenPopup();
        ASSERT_NE(popup, nullptr);
        RECT place;
        GetWindowRect(popup, &place);
        const int itemHeight = GetSystemMetrics(SM_CYMENUSIZE);
        // Two items and nothing else: the popup has no border or padding in its height, which the
        // click position below relies on.
        EXPECT_EQ(place.bottom - place.top, 2 * itemHeight);
        // One and a half item heights below the top is the middle of the second item, index 1.
        uitest::Click(POINT{place.left + 10, place.top + itemHeight + itemHeight / 2});
        EXPECT_EQ(OpenPopup(), nullptr);
        EXPECT_EQ(kindEvents(), std::vector<std::wstring>{L"Kind:1:Beta"});
        EXPECT_EQ(kind->GetWindowText(), L"Beta");

        uitest::SaveScreenshot(dialog, L"combo-dialog.png");
        // The file is written while the window is destroyed, so this must come before the
        // comparison below. Choosing "nine" earlier did not move it up: it keeps its place in the
        // file, and just "two" has made way for "brand new".
        dialog.DestroyWindow();
    }
    // Destroying the combo box writes its items back, newest last, in the file's code page.
    EXPECT_EQ(ReadFileBytes(history),
              "three\r\nfour\r\nfive\r\nseven\r\neight\r\nnine\r\n\xD6\xD0\xCE\xC4\r\nSix\r\ntwelve\r\nbrand new\r\n");
    DeleteFileW(history.c_str());
}

TEST(SkinComboBox, SelectionRules) {
    ControlsDialog dialog(L"Controls");
    ASSERT_TRUE(dialog.Show());
    CSkinComboBox* kind = dialog.ComboBoxes()[0].get();
    // The three items have indices 0 to 2, so 3 and -1 are both refused, and a refused call must
    // not report an event.
    EXPECT_EQ(kind->SelectItem(3, 0), E_INVALIDARG);
    EXPECT_EQ(kind->SelectItem(-1, 0), E_INVALIDARG);
    EXPECT_TRUE(dialog.comboEvents.empty());
    EXPECT_EQ(kind->SelectItem(2, 0), 0);
    // Selecting the same item again returns 1 in place of 0, yet it is reported again, so the list
    // of events holds two equal entries.
    EXPECT_EQ(kind->SelectItem(2, 0), 1);
    EXPECT_EQ(dialog.comboEvents, (std::vector<std::wstring>{L"Kind:2:Third", L"Kind:2:Third"}));
    EXPECT_EQ(kind->SetCurSel(7), -1);
    EXPECT_EQ(kind->SetCurSel(0), 0);
    EXPECT_EQ(kind->GetWindowText(), L"First");
    // -10 is the selection index for a typed text that is no item. Nothing has been typed here, so
    // it gives an empty text, as -1 does.
    EXPECT_EQ(kind->GetItemText(-10), L"");
    EXPECT_EQ(kind->GetItemText(-1), L"");
    dialog.DestroyWindow();
}

TEST(SkinEdit, ReportsEveryChangeAndRegistersItsToolOnce) {
    ControlsDialog dialog(L"Controls");
    ASSERT_TRUE(dialog.Show());
    CSkinEdit* edit = dialog.Edits()[0].get();
    // Setting the text from code counts as a change just as typing does, so each of the two calls
    // brings one event.
    edit->SetWindowText(L"12");
    edit->SetWindowText(L"123");
    EXPECT_EQ(dialog.editEvents, (std::vector<std::wstring>{L"NAME:12", L"NAME:123"}));
    EXPECT_EQ(edit->m_text, L"123");
    ASSERT_TRUE(edit->m_toolTip.IsWindow());
    edit->SetTooltip(L"Hidden", FALSE);
    edit->SetTooltip(L"Shown", TRUE);
    // The second call must update the tool that the first one registered; adding another would
    // make the count 2.
    EXPECT_EQ(edit->m_toolTip.GetToolCount(), 1);
    EXPECT_EQ(ToolText(edit->m_toolTip, *edit), L"Shown");
    dialog.DestroyWindow();
}

TEST(SkinComboBox, LeavingTheEditWithANewTextAndADropDownAtTheScreenBottom) {
    const std::wstring history = HistoryFile();
    WriteFileBytes(history, "alpha\r\n");
    {
        ControlsDialog dialog(L"Search");
        ASSERT_TRUE(dialog.Show());
        CSkinComboBox* search = dialog.ComboBoxes()[0].get();
        CSkinComboBox* kind = dialog.ComboBoxes()[1].get();
        search->Edit()->SetFocus();
        search->Edit()->SetWindowText(L"zzz");
        // Moving the focus away without Enter commits the text too. "zzz" is no item, so the
        // selection becomes -10, and GetItemText(-10) hands back what was typed.
        kind->SetFocus();
        uitest::Pump(50);
        EXPECT_EQ(search->GetCurSel(), -10);
        EXPECT_EQ(search->GetItemText(-10), L"zzz");
        ASSERT_FALSE(dialog.comboEvents.empty());
        EXPECT_EQ(dialog.comboEvents.back(), L"Search:-10:zzz");

        // Near the bottom of the screen the list opens above the combo box.
        const int screenBottom = GetSystemMetrics(SM_CYFULLSCREEN);
        // Only 90 pixels of the dialog stay above this line, so there is no room for the list
        // below the combo box.
        dialog.SetWindowPos(nullptr, 100, screenBottom - 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        uitest::Pump(50);
        kind->ShowDropDown();
        uitest::Pump(50);
        HWND popup = OpenPopup();
        ASSERT_NE(popup, nullptr);
        RECT place, face = kind->GetWindowRect();
        GetWindowRect(popup, &place);
        // Opened upwards, the list ends exactly where the combo box begins, with no gap or
        // overlap, and keeps its left edge.
        EXPECT_EQ(place.bottom, face.top);
        EXPECT_EQ(place.left, face.left);
        DestroyWindow(popup);
        uitest::Pump(50);
        dialog.DestroyWindow();
    }
    DeleteFileW(history.c_str());
}
