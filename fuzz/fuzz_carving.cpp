// Feeds arbitrary sectors through every signature recogniser and builds the raw
// tree over them: no walk may read past the volume, loop, or carve past its end.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "varnis/Partition.h"
#include "carving/RawDeepScan.h"

namespace {

// A leading byte picks small or practically unlimited maximum sizes, so both the
// size tests and the walks to the limit are reached.
RawTypeSettings SettingsFor(uint8_t choice) {
    RawTypeSettings settings;
    for (int32_t id = 0; id < RawTypeCount; ++id) {
        uint64_t maximum = (choice & 1) ? 18446744071562067968ull : 64 + ((choice >> 1) & 0x3F) * 97;
        settings[id] = RawTypeSetting{true, maximum};
    }
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t choice = data[0];
    RawTypeSettings settings = SettingsFor(choice);
    ++data;
    --size;
    std::string path = FuzzInputFile(data, size);
    CommonPartition volume(PartProperty("part1", path, 0, size, 14, 0));
    std::vector<uint8_t> sectors((size + 511) / 512 * 512 + 512, 0);
    if (size) std::memcpy(sectors.data(), data, size);
    CRecoverScanResult result(nullptr, nullptr);
    {
        RawDeepScan scan(&settings, &volume, nullptr, nullptr);
        // Bit 7 of the leading byte leaves out the sectors that begin with FF, as a
        // free-space-only scan leaves out allocated ones: the feed then has gaps.
        bool gaps = (choice & 0x80) != 0;
        for (uint64_t s = 0; s * 512 < size; ++s)
            if (!gaps || sectors[s * 512] != 0xFF) scan.ParseSector(s, sectors.data() + s * 512);
        scan.BuildResult(&result, nullptr, nullptr);
    }
    for (FileNode* root : result.roots)
        for (FileNode* folder = root->firstChild; folder; folder = folder->nextSibling)
            for (FileNode* file = folder->firstChild; file; file = file->nextSibling)
                if (file->dataOffset + file->size > size) __builtin_trap();
    return 0;
}
