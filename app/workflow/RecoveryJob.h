#pragma once
// What the recovery, save and load dialogs share besides their windows: the
// cooperative pause and cancel of their worker, and the texts of their clock.

#include <windows.h>

#include <string>

namespace recovery {

// Pause and cancel of one job. The worker asks Wait() between two pieces of
// work; it blocks there while the job is paused and tells it to stop once the
// job is cancelled. No thread is ever suspended or ended from outside.
class JobGate {
public:
    JobGate();
    ~JobGate();
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

    void Reset();
    void Pause();
    void Resume();
    // Also lets a paused worker go, so that it sees the stop.
    void Cancel();
    // Blocks while paused; false once cancelled.
    bool Wait();

    bool Paused() const;
    bool Cancelled() const;
    // The cancel byte handed to engine calls.
    const char* CancelByte() const { return &m_stop; }

private:
    char m_stop = 0;
    volatile LONG m_paused = 0;
    HANDLE m_running;  // manual-reset event, set while not paused
};

// "%.2d:%.2d:%.2d" of hours, minutes and seconds; hours are not capped.
std::wstring JobTimeText(DWORD ms);
// (100 - p) x elapsed / p, 0 while p is 0.
DWORD RemainingMs(double percent, DWORD elapsedMs);
// "%.2f %c" of the percentage and '%'.
std::wstring PercentText(double percent);
// The whole list's percentage while entry `processed` (1 first) is at `percent`:
// (processed - 1) x 100 / count + percent / count, clamped to 0..100.
double OverallPercent(int processed, int count, double percent);
// The part of a path after its last '\' (the whole path without one).
std::wstring FileNameOfPath(const std::wstring& path);
// The format with its first "%s" replaced by the text.
std::wstring FillFormat(const std::wstring& format, const std::wstring& text);

}  // namespace recovery
