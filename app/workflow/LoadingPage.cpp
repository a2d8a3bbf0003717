/*
 * Loads a saved scan file on a worker thread while a skinned child page shows progress and offers
 * pause, resume and cancel. StartLoad resets the page and starts Run, which calls the engine,
 * stores the outcome and posts an ended message. OnProgress stores the percentage under a lock and
 * waits at the gate, and a one-second timer on the page's thread displays it. Finish joins the
 * worker before the outcome is read; a short end timer then hands the result to the owner and
 * executes LoadEnd.
 */
#include "workflow/LoadingPage.h"

#include "FileNode.h"
#include "UIMain.h"
#include "UITextConstants.h"
#include "wnd/DialogTemplate.h"
#include "wnd/Thread.h"
#include "workflow/RecoveryPaths.h"

namespace {

const DLGTEMPLATE* ChildFrame() {
    static wnd::DialogTemplate frame(WS_CHILD | WS_CLIPCHILDREN, 0, 100, 100);
    return frame.Get();
}

const UINT kStartedMessage = WM_APP + 0x331;
const UINT kEndedMessage = WM_APP + 0x332;

const wchar_t* const kCancel = L"BtnLoadingCancel";
const wchar_t* const kPause = L"BtnLoadingPause";
const wchar_t* const kResume = L"BtnLoadingStart";
const wchar_t* const kRemaining = L"TextLoadingRemainTimeV";
const wchar_t* const kElapsed = L"TextLoadingCostTimeV";
const wchar_t* const kPercent = L"TextLoadingProgressV";
const wchar_t* const kDesc = L"LabLoadingDesc";
const wchar_t* const kBar = L"LoadingProgress";

// Shared by all pages of this class; when set, it receives the report in place of a message box.
CLoadingPage::ReportSink g_reportSink = nullptr;

}  // namespace

// Maps skin button names to methods; ExecuteCommand tries this table before the base class.
const nsSkin::CommandTableEntry<CLoadingPage> CLoadingPage::CommandTable[] = {
    {L"BtnLoadingCancel", 0, &CLoadingPage::OnBtnCancel, 0},
    {L"BtnLoadingPause", 0, &CLoadingPage::OnBtnPause, 0},
    {L"BtnLoadingStart", 0, &CLoadingPage::OnBtnStart, 0},
};
const size_t CLoadingPage::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CLoadingPage::CLoadingPage(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : ChildFrame(), nullptr, 0) {
    SetSkinName(L"LoadingDialog");
}

CLoadingPage::~CLoadingPage() {
    // The gate is cancelled before the join because the join waits without limit, and the worker
    // uses this object until it ends.
    m_gate.Cancel();
    JoinWorker();
}

void CLoadingPage::SetReportSink(ReportSink sink) { g_reportSink = sink; }

// A key without a translation is shown as it is rather than as blank text.
std::wstring CLoadingPage::Translate(const wchar_t* key) {
    std::wstring text = TranslateText(key, m_skinName.c_str());
    return text.empty() ? std::wstring(key) : text;
}

void CLoadingPage::SetText(const wchar_t* name, const std::wstring& text) {
    if (m_executor) m_executor->SetItemText(name, text.c_str(), 0);
    if (IsWindow()) UpdateItems(name);
}

void CLoadingPage::SetEnabled(const wchar_t* name, bool enabled) {
    if (m_executor) m_executor->SetItemEnabled(name, enabled ? 1 : 0, 0);
    if (IsWindow()) UpdateItems(name);
}

void CLoadingPage::SetState(const wchar_t* name, int state) {
    if (m_executor) m_executor->SetItemState(name, state, 0);
    if (IsWindow()) UpdateItems(name);
}

BOOL CLoadingPage::CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) {
    if (!Base::CreateChild(rect, parent, parameter, templateId)) return FALSE;
    MoveWindow(rect, TRUE);
    return TRUE;
}

BOOL CLoadingPage::OnInitDialog() {
    Base::OnInitDialog();
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
    return TRUE;
}

int CLoadingPage::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CLoadingPage>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

// Clearing the handle makes a repeated call do nothing.
void CLoadingPage::JoinWorker() {
    if (!m_worker) return;
    ::WaitForSingleObject(m_worker, INFINITE);
    ::CloseHandle(m_worker);
    m_worker = nullptr;
}

// FALSE has three causes. If a load is running, nothing changes. If there is no engine, the page
// still ends through the ended message and stays busy until then. If no thread starts, the page is
// idle at once and no end follows.
BOOL CLoadingPage::StartLoad(IRecover* engine, const std::wstring& path) {
    // A start while a load runs would take the running load's fields away.
    if (IsBusy()) return FALSE;
    JoinWorker();
    m_engine = engine;
    m_scanFilePath = path;
    SetText(kDesc, recovery::FillFormat(Translate(ui_text::kFormatLoadingFile), recovery::FileNameOfPath(path)));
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
    // A cancel left from the previous load would otherwise carry over into this one.
    m_gate.Reset();
    m_lastBar = 0;
    m_clock.Reset();
    m_clock.StartUnit(::GetTickCount());
    m_notAnsi = 0;
    m_result = nullptr;
    ::InterlockedExchange(&m_busy, 1);
    if (!engine) {
        // Nothing can be loaded; the page still ends, as a load that found
        // nothing, so the user is not left on it.
        PostMessage(kEndedMessage);
        return FALSE;
    }
    HWND window = m_hWnd;
    m_worker = wnd::StartThread([this, window] {
        // A job that throws (no memory for a damaged disk's sizes) still ends the dialog.
        try {
            Run();
        } catch (...) {
            ::PostMessageW(window, kEndedMessage, 0, 0);
        }
    });
    if (!m_worker) {
        ::InterlockedExchange(&m_busy, 0);
        return FALSE;
    }
    return TRUE;
}

