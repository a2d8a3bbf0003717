#pragma once
// A quick scan of a large volume beside the reference lister (fls -r) on the
// same image in the same run, both from the page cache. Goal: faster than fls
// (counter "of_fls", fls's time over ours, above 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "FileNode.h"
#include "PartitionManager.h"
#include "TestSupport.h"

typedef void (*QuickScanParser)(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);

struct QuickScanImage {
    std::string path;
    double flsSeconds = 0;
    Partition* volume = nullptr;

    // Makes the image with a script beside this header the first time, then times fls on it.
    QuickScanImage(const std::string& image, const std::string& scriptName) : path(testsupport::FixturePath(image)) {
        std::string here = __FILE__;
        std::string script = here.substr(0, here.rfind('/')) + "/" + scriptName;
        if (std::system(("bash '" + script + "' '" + path + "'").c_str()) != 0) return;
        std::string fls = "fls -r '" + path + "' > /dev/null";
        if (std::system(fls.c_str()) != 0) return;  // fills the page cache
        for (int i = 0; i < 3; ++i) {
            auto start = std::chrono::steady_clock::now();
            std::system(fls.c_str());
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (flsSeconds == 0 || s < flsSeconds) flsSeconds = s;
        }
        PartitionManager::Instance()->OpenSingle(path, &volume);
    }
};

inline void RunQuickScanBenchmark(benchmark::State& state, QuickScanImage& image, QuickScanParser parser) {
    if (!image.volume || image.flsSeconds == 0) {
        state.SkipWithError("no benchmark image or no fls");
        return;
    }
    uint64_t nodes = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CRecoverScanResult result(nullptr, nullptr);
        parser(image.volume, nullptr, nullptr, &result);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        nodes = result.roots.empty() ? 0 : CountNodes(result.roots[0]);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["fls_s"] = image.flsSeconds;
    state.counters["of_fls"] = image.flsSeconds / (seconds / state.iterations());
}
