// An ext volume of arbitrary bytes: superblock, group descriptors, inodes,
// block maps, extent trees and directory blocks all come from the input, and
// the quick scan and the deep scan's tree builder walk it.
#include <cstring>
#include <vector>

#include "varnis/FileNode.h"
#include "FuzzSupport.h"
#include "ScanHelpers.h"
#include "filesystems/ext/ExtFormat.h"
#include "filesystems/ext/ExtXDeepScan.h"
#include "filesystems/ext/ExtXLostPartition.h"
#include "filesystems/ext/ExtXParser.h"
#include "filesystems/ext/ExtXPartition.h"

namespace {

class MemoryVolume : public Partition {
public:
    MemoryVolume(const uint8_t* data, size_t size) : data(data), size(size) {
        property.length = size;
        property.type = 8;
    }
    PartProperty* GetProperty() override { return &property; }
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        if (ReadExtZeroExtent(first, buffer, count, got)) return true;
        if (first >= size / 512 + 1) return false;
        uint64_t at = first * 512;
        size_t n = at < size ? static_cast<size_t>(std::min<uint64_t>(count, size - at)) : 0;
        if (n) std::memcpy(buffer, data + at, n);
        return n == count;
    }
    const uint8_t* data;
    size_t size;
    PartProperty property;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CurrentSink = nullptr;
    MemoryVolume volume(data, size);
    // Lost volumes open the scanned volume's path themselves.
    volume.property.path = FuzzInputFile(data, size);
    CRecoverScanResult result(nullptr, nullptr);
    ExtXParser(&volume, nullptr, nullptr).Build(&result);

    ExtXDeepScan scan(&volume, nullptr, nullptr);
    for (size_t at = 0; at + 512 <= size; at += 512) scan.ParseSector(at / 512, data + at);
    scan.BuildResult(&result, nullptr, nullptr);
    for (FileNode*& root : result.roots) DeleteTree(&root);
    for (Partition* lost : scan.lostVolumes) lost->Release();

    if (size >= 1024) {
        std::vector<ExtDirEntry> entries;
        ReadExtDirBlock(data, 1024, data[0] & 1, &entries);
    }
    return 0;
}
