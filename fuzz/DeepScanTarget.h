#pragma once
// A deep scan of one file system over an in-memory image, run the way the scan
// page runs it. The first input byte chooses the scan: bits 0-1 the mode
// (file systems, signatures, both), bit 2 free space only, bit 3 the whole
// device (lost volumes) instead of the volume; bytes 4 on are the image as
// sparse sector records. Define FUZZ_FILE_SYSTEM to the type code before including.

#include <cstdio>
#include <set>

#include "FuzzSupport.h"
#include "varnis/IRecover.h"
#include "PartitionManager.h"
#include "RecoverImp.h"

#ifndef FUZZ_FILE_SYSTEM
#error FUZZ_FILE_SYSTEM names the file system
#endif

namespace {

// Images up to 4 MiB keep an execution in the milliseconds.
const uint32_t kDeepScanSectors = 8192;

// A sink that keeps every file and counts, like the scan page's.
class CountingSink : public IRecoverSink {
public:
    void OnProgress(double percent) override {
        if (percent < 0 || percent > 100.0001) __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The dynamic-disk parser writes its diagnostics to standard output.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

// Reads every found file's start, frees the result, then the volumes the scan
// rebuilt: the program keeps those for its whole life, thousands of executions cannot.
void ReleaseResult(RecoverImp& engine, CRecoverScanResult* result, Partition* scanned) {
    uint8_t buffer[4096];
    std::set<Partition*> rebuilt;
    for (FileNode* root : result->roots) {
        if (root->volume && root->volume != scanned) rebuilt.insert(root->volume);
        for (FileNode* node = root->firstChild; node; node = node->nextSibling)
            if (!node->directory) engine.ReadFileData(node, 0, buffer, sizeof buffer);
    }
    result->Release();
    for (Partition* lost : rebuilt) lost->Release();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t flags = data[0];
    static FuzzMemoryFile image("varnis_fuzz_image");
    const uint64_t length = FuzzSparseImage(image, data + 4, size - 4, kDeepScanSectors, 8);
    const std::string path = image.Path();

    FileSystemTypeSet types{FUZZ_FILE_SYSTEM};
    RawTypeSettings raw;
    for (int32_t id = 0; id < 62; ++id) raw[id] = RawTypeSetting{true, 1u << 20};
    const int32_t mode = (flags & 3) == 3 ? ScanModeFileSystems : flags & 3;
    const bool freeSpaceOnly = (flags & 4) != 0;

    RecoverImp engine;
    CountingSink sink;
    CRecoverScanResult* result = nullptr;
    if (flags & 8) {
        engine.AdvanceScanDevice(&path, &result, mode, &types, &raw, nullptr, &sink);
        if (result) ReleaseResult(engine, result, nullptr);
        return 0;
    }
    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, length, FUZZ_FILE_SYSTEM, 0),
                                                  &volume);
    if (!volume) return 0;
    engine.AdvanceScan(volume, &result, mode, &types, &raw, freeSpaceOnly, nullptr, &sink);
    if (result) ReleaseResult(engine, result, volume);
    volume->Release();
    return 0;
}
