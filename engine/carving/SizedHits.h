#pragma once
// Hits whose size the recogniser read from the hit sector as it passed.

#include <cstdint>
#include <vector>

#include "RawFile.h"

// One folder of the type with a file of its recorded size at each hit, numbered
// by hit, filtered as the folder is filled.
inline void BuildSizedHits(Partition* volume, std::vector<FileNode*>* out, int32_t type,
                           const std::vector<uint64_t>& hits, const std::vector<uint64_t>& sizes) {
    if (hits.empty()) return;
    RawVolumeBounds bounds(volume);
    RawFolder folder(type);
    for (size_t i = 0; i < hits.size(); ++i)
        folder.Offer(volume, static_cast<uint32_t>(i + 1), hits[i] * 512, bounds.Clamp(hits[i] * 512, sizes[i]));
    folder.HandOut(out);
}
