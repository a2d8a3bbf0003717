/*
 * Runs one save of a scan result on a worker thread while a modal dialog shows its times and
 * percentage. OnInitDialog resets the shared state and starts the worker, whose Run checks the
 * target, calls the engine and posts a window message at the start and at the end. Finish then
 * joins the worker, reports certain failures and lets a timer close the dialog. Progress passes
 * from OnProgress to RefreshTexts under m_progressLock, while m_outcome is read only after the
 * join in Finish. SetSaveInfo has to be called before the dialog opens.
 */
#include "workflow/SavingDlg.h"

#include "FileNode.h"
#include "UIMain.h"
#include "UITextConstants.h"
#include "wnd/DialogTemplate.h"
#include "wnd/Thread.h"
#include "workflow/RecoveryPaths.h"

namespace {

const DLGTEMPLATE* PopupFrame() {
    // Static because the returned pointer refers to the frame's data, which has to outlive this
    // call.
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN, 0, 480, 250);
    return frame.Get();
}

const UINT kStartedMessage = WM_APP + 0x321;
const UINT kEndedMessage = WM_APP + 0x322;

const wchar_t* const kCancel = L"BtnSavingCancel";
const wchar_t* const kPause = L"BtnSavingPause";
const wchar_t* const kResume = L"BtnSavingStart";
const wchar_t* const kRemaining = L"TextSavingRemainTimeV";
const wchar_t* const kElapsed = L"TextSavingCostTimeV";
const wchar_t* const kPercent = L"TextSavingProgressV";
const wchar_t* const kDesc = L"LabSaveingDesc";
const wchar_t* const kBar = L"SavingProgress";

CSavingDlg::ReportSink g_reportSink = nullptr;

// Returns false for a missing file and for a directory, and then leaves *time untouched.
bool LastWrite(const std::wstring& path, FILETIME* time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    *time = data.ftLastWriteTime;
    return true;
}

std::wstring FolderOfPath(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    // The backslash is kept: "D:\a.dat" gives "D:\", whereas "D:" alone would mean the current
    // directory of that drive. A bare file name gives the current directory.
    return slash == std::wstring::npos ? std::wstring(L".\\") : path.substr(0, slash + 1);
}

}  // namespace

const nsSkin::CommandTableEntry<CSavingDlg> CSavingDlg::CommandTable[] = {
    {L"BtnSavingCancel", 0, &CSavingDlg::OnBtnCancel, 0},
    {L"BtnSavingPause", 0, &CSavingDlg::OnBtnPause, 0},
    {L"BtnSavingStart", 0, &CSavingDlg::OnBtnStart, 0},
};
const size_t CSavingDlg::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CSavingDlg::CSavingDlg(const DLGTEMPLATE* dialogTemplate) : Base(dialogTemplate ? dialogTemplate : PopupFrame(), nullptr) {
    SetSkinName(L"SavingDialog");
}

CSavingDlg::~CSavingDlg() {
    // The cancel has to come before the join: a paused worker is held in OnProgress, and
    // JoinWorker waits without a time limit.
    m_gate.Cancel();
    JoinWorker();
}

void CSavingDlg::SetReportSink(ReportSink sink) { g_reportSink = sink; }

void CSavingDlg::SetSaveInfo(IRecover* engine, CRecoverScanResult* result, const std::wstring& path) {
    m_engine = engine;
    m_result = result;
    m_scanFilePath = path;
    m_gate.Reset();
    CCriticalSectionLock lock(m_progressLock);
    m_progress = 0;
}

std::wstring CSavingDlg::Translate(const wchar_t* key) {
    std::wstring text = TranslateText(key, m_skinName.c_str());
    // A key without a translation is shown itself, so the label does not stay blank.
    return text.empty() ? std::wstring(key) : text;
}

void CSavingDlg::SetText(const wchar_t* name, const std::wstring& text) {
    if (m_executor) m_executor->SetItemText(name, text.c_str(), 0);
    if (IsWindow()) UpdateItems(name);
}

void CSavingDlg::SetEnabled(const wchar_t* name, bool enabled) {
    if (m_executor) m_executor->SetItemEnabled(name, enabled ? 1 : 0, 0);
    if (IsWindow()) UpdateItems(name);
}

void CSavingDlg::SetState(const wchar_t* name, int state) {
    if (m_executor) m_executor->SetItemState(name, state, 0);
    if (IsWindow()) UpdateItems(name);
}

int CSavingDlg::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CSavingDlg>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

