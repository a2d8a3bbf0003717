/*
 * Holds a worker between two pieces of work while its job is paused, lets it go on a cancel, and
 * turns progress figures into texts. The gate's flags decide and its event only wakes the waiter:
 * one thread changes them through Pause, Resume and Cancel, the worker reads them in Wait. The
 * free functions keep no state.
 */
#include "RecoveryJob.h"

#include <cwchar>

namespace recovery {

JobGate::JobGate() : m_running(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

JobGate::~JobGate() {
    if (m_running) ::CloseHandle(m_running);
}

void JobGate::Reset() {
    __atomic_store_n(&m_stop, 0, __ATOMIC_SEQ_CST);
    ::InterlockedExchange(&m_paused, 0);
    if (m_running) ::SetEvent(m_running);
}

void JobGate::Pause() {
    // A pause that comes after the cancel is dropped, so the stop stands alone.
    if (Cancelled()) return;
    ::InterlockedExchange(&m_paused, 1);
    if (m_running) ::ResetEvent(m_running);
}

void JobGate::Resume() {
    ::InterlockedExchange(&m_paused, 0);
    if (m_running) ::SetEvent(m_running);
}

void JobGate::Cancel() {
    __atomic_store_n(&m_stop, 1, __ATOMIC_SEQ_CST);
    Resume();
}

bool JobGate::Wait() {
    // The flags are read again at least every 200 ms, so the loop does not depend on the event
    // alone; without an event it polls every 50 ms.
    while (!Cancelled() && Paused()) {
        if (!m_running) {
            ::Sleep(50);
            continue;
        }
        ::WaitForSingleObject(m_running, 200);
    }
    return !Cancelled();
}

bool JobGate::Paused() const { return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&m_paused), 0, 0) != 0; }

bool JobGate::Cancelled() const { return __atomic_load_n(&m_stop, __ATOMIC_SEQ_CST) != 0; }

std::wstring JobTimeText(DWORD ms) {
    const unsigned s = ms / 1000;
    wchar_t text[32];
    _snwprintf(text, 32, L"%.2u:%.2u:%.2u", s / 3600, (s % 3600) / 60, (s % 3600) % 60);
    text[31] = 0;
    return text;
}

DWORD RemainingMs(double percent, DWORD elapsedMs) {
    // The negated test also catches NaN. 25 percent after 30000 ms gives 75 * 30000 / 25 = 90000
    // ms.
    if (!(percent > 0)) return 0;
    double remaining = (100.0 - percent) * static_cast<double>(elapsedMs) / percent;
    if (remaining < 0) return 0;
    if (remaining > 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<DWORD>(remaining);
}

std::wstring PercentText(double percent) {
    wchar_t text[48];
    _snwprintf(text, 48, L"%.2f %c", percent, L'%');
    text[47] = 0;
    return text;
}

double OverallPercent(int processed, int count, double percent) {
    const double n = count > 0 ? count : 1;
    // Entry 3 of 4 at 50 percent gives 200 / 4 + 50 / 4 = 62.5.
    double overall = (processed - 1) * 100.0 / n + percent / n;
    if (overall < 0) overall = 0;
    if (overall > 100) overall = 100;
    return overall;
}

std::wstring FileNameOfPath(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FillFormat(const std::wstring& format, const std::wstring& text) {
    size_t at = format.find(L"%s");
    if (at == std::wstring::npos) return format;
    return format.substr(0, at) + text + format.substr(at + 2);
}

}  // namespace recovery
