#pragma once

#include <cstdint>
#include <vector>

#include "DeepParseFileSystem.h"
#include "IRecover.h"

// The deep scan of a whole device or image, on the calling thread.
class AdvanceScanImp {
public:
    AdvanceScanImp(Partition* volume, const char* cancel, IRecoverSink* sink, int32_t mode,
                   const FileSystemTypeSet& types, const RawTypeSettings& raw);
    ~AdvanceScanImp();
    // False, doing nothing, when the scan was cancelled before it began.
    bool Run(CRecoverScanResult* result);

    // Appends a scanner after the selected ones; the driver owns it.
    void AddScanner(DeepParseFileSystem* scanner) { scanners.push_back(scanner); }

private:
    AdvanceScanImp(const AdvanceScanImp&);
    AdvanceScanImp& operator=(const AdvanceScanImp&);

    void SelectScanners();
    void ReadDevice();

    Partition* volume;
    const char* cancel;
    IRecoverSink* sink;
    int32_t mode;
    FileSystemTypeSet types;
    RawTypeSettings raw;
    std::vector<DeepParseFileSystem*> scanners;
};