void CSavingDlg::JoinWorker() {
    if (!m_worker) return;
    ::WaitForSingleObject(m_worker, INFINITE);
    ::CloseHandle(m_worker);
    // Clearing the handle makes a further call do nothing, so Finish, the destructor and the next
    // OnInitDialog can each join.
    m_worker = nullptr;
}

BOOL CSavingDlg::OnInitDialog() {
    Base::OnInitDialog();
    // A worker of an earlier run must have ended before the fields it shares with this thread are
    // reset below.
    JoinWorker();
    SetText(kDesc, recovery::FillFormat(Translate(ui_text::kFormatSavingFile), recovery::FileNameOfPath(m_scanFilePath)));
    SetEnabled(kCancel, true);
    SetEnabled(kPause, true);
    SetEnabled(kResume, true);
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
    SetText(kRemaining, Translate(ui_text::kLabelRemainingTime) + L"00:00:00");
    SetText(kElapsed, Translate(ui_text::kLabelCostTime) + L"00:00:00");
    SetText(kPercent, L"0");
    SetState(kBar, 0);
    {
        CCriticalSectionLock lock(m_progressLock);
        m_progress = 0;
    }
    m_gate.Reset();
    m_lastBar = 0;
    m_clock.Reset();
    m_clock.StartUnit(::GetTickCount());
    // Set before the thread starts, because from then on Run writes it.
    m_outcome = kSaveNone;
    HWND window = m_hWnd;
    m_worker = wnd::StartThread([this, window] {
        // A job that throws (no memory for a damaged disk's sizes) still ends the dialog.
        try {
            Run();
        } catch (...) {
            ::PostMessageW(window, kEndedMessage, 0, 0);
        }
    });
    // Without a worker nobody else would post the end, and the dialog would stay open.
    if (!m_worker) PostMessage(kEndedMessage);
    return TRUE;
}

// Runs on the worker and touches no controls; each return path first sets m_outcome and then posts
// kEndedMessage, on which Finish relies.
void CSavingDlg::Run() {
    HWND window = m_hWnd;
    if (!m_engine || !m_result) {
        m_outcome = kSaveNoEngine;
        ::PostMessageW(window, kEndedMessage, 0, 0);
        return;
    }
    std::string narrow;
    // The engine takes a narrow path, so one that the system code page cannot express is refused
    // here. An empty path ends the same way.
    if (!recovery::NarrowExactly(m_scanFilePath, CP_ACP, &narrow) || narrow.empty()) {
        m_outcome = kSaveNotAnsi;
        ::PostMessageW(window, kEndedMessage, 0, 0);
        return;
    }
    // The scan file is no file to write onto a drive whose deleted files the result lists.
    std::vector<FileNode*> roots;
    for (FileNode* root : m_result->roots) {
        if (!root) continue;
        roots.push_back(root);
        // Besides each root only its first child is handed to the check, not the deeper nodes.
        if (root->firstChild) roots.push_back(root->firstChild);
    }
    if (recovery::CheckTargetFolder(FolderOfPath(m_scanFilePath), roots) != recovery::kFolderOk) {
        m_outcome = kSaveOnScannedVolume;
        ::PostMessageW(window, kEndedMessage, 0, 0);
        return;
    }
    FILETIME before = {};
    // The time before the save is kept because the outcome is judged from the file itself, not
    // from an answer of the engine.
    const bool existed = LastWrite(m_scanFilePath, &before);
    ::PostMessageW(window, kStartedMessage, 0, 0);
    m_engine->SaveScanResult(m_result, &narrow, m_gate.CancelByte(), this);
    FILETIME after = {};
    const bool exists = LastWrite(m_scanFilePath, &after);
    // A file that did not exist before counts as saved once it exists; one that did must show a
    // different write time, otherwise the outcome is kSaveNotWritten.
    const bool changed = exists && (!existed || ::CompareFileTime(&before, &after) != 0);
    m_outcome = changed ? kSaved : kSaveNotWritten;
    ::PostMessageW(window, kEndedMessage, 0, 0);
}

void CSavingDlg::OnProgress(double percent) {
    {
        // The lock covers only the assignment and is released before the wait below; held through
        // a pause, it would block RefreshTexts on the window's thread.
        CCriticalSectionLock lock(m_progressLock);
        m_progress = percent;
    }
    // The engine saves on this thread: a pause holds it here.
    m_gate.Wait();
}

