// The main program started as a user starts it, from a folder of its own with
// the stand-in libraries beside it; and the crash-dump writer in a probe that
// crashes on purpose.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "ShellTestSupport.h"

using shelltest::ChildRun;
using shelltest::ScratchFolder;

namespace {

// A private installation of the main program.
class Installation {
public:
    Installation() {
        // CopyIn stands before && so that the remaining files are still copied after one fails;
        // the flag stays false from then on.
        for (const wchar_t* name : {L"Dovrane.exe", L"Tarrowin.dll", L"Tessaly.dll", L"SkinScrollBar.dll", L"libvarnis.dll"})
            copied = folder.CopyIn(shelltest::ProgramFolder() + name) && copied;
    }
    // An empty file is enough; its being there is the switch.
    void SwitchTraceOn() const { folder.Write(L"debug", ""); }
    // Writes the whole file anew, so one installation can be started under different names in
    // turn.
    void NameInstance(const std::string& mutexName) const {
        folder.Write(L"Tarrowin.dll.cfg", "[QuenlorGUID]\r\ndovrane.exe=" + mutexName + "\r\n");
    }
    // The main window, once shown, is closed as a user closes it.
    ChildRun Start() const { return shelltest::RunChild(folder / L"Dovrane.exe", L"", 30000, true); }

    ScratchFolder folder;
    bool copied = true;
};

// The process id keeps the mutex name apart from those of another test run at the same time.
std::string UniqueName(const char* what) {
    return std::string("VarnisShellTest-") + what + "-" + std::to_string(::GetCurrentProcessId());
}

// Keeps the trace lines about module starts and drops anything else the child wrote. Their order
// is the order of arrival.
std::vector<std::string> StartUpLines(shelltest::DebugOutputListener& listener, const ChildRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : listener.LinesOf(run.processId))
        if (line.compare(0, 5, "Cost ") == 0) lines.push_back(line);
    return lines;
}

TEST(ShellStartup, TraceLineForEveryModuleStartWhenTheDebugFileIsThere) {
    // Created before any child is started, so that their first lines are received.
    shelltest::DebugOutputListener listener;
    ASSERT_TRUE(listener.Ready());
    Installation install;
    ASSERT_TRUE(install.copied);
    install.NameInstance(UniqueName("trace"));

    // The quiet run comes first, while nothing named "debug" is in the folder yet.
    ChildRun quiet = install.Start();
    ASSERT_TRUE(quiet.ended);
    EXPECT_EQ(quiet.exitCode, 0u);
    EXPECT_TRUE(StartUpLines(listener, quiet).empty());

    // A folder of that name does not switch the trace on.
    ASSERT_TRUE(::CreateDirectoryW((install.folder / L"debug").c_str(), nullptr));
    // The folder is removed again after this run because a file of the same name could not be
    // created beside it.
    ChildRun withFolder = install.Start();
    ASSERT_TRUE(withFolder.ended);
    EXPECT_TRUE(StartUpLines(listener, withFolder).empty());
    ::RemoveDirectoryW((install.folder / L"debug").c_str());

    install.SwitchTraceOn();
    ChildRun traced = install.Start();
    ASSERT_TRUE(traced.ended);
    EXPECT_EQ(traced.exitCode, 0u);
    // With the engine beside it the program shows its main window, and closing it ends the program.
    EXPECT_TRUE(traced.sawWindow);
    std::vector<std::string> lines = StartUpLines(listener, traced);
    ASSERT_EQ(lines.size(), 3u);
    // The ids stand in the order in which the modules start, and the lines are compared one by one
    // with them.
    const char* ids[] = {"4DF72980-79F4-42DB-B65C-C95D07B79FD9", "70E5F067-15F7-49FA-90A3-01081AAB116B",
                         "6EA5A959-E4BD-4D88-9F72-5D6843B026AF"};
    const char* verdicts[] = {"Sucess", "Sucess", "Sucess"};
    // The time varies, so any digits are accepted. The braces around the id are escaped because
    // they would otherwise be read as a repeat count, and the line feed belongs to the line.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(std::string("Cost [0-9]+ Init Module \\{") + ids[i] +
                                                          "\\} " + verdicts[i] + "\n")))
            << lines[i];
}

TEST(ShellStartup, SecondInstanceEndsQuietlyAndAnotherNameRunsBesideIt) {
    shelltest::DebugOutputListener listener;
    ASSERT_TRUE(listener.Ready());
    Installation install;
    ASSERT_TRUE(install.copied);
    install.SwitchTraceOn();

    // The first instance holds the mutex of its name.
    std::string running = UniqueName("first");
    // The test plays the first instance itself by creating the mutex. The handle stays open until
    // the end, so the name is taken during both runs below.
    HANDLE first = ::CreateMutexW(nullptr, FALSE, shelltest::Widen(running).c_str());
    ASSERT_NE(first, nullptr);
    install.NameInstance(running);
    ChildRun second = install.Start();
    ASSERT_TRUE(second.ended);
    // No trace line although the trace is on: the second instance ends before it starts a module.
    EXPECT_TRUE(StartUpLines(listener, second).empty());

    install.NameInstance(UniqueName("other"));
    ChildRun beside = install.Start();
    ASSERT_TRUE(beside.ended);
    // Three lines mean that all modules were started although the first name is still taken.
    EXPECT_EQ(StartUpLines(listener, beside).size(), 3u);
    ::CloseHandle(first);
}

