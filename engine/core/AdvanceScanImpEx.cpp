/*
 * Deep-scans one volume through a ring of five buffers. The reader thread fills slots in ring
 * order and posts filledBuffers; the processor thread takes them in the same order, passes their
 * sectors to the scanners and posts freeBuffers. Each side keeps its own slot index, so the two
 * semaphores and the counts of read and processed blocks hold them in step. The builder thread
 * starts after both have been joined, so scanners are not fed while they build. A cancel or the
 * stopped flag ends the work at the next check, and the ring is freed after the joins.
 */
#include "AdvanceScanImpEx.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "DeepScanners.h"
#include "KVThread.h"
#include "Progress.h"

namespace {

const uint32_t BufferSize = AdvanceScanImpEx::LeadSize + AdvanceScanImpEx::BlockSize;
const uint32_t ReadingPollMs = 100;
const uint32_t BuildingPollMs = 1;

// Borrows the driver, which outlives it: the thread object is a local of RunThreads and is joined
// there once started.
class ReadThread : public KVWinThread {
public:
    explicit ReadThread(AdvanceScanImpEx* driver) : driver(driver) {}
    void Run() override { driver->ReadProc(); }

private:
    AdvanceScanImpEx* driver;
};

class ProcessThread : public KVWinThread {
public:
    explicit ProcessThread(AdvanceScanImpEx* driver) : driver(driver) {}
    void Run() override { driver->ProcessProc(); }

private:
    AdvanceScanImpEx* driver;
};

class BuildTreeThread : public KVWinThread {
public:
    explicit BuildTreeThread(AdvanceScanImpEx* driver) : driver(driver) {}
    void Run() override { driver->BuildResults(); }

private:
    AdvanceScanImpEx* driver;
};

}  // namespace

AdvanceScanImpEx::AdvanceScanImpEx(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                                   const FileSystemTypeSet& types, const RawTypeSettings& raw, bool freeSpaceOnly)
    : volume(volume),
      cancel(cancel),
      sink(sink),
      mode(mode),
      types(types),
      raw(raw),
      freeSpaceOnly(freeSpaceOnly),
      freeList(nullptr),
      result(nullptr),
      freeBuffers(nullptr),
      filledBuffers(nullptr),
      readCount(0),
      processedCount(0),
      readerDone(false),
      processorDone(false),
      builderDone(false),
      stopped(false) {
    SelectScanners();
}

AdvanceScanImpEx::~AdvanceScanImpEx() {
    for (DeepParseFileSystem* scanner : scanners) delete scanner;
    if (freeList) freeList->Release();
}

void AdvanceScanImpEx::SelectScanners() { CreateDeepScanners(volume, cancel, sink, mode, types, raw, &scanners); }

