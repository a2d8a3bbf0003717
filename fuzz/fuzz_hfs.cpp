// HFS+ node decoding and the quick scan over arbitrary bytes: the input is a
// catalog node, and the start of a volume (header at 1024, catalog after it).
#include <vector>

#include "FuzzSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "filesystems/hfsplus/HfsRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HfsHeaderRecord tree{};
    tree.attributes = size ? data[0] : 0;
    tree.maxKeyLength = 516;
    for (uint32_t nodeSize : {512u, 4096u}) {
        if (size < nodeSize) break;
        ReadHfsLeafRecords(data, nodeSize, tree, [](const HfsLeafRecord&, void*) {}, nullptr);
        ReadHfsIndexChildren(data, nodeSize, tree, [](uint32_t, void*) {}, nullptr);
        IsHfsNodeDescriptor(data);
    }
    std::vector<uint8_t> image(1 << 20, 0);
    for (size_t i = 0; i < size && 1024 + i < image.size(); ++i) image[1024 + i] = data[i];
    std::string path = FuzzInputFile(image.data(), image.size());
    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, image.size(), 6, 0), &volume);
    if (!volume) return 0;
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    engine.Scan(volume, &result, nullptr, nullptr);
    if (result) result->Release();
    volume->Release();
    return 0;
}
