/*
 * Recovers a list of files into a target folder on a worker thread while a modal dialog shows
 * progress. SetRecoveryInfo must come before the dialog opens; OnInitDialog resets the state and
 * starts Run, which checks the folder and passes the list to recovery::RecoverNodes. The worker
 * shares its position through interlocked fields and a locked percentage, and posts messages that
 * make the dialog's thread update the texts. The ended message leads to Finish, which joins the
 * worker, reports problems, opens the folder and closes the dialog by a short timer.
 */
#include "workflow/RecoveryDlg.h"

#include <shellapi.h>

#include <cstdio>

#include "UIMain.h"
#include "UITextConstants.h"
#include "Utilities.h"
#include "wnd/DialogTemplate.h"
#include "wnd/Thread.h"

namespace {

const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN, 0, 480, 276);
    return frame.Get();
}

// Posted by the worker: the page thread shows the entry's texts, starts the
// clock, and takes the end.
const UINT kStartedMessage = WM_APP + 0x311;
const UINT kEntryMessage = WM_APP + 0x312;
const UINT kEndedMessage = WM_APP + 0x313;

const wchar_t* const kCancel = L"BtnRecoveryCancel";
const wchar_t* const kPause = L"BtnRecoveryPause";
const wchar_t* const kResume = L"BtnRecoveryStart";
const wchar_t* const kRemaining = L"TextRecoveryRemainTimeV";
const wchar_t* const kElapsed = L"TextRecoveryCostTimeV";
const wchar_t* const kPercent = L"TextRecoveryProgressV";
const wchar_t* const kCount = L"TextRecoveryFileCountV";
const wchar_t* const kName = L"TextRecoveryFileNameV";
const wchar_t* const kBar = L"RecoveryProgres";

// Both hooks are shared by all dialogs of this class; when unset, the shell opens the folder and a
// message box shows the report.
CRecoveryDlg::FolderOpener g_folderOpener = nullptr;
CRecoveryDlg::ReportSink g_reportSink = nullptr;

