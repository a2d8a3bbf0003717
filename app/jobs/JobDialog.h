#pragma once
// What the recovery dialog, the saving dialog and the loading page share over
// their skinned bases: the controls of the job (cancel, pause, resume, the two
// times, the percentage and the bar) driven through the owner's command items,
// the worker with its cooperative pause and cancel, the percentage the engine
// reports, and the way the worker's start and end reach the page's thread.
//
// A page derives from CJobDialogT<its skinned base>, starts its job with
// StartJob(body) after its own texts, and gets OnJobEnded() (controls off,
// worker joined) and then OnEndTimer() on its own thread.

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "model/CriticalSection.h"
#include "varnis/IRecover.h"
#include "model/UITextConstants.h"
#include "jobs/JobPage.h"
#include "wnd/Thread.h"

namespace recovery {

// The skin names of one job page's controls and its end timer.
struct JobControlNames {
    const wchar_t* cancel;
    const wchar_t* pause;
    const wchar_t* resume;
    const wchar_t* remaining;
    const wchar_t* elapsed;
    const wchar_t* percent;
    const wchar_t* bar;
    UINT endTimer;
};

typedef void (*ReportSink)(const std::wstring& text);

template <class Base>
class CJobDialogT : public Base, public IRecoverSink {
public:
    enum { kRefreshTimer = 4 };

    template <class... Args>
    explicit CJobDialogT(const JobControlNames& names, Args&&... args)
        : Base(std::forward<Args>(args)...), m_names(names) {}
    ~CJobDialogT() override {
        m_gate.Cancel();
        JoinWorker();
    }

    // The three buttons of the page's command table.
    void OnBtnPause(const std::wstring&) {
        if (m_gate.Cancelled() || !m_gate.Pause()) return;
        m_clock.Pause(::GetTickCount());
        this->KillTimer(kRefreshTimer);
        SetEnabled(m_names.cancel, false);
        this->ShowControl(m_names.pause, FALSE);
        this->ShowControl(m_names.resume, TRUE);
    }
    void OnBtnStart(const std::wstring&) {
        if (m_gate.Cancelled() || !m_gate.Resume()) return;
        m_clock.Resume(::GetTickCount());
        this->SetTimer(kRefreshTimer, 1000);
        SetEnabled(m_names.cancel, true);
        this->ShowControl(m_names.pause, TRUE);
        this->ShowControl(m_names.resume, FALSE);
    }
    // The cancel button is off while paused, so a paused job is not cancelled.
    // The engine looks at the flag while it copies files, not while it saves
    // or loads a scan file: those run to their end and finish as usual.
    void OnBtnCancel(const std::wstring&) {
        if (m_gate.Cancelled() || m_gate.Paused()) return;
        m_gate.Cancel();
        SetEnabled(m_names.cancel, false);
        SetEnabled(m_names.pause, false);
        SetEnabled(m_names.resume, false);
    }

    // On the worker: the percentage of the current unit.
    void OnProgress(double percent) override {
        {
            CCriticalSectionLock lock(m_progressLock);
            m_progress = percent;
        }
        // Engines that work on this thread (saving, loading) are held here by a pause.
        if (m_waitInProgress) m_gate.Wait();
    }

    bool Paused() const { return m_gate.Paused(); }

protected:
    // Posted by the worker.
    static const UINT kStartedMessage = WM_APP + 0x341;
    static const UINT kEndedMessage = WM_APP + 0x342;

    std::wstring Translate(const wchar_t* key) {
        std::wstring text = this->TranslateText(key, this->m_skinName.c_str());
        return text.empty() ? std::wstring(key) : text;
    }
    void SetText(const wchar_t* name, const std::wstring& text) {
        if (this->m_executor) this->m_executor->SetItemText(name, text.c_str(), 0);
        if (this->IsWindow()) this->UpdateItems(name);
    }
    void SetEnabled(const wchar_t* name, bool enabled) {
        if (this->m_executor) this->m_executor->SetItemEnabled(name, enabled ? 1 : 0, 0);
        if (this->IsWindow()) this->UpdateItems(name);
    }
    void SetState(const wchar_t* name, int state) {
        if (this->m_executor) this->m_executor->SetItemState(name, state, 0);
        if (this->IsWindow()) this->UpdateItems(name);
    }

    // The start of every job: buttons, times at zero, percentage "0", bar 0,
    // the fields of the previous run cleared.
    void ResetJobControls() {
        JoinWorker();
        SetEnabled(m_names.cancel, true);
        SetEnabled(m_names.pause, true);
        SetEnabled(m_names.resume, true);
        this->ShowControl(m_names.pause, TRUE);
        this->ShowControl(m_names.resume, FALSE);
        SetText(m_names.remaining, Translate(ui_text::kLabelRemainingTime) + L"00:00:00");
        SetText(m_names.elapsed, Translate(ui_text::kLabelCostTime) + L"00:00:00");
        SetText(m_names.percent, L"0");
        SetState(m_names.bar, 0);
        SetProgress(0);
        m_gate.Reset();
        m_clock.Reset();
        m_clock.StartUnit(::GetTickCount());
        m_lastBar = 0;
        m_threw = 0;
    }

