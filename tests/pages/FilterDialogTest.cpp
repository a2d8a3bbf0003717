// The results filter dialog over a main module: started from the results filter,
// typed into, confirmed through the main module's rows, cancelled.
#include <gtest/gtest.h>

#include <string>

#include "FileTypePageSupport.h"
#include "varnis/FileNode.h"
#include "model/UITextConstants.h"
#include "results/FilterDlg.h"

using filetypetest::MainModuleTest;

namespace {

// The eight numbers after the dialog's own rectangle place the two date pickers; the first is
// expected at 110,140. The tests use positions in the combo box lists, counted from 0: KB is 1 and
// MB is 2, "Hide larger" is 1, Modified is 1. The buttons marked T are those whose state is read
// through GetItemValue.
const char* kFilterSkin =
    "[MainDlg]\r\nInitSize=0,0,400,300\r\nBKColor=244,246,250\r\n"
    "[MainDlg/APPVIEWS]\r\n1=FilterDialog,0,0,10,10,110,140,120,22,110,170,120,22\r\n"
    "[FilterDialog]\r\nInitSize=0,0,360,280\r\nWindowtype=1\r\nBKColor=244,246,250\r\nMain=main.png\r\nOver=over.png\r\n"
    "Down=down.png\r\nDisabled=disabled.png\r\n"
    "[FilterDialog/EDITS]\r\n"
    "1=EditFileName,110,20,200,22,0,0,0,Name\r\n"
    "2=EditFileSize,110,60,80,22,0,0,0,Size\r\n"
    "[FilterDialog/COMBOBOXINFO]\r\n"
    "1=CBSizeU,200,60,80,22,Unit,0,0,0,255,255,255,0,0,0,255,255,255,0,0,0,200,200,200,0,Bytes,KB,MB,GB\r\n"
    "2=CBSizeLess,110,95,170,22,Mode,0,0,0,255,255,255,0,0,0,255,255,255,0,0,0,200,200,200,0,Hide smaller,Hide larger\r\n"
    "3=CBDate,240,140,100,22,Time,0,0,0,255,255,255,0,0,0,255,255,255,0,0,0,200,200,200,0,Created,Modified,Accessed\r\n"
    "[FilterDialog/BUTTONS]\r\n"
    "1=BtnCheckSize,10,60,90,22,Size,T,,,,Size\r\n"
    "2=BtnCheckTime,10,140,90,22,Date,T,,,,Date\r\n"
    "3=BtnCaseSensitive,10,20,90,22,Case,T,,,,Case\r\n"
    "4=BtnFilterApply,60,230,80,24,Apply,,,,,Apply\r\n"
    "5=BtnFilterCancel,160,230,80,24,Cancel,,,,,Cancel\r\n"
    "6=BtnFilterClose,330,4,20,20,Close,,,,,X\r\n";

// Seconds since 1970 of a local date and time.
int64_t LocalSeconds(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    // The third field is the day of the week, which the conversion ignores. With no time zone
    // given, Windows uses the current one, so the results fit the machine that runs the test.
    SYSTEMTIME local = {year, month, 0, day, hour, minute, second, 0}, universal = {};
    FILETIME file = {};
    ::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal);
    ::SystemTimeToFileTime(&universal, &file);
    // The two 32-bit halves are joined through the union, as a FILETIME need not be aligned for a
    // 64-bit read.
    ULARGE_INTEGER ticks;
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    // A FILETIME counts steps of 100 nanoseconds from 1601, so 10000000 of them make a second. The
    // 11644473600 seconds between 1601 and 1970 are then taken off, which gives 0 for the start of
    // 1970 in universal time.
    return static_cast<int64_t>(ticks.QuadPart / 10000000ULL) - 11644473600LL;
}

SYSTEMTIME PickerDay(HWND picker) {
    // Starts zeroed, so if the picker fills nothing in, day 0 cannot match a real date.
    SYSTEMTIME day = {};
    ::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day));
    return day;
}

