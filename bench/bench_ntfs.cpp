// A quick scan of an NTFS volume of 100,000 files beside fls -r.
#include "QuickScanBench.h"
#include "filesystems/FileSystems.h"

namespace {

void BM_NtfsQuickScan(benchmark::State& state) {
    static QuickScanImage image("bench-ntfs/100k.img", "make-ntfs-bench.sh");
    RunQuickScanBenchmark(state, image, RunNtfsParser);
}
BENCHMARK(BM_NtfsQuickScan)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
