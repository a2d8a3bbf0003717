#include "AdvanceScanImp.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "DeepScanners.h"
#include "KVThread.h"
#include "Progress.h"

// One chunk of the device in memory, with the 512 bytes behind it.
struct DeviceChunk {
    uint64_t offset;
    uint32_t bytes;  // of the device, at most one chunk
    std::vector<uint8_t> data;
};

namespace {

const uint32_t BlockSize = 65536;
// A reader fills one chunk at a time: large reads, and few hand-overs between threads.
const uint32_t ChunkSize = DeviceScanChunkBytes;
// Past a few readers the scanners, not the reading, set the pace, and each
// further reader only scatters the chunks over more caches.
const uint32_t MostReaders = 4;
// How often a calling thread that waits for a chunk looks at the cancel byte.
const uint32_t CancelPollMs = 20;

std::atomic<uint32_t> readerLimit(0);

// Where chunk k lies and what is read for it: the sectors of the chunk and, in
// modes 1 and 2, the sector after it; past the device's end the buffer is zero.
void ReadChunk(Partition* volume, uint64_t length, uint32_t behind, uint64_t k, DeviceChunk* chunk) {
    chunk->offset = k * ChunkSize;
    uint64_t left = length - chunk->offset;
    chunk->bytes = left < ChunkSize ? static_cast<uint32_t>(left) : ChunkSize;
    uint32_t whole = (chunk->bytes + 511) & ~511u;
    uint32_t wanted = left > ChunkSize ? ChunkSize + behind : whole;
    std::memset(chunk->data.data() + wanted, 0, chunk->data.size() - wanted);
    ReadVolumeBytes(volume, chunk->offset, length, chunk->data.data(), wanted);
}

// Reader threads fill a ring of chunks ahead of the calling thread, which takes
// them in device order. The ring holds two chunks more than there are readers,
// so memory stays the same whatever the device's size.
class ChunkRing {
public:
    ChunkRing(Partition* volume, uint64_t length, uint32_t behind, const char* cancel, uint32_t readers)
        : volume(volume),
          length(length),
          behind(behind),
          cancel(cancel),
          count((length + ChunkSize - 1) / ChunkSize),
          nextToRead(0),
          consumed(0),
          stopping(false) {
        slots.resize(readers + 2);
        for (Slot& s : slots) {
            s.chunk.data.assign(ChunkSize + 512, 0);
            s.filled = UINT64_MAX;
        }
        for (uint32_t r = 0; r < readers; ++r) threads.push_back(new Reader(this));
    }

    ~ChunkRing() {
        Stop();
        // Each thread ends before its object goes: the base's own wait would
        // come after the reader's part of the object is already gone.
        for (Reader* t : threads) t->Join();
        for (Reader* t : threads) delete t;
    }

    // False when not every reader could be started (the ring then reads nothing).
    bool Start() {
        for (Reader* t : threads)
            if (!t->Start()) {
                Stop();
                return false;
            }
        return true;
    }

    // Chunk k, once read; null when the scan was cancelled or stopped first.
    const DeviceChunk* Take(uint64_t k) {
        Slot& s = slots[k % slots.size()];
        std::unique_lock<std::mutex> hold(lock);
        while (s.filled != k) {
            if (stopping || CancelRequested(cancel)) return nullptr;
            filled.wait_for(hold, std::chrono::milliseconds(CancelPollMs));
        }
        return &s.chunk;
    }

    // The calling thread is done with chunk k: its slot takes a later chunk.
    void Give(uint64_t k) {
        std::lock_guard<std::mutex> hold(lock);
        slots[k % slots.size()].filled = UINT64_MAX;
        consumed = k + 1;
        room.notify_all();
    }

    void Stop() {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
        room.notify_all();
        filled.notify_all();
    }

private:
    struct Slot {
        DeviceChunk chunk;
        uint64_t filled;  // the chunk it holds, UINT64_MAX while free or being read
    };

    class Reader : public KVWinThread {
    public:
        explicit Reader(ChunkRing* ring) : ring(ring) {}
        void Run() override { ring->ReadChunks(); }

    private:
        ChunkRing* ring;
    };

    void ReadChunks() {
        try {
            ReadUntilDone();
        } catch (...) {
            // The calling thread learns that no further chunk comes.
            Stop();
        }
    }

