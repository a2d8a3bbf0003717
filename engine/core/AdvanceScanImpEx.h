#pragma once

#include <cstdint>

#include "IRecover.h"

// The threaded deep scan of one volume.
class AdvanceScanImpEx {
public:
    AdvanceScanImpEx(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                     const FileSystemTypeSet& types, const RawTypeSettings& raw, bool freeSpaceOnly);
    ~AdvanceScanImpEx();
    bool Run(CRecoverScanResult* result);

private:
    Partition* volume;
    const char* cancel;
    IRecoverSink* sink;
    int32_t mode;
    FileSystemTypeSet types;
    RawTypeSettings raw;
    bool freeSpaceOnly;
};
