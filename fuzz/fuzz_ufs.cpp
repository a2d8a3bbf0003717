// UFS directory and inode decoding, and both quick scans over arbitrary bytes
// laid out as a volume (superblock at 8192, the rest of the input after it).
#include <vector>

#include "FuzzSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "filesystems/ufs/UfsRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<UfsDirEntry> entries;
    ParseUfsDirectory(data, size, &entries);
    if (size >= 256) {
        UfsInode inode;
        ParseUfsInode(data, true, &inode);
        ParseUfsInode(data, false, &inode);
    }
    std::vector<uint8_t> image(2 << 20, 0);
    for (size_t i = 0; i < size && 8192 + i < image.size(); ++i) image[8192 + i] = data[i];
    std::string path = FuzzInputFile(image.data(), image.size());
    for (uint32_t type : {12u, 13u}) {
        Partition* volume = nullptr;
        PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, image.size(), type, 0), &volume);
        if (!volume) continue;
        RecoverImp engine;
        CRecoverScanResult* result = nullptr;
        engine.Scan(volume, &result, nullptr, nullptr);
        if (result) result->Release();
        volume->Release();
    }
    return 0;
}
