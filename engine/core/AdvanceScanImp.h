#pragma once

#include <cstdint>
#include <vector>

#include "DeepParseFileSystem.h"
#include "IRecover.h"

struct DeviceChunk;
class ProgressReporter;

// A device scan reads its device in chunks of this many bytes (16 blocks of 64 KiB).
const uint32_t DeviceScanChunkBytes = 1u << 20;

// How many threads read a device scan ahead of its scanners: 0 (the default)
// one per processor, at most 4; 1 reads on the calling thread between the
// chunks it hands on. The scanners always run on the calling thread.
void SetDeviceScanReaders(uint32_t readers);
uint32_t DeviceScanReaders();

// The deep scan of a whole device or image: the scanners run on the calling thread.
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
    void HandOn(const DeviceChunk& chunk, uint64_t length, ProgressReporter* reporter);

    Partition* volume;
    const char* cancel;
    IRecoverSink* sink;
    int32_t mode;
    FileSystemTypeSet types;
    RawTypeSettings raw;
    std::vector<DeepParseFileSystem*> scanners;
};
