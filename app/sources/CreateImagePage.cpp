/*
 * Runs an image copy behind a skinned page and shows its course. StartClone resets the page and
 * hands the source to the copier, whose notices then arrive on its own thread, where they store
 * values and post window messages. WindowProc takes those messages on the page's thread and does
 * the drawing, the timers and the end message there. The ended message leads to
 * FinishOnPageThread, and a short timer after it brings the drive page back. The buttons pause,
 * resume or stop the copier and keep the clock and the refresh timer in step with it.
 */
#include "sources/CreateImagePage.h"

#include <algorithm>

#include "model/UITextConstants.h"
#include "wnd/DialogTemplate.h"
#include "sources/DrivePage.h"
#include "model/DriveSources.h"

namespace {

// The template is a function static, so it is built once and the returned pointer stays good after
// the call, for later pages too.
const DLGTEMPLATE* ChildFrame() {
    static wnd::DialogTemplate frame(WS_CHILD | WS_CLIPCHILDREN, 0, 100, 100);
    return frame.Get();
}

// Must differ from kStartedMessage and kProgressMessage in the header, as WindowProc tells the
// three apart by number alone.
const UINT kEndedMessage = WM_APP + 0x303;

// The three button names are spelled again in CommandTable, so a renamed button must change in
// both places.
const wchar_t* const kCancel = L"BtnCreateImageCancel";
const wchar_t* const kPause = L"BtnCreateImagePause";
const wchar_t* const kResume = L"BtnCreateImageStart";
const wchar_t* const kRemaining = L"TextCreateImageRemainTimeV";
const wchar_t* const kElapsed = L"TextCreateImageCostTimeV";
const wchar_t* const kPercent = L"TextCreateImageProgressV";
const wchar_t* const kName = L"TextCreateImageNameV";
const wchar_t* const kBar = L"CreateImageProgress";
// A copy that ended early leaves an image the user must not take for whole.
const wchar_t* const kCloneFailed = L"Clone Failed! The image file is incomplete.";
// A source with bad sectors is still copied to its end, with zeros where it could not be read.
const wchar_t* const kCloneUnreadable =
    L"Clone Finish! %s sectors could not be read; the image holds zeros in their place. They are listed in %s";
const wchar_t* const kCloneUnreadableNoList =
    L"Clone Finish! %s sectors could not be read; the image holds zeros in their place.";

}  // namespace

const nsSkin::CommandTableEntry<CCreateImagePage> CCreateImagePage::CommandTable[] = {
    {L"BtnCreateImageCancel", 0, &CCreateImagePage::OnBtnCancel, 0},
    {L"BtnCreateImagePause", 0, &CCreateImagePage::OnBtnPause, 0},
    {L"BtnCreateImageStart", 0, &CCreateImagePage::OnBtnStart, 0},
};
const size_t CCreateImagePage::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CCreateImagePage::CCreateImagePage(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : ChildFrame(), nullptr, 0) {
    SetSkinName(L"CreateImageDialog");
}

CCreateImagePage::~CCreateImagePage() {
    // The copier's end reaches this object: it stops while the object still stands.
    copier.Stop();
}

// The pointer is stored before the page is told, and a page that already refers here is not told
// again, so two linked pages do not keep calling each other.
void CCreateImagePage::SetDrivePage(CDrivePage* page) {
    drivePage = page;
    if (page && page->CreateImagePage() != this) page->SetCreateImagePage(this);
}

std::wstring CCreateImagePage::Translate(const wchar_t* key) {
    std::wstring text = TranslateText(key, m_skinName.c_str());
    // The key doubles as the text to show when there is no translation for it.
    return text.empty() ? std::wstring(key) : text;
}

BOOL CCreateImagePage::CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) {
    if (!Base::CreateChild(rect, parent, parameter, templateId)) return FALSE;
    MoveWindow(rect, TRUE);
    return TRUE;
}

BOOL CCreateImagePage::OnInitDialog() {
    Base::OnInitDialog();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    m_tabOrder = {kCancel};
    ResetTabFocus();
    return TRUE;
}

