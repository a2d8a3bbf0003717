// Reads arbitrary bytes as a disk image: partition maps, the file-system probe
// and the volumes they yield. Sector 0 and its neighbours come from the input;
// the first input byte spreads the rest over the image so that extended chains
// and GPT arrays far from the start are reached too.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "varnis/Partition.h"
#include "PartitionManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Sector i of the input lands at sector i * stride of the image.
    size_t stride = 1 + data[0] % 64;
    std::vector<uint8_t> image;
    const uint8_t* rest = data + 1;
    size_t n = size - 1;
    for (size_t i = 0; i * 512 < n; ++i) {
        size_t at = i * stride * 512;
        size_t part = n - i * 512 < 512 ? n - i * 512 : 512;
        if (image.size() < at + part) image.resize(at + part);
        std::copy(rest + i * 512, rest + i * 512 + part, image.begin() + at);
    }
    // The second byte picks a map signature, so every reader is reached at once.
    if (image.size() < 512) image.resize(512);
    switch (size > 1 ? data[1] % 4 : 3) {
        case 0: image[0x1FE] = 0x55; image[0x1FF] = 0xAA; break;
        case 1: image[0x1C2] = 0xEE; break;
        case 2: image[0] = 'E'; image[1] = 'R'; break;
        default: break;
    }
    std::string path = FuzzInputFile(image.data(), image.size());
    std::vector<Partition*> volumes;
    PartitionManager::Instance()->EnumPartitions(path, &volumes);
    for (Partition* v : volumes) {
        uint8_t sector[512];
        v->ReadSectors(0, sector, sizeof sector, nullptr);
        v->Release();
    }
    return 0;
}
