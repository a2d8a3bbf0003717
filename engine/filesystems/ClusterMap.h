#pragma once
// Which clusters of a FAT or exFAT volume live files hold, one bit each: the
// undelete walk takes a deleted file's clusters from its first one on over
// those that no live file holds, and with the map in memory that walk costs
// no reads however far it goes.

#include <cstdint>
#include <vector>

class FileNode;
class SectionDatas;

class ClusterMap {
public:
    // At most this many clusters (FAT32's own limit); a larger volume gets no map.
    static const uint64_t kMaxClusters = 1ull << 28;

    // `clusters` cluster numbers from 0, all free; false when there are too many.
    bool Reset(uint64_t clusters);
    void Clear();
    bool Loaded() const { return count != 0; }
    uint64_t Count() const { return count; }

    void SetUsed(uint64_t cluster) {
        if (cluster < count) bits[cluster / 64] |= 1ull << (cluster % 64);
    }
    bool Used(uint64_t cluster) const { return cluster >= count || ((bits[cluster / 64] >> (cluster % 64)) & 1); }

    // The runs of up to `needed` free clusters from `first` on, in cluster numbers.
    void CollectFree(uint64_t first, uint64_t needed, SectionDatas* runs) const;

private:
    std::vector<uint64_t> bits;
    uint64_t count = 0;
};

// Gives a file one extent per run of clusters (cluster c begins at sector
// cluster2Sector + (c - 2) x sectors per cluster), in run order. Runs that hold
// less than the file's size leave the rest without an extent: a read of it fails,
// and the copy of the file is reported incomplete rather than filled with the
// bytes of whatever follows.
void SetClusterExtents(FileNode* node, const SectionDatas& runs, uint64_t cluster2Sector, uint32_t clusterBytes);