TEST(ShellStartup, AMissingModuleLibraryEndsStartUpQuietly) {
    shelltest::DebugOutputListener listener;
    for (const wchar_t* missing : {L"Tessaly.dll", L"Tarrowin.dll"}) {
        SCOPED_TRACE(shelltest::Narrow(missing));
        // A fresh installation for each pass, so just one library is missing at a time.
        Installation install;
        ASSERT_TRUE(install.copied);
        install.SwitchTraceOn();
        install.NameInstance(UniqueName("missing"));
        ASSERT_TRUE(::DeleteFileW((install.folder / missing).c_str()));
        ChildRun run = install.Start();
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        // The missing library is noticed before any module starts, so not even the modules that
        // are there leave a line.
        EXPECT_TRUE(StartUpLines(listener, run).empty());
    }
}

TEST(ShellStartup, WithoutTheEngineLibraryTheProgramEndsWithoutAWindowOrADump) {
    shelltest::DebugOutputListener listener;
    ASSERT_TRUE(listener.Ready());
    Installation install;
    ASSERT_TRUE(install.copied);
    install.SwitchTraceOn();
    install.NameInstance(UniqueName("noengine"));
    ASSERT_TRUE(::DeleteFileW((install.folder / L"libvarnis.dll").c_str()));
    ChildRun run = install.Start();
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(run.sawWindow);
    // The trace still has three lines, since a module that fails to start is reported as well. It
    // is the third one that needs the engine.
    std::vector<std::string> lines = StartUpLines(listener, run);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("Cost [0-9]+ Init Module \\{6EA5A959-E4BD-4D88-9F72-5D6843B026AF\\} Fail\n")))
        << lines[2];
    // List is also empty when the folder does not exist, so the next check is the stricter one:
    // the folder itself must not have been made.
    EXPECT_TRUE(install.folder.List(L"DumpFile\\*").empty());
    EXPECT_EQ(::GetFileAttributesW((install.folder / L"DumpFile").c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---- crash dumps

struct Probe {
    // Each probe has its own folder, so dumps of different runs can't be counted together.
    ScratchFolder folder;
    time_t started = 0, ended = 0;
    ChildRun run;

    // Runs the helper program to its end inside the constructor. The mode is its command line and
    // selects how it crashes. The two times enclose the run, and ExpectOneDump searches between
    // them.
    explicit Probe(const wchar_t* mode) {
        folder.CopyIn(shelltest::ProbeFolder() + L"CrashProbe.exe");
        started = time(nullptr);
        run = shelltest::RunChild(folder / L"CrashProbe.exe", mode);
        ended = time(nullptr);
    }
    std::vector<std::wstring> Dumps() const { return folder.List(L"DumpFile\\*"); }
    // True for a file and for a folder alike.
    bool Exists(const wchar_t* name) const {
        return ::GetFileAttributesW((folder / name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // The dump is a minidump named after the local time of the crash.
    void ExpectOneDump() const {
        std::vector<std::wstring> dumps = Dumps();
        ASSERT_EQ(dumps.size(), 1u);
        std::string name = shelltest::Narrow(dumps[0]);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(name, parts, std::regex("Korvadin_([0-9]{8})_([0-9]{6})\\.dmp"))) << name;
        struct tm local = {};
        bool matched = false;
        // The exact second of the crash is unknown, so each second of the run is tried, with one
        // to spare at either end: a run from 100 to 102 tries 99 to 103.
        for (time_t t = started - 1; t <= ended + 1; ++t) {
            localtime_s(&local, &t);
            // The name takes 28 characters and a null, so 32 are enough.
            char expected[32];
            strftime(expected, sizeof expected, "Korvadin_%Y%m%d_%H%M%S.dmp", &local);
            matched = matched || name == expected;
        }
        EXPECT_TRUE(matched) << name;
        HANDLE file = ::CreateFileW((folder / (L"DumpFile\\" + dumps[0])).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        char signature[4] = {};
        DWORD read = 0;
        ::ReadFile(file, signature, 4, &read, nullptr);
        ::CloseHandle(file);
        // Built from the number of bytes read, so a shorter file fails the comparison. "MDMP" are
        // the first four bytes of a minidump.
        EXPECT_EQ(std::string(signature, read), "MDMP");
    }
};

TEST(ShellCrashDump, ACrashWritesOneMinidumpNamedAfterItsTime) {
    Probe probe(L"access");
    ASSERT_TRUE(probe.run.ended);
    // The dump must not turn the crash into a normal end: the exit code still tells of it.
    EXPECT_NE(probe.run.exitCode, 0u);
    probe.ExpectOneDump();
}

TEST(ShellCrashDump, AFilterInstalledLaterIsNeitherKeptNorCalled) {
    Probe probe(L"later");
    ASSERT_TRUE(probe.run.ended);
    probe.ExpectOneDump();
    // The probe runs in its own folder, so marker files with these names would show up there;
    // their absence is what is tested.
    EXPECT_FALSE(probe.Exists(L"later-filter-called"));
    EXPECT_FALSE(probe.Exists(L"later-filter-returned-old"));
}

TEST(ShellCrashDump, ACppExceptionNobodyCatchesLeavesADump) {
    Probe uncaught(L"throw");
    ASSERT_TRUE(uncaught.run.ended);
    EXPECT_NE(uncaught.run.exitCode, 0u);
    uncaught.ExpectOneDump();

    // Stopped at a thread's start (as at a window procedure): the program goes
    // on, and the dump is written.
    Probe stopped(L"thread");
    ASSERT_TRUE(stopped.run.ended);
    EXPECT_EQ(stopped.run.exitCode, 0u);
    stopped.ExpectOneDump();
}

}  // namespace
