// A deep scan of a 1 GiB image with one scanner that does nothing, against a
// plain sequential read of the same file in the same run, both from the page
// cache. Goal: each driver reaches at least half the plain read's speed
// (counter "of_plain" at least 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "AdvanceScanImp.h"
#include "AdvanceScanImpEx.h"
#include "File.h"
#include "varnis/FileNode.h"
#include "TestSupport.h"

namespace {

const uint64_t kImageBytes = 1ull << 30;

class NoOpScanner : public DeepParseFileSystem {
public:
    explicit NoOpScanner(Partition* volume) : DeepParseFileSystem(volume, nullptr, nullptr) {}
    void ParseSector(uint64_t sector, const uint8_t* data) override { benchmark::DoNotOptimize(data); }
};

// The image, written once per run, and removed at exit; the plain read's
// speed is its best of three.
struct Image {
    std::string path = testsupport::ScratchPath("deepscan.img");
    double plainBytesPerSecond = 0;

    Image() {
        std::vector<uint8_t> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
        FILE* f = std::fopen(path.c_str(), "wb");
        for (uint64_t done = 0; f && done < kImageBytes; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
        if (f) std::fclose(f);
        PlainRead();  // fills the page cache
        for (int i = 0; i < 3; ++i) {
            double rate = PlainRead();
            if (rate > plainBytesPerSecond) plainBytesPerSecond = rate;
        }
    }
    ~Image() { std::remove(path.c_str()); }

    double PlainRead() {
        WindowsFile* file = OpenWindowsFile(path, false);
        if (!file) return 0;
        std::vector<uint8_t> buffer(65536);
        auto start = std::chrono::steady_clock::now();
        uint64_t total = 0;
        for (uint64_t offset = 0; offset < kImageBytes; offset += buffer.size()) {
            uint32_t got = 0;
            file->ReadAt(offset, buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
            total += got;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        file->Release();
        return seconds > 0 ? total / seconds : 0;
    }
};

Image& TheImage() {
    static Image image;
    return image;
}

// Seconds of one iteration; the scans' work is on their own threads, so wall time counts.
void Timed(benchmark::State& state, double* total, std::chrono::steady_clock::time_point start) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    *total += seconds;
}

void Report(benchmark::State& state, double seconds) {
    double rate = kImageBytes * static_cast<double>(state.iterations()) / seconds;
    state.SetBytesProcessed(static_cast<int64_t>(kImageBytes) * state.iterations());
    state.counters["plain_MiB_s"] = TheImage().plainBytesPerSecond / (1 << 20);
    state.counters["of_plain"] = rate / TheImage().plainBytesPerSecond;
}

void PlainSequentialRead(benchmark::State& state) {
    TheImage();
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        TheImage().PlainRead();
        Timed(state, &seconds, start);
    }
    Report(state, seconds);
}

void ThreadedVolumeScan(benchmark::State& state) {
    CommonPartition volume(PartProperty("part1", TheImage().path, 0, kImageBytes, 14, 0));
    FileSystemTypeSet types;
    RawTypeSettings raw;
    double seconds = 0;
    for (auto _ : state) {
        CRecoverScanResult result(nullptr, nullptr);
        AdvanceScanImpEx scan(&volume, nullptr, nullptr, 0, types, raw, false);
        scan.AddScanner(new NoOpScanner(&volume));
        auto start = std::chrono::steady_clock::now();
        scan.Run(&result);
        Timed(state, &seconds, start);
    }
    Report(state, seconds);
}

void DeviceScan(benchmark::State& state) {
    CommonPartition volume(PartProperty("part1", TheImage().path, 0, kImageBytes, 14, 0));
    FileSystemTypeSet types;
    RawTypeSettings raw;
    double seconds = 0;
    for (auto _ : state) {
        CRecoverScanResult result(nullptr, nullptr);
        AdvanceScanImp scan(&volume, nullptr, nullptr, 2, types, raw);
        scan.AddScanner(new NoOpScanner(&volume));
        auto start = std::chrono::steady_clock::now();
        scan.Run(&result);
        Timed(state, &seconds, start);
    }
    Report(state, seconds);
}

}  // namespace

BENCHMARK(PlainSequentialRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(ThreadedVolumeScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(DeviceScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

BENCHMARK_MAIN();
