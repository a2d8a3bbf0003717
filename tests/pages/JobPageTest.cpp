// The job pages' shared piece: clock texts, the paused-time clock, the
// cooperative gate and the worker runner with its posts and its end.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "wnd/Thread.h"
#include "jobs/JobPage.h"

using namespace jobpage;

// Clock texts drop the part second (999 ms is still 00:00:00) and let hours grow past two digits
// instead of rolling into days. The largest DWORD is 4294967 whole seconds: 1193 hours, 2 minutes,
// 47 seconds.
TEST(JobPageTexts, ClockRemainingAndPercent) {
    struct {
        DWORD ms;
        const wchar_t* text;
    } clocks[] = {
        {0, L"00:00:00"}, {999, L"00:00:00"}, {3723000, L"01:02:03"}, {59999, L"00:00:59"},
        {360000000, L"100:00:00"}, {0xFFFFFFFFu, L"1193:02:47"},
    };
    for (const auto& c : clocks) EXPECT_EQ(FormatClock(c.ms), c.text) << c.ms;

    // Zero percent gives no rate to project from, so the answer is 0 rather than a division by
    // zero.
    EXPECT_EQ(RemainingMs(0, 5000), 0u);
    EXPECT_EQ(RemainingMs(50, 3723000), 3723000u);
    // Remaining time is elapsed * (100 - percent) / percent: 1000 * 75 / 25 = 3000.
    EXPECT_EQ(RemainingMs(25, 1000), 3000u);
    EXPECT_EQ(RemainingMs(100, 3723000), 0u);
    EXPECT_EQ(RemainingMs(120, 1000), 0u);  // a report past the end
    EXPECT_EQ(RemainingMs(-1, 1000), 0u);
    // The projection here is about 999999 times the elapsed time, far beyond a DWORD, so the
    // result is held at the largest value.
    EXPECT_EQ(RemainingMs(0.0001, 0xF0000000u), 0xFFFFFFFFu);  // does not wrap

    EXPECT_EQ(FormatPercent(50), L"50.00 %");
    EXPECT_EQ(FormatPercent(0), L"0.00 %");
    // Percentages round to two decimals, unlike the clock, which cuts off; 100.00 % can therefore
    // show slightly before the end.
    EXPECT_EQ(FormatPercent(99.999), L"100.00 %");
}

// Ticks are passed in as plain numbers, so the test needs no sleeping and each expected value can
// be worked out by hand.
TEST(JobPageClock, PausedTimeIsLeftOutOfEachUnit) {
    JobClock clock;
    clock.Reset();
    clock.StartUnit(1000);
    EXPECT_EQ(clock.ElapsedMs(4000), 3000u);
    clock.Pause(4000);
    EXPECT_TRUE(clock.Paused());
    EXPECT_EQ(clock.ElapsedMs(9000), 3000u);  // stands still while paused
    clock.Resume(9000);
    // 9000 ms since the start at 1000, less the 5000 ms pause, leaves 4000.
    EXPECT_EQ(clock.ElapsedMs(10000), 4000u);
    // The next unit does not lose time to the first unit's pause.
    clock.StartUnit(10000);
    EXPECT_EQ(clock.ElapsedMs(12000), 2000u);
    // A unit that starts while paused counts its pause from its own start.
    clock.Pause(13000);
    clock.StartUnit(15000);
    clock.Resume(20000);
    // Only 15000 to 20000 counts as pause, so 6000 - 5000 = 1000. Counting from the Pause call at
    // 13000 would take off 7000, more than the unit has run.
    EXPECT_EQ(clock.ElapsedMs(21000), 1000u);
    // A tick older than the unit's start is no negative time.
    EXPECT_EQ(clock.ElapsedMs(14000), 0u);
}

