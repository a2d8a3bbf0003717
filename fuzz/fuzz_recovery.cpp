// Recovery of found files over an in-memory image: the quick scan of the file
// system the first input byte names lists the files, and each is copied out
// through its extents into an in-memory output file and read at its edges.
// Bytes 4 on are the image as sparse sector records.
#include <cstdint>

#include "FuzzSupport.h"
#include "varnis/IRecover.h"
#include "PartitionManager.h"
#include "RecoverImp.h"

namespace {

const uint32_t kTypes[] = {FsFat12, FsFat16, FsFat32, FsExFat, FsNtfs, FsHfsPlus, FsExt, FsIso9660, FsUdf, FsUfs1, FsUfs2};
// Images up to 4 MiB; a copy never grows past its volume.
const uint32_t kRecoverySectors = 8192;
const int kMostFiles = 32;

void RecoverTree(RecoverImp& engine, FileNode* node, const std::string& output, int* left) {
    for (; node && *left > 0; node = node->nextSibling) {
        if (node->directory) {
            RecoverTree(engine, node->firstChild, output, left);
            continue;
        }
        --*left;
        engine.RecoverFile(node, &output, nullptr, nullptr);
        uint8_t buffer[1536];
        const uint64_t edges[] = {0, node->size / 2 / 512 * 512, node->size ? (node->size - 1) / 512 * 512 : 0,
                                  node->size / 512 * 512 + 512};
        for (uint64_t at : edges) engine.ReadFileData(node, at, buffer, sizeof buffer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static FuzzMemoryFile image("varnis_fuzz_image");
    static FuzzMemoryFile copy("varnis_fuzz_copy");
    const uint64_t length = FuzzSparseImage(image, data + 4, size - 4, kRecoverySectors, 8);
    const uint32_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];

    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", image.Path(), 0, length, type, 0), &volume);
    if (!volume) return 0;
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    engine.Scan(volume, &result, nullptr, nullptr);
    if (result) {
        int left = kMostFiles;
        for (FileNode* root : result->roots) RecoverTree(engine, root->firstChild, copy.Path(), &left);
        result->Release();
    }
    volume->Release();
    return 0;
}
