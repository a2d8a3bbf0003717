// A quick scan of an ext4 volume of 100,000 files beside fls -r -p.
#include "QuickScanBench.h"
#include "filesystems/FileSystems.h"

namespace {

void BM_ExtQuickScan(benchmark::State& state) {
    static QuickScanImage image("bench-ext/100k.img", "make-ext-bench.sh");
    RunQuickScanBenchmark(state, image, RunExtXParser);
}
BENCHMARK(BM_ExtQuickScan)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