class FilterDialogTest : public MainModuleTest {
protected:
    void WriteFaces(const filetypetest::Scratch& folder) override {
        // The first three rectangles belong to the combo boxes, the others to the buttons in skin
        // order. They are left, top, right, bottom: CBSizeU at 200,60 with 80 by 22 becomes 200,
        // 60, 280, 82. The prefix is empty because this skin names its pictures main.png, over.png
        // and so on.
        filetypetest::WriteDialogFaces(folder, L"", 360, 280,
                                       {{200, 60, 280, 82}, {110, 95, 280, 117}, {240, 140, 340, 162},
                                        {10, 60, 100, 82}, {10, 140, 100, 162}, {10, 20, 100, 42},
                                        {60, 230, 140, 254}, {160, 230, 240, 254}, {330, 4, 350, 24}});
    }
    void SetUp() override {
        Start(kFilterSkin);
        dialog = module ? module->FilterDlg() : nullptr;
        ASSERT_NE(dialog, nullptr) << "made by the main window's skin, without a results browser";
        // The dialog works on the module's own filter, not on a copy, so the tests can set and
        // read module->Filter() directly.
        ASSERT_EQ(dialog->Filter(), &module->Filter());
        // No criterion is set when a test begins; each test adds what it needs.
        module->Filter().Reset();
    }
    int State(const wchar_t* name) { return static_cast<int>(module->GetItemValue(name, 0)); }
    // Runs the dialog; `inside` acts while it is up.
    INT_PTR Run(const std::function<void()>& inside) {
        // DoModal returns once the dialog has ended, so the hook has to exist before the call.
        // `inside` runs in the dialog's message loop and has to press a button that closes it, or
        // DoModal would not come back.
        filetypetest::LoopHook hook([&] { return dialog->IsWindow() && dialog->IsWindowVisible(); }, inside);
        INT_PTR result = dialog->DoModal();
        // Guards against a dialog that ended without showing, in which case the checks in `inside`
        // would have been skipped.
        EXPECT_TRUE(hook.Ran());
        return result;
    }
    std::wstring EditText(const wchar_t* name) { return dialog->FindSkinEdit(name)->GetWindowText(); }
    void Type(const wchar_t* name, const wchar_t* text) {
        dialog->FindSkinEdit(name)->SetWindowText(text);
        // Gives the dialog time to react to the changed text before the test goes on.
        uitest::Pump(20);
    }

    CFilterDlg* dialog = nullptr;
};