bool AdvanceScanImpEx::Run(CRecoverScanResult* target) {
    result = target;
    readCount = 0;
    processedCount = 0;
    readerDone = false;
    processorDone = false;
    builderDone = false;
    stopped = false;
    kinds.clear();
    // Asking once here spares ProcessSector a virtual call per scanner for every sector.
    for (DeepParseFileSystem* scanner : scanners) kinds.push_back(scanner->GetKind());

    bool ok = volume != nullptr;
    if (ok) {
        try {
            // The slots start with null data so that, if an allocation below throws, the cleanup
            // at the end can delete[] every slot alike.
            ring.assign(RingSize, SectorBuffer{nullptr, 0, 0});
            for (SectorBuffer& b : ring) b.data = new uint8_t[BufferSize]();
            freeBuffers = new KVWinSemaphore(RingSize);
            filledBuffers = new KVWinSemaphore(0);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        ok = ok && freeBuffers && filledBuffers && freeBuffers->Valid() && filledBuffers->Valid();
        if (ok) ok = RunThreads();
    }

    // Reached on success, on cancel and on failure, even with a null volume, so the sink still
    // sees the progress end.
    if (sink) sink->OnProgress(100.0);

    // No thread uses the ring any more: RunThreads returns only after joining those it started.
    for (SectorBuffer& b : ring) delete[] b.data;
    ring.clear();
    delete freeBuffers;
    delete filledBuffers;
    freeBuffers = nullptr;
    filledBuffers = nullptr;
    return ok;
}

// Returns false for a thread that would not start or one that failed, but true for a cancel, which
// counts as a scan that ran. The order of the two checks after the joins matters: a failure is
// reported even if a cancel came as well.
bool AdvanceScanImpEx::RunThreads() {
    ReadThread reader(this);
    ProcessThread processor(this);
    BuildTreeThread builder(this);

    if (!reader.Start()) return false;
    if (!processor.Start()) {
        // A reader with no processor waits for a free buffer: wake it to stop.
        stopped = true;
        // The flag must be set before this post, because NextBuffer tests it right after its wait
        // returns.
        freeBuffers->Post();
        reader.Join();
        return false;
    }
    // The threads stop at their own polls of the cancel byte; this thread only waits for them.
    while (!processor.Wait(ReadingPollMs)) {
        if (CancelRequested(cancel)) break;
    }
    reader.Join();
    processor.Join();
    if (stopped) return false;
    if (CancelRequested(cancel)) return true;

    // The trees are built only now, when the scanners have seen their last sector and nothing else
    // touches them.
    if (!builder.Start()) return false;
    while (!builder.Wait(BuildingPollMs)) {
        if (CancelRequested(cancel)) break;
    }
    builder.Join();
    return true;
}

void AdvanceScanImpEx::ListFreeSpace(ProgressReporter* reporter) {
    SectionDatas* list = nullptr;
    volume->GetFreeSections(&list, reporter, ReportProgress);
    if (freeList) freeList->Release();
    freeList = list;
    freeRuns.clear();
    if (!list) return;
    // A damaged allocation map may name sectors past the end, out of order or twice.
    uint64_t sectors = (VolumeLength(volume) + 511) / 512;
    for (const SectionData& e : list->extents) {
        if (e.count == 0 || e.first >= sectors) continue;
        // Clipping to the volume's end also keeps first + count from overflowing in the merge
        // below.
        uint64_t count = std::min<uint64_t>(e.count, sectors - e.first);
        freeRuns.push_back(std::make_pair(e.first, count));
    }
    // Sorting by first sector lets one pass merge in place: kept never passes k, so no unread run
    // is overwritten.
    std::sort(freeRuns.begin(), freeRuns.end());
    size_t kept = 0;
    for (size_t k = 0; k < freeRuns.size(); ++k) {
        if (kept > 0) {
            std::pair<uint64_t, uint64_t>& last = freeRuns[kept - 1];
            if (freeRuns[k].first < last.first + last.second) {
                // Overlapping runs {10, 5} and {12, 10} become {10, 12}, since 12 + 10 - 10 = 12;
                // max keeps the longer end when one run lies inside the other. Runs that merely
                // touch, such as {10, 5} and {15, 5}, stay separate.
                last.second = std::max(last.second, freeRuns[k].first + freeRuns[k].second - last.first);
                continue;
            }
        }
        freeRuns[kept++] = freeRuns[k];
    }
    freeRuns.resize(kept);
}

bool AdvanceScanImpEx::IsFree(uint64_t sector) const {
    // Paired with the largest count, the key sorts after any run starting at this sector, so the
    // run before the result is the last one starting at or below it. With {10, 12}, sector 21 is
    // free (11 < 12) and sector 22 is not.
    auto after = std::upper_bound(freeRuns.begin(), freeRuns.end(),
                                  std::make_pair(sector, ~static_cast<uint64_t>(0)));
    if (after == freeRuns.begin()) return false;
    --after;
    return sector - after->first < after->second;
}

// Waits for a free slot and steps to it; null means stop. The index is advanced before use, so the
// first block goes into slot 1, which is also where ProcessProc starts.
SectorBuffer* AdvanceScanImpEx::NextBuffer(uint32_t* index) {
    if (!freeBuffers->Wait() || Stopping()) return nullptr;
    *index = (*index + 1) % RingSize;
    return &ring[*index];
}

void AdvanceScanImpEx::ReadProc() {
    try {
        ProgressStages stages;
        BuildProgressStages(&stages, 95, 0);
        ProgressReporter reporter(&stages, sink, cancel);
        // With signatures alone, only the free runs need reading. Otherwise the whole volume is
        // read, and ProcessSector keeps used sectors from the scanners of kind 1.
        if (freeSpaceOnly && mode == ScanModeSignatures) {
            stages.Rebuild(5, 95, 0);
            ReadExtentsProc(&reporter);
        } else {
            reporter.SetStage(0);
            if (freeSpaceOnly) {
                stages.Rebuild(5, 95, 0);
                reporter.SetStage(0);
                ListFreeSpace(&reporter);
                reporter.SetStage(1);
            }
            ReadBlocks(&reporter);
        }
    } catch (...) {
        stopped = true;
    }
    // Set before the post, so that a processor woken by it, or looping once more, already sees
    // that the reader has ended.
    readerDone = true;
    // A processor waiting for a block learns this way that no more will come.
    filledBuffers->Post();
}

void AdvanceScanImpEx::ReadBlocks(ProgressReporter* reporter) {
    uint64_t length = VolumeLength(volume);
    uint32_t index = 0;
    for (uint64_t offset = 0; offset < length; offset += BlockSize) {
        if (Stopping()) break;
        reporter->Report(static_cast<double>(offset) * 100.0 / static_cast<double>(length));
        SectorBuffer* b = NextBuffer(&index);
        if (!b) break;
        uint64_t left = length - offset;
        uint32_t bytes = left < BlockSize ? static_cast<uint32_t>(left) : BlockSize;
        // Rounded up to whole sectors: a tail of 700 bytes becomes 1024, and ReadVolumeBytes
        // zeroes the part past the end.
        b->length = (bytes + 511) & ~511u;
        b->first = offset / 512;
        ReadVolumeBytes(volume, offset, length, b->data + LeadSize, b->length);
        // Counted before the post: the processor takes equal counts after a wake-up to mean that
        // no block is left.
        ++readCount;
        filledBuffers->Post();
    }
}

void AdvanceScanImpEx::ReadExtentsProc(ProgressReporter* reporter) {
    reporter->SetStage(0);
    ListFreeSpace(reporter);
    reporter->SetStage(1);
    uint64_t length = VolumeLength(volume);
    uint64_t total = 0;
    for (const auto& run : freeRuns) total += run.second;
    uint64_t done = 0;
    uint32_t index = 0;
    const uint64_t blockSectors = BlockSize / 512;
    for (const auto& run : freeRuns) {
        // A run longer than a block is split: 300 sectors are read as 128, 128 and 44. A block
        // never spans two runs.
        for (uint64_t j = 0; j < run.second; j += blockSectors) {
            if (Stopping()) return;
            SectorBuffer* b = NextBuffer(&index);
            if (!b) return;
            uint64_t sectors = std::min(blockSectors, run.second - j);
            b->length = static_cast<uint32_t>(sectors * 512);
            b->first = run.first + j;
            done += sectors;
            reporter->Report(static_cast<double>(done) * 100.0 / static_cast<double>(total));
            ReadVolumeBytes(volume, b->first * 512, length, b->data + LeadSize, b->length);
            ++readCount;
            filledBuffers->Post();
        }
    }
}

void AdvanceScanImpEx::ProcessProc() {
    // The held-back sector, and readable bytes behind it when it is handed on alone.
    uint8_t carry[1024];
    std::memset(carry, 0, sizeof carry);
    bool held = false;
    uint64_t heldSector = 0;
    uint32_t index = 0;
    for (;;) {
        if (readerDone && processedCount == readCount) break;
        filledBuffers->Wait();
        // Only the reader's last wake-up finds no filled block.
        if (processedCount == readCount) break;
        index = (index + 1) % RingSize;
        // When stopping, blocks are still taken and their slots given back, so a reader waiting in
        // NextBuffer wakes and leaves.
        if (!Stopping()) {
            try {
                HandOn(ring[index], &held, &heldSector, carry);
            } catch (...) {
                stopped = true;
            }
        }
        ++processedCount;
        freeBuffers->Post();
    }
    // The last sector of all has no successor to bring it out of HandOn. The second half of carry
    // is still zero, so a scanner looking past the sector finds zeros.
    if (held && !Stopping()) {
        try {
            ProcessSector(heldSector, carry);
        } catch (...) {
            stopped = true;
        }
    }
    processorDone = true;
}

// Holds back the block's last sector so that it meets its successor in memory
// when the next block continues it.
void AdvanceScanImpEx::HandOn(const SectorBuffer& b, bool* held, uint64_t* heldSector, uint8_t* carry) {
    // A shorter block would make the unsigned runLength below wrap around.
    if (b.length < 512) return;
    uint8_t* start;
    uint64_t first;
    uint32_t runLength;
    if (*held && *heldSector + 1 == b.first) {
        // The held sector goes into the lead space just before this block. After block 0 to 127
        // sector 127 is held; the block at 128 then hands on 127 to 254 and holds 255.
        std::memcpy(b.data, carry, 512);
        start = b.data;
        first = *heldSector;
        runLength = b.length;
    } else {
        // A gap follows the held sector, so it goes out alone, before the new block, to keep the
        // order ascending.
        if (*held) ProcessSector(*heldSector, carry);
        start = b.data + LeadSize;
        first = b.first;
        runLength = b.length - 512;
    }
    *held = true;
    *heldSector = first + runLength / 512;
    // Saved before the scanners run; the slot is reused once ProcessProc posts it.
    std::memcpy(carry, start + runLength, 512);
    for (uint32_t f = 0; f < runLength && !Stopping(); f += 512) ProcessSector(first + f / 512, start + f);
}

bool AdvanceScanImpEx::ProcessSector(uint64_t sector, const uint8_t* data) {
    int free = -1;
    for (size_t k = 0; k < scanners.size(); ++k) {
        int32_t kind = k < kinds.size() ? kinds[k] : scanners[k]->GetKind();
        if (kind == 1 && freeSpaceOnly) {
            // Looked up at most once per sector, and only when a scanner of kind 1 is reached.
            if (free < 0) free = IsFree(sector) ? 1 : 0;
            if (!free) continue;
        }
        scanners[k]->ParseSector(sector, data);
    }
    return true;
}

bool AdvanceScanImpEx::BuildResults() {
    size_t count = scanners.size();
    for (size_t k = 0; k < count && !Stopping(); ++k) {
        try {
            BuildScannerResult(scanners[k], k, count, 95, 5, result, sink);
        } catch (...) {
            // One scanner's failure leaves the others' trees.
        }
    }
    builderDone = true;
    return true;
}
