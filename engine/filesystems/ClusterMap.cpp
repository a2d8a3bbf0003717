/*
 * Keeps the one-bit-per-cluster map and turns runs of free clusters into file extents. Reset sizes
 * the map and must succeed before CollectFree can find anything, because an empty map has a count
 * of zero and the walk ends at once. The runs CollectFree gathers are cluster numbers, the form
 * SetClusterExtents converts to byte positions.
 */
#include "ClusterMap.h"

#include <cstddef>

#include "FileNode.h"

bool ClusterMap::Reset(uint64_t clusters) {
    Clear();
    if (clusters == 0 || clusters > kMaxClusters) return false;
    // Rounds up to whole 64-bit words: 65 clusters take two.
    bits.assign(static_cast<size_t>((clusters + 63) / 64), 0);
    count = clusters;
    return true;
}

void ClusterMap::Clear() {
    // Swapping with an empty vector gives the memory back, which clear() alone would not do.
    std::vector<uint64_t>().swap(bits);
    count = 0;
}

void ClusterMap::CollectFree(uint64_t first, uint64_t needed, SectionDatas* runs) const {
    for (uint64_t c = first; c < count && runs->total < needed;) {
        uint64_t word = bits[c / 64] >> (c % 64);
        // The shift brings zeros in at the top, so the all-ones pattern is shifted alike. At c =
        // 70, if the 58 bits left in word 1 are all set, the walk jumps to 128.
        if (word == ~0ull >> (c % 64)) {
            // The rest of this word is held by live files.
            c = (c / 64 + 1) * 64;
            continue;
        }
        if (!(word & 1)) runs->AddRange(c, 1);
        ++c;
    }
}

void SetClusterExtents(FileNode* node, const SectionDatas& runs, uint64_t cluster2Sector, uint32_t clusterBytes) {
    uint64_t sectorsPerCluster = clusterBytes / 512;
    // Each new extent is hung on the previous one's next pointer, which keeps run order. With
    // cluster2Sector 1000 and 4096-byte clusters, a run from cluster 5 starts at (1000 + 3 x 8) x
    // 512 = 524288.
    FileDataList** tail = &node->extents;
    for (const SectionData& r : runs.extents) {
        *tail = new FileDataList((cluster2Sector + (r.first - 2) * sectorsPerCluster) * 512,
                                 static_cast<uint64_t>(r.count) * clusterBytes);
        tail = &(*tail)->next;
    }
}
