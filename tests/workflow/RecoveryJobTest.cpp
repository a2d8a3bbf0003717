// The clock texts of the recovery, save and load dialogs and the cooperative
// pause and cancel of their workers.
#include <gtest/gtest.h>

#include <atomic>

#include "wnd/Thread.h"
#include "workflow/RecoveryJob.h"

using namespace recovery;

TEST(RecoveryJobTexts, TimesPercentagesAndNames) {
    EXPECT_EQ(JobTimeText(0), L"00:00:00");
    // 3723000 ms are 3600000 for one hour, 120000 for two minutes and 3000 for three seconds.
    EXPECT_EQ(JobTimeText(3723000), L"01:02:03");
    // Part of a second is cut off, not rounded up.
    EXPECT_EQ(JobTimeText(999), L"00:00:00");
    // Hours do not wrap at 24 and may take more than two digits.
    EXPECT_EQ(JobTimeText(360000000), L"100:00:00");
    // At 0 % there is nothing to estimate from, so the result is 0. At 50 % the time left equals
    // the time spent.
    EXPECT_EQ(RemainingMs(0, 5000), 0u);
    EXPECT_EQ(RemainingMs(50, 3723000), 3723000u);
    EXPECT_EQ(RemainingMs(100, 3723000), 0u);
    EXPECT_EQ(PercentText(50), L"50.00 %");
    EXPECT_EQ(PercentText(0), L"0.00 %");
    // Three files, the second at 50 %: the whole list is at 50 %.
    EXPECT_DOUBLE_EQ(OverallPercent(2, 3, 50), 50.0);
    EXPECT_DOUBLE_EQ(OverallPercent(1, 3, 0), 0.0);
    EXPECT_DOUBLE_EQ(OverallPercent(3, 3, 100), 100.0);
    EXPECT_DOUBLE_EQ(OverallPercent(0, 3, 0), 0.0);
    // An index beyond the count would give (4 * 100 + 100) / 3, about 167, and is held at 100.
    EXPECT_DOUBLE_EQ(OverallPercent(5, 3, 100), 100.0);
    // With a count of 0 the current file's own percentage is returned, so nothing is divided by
    // zero.
    EXPECT_DOUBLE_EQ(OverallPercent(1, 0, 40), 40.0);
    EXPECT_EQ(FileNameOfPath(L"C:\\scans\\disk.scn"), L"disk.scn");
    EXPECT_EQ(FileNameOfPath(L"disk.scn"), L"disk.scn");
    EXPECT_EQ(FillFormat(L"Loading %s, please wait.", L"disk.scn"), L"Loading disk.scn, please wait.");
    EXPECT_EQ(FillFormat(L"no mark", L"x"), L"no mark");
}

TEST(RecoveryJobGate, PauseHoldsTheWorkerUntilResumeOrCancel) {
    JobGate gate;
    std::atomic<int> passed{0};
    std::atomic<int> stopped{0};
    // Paused before the worker starts, so not even its first Wait may pass.
    gate.Pause();
    HANDLE worker = wnd::StartThread([&] {
        while (gate.Wait()) {
            ++passed;
            ::Sleep(1);
        }
        stopped = 1;
    });
    ASSERT_NE(worker, nullptr);
    ::Sleep(300);
    EXPECT_EQ(passed.load(), 0);
    gate.Resume();
    // Polls for up to 5 seconds, so a slow machine does not fail the test.
    for (int i = 0; i < 500 && passed.load() == 0; ++i) ::Sleep(10);
    EXPECT_GT(passed.load(), 0);
    gate.Pause();
    ::Sleep(100);
    const int held = passed.load();
    ::Sleep(300);
    // One more pass is allowed for a worker that had left Wait but not yet counted when the number
    // was read.
    EXPECT_LE(passed.load(), held + 1);
    // Cancel lets a paused worker go, and it sees the stop.
    gate.Cancel();
    // The worker uses local variables by reference, so it must have ended before the test returns.
    EXPECT_EQ(::WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
    ::CloseHandle(worker);
    EXPECT_EQ(stopped.load(), 1);
    EXPECT_TRUE(gate.Cancelled());
    EXPECT_NE(*gate.CancelByte(), 0);
    // A pause after cancelling has no effect; otherwise a stopping worker could be held again.
    gate.Pause();
    EXPECT_FALSE(gate.Paused());
    gate.Reset();
    EXPECT_FALSE(gate.Cancelled());
    EXPECT_TRUE(gate.Wait());
}