    // Runs `body` on the worker; kEndedMessage follows it, also when it throws.
    // Without a worker the end comes at once. False when no worker was made.
    bool StartJob(std::function<void()> body) {
        HWND window = this->m_hWnd;
        m_worker = wnd::StartThread([this, window, body] {
            try {
                body();
            } catch (...) {
                ::InterlockedExchange(&m_threw, 1);
            }
            ::PostMessageW(window, kEndedMessage, 0, 0);
        });
        if (!m_worker) this->PostMessage(kEndedMessage);
        return m_worker != nullptr;
    }
    // From the worker, once its engine call begins: the refresh timer starts on the page's thread.
    void PostStarted() { ::PostMessageW(this->m_hWnd, kStartedMessage, 0, 0); }

    void JoinWorker() {
        if (!m_worker) return;
        ::WaitForSingleObject(m_worker, INFINITE);
        ::CloseHandle(m_worker);
        m_worker = nullptr;
    }

    double Progress() {
        CCriticalSectionLock lock(m_progressLock);
        return m_progress;
    }
    void SetProgress(double percent) {
        CCriticalSectionLock lock(m_progressLock);
        m_progress = percent;
    }

    // The once-a-second texts: times from the current unit's percentage, the
    // shown percentage (the page's own whole-job figure) and the bar.
    virtual double ShownPercent(double unitPercent) { return unitPercent; }
    void RefreshTexts() {
        const double p = Progress();
        const DWORD elapsed = m_clock.ElapsedMs(::GetTickCount());
        SetText(m_names.remaining,
                Translate(ui_text::kLabelRemainingTime) + jobpage::FormatClock(jobpage::RemainingMs(p, elapsed)));
        SetText(m_names.elapsed, Translate(ui_text::kLabelCostTime) + jobpage::FormatClock(elapsed));
        const double shown = ShownPercent(p);
        SetText(m_names.percent, jobpage::FormatPercent(shown));
        const int bar = static_cast<int>(shown);
        if (bar != m_lastBar) {
            m_lastBar = bar;
            SetState(m_names.bar, bar);
        }
    }

    // A report of the end, to the test's sink or the page's message box.
    void Report(const std::wstring& text, ReportSink sink) {
        if (text.empty()) return;
        if (sink)
            sink(text);
        else
            this->ShowMessage(text.c_str(), MB_OK | MB_ICONWARNING);
    }

    // On the page's thread after the worker ended: controls off, worker joined.
    virtual void OnJobEnded() = 0;
    // When the end timer fired.
    virtual void OnEndTimer() = 0;

    // The job's messages; true when the message was one of them.
    bool HandleJobMessage(UINT message, WPARAM wParam, LRESULT* result) {
        *result = 0;
        switch (message) {
        case kStartedMessage:
            if (!m_gate.Paused()) this->SetTimer(kRefreshTimer, 1000);
            return true;
        case kEndedMessage:
            this->KillTimer(kRefreshTimer);
            JoinWorker();
            SetEnabled(m_names.cancel, false);
            SetEnabled(m_names.pause, false);
            OnJobEnded();
            this->SetTimer(m_names.endTimer, 1);
            return true;
        case WM_TIMER:
            if (wParam == kRefreshTimer) {
                RefreshTexts();
                return true;
            }
            if (wParam == m_names.endTimer) {
                this->KillTimer(m_names.endTimer);
                OnEndTimer();
                return true;
            }
            return false;
        case WM_DESTROY:
            m_gate.Cancel();
            this->KillTimer(kRefreshTimer);
            return false;
        default:
            return false;
        }
    }

    // Escape, Enter and the system close of a modal job dialog: Escape and close
    // cancel the job, nothing closes the dialog before the job's end.
    bool HandleModalKeys(UINT message, WPARAM wParam) {
        if (message == WM_COMMAND && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)) {
            if (LOWORD(wParam) == IDCANCEL) OnBtnCancel(m_names.cancel);
            return true;
        }
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
            OnBtnCancel(m_names.cancel);
            return true;
        }
        return false;
    }

    bool Threw() const { return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&m_threw), 0, 0) != 0; }

    const JobControlNames m_names;
    jobpage::JobGate m_gate;
    jobpage::JobClock m_clock;
    // Whether OnProgress holds the worker while paused (the engine works on it).
    bool m_waitInProgress = false;
    int m_lastBar = 0;

private:
    HANDLE m_worker = nullptr;
    double m_progress = 0;
    CCriticalSectionObject m_progressLock;
    volatile LONG m_threw = 0;
};

}  // namespace recovery
