// Decodes arbitrary bytes as LZNT1 compression units, and reads a compressed
// found file whose unit and extents come from the input, over a volume that
// holds the input itself.
#include <cstring>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/Partition.h"
#include "Recovery.h"
#include "filesystems/ntfs/Lznt1.h"

namespace {

class MemoryVolume : public Partition {
public:
    MemoryVolume(const uint8_t* data, size_t size) : data(data), size(size) { property.length = size; }
    PartProperty* GetProperty() override { return &property; }
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        uint64_t at = first < size / 512 ? first * 512 : size;
        size_t n = size - at < count ? static_cast<size_t>(size - at) : count;
        if (n) std::memcpy(buffer, data + at, n);
        if (got) *got = static_cast<uint32_t>(n);
        return n == count;
    }

private:
    const uint8_t* data;
    size_t size;
    PartProperty property;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> out(65536 + 64);
    const size_t lengths[] = {65536, 8192, size ? data[0] * 37u : 0u};
    for (size_t length : lengths) {
        size_t produced = 0;
        Lznt1Decompress(data, size, out.data(), length, &produced);
        if (produced > length) __builtin_trap();
    }

    // Byte 0 picks the unit; then up to 32 extents of two bytes: bit 7 a hole,
    // the low bits the length in sectors, the next byte the first sector.
    if (size < 3) return 0;
    MemoryVolume volume(data, size);
    FileNode* node = new FileNode();
    node->volume = &volume;
    SetCompressionUnit(node, 512u << (data[0] % 8));
    FileDataList** tail = &node->extents;
    for (size_t i = 1; i + 1 < size && i < 65; i += 2) {
        uint64_t length = ((data[i] & 0x7F) + 1u) * 512ull;
        uint64_t start = data[i] & 0x80 ? kZeroExtentStart : data[i + 1] * 512ull;
        *tail = new FileDataList(start, length);
        tail = &(*tail)->next;
        node->size += length;
    }
    for (uint64_t offset : {uint64_t(0), uint64_t(data[1]) * 512, node->size / 1024 * 512}) {
        std::memset(out.data(), 0, out.size());
        ReadFoundFileData(node, offset, out.data(), 65536);
    }
    node->Release();
    return 0;
}