int CCreateImagePage::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CCreateImagePage>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

void CCreateImagePage::SetText(const wchar_t* name, const std::wstring& text) {
    // The executor takes the value even while there is no window; only the redraw needs one.
    if (m_executor) m_executor->SetItemText(name, text.c_str(), 0);
    if (IsWindow()) UpdateItems(name);
}

void CCreateImagePage::SetEnabled(const wchar_t* name, bool enabled) {
    if (m_executor) m_executor->SetItemEnabled(name, enabled ? 1 : 0, 0);
    if (IsWindow()) UpdateItems(name);
}

void CCreateImagePage::SetState(const wchar_t* name, int state) {
    if (m_executor) m_executor->SetItemState(name, state, 0);
    if (IsWindow()) UpdateItems(name);
}

void CCreateImagePage::Message(const std::wstring& text) { ShowMessage(text.c_str(), MB_OK); }

int CCreateImagePage::StartClone(ScanSourceItem* item, uint64_t size, const std::wstring& imagePath) {
    // While a copy runs the call returns before the reset below, so the running copy's counters
    // and texts stay as they are. The code is the same as for a null item.
    if (busy.load()) return CImageCreator::kNoSource;
    SetEnabled(kCancel, true);
    SetEnabled(kPause, true);
    SetEnabled(kResume, true);
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
    SetText(kRemaining, Translate(ui_text::kLabelRemainingTime) + L"00:00:00");
    SetText(kElapsed, Translate(ui_text::kLabelCostTime) + L"00:00:00");
    SetText(kPercent, L"0");
    SetText(kName, L"");
    SetState(kBar, 0);

    // Reset before the copier starts, since its first notice can come on the other thread before
    // StartImageCopyOfSource returns, and a later reset would wipe what OnStart set.
    progress = 0;
    totalBytes = size;
    stopFlag = 0;
    paused = 0;
    clock.Reset();
    started = 0;
    failed = 0;
    lastBar = 0;
    source = item;
    targetPath = imagePath;
    if (!item) return CImageCreator::kNoSource;

    ImageCopyName name;
    const int code = StartImageCopyOfSource(copier, *item, imagePath, this, &name);
    const std::wstring format = Translate(name.format.c_str());
    // A source with a drive letter is named by that letter alone, such as C; otherwise its source
    // text is used.
    const std::wstring first = name.driveLetter ? std::wstring(1, name.driveLetter) : name.source;
    nameText = FillMarks(format, {first, imagePath});
    SetText(kName, nameText);
    return code;
}

// ---- the copier's notices (its thread)

void CCreateImagePage::OnStart() {
    // The clock is set before started, because RefreshTexts reads the clock only once started is
    // nonzero.
    clock.StartUnit(::GetTickCount());
    started = 1;
    busy = 1;
    if (IsWindow()) PostMessage(kStartedMessage);
}

void CCreateImagePage::OnProgress(uint64_t bytesCopied) {
    // With 50 of 200 bytes copied this gives 25; a size of 0 gives 0 and avoids the division.
    double percent = totalBytes ? static_cast<double>(bytesCopied) * 100.0 / static_cast<double>(totalBytes) : 0.0;
    percent = std::min(100.0, percent);
    progress = percent;
    const int bar = static_cast<int>(percent);
    // The exchange returns the previous bar value, so a message is posted only when the whole
    // percent changes: going from 41.2 to 41.9 posts nothing, 42.0 posts 42.
    if (lastBar.exchange(bar) != bar && IsWindow()) PostMessage(kProgressMessage, static_cast<WPARAM>(bar));
}

// Only noted here; EndText reads it after the end notice, and 0 counts as no failure.
void CCreateImagePage::OnError(int code) { failed = code; }

void CCreateImagePage::OnEnd() {
    // Cleared before the message is posted, so the page's thread finds the copy over when it
    // handles the end.
    busy = 0;
    if (IsWindow()) PostMessage(kEndedMessage);
}

// ---- the page's thread