// Runs on the worker thread and touches no controls; it reaches the page only through posted
// messages and fields that are read after the join.
void CLoadingPage::Run() {
    HWND window = m_hWnd;
    ::PostMessageW(window, kStartedMessage, 0, 0);
    // Restarted here so that the time taken to start the thread does not count as loading time.
    m_clock.StartUnit(::GetTickCount());
    std::string narrow;
    CRecoverScanResult* result = nullptr;
    // A best-fit narrowing could name another file: such a path is not loaded.
    if (!recovery::NarrowExactly(m_scanFilePath, CP_ACP, &narrow) || narrow.empty()) {
        m_notAnsi = 1;
    } else {
        m_engine->LoadScanResult(&narrow, &result, m_gate.CancelByte(), this);
        // A file that gave nothing to browse is no result.
        if (result && result->roots.empty()) {
            result->Release();
            result = nullptr;
        }
    }
    // Stored before the ended message is posted, because that message makes the page collect it.
    m_result = result;
    ::PostMessageW(window, kEndedMessage, 0, 0);
}

void CLoadingPage::OnProgress(double percent) {
    {
        CCriticalSectionLock lock(m_progressLock);
        m_progress = percent;
    }
    // Waiting is done outside the lock; a paused worker holding it would block RefreshTexts and
    // with it the whole page.
    m_gate.Wait();
}

void CLoadingPage::RefreshTexts() {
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
    // The bar is redrawn only when the whole percent changes: 42.1 and 42.9 both give 42.
    if (bar != m_lastBar) {
        m_lastBar = bar;
        SetState(kBar, bar);
    }
}

// Runs on the page's thread. The ended message is the worker's last act, so the join is short, and
// after it the worker's fields need no lock.
void CLoadingPage::Finish() {
    KillTimer(kRefreshTimer);
    JoinWorker();
    SetEnabled(kCancel, false);
    SetEnabled(kPause, false);
    SetTimer(kEndTimer, 1);
}

LRESULT CLoadingPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kStartedMessage:
        // The user may have paused before this message arrived; OnBtnStart then starts the timer.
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
            // A Windows timer repeats until it is killed, so it is stopped first and the end runs
            // once.
            KillTimer(kEndTimer);
            ++m_endsSeen;
            if (m_notAnsi) {
                const std::wstring report = L"The scan file " + m_scanFilePath +
                                            L" cannot be opened: its path holds characters that the system code "
                                            L"page cannot express.";
                if (g_reportSink)
                    g_reportSink(report);
                else
                    ShowMessage(report.c_str(), MB_OK | MB_ICONWARNING);
            }
            // The field is cleared before the hand-over, so the page keeps no pointer to a result
            // it has passed on. It is null when nothing was loaded.
            CRecoverScanResult* result = m_result;
            m_result = nullptr;
            // Busy until the result is handed over: nothing else starts in between.
            ::InterlockedExchange(&m_busy, 0);
            CUIMain* owner = m_owner ? m_owner : FindOwner();
            if (owner) owner->SetScanResult(result);
            if (m_executor) m_executor->Execute(L"LoadEnd", 0, nullptr);
            return 0;
        }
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

// The worker stops at its next progress call, not at once. Cancel is disabled meanwhile, and the
// clock is paused so that the break does not count as elapsed time.
void CLoadingPage::OnBtnPause(const std::wstring&) {
    if (!IsBusy() || m_gate.Cancelled() || m_gate.Paused()) return;
    m_clock.Pause(::GetTickCount());
    KillTimer(kRefreshTimer);
    m_gate.Pause();
    SetEnabled(kCancel, false);
    ShowControl(kPause, FALSE);
    ShowControl(kResume, TRUE);
}

void CLoadingPage::OnBtnStart(const std::wstring&) {
    if (m_gate.Cancelled() || !m_gate.Paused()) return;
    m_clock.Resume(::GetTickCount());
    SetTimer(kRefreshTimer, 1000);
    m_gate.Resume();
    SetEnabled(kCancel, true);
    ShowControl(kPause, TRUE);
    ShowControl(kResume, FALSE);
}

// The engine reads a scan file to its end: cancel lets the load finish, and
// the page ends as after any load.
void CLoadingPage::OnBtnCancel(const std::wstring&) {
    if (m_gate.Cancelled() || m_gate.Paused()) return;
    m_gate.Cancel();
    SetEnabled(kCancel, false);
    SetEnabled(kPause, false);
    SetEnabled(kResume, false);
}