void OpenInShell(const std::wstring& folder) {
    ::ShellExecuteW(nullptr, nullptr, folder.c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace

const nsSkin::CommandTableEntry<CRecoveryDlg> CRecoveryDlg::CommandTable[] = {
    {L"BtnRecoveryCancel", 0, &CRecoveryDlg::OnBtnCancel, 0},
    {L"BtnRecoveryPause", 0, &CRecoveryDlg::OnBtnPause, 0},
    {L"BtnRecoveryStart", 0, &CRecoveryDlg::OnBtnStart, 0},
};
const size_t CRecoveryDlg::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CRecoveryDlg::CRecoveryDlg(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : PopupFrame(), nullptr, 0) {
    SetSkinName(L"RecoveryDialog");
}

CRecoveryDlg::~CRecoveryDlg() {
    // The join waits without limit, so the gate is cancelled first. The worker uses this object
    // and must end before its members go.
    m_gate.Cancel();
    JoinWorker();
}

void CRecoveryDlg::SetFolderOpener(FolderOpener open) { g_folderOpener = open; }
void CRecoveryDlg::SetReportSink(ReportSink sink) { g_reportSink = sink; }

// The list is not copied: it must stay alive and unchanged until the dialog ends, since the worker
// reads it without a lock. A null engine keeps the earlier one, but a null list replaces the
// earlier list.
void CRecoveryDlg::SetRecoveryInfo(IRecover* engine, const std::wstring& targetFolder, std::vector<FileNode*>* files) {
    if (engine) m_engine = engine;
    m_targetFolder = targetFolder;
    m_nodes = files;
}

std::wstring CRecoveryDlg::Translate(const wchar_t* key) {
    std::wstring text = TranslateText(key, m_skinName.c_str());
    return text.empty() ? std::wstring(key) : text;
}

void CRecoveryDlg::SetText(const wchar_t* name, const std::wstring& text) {
    if (m_executor) m_executor->SetItemText(name, text.c_str(), 0);
    if (IsWindow()) UpdateItems(name);
}

void CRecoveryDlg::SetEnabled(const wchar_t* name, bool enabled) {
    if (m_executor) m_executor->SetItemEnabled(name, enabled ? 1 : 0, 0);
    if (IsWindow()) UpdateItems(name);
}

void CRecoveryDlg::SetState(const wchar_t* name, int state) {
    if (m_executor) m_executor->SetItemState(name, state, 0);
    if (IsWindow()) UpdateItems(name);
}

int CRecoveryDlg::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CRecoveryDlg>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

void CRecoveryDlg::JoinWorker() {
    if (!m_worker) return;
    ::WaitForSingleObject(m_worker, INFINITE);
    ::CloseHandle(m_worker);
    m_worker = nullptr;
}

BOOL CRecoveryDlg::OnInitDialog() {
    Base::OnInitDialog();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    // Cancel is the one control the Tab key can reach.
    m_tabOrder = {kCancel};
    ResetTabFocus();

    // A worker of an earlier showing must be gone before the fields it uses are reset below.
    JoinWorker();
    SetEnabled(kCancel, true);
    SetEnabled(kPause, true);
    SetEnabled(kResume, true);
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
    SetText(kCount, Translate(ui_text::kLabelFileFound) + L"0");
    SetText(kRemaining, Translate(ui_text::kLabelRemainingTime) + L"00:00:00");
    SetText(kElapsed, Translate(ui_text::kLabelCostTime) + L"00:00:00");
    SetText(kPercent, L"0");
    SetText(kName, L"");
    SetState(kBar, 0);
    {
        CCriticalSectionLock lock(m_progressLock);
        m_progress = 0;
    }
    m_gate.Reset();
    m_lastBar = 0;
    m_clock.Reset();
    m_clock.StartUnit(::GetTickCount());
    m_refused = 0;
    ::InterlockedExchange(&m_threw, 0);
    // If the worker throws, the assignment in Run never happens and these empty totals remain;
    // Finish then uses a separate report.
    m_totals = recovery::RecoveryTotals();
    ::InterlockedExchange(&m_processed, 0);
    ::InterlockedExchange(&m_entry, -1);
    ::InterlockedExchange(&m_entryPosted, 0);
    // No index equals -1, so the first entry counts as new in ShowEntry.
    m_shownEntry = -1;

    HWND window = m_hWnd;
    m_worker = wnd::StartThread([this, window] {
        // A job that throws (no memory for a damaged disk's sizes) still ends the dialog.
        try {
            Run();
        } catch (...) {
            ::InterlockedExchange(&m_threw, 1);
            ::PostMessageW(window, kEndedMessage, 0, 0);
        }
    });
    // Without a worker the dialog still ends, having recovered nothing.
    if (!m_worker) PostMessage(kEndedMessage);
    return TRUE;
}

// Runs on the worker thread. Each normal way out posts the ended message once, and an exception is
// answered by the handler in OnInitDialog, so the dialog does not stay open without a worker.
void CRecoveryDlg::Run() {
    HWND window = m_hWnd;
    if (!m_engine || !m_nodes) {
        ::PostMessageW(window, kEndedMessage, 0, 0);
        return;
    }
    ::PostMessageW(window, kStartedMessage, 0, 0);
    std::wstring folder = m_targetFolder;
    // "D:\Out" becomes "D:\Out\", the form that both the check and the recovery receive.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    // A folder on a scanned volume would take the clusters of the deleted
    // files still to be recovered: nothing is written there.
    m_refused = recovery::CheckTargetFolder(folder, *m_nodes);
    // The existence test comes second, so a refusal by CheckTargetFolder keeps its own reason.
    if (m_refused == recovery::kFolderOk) {
        // A folder that is not there (its making failed) is reported, not filled file by file with failures.
        DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            m_refused = recovery::kFolderCannotCreate;
    }
    if (m_refused != recovery::kFolderOk) {
        ::PostMessageW(window, kEndedMessage, 0, 0);
        return;
    }
    const int count = static_cast<int>(m_nodes->size());
    // The first callback is the gate, where a pause or cancel takes hold; the second runs per
    // entry and publishes its index. The percentage is set back to 0 there so that the previous
    // file's progress is not credited to the new one.
    m_totals = recovery::RecoverNodes(
        m_engine, folder, CP_ACP, *m_nodes, [this] { return m_gate.Wait(); }, this,
        [this, window, count](int index, FileNode*) {
            ::InterlockedExchange(&m_processed, index + 1);
            {
                CCriticalSectionLock lock(m_progressLock);
                m_progress = 0;
            }
            ::InterlockedExchange(&m_entry, index);
            // One notice at a time: thousands of small files must not flood the
            // queue ahead of the user's clicks; the page shows the latest entry.
            if (::InterlockedExchange(&m_entryPosted, 1) == 0 &&
                !::PostMessageW(window, kEntryMessage, static_cast<WPARAM>(index), static_cast<LPARAM>(count)))
                ::InterlockedExchange(&m_entryPosted, 0);
        });
    ::PostMessageW(window, kEndedMessage, 0, 0);
}

// Unlike the loading page, this does not wait at the gate; pausing works through the callback
// given to RecoverNodes.
void CRecoveryDlg::OnProgress(double percent) {
    CCriticalSectionLock lock(m_progressLock);
    m_progress = percent;
}

// The notice flag is cleared before the index is read. An entry published after the read then
// finds the flag at 0 and posts a new notice; in the other order that entry could go unshown. If
// entries 0 to 4 pass while the page is busy, one notice is queued and the page goes straight to
// the fifth.
void CRecoveryDlg::ShowEntry() {
    ::InterlockedExchange(&m_entryPosted, 0);
    // Exchanging 0 for 0 changes nothing and serves as an atomic read.
    const LONG index = ::InterlockedCompareExchange(&m_entry, 0, 0);
    if (index < 0 || index == m_shownEntry || !m_nodes || static_cast<size_t>(index) >= m_nodes->size()) return;
    m_shownEntry = index;
    wchar_t text[64];
    // The index counts from zero, so index 2 of 120 files reads "3 / 120".
    _snwprintf(text, 64, L"%d / %d", static_cast<int>(index) + 1, static_cast<int>(m_nodes->size()));
    text[63] = 0;
    SetText(kCount, text);
    SetText(kName, GetNodeNameText((*m_nodes)[static_cast<size_t>(index)]));
    // The clock runs per file.
    m_clock.StartUnit(::GetTickCount());
}

void CRecoveryDlg::RefreshTexts() {
    double p;
    {
        CCriticalSectionLock lock(m_progressLock);
        p = m_progress;
    }
    // Remaining and elapsed time concern the current file, since ShowEntry restarts the clock,
    // while the percentage and the bar below cover the whole list.
    const DWORD elapsed = m_clock.ElapsedMs(::GetTickCount());
    SetText(kRemaining, Translate(ui_text::kLabelRemainingTime) + jobpage::FormatClock(jobpage::RemainingMs(p, elapsed)));
    SetText(kElapsed, Translate(ui_text::kLabelCostTime) + jobpage::FormatClock(elapsed));
    // Without a list a count of 1 stands in, so the total is never zero for want of one.
    const int count = m_nodes ? static_cast<int>(m_nodes->size()) : 1;
    const double overall = recovery::OverallPercent(Processed(), count, p);
    SetText(kPercent, jobpage::FormatPercent(overall));
    const int bar = static_cast<int>(overall);
    if (bar != m_lastBar) {
        m_lastBar = bar;
        SetState(kBar, bar);
    }
}

// An empty result means there is nothing to report. A refused folder gives its own text alone, as
// no file was attempted; otherwise each kind of problem adds one line.
std::wstring CRecoveryDlg::ReportText(const recovery::RecoveryTotals& totals, int refused, const std::wstring& folder) {
    if (refused) return recovery::FolderErrorText(refused, folder);
    std::wstring text;
    wchar_t line[160];
    if (totals.failed) {
        _snwprintf(line, 160, L"%d file(s) could not be recovered (no file could be made for them, or the target "
                              L"refused to take their bytes).", totals.failed);
        // _snwprintf writes no null when the text fills the buffer, so the last place is set by
        // hand.
        line[159] = 0;
        text += line;
    }
    if (totals.incomplete) {
        if (!text.empty()) text += L"\n";
        _snwprintf(line, 160, L"%d file(s) could not be read completely from the scanned drive: the parts that "
                              L"could not be read hold zeros.", totals.incomplete);
        line[159] = 0;
        text += line;
    }
    if (totals.renamed) {
        if (!text.empty()) text += L"\n";
        text += L"Some names hold characters that the system code page cannot express: those characters were "
                L"replaced by '_'.";
    }
    return text;
}

void CRecoveryDlg::Finish() {
    KillTimer(kRefreshTimer);
    // After the join the worker's totals, refusal code and list position no longer change and can
    // be read without a lock.
    JoinWorker();
    // Shows the last file reached even if its notice could not be posted; an entry already shown
    // is skipped.
    ShowEntry();
    SetEnabled(kCancel, false);
    SetEnabled(kPause, false);
    if (!m_refused && m_engine && m_nodes) RefreshTexts();
    std::wstring report = ReportText(m_totals, m_refused, m_targetFolder);
    // This replaces the report built from the totals, which were never filled in when the worker
    // threw.
    if (::InterlockedCompareExchange(&m_threw, 0, 0))
        report = L"The recovery stopped early because of an error; the files recovered so far are in " +
                 m_targetFolder + L".";
    if (!report.empty()) {
        if (g_reportSink)
            g_reportSink(report);
        else
            ShowMessage(report.c_str(), MB_OK | MB_ICONWARNING);
    }
    // The folder opens from this thread, also after a cancel; a refused folder
    // holds nothing of this recovery and stays closed.
    if (!m_refused && m_engine && m_nodes && !m_targetFolder.empty()) {
        if (g_folderOpener)
            g_folderOpener(m_targetFolder);
        else
            OpenInShell(m_targetFolder);
    }
    // The dialog closes from a later timer message, after this handler has returned.
    SetTimer(kEndTimer, 1);
}

LRESULT CRecoveryDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kStartedMessage:
        // A pause may have come before this message; starting the timer then would refresh a
        // paused page.
        if (!m_gate.Paused()) SetTimer(kRefreshTimer, 1000);
        return 0;
    case kEntryMessage:
        ShowEntry();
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
            // Stopped first, as a timer goes on firing until it is killed.
            KillTimer(kEndTimer);
            EndDialog(IDCANCEL);
            return 0;
        }
        break;
    case WM_COMMAND:
        // Escape and Enter do not close the dialog while files are copied: Escape cancels.
        if (LOWORD(wParam) == IDCANCEL) {
            OnBtnCancel(kCancel);
            return 0;
        }
        if (LOWORD(wParam) == IDOK) return 0;
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of this value itself, so they are masked off: 0xF062
        // still compares equal to SC_CLOSE, 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            OnBtnCancel(kCancel);
            return 0;
        }
        break;
    case WM_DESTROY:
        // The window can go while files are still being copied; cancelling here lets the worker
        // stop before the destructor joins it.
        m_gate.Cancel();
        KillTimer(kRefreshTimer);
        break;
    default:
        break;
    }
    return Base::WindowProc(message, wParam, lParam);
}

