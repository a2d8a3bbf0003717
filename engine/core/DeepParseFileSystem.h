#pragma once

#include <cstdint>

#include "Partition.h"

class IRecoverSink;
class CRecoverScanResult;

// The caller's cancel byte is set from another thread while scans read it.
inline bool CancelRequested(const char* cancel) { return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0; }

// Every deep scanner: sees each 512-byte sector of a volume once, in ascending
// order, then adds what it found to the result.
class DeepParseFileSystem {
public:
    DeepParseFileSystem(Partition* volume, const char* cancel, IRecoverSink* sink)
        : sink(sink), volume(volume), cancel(cancel) {}
    virtual ~DeepParseFileSystem() {}
    virtual void ParseSector(uint64_t sector, const uint8_t* data) {}
    virtual bool BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) { return true; }
    virtual int32_t GetKind() { return 0; }

protected:
    bool Cancelled() const { return CancelRequested(cancel); }

    IRecoverSink* sink;
    Partition* volume;
    const char* cancel;
};
