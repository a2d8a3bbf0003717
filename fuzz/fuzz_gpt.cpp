// GUID partition tables whose checksums hold, from arbitrary bytes: the input's
// first sector is the backup header at the image's last sector, the rest its
// entry array. The harness signs the header and the array, so the checked
// headers, the search for the backup and the entry listing are all reached; the
// first input byte chooses whether the primary header is gone, a signed copy or
// a copy damaged after signing (which leads to the backup through its own link).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "varnis/Partition.h"
#include "PartitionManager.h"

namespace {

void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

void PutLE64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Signs the header sector at `at` over the array it names, where that lies in the image.
void Sign(std::vector<uint8_t>& image, size_t at) {
    std::memcpy(&image[at], "EFI PART", 8);
    uint32_t headerSize = LE32(image, at + 0x0C);
    if (headerSize < 92 || headerSize > 512) PutLE32(image, at + 0x0C, headerSize = 92);
    uint64_t arraySector = 0;
    for (int i = 7; i >= 0; --i) arraySector = arraySector << 8 | image[at + 0x48 + i];
    uint64_t bytes = uint64_t(LE32(image, at + 0x50)) * LE32(image, at + 0x54);
    if (arraySector < image.size() / 512 && bytes <= image.size() - arraySector * 512)
        PutLE32(image, at + 0x58, GptCrc32(&image[arraySector * 512], size_t(bytes)));
    PutLE32(image, at + 0x10, 0);
    PutLE32(image, at + 0x10, GptCrc32(&image[at], headerSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool primaryCopy = data[0] & 1;
    const bool arrayAtStart = data[0] & 2;
    const bool primaryDamaged = data[0] & 4;
    data += 1;
    size -= 1;
    const size_t headerBytes = std::min<size_t>(size, 512);
    const size_t arrayBytes = size - headerBytes;
    // Protective record, primary header, entries, the backup header last.
    const size_t sectors = 2 + std::max<size_t>((arrayBytes + 511) / 512, 1) + 1;
    std::vector<uint8_t> image(sectors * 512, 0);
    image[0x1C2] = 0xEE;
    image[0x1FE] = 0x55;
    image[0x1FF] = 0xAA;
    const size_t backup = (sectors - 1) * 512;
    std::memcpy(&image[backup], data, headerBytes);
    std::memcpy(&image[2 * 512], data + headerBytes, arrayBytes);
    if (arrayAtStart) PutLE64(image, backup + 0x48, 2);
    Sign(image, backup);
    if (primaryCopy) {
        std::memcpy(&image[512], &image[backup], 512);
        PutLE64(image, 512 + 0x20, sectors - 1);
        Sign(image, 512);
        if (primaryDamaged) image[512 + 0x30] ^= 0xFF;
    }
    const std::string path = FuzzInputFile(image.data(), image.size());
    std::vector<Partition*> volumes;
    PartitionManager::Instance()->EnumPartitions(path, &volumes);
    for (Partition* v : volumes) v->Release();
    return 0;
}
