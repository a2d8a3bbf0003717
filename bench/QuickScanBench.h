#pragma once
// A quick scan of a large volume beside the reference lister (fls -r -p) on
// the same image in the same run, both from the page cache. Each scan and each
// fls run is a process of its own, so that its peak resident memory is its own.
// Counters: "vs_fls", our time over fls's (goal: at most 0.3); "of_fls", fls's
// over ours; "B_per_file", our peak resident bytes over the nodes found (goal:
// at most 120 on the million-file NTFS image), "fls_B_per_file" the same for
// fls; "release_s", the time to release the result.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "varnis/FileNode.h"
#include "PartitionManager.h"
#include "TestSupport.h"

typedef void (*QuickScanParser)(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);

namespace quickscanbench {

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The resident set of this process, in bytes.
inline uint64_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long pages = 0, resident = 0;
    int n = std::fscanf(f, "%lu %lu", &pages, &resident);
    std::fclose(f);
    return n == 2 ? static_cast<uint64_t>(resident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

struct Run {
    bool ok = false;
    double seconds = 0;         // the scan
    double releaseSeconds = 0;  // releasing its result
    uint64_t nodes = 0;
    uint64_t startBytes = 0;    // resident when the child began
    uint64_t peakBytes = 0;     // the child's peak resident set
};

// The child's peak resident set from its end.
inline uint64_t PeakOf(pid_t pid, bool* ok) {
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return 0;
    *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

// One scan in a child process of its own.
inline Run ScanInChild(QuickScanParser parser, Partition* volume) {
    Run run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        Run child;
        child.startBytes = ResidentBytes();
        auto start = std::chrono::steady_clock::now();
        CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
        parser(volume, nullptr, nullptr, result);
        child.seconds = Seconds(start);
        for (FileNode* root : result->roots) child.nodes += CountNodes(root);
        start = std::chrono::steady_clock::now();
        result->Release();
        child.releaseSeconds = Seconds(start);
        child.ok = true;
        ssize_t written = write(pipeEnds[1], &child, sizeof child);
        _exit(written == static_cast<ssize_t>(sizeof child) ? 0 : 1);
    }
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return run;
    }
    ssize_t got = read(pipeEnds[0], &run, sizeof run);
    close(pipeEnds[0]);
    bool exited = false;
    run.peakBytes = PeakOf(pid, &exited);
    run.ok = run.ok && exited && got == static_cast<ssize_t>(sizeof run);
    return run;
}

// fls -r -p on the image in a process of its own, its output dropped.
inline Run FlsInChild(const std::string& image) {
    Run run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(1);
        execlp("fls", "fls", "-r", "-p", image.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return run;
    bool exited = false;
    run.peakBytes = PeakOf(pid, &exited);
    run.seconds = Seconds(start);
    run.ok = exited;
    return run;
}

// The number of entries fls lists.
inline uint64_t FlsEntries(const std::string& image) {
    FILE* lines = popen(("fls -r -p '" + image + "' | wc -l").c_str(), "r");
    if (!lines) return 0;
    unsigned long long count = 0;
    if (std::fscanf(lines, "%llu", &count) != 1) count = 0;
    pclose(lines);
    return count;
}

}  // namespace quickscanbench

struct QuickScanImage {
    std::string path;
    double flsSeconds = 0;
    uint64_t flsPeakBytes = 0;
    uint64_t flsEntries = 0;
    Partition* volume = nullptr;

    // Makes the image with a script beside this header the first time (the
    // arguments follow the image path), then times fls on it.
    QuickScanImage(const std::string& image, const std::string& scriptName, const std::string& arguments = "")
        : path(testsupport::FixturePath(image)) {
        std::string here = __FILE__;
        std::string script = here.substr(0, here.rfind('/')) + "/" + scriptName;
        if (std::system(("bash '" + script + "' '" + path + "' " + arguments).c_str()) != 0) return;
        if (std::system(("fls -r -p '" + path + "' > /dev/null").c_str()) != 0) return;  // fills the page cache
        for (int i = 0; i < 3; ++i) {
            quickscanbench::Run fls = quickscanbench::FlsInChild(path);
            if (!fls.ok) return;
            if (flsSeconds == 0 || fls.seconds < flsSeconds) flsSeconds = fls.seconds;
            flsPeakBytes = fls.peakBytes;
        }
        flsEntries = quickscanbench::FlsEntries(path);
        PartitionManager::Instance()->OpenSingle(path, &volume);
    }
};

inline void RunQuickScanBenchmark(benchmark::State& state, QuickScanImage& image, QuickScanParser parser) {
    if (!image.volume || image.flsSeconds == 0) {
        state.SkipWithError("no benchmark image or no fls");
        return;
    }
    quickscanbench::Run best;
    double seconds = 0;
    for (auto _ : state) {
        quickscanbench::Run run = quickscanbench::ScanInChild(parser, image.volume);
        if (!run.ok) {
            state.SkipWithError("the scan's process failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        seconds += run.seconds;
        if (!best.ok || run.seconds < best.seconds) best = run;
    }
    double nodes = static_cast<double>(best.nodes ? best.nodes : 1);
    double mean = seconds / state.iterations();
    state.counters["nodes"] = static_cast<double>(best.nodes);
    state.counters["fls_s"] = image.flsSeconds;
    state.counters["of_fls"] = image.flsSeconds / mean;
    state.counters["vs_fls"] = mean / image.flsSeconds;
    state.counters["B_per_file"] = static_cast<double>(best.peakBytes) / nodes;
    state.counters["B_per_file_scan"] = static_cast<double>(best.peakBytes - best.startBytes) / nodes;
    state.counters["fls_B_per_file"] =
        static_cast<double>(image.flsPeakBytes) / static_cast<double>(image.flsEntries ? image.flsEntries : 1);
    state.counters["release_s"] = best.releaseSeconds;
    state.counters["ns_per_file"] = mean * 1e9 / nodes;
}