TEST(JobPageGate, PauseHoldsEveryWaiterUntilResumeOrCancel) {
    JobGate gate;
    gate.Reset();
    EXPECT_TRUE(gate.Pause());
    // Pause and Resume return whether they changed the state, which lets a caller tell a real
    // change from a repeated one.
    EXPECT_FALSE(gate.Pause());  // a second pause in a row does nothing
    std::atomic<int> passed{0};
    std::atomic<int> stopped{0};
    HANDLE workers[2];
    for (HANDLE& w : workers)
        w = wnd::StartThread([&] {
            if (gate.Wait())
                ++passed;
            else
                ++stopped;
        });
    // This waits for both threads together, so it would time out even if one had slipped through;
    // the count of passed workers below shows that neither did.
    EXPECT_EQ(::WaitForMultipleObjects(2, workers, TRUE, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(passed.load(), 0);
    EXPECT_TRUE(gate.Resume());
    EXPECT_FALSE(gate.Resume());
    EXPECT_EQ(::WaitForMultipleObjects(2, workers, TRUE, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(passed.load(), 2);
    for (HANDLE w : workers) ::CloseHandle(w);

    // Cancel while paused lets the waiter go, and it learns of the stop.
    EXPECT_TRUE(gate.Pause());
    HANDLE waiter = wnd::StartThread([&] {
        if (!gate.Wait()) ++stopped;
    });
    ::Sleep(100);
    gate.Cancel();
    EXPECT_EQ(::WaitForSingleObject(waiter, 10000), WAIT_OBJECT_0);
    ::CloseHandle(waiter);
    // Only the cancelled waiter counts here. The two resumed workers must have taken the other
    // branch, or this would be higher.
    EXPECT_EQ(stopped.load(), 1);
    EXPECT_EQ(*gate.CancelByte(), 1);
    // Once cancelled, the gate refuses both calls until Reset.
    EXPECT_FALSE(gate.Pause());
    EXPECT_FALSE(gate.Resume());
    gate.Reset();
    EXPECT_EQ(*gate.CancelByte(), 0);
    // Reset must also lift the pause left from before the cancel: this Wait is on the test's own
    // thread, and nobody else would resume it.
    EXPECT_TRUE(gate.Wait());
}

namespace {

// A plain window whose procedure hands messages to the runner under test.
struct RunnerWindow {
    CJobRunner runner;
    HWND hwnd = nullptr;
    std::vector<int> ticks;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // Messages sent during CreateWindowW arrive before the pointer is stored, so self is null
        // and they go to the default procedure.
        auto* self = reinterpret_cast<RunnerWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        LRESULT result = 0;
        if (self && self->runner.HandleMessage(message, wParam, lParam, &result)) return result;
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }

    RunnerWindow() {
        // Each test registers the class again. Later registrations fail harmlessly, as the first
        // one stays valid for the process and has the same procedure.
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"JobRunnerTestWindow";
        ::RegisterClassW(&wc);
        // A message-only window is not shown, yet it receives posted messages and timers.
        hwnd = ::CreateWindowW(L"JobRunnerTestWindow", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                               wc.hInstance, nullptr);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RunnerWindow() {
        // The runner is joined while the window still exists, since the job was started with its
        // handle.
        runner.Join();
        ::DestroyWindow(hwnd);
    }
    // Pumps this thread's messages until the condition holds, or returns false at the timeout.
    // Posts and ends are delivered only while this runs; an always-false condition makes it a
    // timed pump.
    template <class Condition>
    bool PumpUntil(Condition done, DWORD timeoutMs = 15000) {
        const DWORD start = ::GetTickCount();
        while (!done()) {
            // Unsigned subtraction keeps the interval right even when the tick count wraps.
            if (::GetTickCount() - start > timeoutMs) return false;
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            ::Sleep(5);
        }
        return true;
    }
};

}  // namespace

TEST(JobPageRunner, PostsRunInOrderOnThePageThreadThenTheEnd) {
    RunnerWindow page;
    ASSERT_TRUE(page.hwnd);
    const DWORD pageThread = ::GetCurrentThreadId();
    std::vector<int> seen;
    std::vector<DWORD> threads;
    DWORD workerThread = 0;
    int ends = 0;
    bool busyAtEnd = true;
    ASSERT_TRUE(page.runner.Start(
        page.hwnd, 3,
        [&] {
            workerThread = ::GetCurrentThreadId();
            // The index is captured by value because a post runs later, when the loop has moved on
            // or finished.
            for (int i = 0; i < 50; ++i)
                page.runner.Post([&, i] {
                    seen.push_back(i);
                    threads.push_back(::GetCurrentThreadId());
                });
        },
        [&] {
            ++ends;
            // Sampled inside the end callback: the job must already count as over there.
            busyAtEnd = page.runner.Busy() || page.runner.Active();
            threads.push_back(::GetCurrentThreadId());
        }));
    // Holds however quickly the worker finishes, because the end needs a pumped message and none
    // has been pumped yet.
    EXPECT_TRUE(page.runner.Active());
    // A second start while the first job has not ended is refused.
    EXPECT_FALSE(page.runner.Start(page.hwnd, 3, [] {}, [] {}));
    ASSERT_TRUE(page.PumpUntil([&] { return ends == 1; }));
    EXPECT_FALSE(busyAtEnd);
    // The pump stopped on the end alone, so finding all 50 entries shows that no post was left
    // behind it.
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
    for (DWORD t : threads) EXPECT_EQ(t, pageThread);
    EXPECT_NE(workerThread, pageThread);
    EXPECT_FALSE(page.runner.Active());
    // The page can run another job afterwards.
    ASSERT_TRUE(page.runner.Start(page.hwnd, 3, [] {}, [&] { ++ends; }));
    ASSERT_TRUE(page.PumpUntil([&] { return ends == 2; }));
}

// An exception leaving a thread's function would terminate the process, so the runner has to catch
// it and still deliver the end.
TEST(JobPageRunner, ABodyThatThrowsStillEndsTheJob) {
    RunnerWindow page;
    int ends = 0;
    ASSERT_TRUE(page.runner.Start(
        page.hwnd, 2, [] { throw std::runtime_error("damaged"); }, [&] { ++ends; }));
    ASSERT_TRUE(page.PumpUntil([&] { return ends == 1; }));
    EXPECT_FALSE(page.runner.Active());
    // Without a window nothing starts.
    EXPECT_FALSE(page.runner.Start(nullptr, 2, [] {}, [] {}));
}

TEST(JobPageRunner, RefreshTicksWhileRunningAndNotWhilePaused) {
    RunnerWindow page;
    std::atomic<int> ticks{0};
    JobGate gate;
    gate.Reset();
    std::atomic<int> release{0};
    page.runner.SetRefresh(4, 20, [&] { ++ticks; });
    int ends = 0;
    ASSERT_TRUE(page.runner.Start(
        page.hwnd, 3,
        [&] {
            page.runner.StartRefresh();
            // The body loops until released, so the test decides how long the job lives.
            while (!release.load()) {
                gate.Wait();
                ::Sleep(5);
            }
        },
        [&] { ++ends; }));
    ASSERT_TRUE(page.PumpUntil([&] { return ticks.load() >= 3; }));
    // Gate and refresh timer are separate: one holds the worker, the other stops the ticks, and
    // the test switches both.
    gate.Pause();
    page.runner.PauseRefresh();
    page.PumpUntil([] { return false; }, 50);  // let a tick already queued go
    const int atPause = ticks.load();
    page.PumpUntil([] { return false; }, 300);
    EXPECT_EQ(ticks.load(), atPause);
    gate.Resume();
    page.runner.ResumeRefresh();
    ASSERT_TRUE(page.PumpUntil([&] { return ticks.load() >= atPause + 3; }));
    // Set only after the gate is resumed; a worker still held in Wait would not see it.
    release = 1;
    ASSERT_TRUE(page.PumpUntil([&] { return ends == 1; }));
    // The end stopped the refresh timer.
    const int atEnd = ticks.load();
    page.PumpUntil([] { return false; }, 200);
    // One extra tick is allowed for a timer message already queued when the job ended.
    EXPECT_LE(ticks.load(), atEnd + 1);
}
