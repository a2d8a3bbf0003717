#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "DeepParseFileSystem.h"
#include "IRecover.h"

class KVWinSemaphore;
class ProgressReporter;

// One 64 KiB block of the volume with room before it for the sector held back
// from the block before.
struct SectorBuffer {
    uint8_t* data;
    uint32_t length;
    uint64_t first;
};

// The threaded deep scan of one volume: a reader thread fills a ring of
// blocks, a processor thread hands every sector to the scanners in ascending
// order, and afterwards a builder thread asks each scanner for its trees.
class AdvanceScanImpEx {
public:
    static const uint32_t RingSize = 5;
    static const uint32_t BlockSize = 65536;
    static const uint32_t LeadSize = 512;

    AdvanceScanImpEx(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                     const FileSystemTypeSet& types, const RawTypeSettings& raw, bool freeSpaceOnly);
    ~AdvanceScanImpEx();

    // Adds the scanners' trees to result; false only when the scan could not run
    // (no memory, a thread or semaphore the system would not make).
    bool Run(CRecoverScanResult* result);
    virtual bool ProcessSector(uint64_t sector, const uint8_t* data);
    virtual bool BuildResults();

    // Bodies of the reader and processor threads.
    void ReadProc();
    void ReadExtentsProc(ProgressReporter* reporter);
    void ProcessProc();

    // Appends a scanner after the selected ones; the driver owns it.
    void AddScanner(DeepParseFileSystem* scanner) { scanners.push_back(scanner); }

private:
    AdvanceScanImpEx(const AdvanceScanImpEx&);
    AdvanceScanImpEx& operator=(const AdvanceScanImpEx&);

    void SelectScanners();
    bool Stopping() const { return stopped.load() || CancelRequested(cancel); }
    bool RunThreads();
    void ListFreeSpace(ProgressReporter* reporter);
    SectorBuffer* NextBuffer(uint32_t* index);
    void ReadBlocks(ProgressReporter* reporter);
    void HandOn(const SectorBuffer& buffer, bool* held, uint64_t* heldSector, uint8_t* carry);
    bool IsFree(uint64_t sector) const;

    Partition* volume;
    const char* cancel;
    IRecoverSink* sink;
    int32_t mode;
    FileSystemTypeSet types;
    RawTypeSettings raw;
    bool freeSpaceOnly;
    SectionDatas* freeList;
    // The free list clipped to the volume, sorted, overlaps merged: {first, count}.
    std::vector<std::pair<uint64_t, uint64_t> > freeRuns;
    CRecoverScanResult* result;
    std::vector<DeepParseFileSystem*> scanners;
    std::vector<int32_t> kinds;
    KVWinSemaphore* freeBuffers;
    KVWinSemaphore* filledBuffers;
    std::vector<SectorBuffer> ring;
    std::atomic<uint64_t> readCount;
    std::atomic<uint64_t> processedCount;
    std::atomic<bool> readerDone;
    std::atomic<bool> processorDone;
    std::atomic<bool> builderDone;
    // Set when a thread failed: the others stop as on a cancel.
    std::atomic<bool> stopped;
};
