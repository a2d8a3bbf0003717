#pragma once
// What every job page (scan, load, save, recovery, image copy) shares: the
// texts of its clock, the cooperative pause and cancel of its worker, the
// worker itself and the way the worker's changes and its end reach the page's
// own thread.
//
// Typical use on a page (all on the page's thread unless said):
//   start:   m_gate.Reset(); m_clock.Reset();
//            m_runner.SetRefresh(4, 1000, [this] { RefreshTexts(); });
//            m_runner.Start(m_hWnd, kEndTimer, [this] { Work(); }, [this] { OnJobEnd(); });
//   worker:  m_runner.StartRefresh(); m_clock.StartUnit(::GetTickCount());
//            engine->Call(..., m_gate.CancelByte(), this);   // sink callbacks call m_gate.Wait()
//            m_runner.Post([this] { SetText(...); });          // any control change
//   pause:   if (m_gate.Pause()) { m_clock.Pause(now); m_runner.PauseRefresh(); ... }
//   resume:  if (m_gate.Resume()) { m_clock.Resume(now); m_runner.ResumeRefresh(); ... }
//   cancel:  m_gate.Cancel();
//   window:  first thing in WindowProc:
//            LRESULT r; if (m_runner.HandleMessage(message, wParam, lParam, &r)) return r;
//   going:   in WM_DESTROY or the destructor: m_gate.Cancel(); m_runner.Join();

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>

namespace jobpage {

// "%.2d:%.2d:%.2d" of hours, minutes and seconds of whole seconds; hours are not capped.
std::wstring FormatClock(DWORD ms);
// (100 - p) x elapsed / p truncated to whole milliseconds; 0 while p is 0 (or
// not a number, or past 100); the largest value when it does not fit.
DWORD RemainingMs(double percent, DWORD elapsedMs);
// "%.2f %c" of the percentage and '%'.
std::wstring FormatPercent(double percent);

// The elapsed time of the current unit of work without the time spent paused.
// Safe to use from the worker (StartUnit) and the page's thread (the rest).
class JobClock {
public:
    JobClock();
    ~JobClock();
    JobClock(const JobClock&) = delete;
    JobClock& operator=(const JobClock&) = delete;

    // Not paused, nothing counted.
    void Reset();
    // A new unit (job, file) starts at `now`: its paused time starts at 0; a unit
    // that starts while paused counts its pause from its own start.
    void StartUnit(DWORD now);
    void Pause(DWORD now);
    void Resume(DWORD now);
    // now - start - paused time; while paused the clock stands at the pause.
    DWORD ElapsedMs(DWORD now) const;
    bool Paused() const;

private:
    mutable CRITICAL_SECTION m_lock;
    DWORD m_startTick = 0;
    DWORD m_pauseTick = 0;
    DWORD m_pausedMs = 0;
    bool m_paused = false;
};

// Pause and cancel of one job. The worker (and every engine thread that calls
// the page's sink) asks Wait() at its safe points; it blocks there while the
// job is paused and learns there that the job was cancelled. No thread is ever
// suspended or ended from outside, so none stops while holding a lock.
class JobGate {
public:
    JobGate();
    ~JobGate();
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

    // Running, not cancelled.
    void Reset();
    // True when it paused now (false when cancelled or already paused).
    bool Pause();
    // True when it resumed now (false when cancelled or not paused).
    bool Resume();
    // Sets the cancel byte and lets a paused worker go on to its end.
    void Cancel();
    // Blocks while paused; false once cancelled.
    bool Wait() const;

    bool Paused() const;
    bool Cancelled() const;
    // The cancel byte handed to engine calls, which poll it.
    const char* CancelByte() const { return &m_stop; }

private:
    char m_stop = 0;
    volatile LONG m_paused = 0;
    HANDLE m_running;  // manual-reset event, set while not paused
};

// The worker thread of a job page. The body runs on its own thread; whatever it
// posts runs on the page's thread in order; when the body returns (or throws),
// the refresh timer stops and the end comes back through the page's 1 ms end
// timer: the runner stops that timer, waits for the thread and calls the end.
// The page forwards its window messages to HandleMessage.
class CJobRunner {
public:
    CJobRunner();
    // Waits for a worker that still runs (cancel its gate first).
    ~CJobRunner();
    CJobRunner(const CJobRunner&) = delete;
    CJobRunner& operator=(const CJobRunner&) = delete;

    // The page's refresh timer (id, period) and what each tick does.
    void SetRefresh(UINT timerId, DWORD periodMs, std::function<void()> tick);

    // Starts the body on a new thread; `onEnd` runs on the page's thread after
    // the end timer `endTimerId` fired. False, and nothing started, without a
    // window or while a job is active (running, or its end not yet handled).
    bool Start(HWND page, UINT endTimerId, std::function<void()> body, std::function<void()> onEnd);

    // True from Start until the body returned.
    bool Busy() const { return m_busy.load() != 0; }
    // True from Start until the end ran on the page's thread.
    bool Active() const { return m_active.load() != 0; }

    // Runs `task` on the page's thread: at once when called there, else posted
    // (in order with the other posts and the end). Tasks that throw are dropped.
    void Post(std::function<void()> task);

    // The refresh timer, from any thread (posted from the worker). While the
    // page holds it paused, a start is not done.
    void StartRefresh();
    void StopRefresh();
    // On the page's thread: stop it for a pause, start it again at resume.
    void PauseRefresh();
    void ResumeRefresh();

    // The page's window procedure hands every message here first; true when it
    // was the runner's (the posted tasks, the end timer, the refresh timer).
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Waits for the worker thread (the end, if not handled yet, is dropped).
    void Join();

    // The message that carries posted tasks.
    static UINT PostMessageId();

private:
    bool OnPageThread() const;
    void RunPosted();
    void OnEndTimer();
    void ThreadMain();

    HWND m_page = nullptr;
    UINT m_endTimer = 0;
    UINT m_refreshTimer = 0;
    DWORD m_refreshPeriod = 1000;
    bool m_refreshPaused = false;
    std::function<void()> m_tick;
    std::function<void()> m_body;
    std::function<void()> m_onEnd;
    HANDLE m_thread = nullptr;
    std::atomic<int> m_busy{0};
    std::atomic<int> m_active{0};
    CRITICAL_SECTION m_queueLock;
    std::deque<std::function<void()>> m_queue;
};

}  // namespace jobpage
