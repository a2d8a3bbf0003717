// The structure walks of the TIFF, OLE2 and MP3 recognisers over arbitrary
// files: a leading byte picks the family (its signature is laid over the input's
// first bytes, so every input is walked) and a small or an unlimited maximum. No
// walk may loop, read without bound, or carve past the volume's end.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "varnis/Partition.h"
#include "carving/RawDeepScan.h"

namespace {

struct Family {
    const char* signature;
    size_t length;
    std::vector<int32_t> ids;
};

const Family families[3] = {
    {"II*\0", 4, {RawTif, RawNef, RawPef, RawDcr, RawSr2, RawDng, RawCr2}},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8, {RawDoc, RawXls, RawPpt}},
    {"ID3", 3, {RawMp3}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t choice = data[0];
    ++data;
    --size;
    std::vector<uint8_t> bytes(data, data + size);
    RawTypeSettings settings;
    uint64_t maximum = (choice & 4) ? 18446744071562067968ull : 4096 + (choice >> 3) * 4096;
    for (int f = 0; f < 3; ++f) {
        if ((choice & 3) != 3 && (choice & 3) != f) continue;
        const Family& family = families[f];
        if (bytes.size() >= family.length && (choice & 3) != 3)
            std::memcpy(bytes.data(), family.signature, family.length);
        for (int32_t id : family.ids) settings[id] = RawTypeSetting{true, maximum};
    }
    std::string path = FuzzInputFile(bytes.data(), bytes.size());
    CommonPartition volume(PartProperty("part1", path, 0, bytes.size(), 14, 0));
    std::vector<uint8_t> sectors((bytes.size() + 511) / 512 * 512 + 512, 0);
    std::memcpy(sectors.data(), bytes.data(), bytes.size());
    CRecoverScanResult result(nullptr, nullptr);
    {
        RawDeepScan scan(&settings, &volume, nullptr, nullptr);
        for (uint64_t s = 0; s * 512 < bytes.size(); ++s) scan.ParseSector(s, sectors.data() + s * 512);
        scan.BuildResult(&result, nullptr, nullptr);
    }
    for (FileNode* root : result.roots)
        for (FileNode* folder = root->firstChild; folder; folder = folder->nextSibling)
            for (FileNode* file = folder->firstChild; file; file = file->nextSibling)
                if (file->dataOffset + file->size > bytes.size() || file->size > maximum) __builtin_trap();
    return 0;
}