    void ReadUntilDone() {
        for (;;) {
            uint64_t k;
            Slot* s;
            {
                std::unique_lock<std::mutex> hold(lock);
                if (stopping || nextToRead >= count) return;
                k = nextToRead++;
                // Chunk k takes the slot of chunk k - ring size once that one is handed back.
                while (!stopping && k >= consumed + slots.size()) room.wait(hold);
                if (stopping) return;
                s = &slots[k % slots.size()];
            }
            if (CancelRequested(cancel)) return;
            ReadChunk(volume, length, behind, k, &s->chunk);
            std::lock_guard<std::mutex> hold(lock);
            s->filled = k;
            filled.notify_all();
        }
    }

    Partition* volume;
    uint64_t length;
    uint32_t behind;
    const char* cancel;
    uint64_t count;
    std::vector<Slot> slots;
    std::vector<Reader*> threads;
    std::mutex lock;
    std::condition_variable room;
    std::condition_variable filled;
    uint64_t nextToRead;
    uint64_t consumed;
    bool stopping;
};

}  // namespace

void SetDeviceScanReaders(uint32_t readers) { readerLimit = readers; }

uint32_t DeviceScanReaders() {
    uint32_t readers = readerLimit;
    if (readers == 0) readers = std::thread::hardware_concurrency();
    return std::max(1u, std::min(readers, MostReaders));
}

AdvanceScanImp::AdvanceScanImp(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                               const FileSystemTypeSet& types, const RawTypeSettings& raw)
    : volume(volume), cancel(cancel), sink(sink), mode(mode), types(types), raw(raw) {
    SelectScanners();
}

AdvanceScanImp::~AdvanceScanImp() {
    for (DeepParseFileSystem* scanner : scanners) delete scanner;
}

void AdvanceScanImp::SelectScanners() { CreateDeepScanners(volume, cancel, sink, mode, types, raw, &scanners); }

bool AdvanceScanImp::Run(CRecoverScanResult* result) {
    if (CancelRequested(cancel)) return false;
    if (volume && (mode == ScanModeFileSystems || mode == ScanModeSignatures || mode == ScanModeBoth)) {
        try {
            ReadDevice();
        } catch (...) {
            // A scanner that failed on a sector still builds from what it saw.
        }
        // Scanners build from what they saw, also after a cancel during reading.
        for (size_t k = 0; k < scanners.size(); ++k) {
            try {
                BuildScannerResult(scanners[k], k, scanners.size(), 70, 30, result, sink);
            } catch (...) {
            }
        }
    }
    if (sink) sink->OnProgress(100.0);
    return true;
}

void AdvanceScanImp::ReadDevice() {
    uint64_t length = VolumeLength(volume);
    ProgressStages stages;
    BuildProgressStages(&stages, 70, 0);
    ProgressReporter reporter(&stages, sink);
    reporter.SetStage(0);
    // The signature recognisers may look into the sector after a block's last one.
    const uint32_t behind = mode == ScanModeFileSystems ? 0 : 512;
    uint64_t chunks = (length + ChunkSize - 1) / ChunkSize;
    uint32_t readers = DeviceScanReaders();
    if (chunks < 2) readers = 1;

    ChunkRing* ring = nullptr;
    DeviceChunk own;
    try {
        if (readers > 1) {
            ring = new ChunkRing(volume, length, behind, cancel, readers);
            if (!ring->Start()) {
                delete ring;
                ring = nullptr;
            }
        }
        if (!ring) own.data.assign(ChunkSize + 512, 0);
    } catch (...) {
        delete ring;
        return;
    }

    for (uint64_t k = 0; k < chunks && !CancelRequested(cancel); ++k) {
        const DeviceChunk* chunk = &own;
        if (ring) chunk = ring->Take(k);
        else ReadChunk(volume, length, behind, k, &own);
        if (!chunk) break;
        try {
            HandOn(*chunk, length, &reporter);
        } catch (...) {
            delete ring;
            throw;
        }
        if (ring) ring->Give(k);
    }
    delete ring;
}

// Every sector of the chunk to every scanner, block by block as the progress counts them.
void AdvanceScanImp::HandOn(const DeviceChunk& chunk, uint64_t length, ProgressReporter* reporter) {
    uint32_t whole = (chunk.bytes + 511) & ~511u;
    for (uint32_t block = 0; block < whole; block += BlockSize) {
        if (CancelRequested(cancel)) return;
        uint64_t offset = chunk.offset + block;
        reporter->Report(static_cast<double>(offset) * 100.0 / static_cast<double>(length));
        uint32_t end = std::min(whole, block + BlockSize);
        for (uint32_t f = block; f < end && !CancelRequested(cancel); f += 512)
            for (DeepParseFileSystem* scanner : scanners)
                scanner->ParseSector((chunk.offset + f) / 512, chunk.data.data() + f);
    }
}