void CSavingDlg::RefreshTexts() {
    double p;
    {
        CCriticalSectionLock lock(m_progressLock);
        p = m_progress;
    }
    const DWORD elapsed = m_clock.ElapsedMs(::GetTickCount());
    SetText(kRemaining, Translate(ui_text::kLabelRemainingTime) + jobpage::FormatClock(jobpage::RemainingMs(p, elapsed)));
    SetText(kElapsed, Translate(ui_text::kLabelCostTime) + jobpage::FormatClock(elapsed));
    SetText(kPercent, jobpage::FormatPercent(p));
    const int bar = static_cast<int>(p);
    // The bar moves in whole percents, so it is redrawn only when that number changes: 42.1 and
    // 42.9 both give 42.
    if (bar != m_lastBar) {
        m_lastBar = bar;
        SetState(kBar, bar);
    }
}

void CSavingDlg::Finish() {
    KillTimer(kRefreshTimer);
    // The join comes before m_outcome is read, so the worker's last write to it is complete and
    // visible here.
    JoinWorker();
    SetEnabled(kCancel, false);
    SetEnabled(kPause, false);
    std::wstring report;
    switch (m_outcome) {
    case kSaveNotAnsi:
        report = L"The scan file " + m_scanFilePath +
                 L" cannot be written: its path holds characters that the system code page cannot express.";
        break;
    case kSaveOnScannedVolume:
        report = L"The scan file " + m_scanFilePath +
                 L" lies on a drive that was scanned; writing it could overwrite the files to recover. Please "
                 L"choose a folder on another drive.";
        break;
    case kSaveNotWritten:
        report = L"The scan file " + m_scanFilePath + L" could not be written.";
        break;
    // Outcomes without a case, such as kSaved, leave the report empty and the dialog closes
    // without a message.
    default:
        break;
    }
    if (!report.empty()) {
        if (g_reportSink)
            g_reportSink(report);
        else
            ShowMessage(report.c_str(), MB_OK | MB_ICONWARNING);
    }
    // EndDialog is called from the timer's message, after this handler has returned and any report
    // has been shown.
    SetTimer(kEndTimer, 1);
}

LRESULT CSavingDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kStartedMessage:
        // The user may have paused before this message is handled; the timer then waits for
        // OnBtnStart.
        if (!m_gate.Paused()) SetTimer(kRefreshTimer, 1000);
        return 0;
    case kEndedMessage:
        Finish();
        return 0;
    case WM_TIMER:
        if (wParam == kRefreshTimer) {
            RefreshTexts();
            return 0;
        }
        if (wParam == kEndTimer) {
            KillTimer(kEndTimer);
            // The dialog result is IDCANCEL after every save, so a caller learns how it went from
            // Outcome().
            EndDialog(IDCANCEL);
            return 0;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            OnBtnCancel(kCancel);
            return 0;
        }
        // Swallowed, so that Enter does not close the dialog while the worker runs.
        if (LOWORD(wParam) == IDOK) return 0;
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam internally, so they are masked off before the
        // comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE) return 0;
        break;
    case WM_DESTROY:
        m_gate.Cancel();
        KillTimer(kRefreshTimer);
        break;
    default:
        break;
    }
    return Base::WindowProc(message, wParam, lParam);
}

void CSavingDlg::OnBtnPause(const std::wstring&) {
    if (m_gate.Cancelled() || m_gate.Paused()) return;
    // The clock stops along with the worker, so paused time does not enter the elapsed and
    // remaining times.
    m_clock.Pause(::GetTickCount());
    KillTimer(kRefreshTimer);
    m_gate.Pause();
    // Cancel is unavailable during a pause; the user has to resume first.
    SetEnabled(kCancel, false);
    ShowControl(kPause, FALSE);
    ShowControl(kResume, TRUE);
}

void CSavingDlg::OnBtnStart(const std::wstring&) {
    if (m_gate.Cancelled() || !m_gate.Paused()) return;
    // The clock and timer run again before the gate lets the worker go on.
    m_clock.Resume(::GetTickCount());
    SetTimer(kRefreshTimer, 1000);
    m_gate.Resume();
    SetEnabled(kCancel, true);
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
}

// The engine does not stop a save once begun: cancel lets it finish, and the
// dialog closes at its end as after any save.
void CSavingDlg::OnBtnCancel(const std::wstring&) {
    // IDCANCEL from the keyboard also arrives here, whatever the button's state, so the pause is
    // tested again.
    if (m_gate.Cancelled() || m_gate.Paused()) return;
    m_gate.Cancel();
    SetEnabled(kCancel, false);
    SetEnabled(kPause, false);
    SetEnabled(kResume, false);
}