// Copying goes on until the worker next asks the gate. The clock stops now, so the break is not
// counted in the file's time.
void CRecoveryDlg::OnBtnPause(const std::wstring&) {
    if (m_gate.Cancelled() || m_gate.Paused()) return;
    m_clock.Pause(::GetTickCount());
    KillTimer(kRefreshTimer);
    m_gate.Pause();
    SetEnabled(kCancel, false);
    ShowControl(kPause, FALSE);
    ShowControl(kResume, TRUE);
}

// The clock resumes before the gate opens, so work done from then on is timed.
void CRecoveryDlg::OnBtnStart(const std::wstring&) {
    if (m_gate.Cancelled() || !m_gate.Paused()) return;
    m_clock.Resume(::GetTickCount());
    SetTimer(kRefreshTimer, 1000);
    m_gate.Resume();
    SetEnabled(kCancel, true);
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
}

// Only asks the worker to stop. The dialog stays until the ended message arrives, and files
// already recovered are kept and reported as usual.
void CRecoveryDlg::OnBtnCancel(const std::wstring&) {
    // The cancel button is off while paused; a paused job is not cancelled.
    if (m_gate.Cancelled() || m_gate.Paused()) return;
    m_gate.Cancel();
    SetEnabled(kCancel, false);
    SetEnabled(kPause, false);
    SetEnabled(kResume, false);
}
