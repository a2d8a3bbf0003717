// exFAT entry-set decoding, sector classification and the quick scan over
// arbitrary bytes: the input is both a run of directory entries and the start
// of a volume image (boot sector, FAT and cluster heap).
#include <vector>

#include "FuzzSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "filesystems/exfat/ExFatDeepScan.h"
#include "filesystems/exfat/ExFatEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ExFatPending pending, done;
    for (size_t at = 0; at + 32 <= size; at += 32) {
        ExFatEntryToNode(data + at, pending, &done);
        if (done.node) done.node->Release();
    }
    if (pending.node) pending.node->Release();
    for (size_t at = 0; at + 512 <= size; at += 512) {
        bool root = false;
        ExFatDeepScan::ClassifyDirSector(data + at, &root);
    }

    std::vector<uint8_t> image(1 << 20, 0);
    std::copy(data, data + (size < image.size() ? size : image.size()), image.begin());
    std::string path = FuzzInputFile(image.data(), image.size());
    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, image.size(), 3, 0), &volume);
    if (!volume) return 0;
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    engine.Scan(volume, &result, nullptr, nullptr);
    if (result) result->Release();
    SectionDatas* free = nullptr;
    volume->GetFreeSections(&free, nullptr, nullptr);
    if (free) free->Release();
    volume->Release();
    return 0;
}
