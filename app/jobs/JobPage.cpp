/*
 * Turns worker progress into clock texts and runs a page's job on a second thread under
 * cooperative pause and cancel. The clock and the gate are independent: the clock guards its ticks
 * with a lock, while the gate pairs atomic flags with an event. The runner carries closures from
 * the worker to the page's thread through a locked queue and a registered window message. The end
 * takes the same route, so it follows the body's own posts, then a timer joins the thread and
 * calls the end callback. A paused worker leaves its wait only on resume, reset or cancel, so the
 * gate must be cancelled before a join.
 */
#include "jobs/JobPage.h"

#include <cmath>
#include <cwchar>

#include "wnd/Thread.h"

namespace jobpage {

std::wstring FormatClock(DWORD ms) {
    // Drops the part second: 3725900 ms becomes 3725 s, shown as 01:02:05.
    const unsigned long s = ms / 1000;
    wchar_t text[40];
    _snwprintf(text, 40, L"%.2lu:%.2lu:%.2lu", s / 3600, (s % 3600) / 60, (s % 3600) % 60);
    text[39] = 0;
    return text;
}

DWORD RemainingMs(double percent, DWORD elapsedMs) {
    // Written as a negation so that NaN, which fails every comparison, also returns 0.
    if (!(percent > 0) || percent > 100) return 0;
    // At 25 percent after 10000 ms this gives 75 * 10000 / 25 = 30000 ms.
    const double remaining = (100.0 - percent) * static_cast<double>(elapsedMs) / percent;
    if (!(remaining >= 0)) return 0;
    // A tiny percentage can exceed 32 bits, and converting such a double to DWORD is undefined.
    if (remaining >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<DWORD>(remaining);
}

std::wstring FormatPercent(double percent) {
    wchar_t text[64];
    _snwprintf(text, 64, L"%.2f %c", percent, L'%');
    text[63] = 0;
    return text;
}

// ---- JobClock

JobClock::JobClock() { ::InitializeCriticalSection(&m_lock); }
JobClock::~JobClock() { ::DeleteCriticalSection(&m_lock); }

void JobClock::Reset() {
    ::EnterCriticalSection(&m_lock);
    m_startTick = m_pauseTick = m_pausedMs = 0;
    m_paused = false;
    ::LeaveCriticalSection(&m_lock);
}

void JobClock::StartUnit(DWORD now) {
    ::EnterCriticalSection(&m_lock);
    m_startTick = now;
    m_pausedMs = 0;
    // Moves the running pause up to the new start; otherwise Resume would also subtract paused
    // time from before this unit.
    if (m_paused) m_pauseTick = now;
    ::LeaveCriticalSection(&m_lock);
}

void JobClock::Pause(DWORD now) {
    ::EnterCriticalSection(&m_lock);
    if (!m_paused) {
        m_paused = true;
        m_pauseTick = now;
    }
    ::LeaveCriticalSection(&m_lock);
}

void JobClock::Resume(DWORD now) {
    ::EnterCriticalSection(&m_lock);
    if (m_paused) {
        m_paused = false;
        // Unsigned subtraction stays right when the tick count wraps past zero.
        m_pausedMs += now - m_pauseTick;
    }
    ::LeaveCriticalSection(&m_lock);
}

DWORD JobClock::ElapsedMs(DWORD now) const {
    ::EnterCriticalSection(&m_lock);
    const DWORD end = m_paused ? m_pauseTick : now;
    // Started at 1000, paused at 4000 and resumed at 9000, the clock reads 10000 - 1000 - 5000 =
    // 4000 ms at tick 10000.
    DWORD elapsed = end - m_startTick - m_pausedMs;
    // A tick taken before the unit started (another thread's) is no negative time.
    if (static_cast<LONG>(end - m_startTick) < 0 || elapsed > end - m_startTick) elapsed = 0;
    ::LeaveCriticalSection(&m_lock);
    return elapsed;
}

bool JobClock::Paused() const {
    ::EnterCriticalSection(&m_lock);
    const bool paused = m_paused;
    ::LeaveCriticalSection(&m_lock);
    return paused;
}

// ---- JobGate

JobGate::JobGate() : m_running(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

JobGate::~JobGate() {
    if (m_running) ::CloseHandle(m_running);
}

void JobGate::Reset() {
    __atomic_store_n(&m_stop, 0, __ATOMIC_SEQ_CST);
    ::InterlockedExchange(&m_paused, 0);
    if (m_running) ::SetEvent(m_running);
}

bool JobGate::Pause() {
    if (Cancelled()) return false;
    // The exchange lets one caller win, so the page stops its clock and timer once per pause.
    if (::InterlockedCompareExchange(&m_paused, 1, 0) != 0) return false;
    if (m_running) ::ResetEvent(m_running);
    return true;
}

bool JobGate::Resume() {
    if (Cancelled()) return false;
    if (::InterlockedCompareExchange(&m_paused, 0, 1) != 1) return false;
    if (m_running) ::SetEvent(m_running);
    return true;
}

void JobGate::Cancel() {
    // The stop flag goes first: a worker that saw the pause cleared before it would return from
    // Wait as if resumed.
    __atomic_store_n(&m_stop, 1, __ATOMIC_SEQ_CST);
    ::InterlockedExchange(&m_paused, 0);
    if (m_running) ::SetEvent(m_running);
}

bool JobGate::Wait() const {
    // The flags decide, not the event; the 200 ms limit below makes the loop read them again even
    // if no signal comes.
    while (!Cancelled() && Paused()) {
        // Without an event the pause still works, by polling.
        if (!m_running) {
            ::Sleep(50);
            continue;
        }
        ::WaitForSingleObject(m_running, 200);
    }
    return !Cancelled();
}

bool JobGate::Paused() const {
    return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&m_paused), 0, 0) != 0;
}

bool JobGate::Cancelled() const { return __atomic_load_n(&m_stop, __ATOMIC_SEQ_CST) != 0; }

// ---- CJobRunner

UINT CJobRunner::PostMessageId() {
    static const UINT id = ::RegisterWindowMessageW(L"VarnisJobPageTask");
    return id;
}

CJobRunner::CJobRunner() { ::InitializeCriticalSection(&m_queueLock); }

CJobRunner::~CJobRunner() {
    // The worker's last post enters the queue lock, so the thread must be gone before the lock is
    // deleted.
    Join();
    ::DeleteCriticalSection(&m_queueLock);
}

void CJobRunner::SetRefresh(UINT timerId, DWORD periodMs, std::function<void()> tick) {
    m_refreshTimer = timerId;
    m_refreshPeriod = periodMs ? periodMs : 1000;
    m_tick = std::move(tick);
}

bool CJobRunner::OnPageThread() const {
    return m_page && ::GetWindowThreadProcessId(m_page, nullptr) == ::GetCurrentThreadId();
}

bool CJobRunner::Start(HWND page, UINT endTimerId, std::function<void()> body, std::function<void()> onEnd) {
    if (!page || !::IsWindow(page) || Active()) return false;
    Join();
    m_page = page;
    m_endTimer = endTimerId;
    m_refreshPaused = false;
    m_body = std::move(body);
    m_onEnd = std::move(onEnd);
    ::EnterCriticalSection(&m_queueLock);
    m_queue.clear();
    ::LeaveCriticalSection(&m_queueLock);
    // Both flags are set before the thread exists. A short body could finish first, and a late
    // store to m_busy would make OnEndTimer ignore the end.
    m_active.store(1);
    m_busy.store(1);
    m_thread = wnd::StartThread([this] { ThreadMain(); });
    if (!m_thread) {
        m_busy.store(0);
        m_active.store(0);
        return false;
    }
    return true;
}

void CJobRunner::ThreadMain() {
    try {
        if (m_body) m_body();
    } catch (...) {
        // A body that throws still ends the job like one that returned.
    }
    // Cleared before the end is posted, because OnEndTimer returns early while the job is busy.
    m_busy.store(0);
    Post([this] {
        StopRefresh();
        ::SetTimer(m_page, m_endTimer, 1, nullptr);
    });
}

void CJobRunner::Post(std::function<void()> task) {
    // RunPosted takes an empty task to mean an empty queue, so none may be queued.
    if (!task) return;
    if (OnPageThread()) {
        try {
            task();
        } catch (...) {
        }
        return;
    }
    ::EnterCriticalSection(&m_queueLock);
    m_queue.push_back(std::move(task));
    ::LeaveCriticalSection(&m_queueLock);
    ::PostMessageW(m_page, PostMessageId(), 0, reinterpret_cast<LPARAM>(this));
}

void CJobRunner::RunPosted() {
    for (;;) {
        // Each task runs outside the lock, so the worker can go on posting. One message drains the
        // whole queue; later ones may find nothing.
        std::function<void()> task;
        ::EnterCriticalSection(&m_queueLock);
        if (!m_queue.empty()) {
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        ::LeaveCriticalSection(&m_queueLock);
        if (!task) return;
        try {
            task();
        } catch (...) {
        }
    }
}

void CJobRunner::StartRefresh() {
    if (!m_refreshTimer) return;
    Post([this] {
        // Tested when the task runs, not when it was posted, so a pause or an end in between keeps
        // the timer off.
        if (!m_refreshPaused && Busy()) ::SetTimer(m_page, m_refreshTimer, m_refreshPeriod, nullptr);
    });
}

void CJobRunner::StopRefresh() {
    if (!m_refreshTimer) return;
    Post([this] { ::KillTimer(m_page, m_refreshTimer); });
}

void CJobRunner::PauseRefresh() {
    m_refreshPaused = true;
    if (m_refreshTimer && m_page) ::KillTimer(m_page, m_refreshTimer);
}

void CJobRunner::ResumeRefresh() {
    m_refreshPaused = false;
    if (m_refreshTimer && m_page && Busy()) ::SetTimer(m_page, m_refreshTimer, m_refreshPeriod, nullptr);
}

void CJobRunner::OnEndTimer() {
    ::KillTimer(m_page, m_endTimer);
    if (!Active() || Busy()) return;
    Join();
    RunPosted();
    // Cleared, and the callback moved to a local, before the call, so that onEnd may itself start
    // the next job on this runner.
    m_active.store(0);
    std::function<void()> onEnd = std::move(m_onEnd);
    m_onEnd = nullptr;
    if (onEnd) {
        try {
            onEnd();
        } catch (...) {
        }
    }
}

bool CJobRunner::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Runners share the registered message id; the pointer in lParam tells whose tasks these are.
    if (message == PostMessageId() && lParam == reinterpret_cast<LPARAM>(this)) {
        RunPosted();
        if (result) *result = 0;
        return true;
    }
    if (message == WM_TIMER && m_page) {
        if (m_endTimer && wParam == m_endTimer && Active()) {
            OnEndTimer();
            if (result) *result = 0;
            return true;
        }
        if (m_refreshTimer && wParam == m_refreshTimer) {
            if (m_tick) {
                try {
                    m_tick();
                } catch (...) {
                }
            }
            if (result) *result = 0;
            return true;
        }
    }
    return false;
}

void CJobRunner::Join() {
    // Must not be called from the worker, which would then wait for itself.
    if (!m_thread) return;
    ::WaitForSingleObject(m_thread, INFINITE);
    ::CloseHandle(m_thread);
    m_thread = nullptr;
}

}  // namespace jobpage
