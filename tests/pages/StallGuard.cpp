// A page test that stops making progress (a message box or dialog left open with
// nothing to close it, a wait for a window that is already gone) fails with the
// windows it left open named, instead of holding its whole test program until the
// run's time limit. After `StallLimitMs()` the guard names the test and every
// visible window of the program, then closes the dialogs and message boxes of the
// test's thread; when even that does not end the test, the program ends with a
// failure of its own.

#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "StallGuard.h"

namespace stallguard {

namespace {

std::atomic<DWORD> g_limitMs{0};

DWORD DefaultLimitMs() {
    const char* text = std::getenv("VARNIS_TEST_STALL_SECONDS");
    const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
    return seconds > 0 ? static_cast<DWORD>(seconds) * 1000 : 120000;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c >= 32 && c < 128 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

struct Search {
    DWORD process;
    DWORD thread;  // the test's thread: only its dialogs are closed
    std::string* report;
    int closed;
};

BOOL CALLBACK EachWindow(HWND window, LPARAM data) {
    Search* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    const DWORD thread = ::GetWindowThreadProcessId(window, &process);
    if (process != search->process || !::IsWindowVisible(window)) return TRUE;
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    std::wstring line = std::wstring(L"  \"") + TextOf(window) + L"\" (" + name + L")";
    // A message box names its body (the static text of id 0xFFFF).
    HWND body = ::GetDlgItem(window, 0xFFFF);
    if (body) line += L": \"" + TextOf(body) + L"\"";
    // Message boxes and modal dialogs (their owner disabled); never the main window.
    HWND owner = ::GetWindow(window, GW_OWNER);
    const bool modal = body || (owner && !::IsWindowEnabled(owner));
    if (thread == search->thread && lstrcmpW(name, L"#32770") == 0 && modal) {
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        line += L" - closed";
        ++search->closed;
    }
    *search->report += Narrow(line) + "\n";
    return TRUE;
}

class Guard : public ::testing::EmptyTestEventListener {
public:
    Guard() : m_watcher([this] { Watch(); }) { m_watcher.detach(); }

    void OnTestStart(const ::testing::TestInfo& test) override {
        m_name = std::string(test.test_suite_name()) + "." + test.name();
        m_thread = ::GetCurrentThreadId();
        m_started = ::GetTickCount();
        m_stage = 0;
        m_running = true;
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_running = false; }

private:
    void Watch() {
        for (;;) {
            ::Sleep(200);
            if (!m_running) continue;
            const DWORD limit = StallLimitMs();
            const DWORD ran = ::GetTickCount() - m_started;
            if (m_stage == 0 && ran > limit) {
                m_stage = 1;
                std::string windows;
                Search search = {::GetCurrentProcessId(), m_thread, &windows, 0};
                ::EnumWindows(&EachWindow, reinterpret_cast<LPARAM>(&search));
                ADD_FAILURE() << m_name << " still ran after " << limit / 1000.0
                              << " s; the program's visible windows:\n"
                              << (windows.empty() ? std::string("  (none)\n") : windows)
                              << (search.closed ? "its dialogs were closed to end the test"
                                                : "no dialog of the test's thread to close");
                std::fflush(stdout);
            } else if (m_stage == 1 && ran > 2 * limit + 30000) {
                std::fprintf(stderr, "%s did not end after its dialogs were closed: the test program stops\n",
                             m_name.c_str());
                std::fflush(stdout);
                std::fflush(stderr);
                ::TerminateProcess(::GetCurrentProcess(), 3);
            }
        }
    }

    std::string m_name;
    std::atomic<DWORD> m_thread{0};
    std::atomic<DWORD> m_started{0};
    std::atomic<int> m_stage{0};
    std::atomic<bool> m_running{false};
    std::thread m_watcher;
};

}  // namespace

DWORD StallLimitMs() {
    const DWORD limit = g_limitMs.load();
    return limit ? limit : DefaultLimitMs();
}

void SetStallLimitMs(DWORD ms) { g_limitMs = ms; }

namespace {
const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Guard);
    return true;
}();
}  // namespace

}  // namespace stallguard

namespace {

class StallGuardTest : public ::testing::Test {
protected:
    void TearDown() override { stallguard::SetStallLimitMs(0); }
};

// A message box nothing closes would hold the program: it fails the test, is named and closed.
TEST_F(StallGuardTest, AMessageBoxLeftOpenFailsTheTestAndIsClosed) {
    stallguard::SetStallLimitMs(1500);
    const DWORD start = ::GetTickCount();
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(::MessageBoxW(nullptr, L"Left open", L"Stall", MB_OK),
                                           "(#32770): \"Left open\" - closed");
    EXPECT_LT(::GetTickCount() - start, 20000u);
}

}  // namespace