TEST_F(FilterDialogTest, StartsFromTheFilterAndApplyWritesWholeDaysBack) {
    ResultFilter& filter = module->Filter();
    filter.SetNamePattern(L"report");
    // Mode 0 hides larger files, which is entry 1 of the combo box: the filter's mode and the
    // position in the list run in opposite directions.
    filter.SetSizeLimit(0, 1536);
    // Both times lie in the middle of a day, so the widening to whole days on Apply becomes
    // visible.
    filter.SetModifyDateRange(LocalSeconds(2024, 3, 5, 13, 30, 0), LocalSeconds(2024, 3, 9, 8, 0, 0));
    filter.caseSensitive = 1;
    INT_PTR result = Run([&] {
        EXPECT_EQ(EditText(L"EditFileName"), L"report");
        // 1536 / 1024 is 1.5, and the fraction is dropped.
        EXPECT_EQ(EditText(L"EditFileSize"), L"1") << "1536 bytes show as 1 KB";
        EXPECT_EQ(dialog->FindSkinComboBox(L"CBSizeU")->GetCurSel(), 1);
        EXPECT_EQ(dialog->FindSkinComboBox(L"CBSizeLess")->GetCurSel(), 1) << "larger files hidden";
        EXPECT_EQ(dialog->FindSkinComboBox(L"CBDate")->GetCurSel(), 1);
        for (const wchar_t* button : {L"BtnCheckSize", L"BtnCheckTime", L"BtnCaseSensitive"})
            EXPECT_EQ(State(button), CFilterDlg::kChecked) << filetypetest::Narrow(button);
        ASSERT_NE(dialog->FromPicker(), nullptr);
        ASSERT_NE(dialog->ToPicker(), nullptr);
        RECT at = {};
        ::GetWindowRect(dialog->FromPicker(), &at);
        POINT corner = {at.left, at.top};
        // The window rectangle is in screen coordinates; the skin's numbers count from the
        // dialog's client area.
        dialog->ScreenToClient(corner);
        EXPECT_EQ(corner.x, 110);
        EXPECT_EQ(corner.y, 140);
        EXPECT_EQ(PickerDay(dialog->FromPicker()).wDay, 5);
        EXPECT_EQ(PickerDay(dialog->ToPicker()).wDay, 9);
        EXPECT_TRUE(dialog->GetExStyle() & WS_EX_TOOLWINDOW);
        uitest::Pump(50);
        uitest::SaveScreenshot(dialog->m_hWnd, L"filter-dialog.png");
        dialog->OnButtonClicked(L"BtnFilterApply");
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(filter.namePart, L"report");
    EXPECT_EQ(filter.sizeOn, 1);
    // The limit is computed from the controls, not kept from before: 1 times 1024, so the 512
    // bytes that the edit could not show are lost.
    EXPECT_EQ(filter.sizeLimit, 1024) << "confirmed without editing: the shown 1 KB";
    EXPECT_EQ(filter.sizeMode, 0);
    EXPECT_EQ(filter.dateOn, 1);
    EXPECT_EQ(filter.dateKind, 1);
    EXPECT_EQ(filter.from, LocalSeconds(2024, 3, 5, 0, 0, 0)) << "from the first second of the first day";
    // 8:00 became 23:59:59, so a file changed on the evening of the last day still falls within
    // the range.
    EXPECT_EQ(filter.to, LocalSeconds(2024, 3, 9, 23, 59, 59)) << "to the last second of the second day";
    EXPECT_EQ(filter.caseSensitive, 1);
}

TEST_F(FilterDialogTest, TypingChoosingAndCheckingKeepTheUsersValues) {
    // Made before anything invalid is typed, because a message box waits for an answer and would
    // hold up the test.
    filetypetest::MessageBoxCloser boxes;
    INT_PTR result = Run([&] {
        Type(L"EditFileSize", L"12");
        EXPECT_EQ(dialog->SizeText(), L"12");
        Type(L"EditFileSize", L"12a");
        // A longer wait than in Type, so that the message is closed and the old text is back
        // before the checks.
        uitest::Pump(200);
        EXPECT_EQ(EditText(L"EditFileSize"), L"12") << "the last valid text comes back";
        EXPECT_EQ(dialog->SizeText(), L"12");
        // Putting the old text back changes the edit once more, and that change must not bring up
        // a second message.
        EXPECT_EQ(boxes.Closed(), 1) << "one message, not one per change notice";
        EXPECT_EQ(boxes.LastText(), ui_text::kInvalidFileSize);
        Type(L"EditFileSize", L"1.5");
        // Still 1 from before: a decimal point is accepted.
        EXPECT_EQ(boxes.Closed(), 1);
        EXPECT_EQ(dialog->SizeText(), L"1.5");

        // The unit chosen by the user stays when the controls are brought in line.
        nsSkin::CSkinComboBox* unit = dialog->FindSkinComboBox(L"CBSizeU");
        unit->SetCurSel(2);
        // Setting the selection from code does not notify the parent as a user's choice does, so
        // the dialog is told by hand.
        dialog->NotifyComboSelChanged(unit->m_position);
        dialog->OnButtonClicked(L"BtnCheckSize");
        EXPECT_EQ(State(L"BtnCheckSize"), CFilterDlg::kChecked);
        EXPECT_EQ(unit->GetCurSel(), 2);
        EXPECT_EQ(EditText(L"EditFileSize"), L"1.5");
        // The whole part 1 times 1048576 for MB, not 1572864.
        EXPECT_EQ(dialog->GetSizeLimit(), 1048576) << "1.5 counts as 1";
        // The second press takes the check off while 1.5 and MB remain in the controls, so the
        // test can see that the box decides and not the text.
        dialog->OnButtonClicked(L"BtnCheckSize");
        EXPECT_EQ(State(L"BtnCheckSize"), CFilterDlg::kUnchecked);
        Type(L"EditFileName", L"photo");
        EXPECT_EQ(dialog->GetFileName(), L"photo");
        dialog->OnButtonClicked(L"BtnFilterApply");
    });
    EXPECT_EQ(result, IDOK);
    // Unchecked criteria are off.
    EXPECT_EQ(module->Filter().sizeOn, 0);
    EXPECT_EQ(module->Filter().dateOn, 0);
    EXPECT_EQ(module->Filter().namePart, L"photo");
}

TEST_F(FilterDialogTest, ABoxUncheckedOnApplyTurnsItsCriterionOff) {
    // Earlier criteria of the same browser: both boxes start checked.
    ResultFilter& filter = module->Filter();
    filter.SetSizeLimit(0, 1048576);
    // Set on the same filter that the dialog reads when it starts, so both boxes come up checked
    // and a single press unchecks them.
    filter.SetCreateDateRange(LocalSeconds(2024, 3, 5, 0, 0, 0), LocalSeconds(2024, 3, 9, 23, 59, 59));
    INT_PTR result = Run([&] {
        EXPECT_EQ(State(L"BtnCheckSize"), CFilterDlg::kChecked);
        EXPECT_EQ(State(L"BtnCheckTime"), CFilterDlg::kChecked);
        dialog->OnButtonClicked(L"BtnCheckSize");
        dialog->OnButtonClicked(L"BtnCheckTime");
        dialog->OnButtonClicked(L"BtnFilterApply");
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(filter.sizeOn, 0) << "the user took the size limit away";
    EXPECT_EQ(filter.dateOn, 0) << "the user took the date range away";
    // The file breaks both old limits: 4 MB is over 1 MB, and 2020 lies before March 2024. If
    // either criterion had stayed on, Match would not return 0.
    FileNode large;
    large.size = 4 * 1048576;
    large.created = static_cast<uint64_t>(LocalSeconds(2020, 1, 1, 12, 0, 0));
    EXPECT_EQ(filter.Match(&large), 0) << "a file outside the old limits shows again";
}

TEST_F(FilterDialogTest, DatesNoPickerHoldsLeaveThePickersAtTheirStart) {
    // The ends of the 64-bit range lie far outside the years a SYSTEMTIME can hold, so no picker
    // can be set to them.
    module->Filter().SetCreateDateRange(-0x7FFFFFFFFFFFFFFFLL, 0x7FFFFFFFFFFFFFFFLL);
    INT_PTR result = Run([&] {
        SYSTEMTIME today = {};
        ::GetLocalTime(&today);
        // The year is enough to tell that the picker kept its starting date, and it does not
        // depend on the clock passing midnight during the test.
        EXPECT_EQ(PickerDay(dialog->FromPicker()).wYear, today.wYear);
        EXPECT_EQ(PickerDay(dialog->ToPicker()).wYear, today.wYear);
        dialog->OnButtonClicked(L"BtnFilterClose");
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(FilterDialogTest, CancelAndCloseLeaveTheFilterAlone) {
    for (const wchar_t* button : {L"BtnFilterCancel", L"BtnFilterClose"}) {
        INT_PTR result = Run([&] {
            // Both a text and a box are changed, so closing has something to throw away. The
            // second round also starts from a filter that the first one must have left empty.
            Type(L"EditFileName", L"changed");
            dialog->OnButtonClicked(L"BtnCheckTime");
            dialog->OnButtonClicked(button);
        });
        EXPECT_EQ(result, IDCANCEL) << filetypetest::Narrow(button);
        EXPECT_TRUE(module->Filter().namePart.empty());
        // The box was checked when the dialog closed, which shows that the filter is written on
        // Apply and not on each press.
        EXPECT_EQ(module->Filter().dateOn, 0);
    }
}

TEST_F(MainModuleTest, TheDefaultSkinShowsTheFilterDialog) {
    StartOnDefaultSkin();
    // The results browser's skin makes the dialog when it runs; here it is made the same way.
    IStrelAppModuleView* view = nullptr;
    RECT none = {};
    // The text holds the places of the two date pickers, in the same form as the last eight
    // numbers of the FilterDialog entry in kFilterSkin.
    ASSERT_EQ(module->CreateControl(L"FilterDialog", module->MainDialog().m_hWnd, &none,
                                    L"140,196,150,24,314,196,150,24", &view),
              S_OK);
    CFilterDlg* dialog = module->FilterDlg();
    ASSERT_NE(dialog, nullptr);
    // The view handed out and the dialog known to the module have to be the same object, since the
    // one is destroyed through the other below.
    ASSERT_EQ(view, dialog);
    module->Filter().Reset();
    module->Filter().SetNamePattern(L"holiday");
    // 5u << 20 is 5 MB, so the edit is expected to show a plain 5 with the unit beside it.
    module->Filter().SetSizeLimit(1, 5u << 20);
    filetypetest::LoopHook hook([&] { return dialog->IsWindow() && dialog->IsWindowVisible(); },
                                [&] {
                                    uitest::Pump(200);
                                    uitest::SaveScreenshot(dialog->m_hWnd, L"filter-dialog-default-skin.png");
                                    EXPECT_EQ(dialog->FindSkinEdit(L"EditFileSize")->GetWindowText(), L"5");
                                    // The skin's edits paint in the skin's colours, also with the focus.
                                    HWND name = dialog->FindSkinEdit(L"EditFileName")->m_hWnd;
                                    RECT r = {};
                                    ::GetWindowRect(name, &r);
                                    ::SetForegroundWindow(dialog->m_hWnd);
                                    // The click is aimed by screen position, so the dialog is
                                    // brought to the front first; a window lying over it would
                                    // take the click instead.
                                    uitest::Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                                    EXPECT_EQ(::GetFocus(), name);
                                    for (const wchar_t* edit : {L"EditFileName", L"EditFileSize"})
                                        EXPECT_LT(uitest::SystemWhiteShare(dialog->FindSkinEdit(edit)->m_hWnd), 0.2)
                                            << filetypetest::Narrow(edit);
                                    // The date pickers and their buttons too, with a field chosen and
                                    // stepped by the keyboard: the day goes up, and the chosen field
                                    // shows in the skin's selection colour, not the platform's.
                                    HWND from = dialog->FromPicker();
                                    ASSERT_NE(from, nullptr);
                                    // Read before the key press, as both the choice of key and the
                                    // expected result depend on it.
                                    const WORD day = PickerDay(from).wDay;
                                    ::GetWindowRect(from, &r);
                                    // Ten pixels from the left edge hits the first field of the
                                    // date, which the check below expects to be the day.
                                    uitest::Click(POINT{r.left + 10, (r.top + r.bottom) / 2});
                                    // Up below 28 and down from there on, so the day does not wrap
                                    // at the end of a month: 27 becomes 28, and 31 becomes 30.
                                    uitest::SendKey(day < 28 ? VK_UP : VK_DOWN);
                                    uitest::Pump(200);
                                    EXPECT_EQ(PickerDay(from).wDay, day < 28 ? day + 1 : day - 1);
                                    uitest::SaveScreenshot(dialog->m_hWnd, L"filter-dialog-date-field-default-skin.png");
                                    // Taken from a combo box of the same dialog, so the test
                                    // follows the skin and holds no colour of its own.
                                    const COLORREF selected =
                                        dialog->FindSkinComboBox(L"CBDate")->Colors().selectedBackground;
                                    EXPECT_GT(uitest::ScreenColourShare(from, selected, 1), 0.0);
                                    // One pixel of either system colour would mean that the
                                    // platform still paints part of the picker.
                                    for (int platform : {COLOR_HIGHLIGHT, COLOR_ACTIVECAPTION})
                                        EXPECT_EQ(uitest::ScreenColourShare(from, ::GetSysColor(platform), 1), 0.0);
                                    for (HWND picker : {from, dialog->ToPicker()}) {
                                        EXPECT_LT(uitest::SystemWhiteShare(picker), 0.2);
                                        // A picker may have no child window for its buttons; the
                                        // checks below are then left out.
                                        HWND buttons = ::GetWindow(picker, GW_CHILD);
                                        if (buttons) EXPECT_LT(uitest::SystemWhiteShare(buttons), 0.2);
                                        if (buttons)
                                            EXPECT_EQ(uitest::ScreenColourShare(buttons, ::GetSysColor(COLOR_BTNFACE)), 0.0);
                                    }
                                    dialog->OnButtonClicked(L"BtnFilterCancel");
                                });
    // The hook above presses Cancel from inside this call, which explains the result.
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    EXPECT_TRUE(hook.Ran());
    // `view` and `dialog` are not to be used after this. The module has to forget its pointer as
    // well, which the next line checks.
    module->DestroyControl(view);
    EXPECT_EQ(module->FilterDlg(), nullptr);
}

}  // namespace
