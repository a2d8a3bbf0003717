#pragma once

#include <cstdint>

#include "IRecover.h"

// The deep scan of a whole device or image, on the calling thread.
class AdvanceScanImp {
public:
    AdvanceScanImp(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                   const FileSystemTypeSet& types, const RawTypeSettings& raw);
    ~AdvanceScanImp();
    bool Run(CRecoverScanResult* result);

private:
    Partition* volume;
    const char* cancel;
    IRecoverSink* sink;
    int32_t mode;
    FileSystemTypeSet types;
    RawTypeSettings raw;
};
