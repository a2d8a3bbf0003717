// A quick scan of NTFS volumes of 100,000 and of a million small files, 1000
// to a folder, beside fls -r -p. The images are made once into the build tree
// (the million-file one takes some minutes); --benchmark_filter=100k for a
// quick run. Time per file should not grow with the number of files.
#include "QuickScanBench.h"
#include "filesystems/FileSystems.h"

namespace {

void BM_NtfsQuickScan100k(benchmark::State& state) {
    static QuickScanImage image("bench-ntfs/100k.img", "make-ntfs-bench.sh", "100");
    RunQuickScanBenchmark(state, image, RunNtfsParser);
}
BENCHMARK(BM_NtfsQuickScan100k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_NtfsQuickScanMillion(benchmark::State& state) {
    static QuickScanImage image("bench-ntfs/1m.img", "make-ntfs-bench.sh", "1000");
    RunQuickScanBenchmark(state, image, RunNtfsParser);
}
BENCHMARK(BM_NtfsQuickScanMillion)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
