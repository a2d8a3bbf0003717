// ISO 9660 and UDF tree readers over arbitrary bytes, laid out as a disc image:
// the input fills the volume from sector 64 (ISO) and from block 256 (UDF anchor) on.
#include <vector>

#include "FuzzSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(1 << 20, 0);
    for (size_t i = 0; i < size && 32768 + i < image.size(); ++i) image[32768 + i] = data[i];
    for (size_t i = 0; i < size && 524288 + i < image.size(); ++i) image[524288 + i] ^= data[i];
    std::string path = FuzzInputFile(image.data(), image.size());
    for (uint32_t type : {10u, 11u}) {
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
