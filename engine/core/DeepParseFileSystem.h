#pragma once

#include <cstdint>

#include "Partition.h"

class IRecoverSink;
class CRecoverScanResult;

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
    bool Cancelled() const { return cancel && *cancel; }

    IRecoverSink* sink;
    Partition* volume;
    const char* cancel;
};