void CCreateImagePage::RefreshTexts() {
    // Until the first notice the clock has no unit running, so the elapsed time is shown as 0.
    const DWORD elapsed = started ? clock.ElapsedMs(::GetTickCount()) : 0;
    const double p = progress.load();
    SetText(kRemaining, Translate(ui_text::kLabelRemainingTime) + jobpage::FormatClock(jobpage::RemainingMs(p, elapsed)));
    SetText(kElapsed, Translate(ui_text::kLabelCostTime) + jobpage::FormatClock(elapsed));
    SetText(kPercent, jobpage::FormatPercent(p));
}

std::wstring CCreateImagePage::EndText() {
    // A failure outranks unreadable sectors: the finish texts are considered only when no error
    // code was stored.
    if (failed.load()) return Translate(kCloneFailed);
    const uint64_t unreadable = copier.UnreadableSectors();
    if (!unreadable) return Translate(ui_text::kCloneFinish);
    const std::wstring count = std::to_wstring(unreadable);
    if (copier.UnreadableLog().empty()) return FillMarks(Translate(kCloneUnreadableNoList), {count});
    return FillMarks(Translate(kCloneUnreadable), {count, copier.UnreadableLog()});
}

void CCreateImagePage::FinishOnPageThread() {
    KillTimer(kRefreshTimer);
    ++endsSeen;
    // After a cancel the texts keep their last values.
    if (!stopFlag) RefreshTexts();
    SetEnabled(kCancel, false);
    SetEnabled(kPause, false);
    SetEnabled(kResume, false);
    Message(EndText());
    // Set once Message has returned, so the drive page comes back only after the user has seen the
    // result.
    SetTimer(kEndTimer, 1);
}

LRESULT CCreateImagePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kStartedMessage:
        // The user may pause before this message is handled; then the timer stays off and
        // OnBtnStart sets it on resume.
        if (!paused) SetTimer(kRefreshTimer, 1000);
        return 0;
    case kProgressMessage:
        // The percentage and the times go with the bar, not a second behind it.
        SetState(kBar, static_cast<int>(wParam));
        RefreshTexts();
        return 0;
    case kEndedMessage:
        FinishOnPageThread();
        return 0;
    case WM_TIMER:
        if (wParam == kRefreshTimer) {
            RefreshTexts();
            return 0;
        }
        if (wParam == kEndTimer) {
            // Window timers repeat, so this one is killed at its first tick to switch the pages
            // just once.
            KillTimer(kEndTimer);
            if (drivePage && drivePage->IsWindow()) {
                drivePage->ResetTabFocus();
                drivePage->ShowWindow(SW_SHOW);
            }
            ShowWindow(SW_HIDE);
            return 0;
        }
        break;
    case WM_DESTROY:
        // The copier's notices post to this window, so it is stopped before the base handles the
        // destruction.
        copier.Stop();
        break;
    default:
        break;
    }
    return Base::WindowProc(message, wParam, lParam);
}

void CCreateImagePage::OnBtnPause(const std::wstring&) {
    if (stopFlag || paused) return;
    // The clock stops first, so the wait for the resume does not count as copy time.
    clock.Pause(::GetTickCount());
    KillTimer(kRefreshTimer);
    paused = 1;
    copier.Pause();
    SetEnabled(kCancel, false);
    ShowControl(kPause, FALSE);
    ShowControl(kResume, TRUE);
}

void CCreateImagePage::OnBtnStart(const std::wstring&) {
    if (stopFlag || !paused) return;
    clock.Resume(::GetTickCount());
    SetTimer(kRefreshTimer, 1000);
    paused = 0;
    copier.Resume();
    SetEnabled(kCancel, true);
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
}

void CCreateImagePage::OnBtnCancel(const std::wstring&) {
    // The exchange lets only the first press through; StartClone clears the flag for the next
    // copy. The end message and the return to the drive page still come by way of OnEnd.
    if (stopFlag.exchange(1)) return;
    // A paused copy is let go first, so it can see the stop.
    if (paused) copier.Resume();
    copier.Stop();
    KillTimer(kRefreshTimer);
    SetEnabled(kCancel, false);
    SetEnabled(kPause, false);
    SetEnabled(kResume, false);
}
