#pragma once

#include <cstdint>

#include "Partition.h"
#include "filesystems/ClusterMap.h"

class FileNode;
class SectionDatas;

struct ExFatGeometry {
    uint32_t clusterBytes;
    uint32_t fatStart;
    uint32_t heapStart;
    uint32_t rootCluster;
    uint64_t volumeBytes;
};

// Reads the geometry of an exFAT boot sector, its positions in 512-byte sectors
// whatever the volume's own sector size. A cluster shift past what the format
// allows (32 MiB clusters) leaves a cluster size of 0.
bool ParseExFatBootSector(const uint8_t* sector, uint32_t* clusterBytes, uint32_t* fatStart, uint32_t* heapStart,
                          uint32_t* rootCluster, uint64_t* volumeBytes);

// An exFAT volume: geometry from its boot sector, cluster chains through a
// one-sector FAT cache, free clusters from the allocation bitmap.
class ExFatPartition : public CommonPartition {
public:
    ExFatPartition();
    explicit ExFatPartition(const PartProperty& property);
    ~ExFatPartition() override;

    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override;
    virtual bool ReadBootSector();
    // Runs of the chain from first (extents count clusters).
    virtual bool GetClusterRuns(uint32_t first, SectionDatas* runs);

    // The clusters of a file or directory: its FAT chain, or for data the entry
    // marks as contiguous, the clusters that hold its length.
    void GetDataRuns(uint32_t first, uint64_t length, bool contiguous, SectionDatas* runs);
    // The clusters of a deleted file's `length` bytes, which its entry says are
    // chained: its FAT chain when it survived whole (as many clusters as the
    // length needs, ended by an end mark, none of them given to a live file by
    // the allocation bitmap), else the clusters from the first one on that the
    // bitmap leaves free, up to the length or the volume's end; only the first
    // cluster when a live file holds it. False when the bitmap cannot be read.
    bool GetDeletedFileRuns(uint32_t first, uint64_t length, SectionDatas* runs);
    // Sets a file node's data offset from its first cluster and its extents from
    // its clusters (deleted files through GetDeletedFileRuns). Extents that end
    // before the node's size leave the rest unreadable.
    void PlaceFileData(FileNode* node, uint32_t first, uint64_t length, bool contiguous);
    // Sector of a cluster, relative to the volume's start.
    uint64_t ClusterSector(uint64_t cluster) const { return heapStart + (cluster - 2) * sectorsPerCluster; }
    // Reads a cluster; sectors that cannot be read (counted as unreadable) and
    // cluster numbers below 2 are set to fill. False when the geometry is
    // unusable or the cluster was not read whole.
    bool ReadCluster(uint64_t cluster, uint8_t* buffer, uint8_t fill = 0);
    uint64_t MaxClusters() const;
    bool Usable() const { return clusterBytes != 0; }

    uint32_t sectorsPerCluster;
    uint32_t clusterBytes;
    uint32_t fatStart;
    uint32_t heapStart;
    uint32_t rootCluster;
    uint64_t volumeBytes;
    int32_t cachedFatSector;
    uint8_t fatCache[512];

public:
    // The allocation bitmap is read into memory on a deleted file's first need; a
    // reader frees it when it has placed its files.
    void ReleaseClusterMap() {
        liveClusters.Clear();
        bitmapState = 0;
    }

private:
    int bitmapState = 0;  // 0 not read, 1 read, -1 not found
    ClusterMap liveClusters;

protected:
    bool FollowChain(uint64_t fatSectorBase, uint32_t first, SectionDatas* runs);
    // The FAT entry of a cluster, through the one-sector cache, in a FAT that starts at fatSectorBase.
    uint32_t ReadFatEntryAt(uint64_t fatSectorBase, uint32_t cluster);
    uint32_t ReadFatEntry(uint32_t cluster) { return ReadFatEntryAt(fatStart, cluster); }
    // The allocation bitmap's first cluster and length, from the root directory's entry.
    bool FindBitmap(uint32_t* cluster, uint64_t* length);
    // Whether the bitmap gives a cluster to a file: 1 yes, 0 no, -1 unknown.
    int ClusterInUse(uint64_t cluster);
    void SetGeometry(uint32_t clusterBytes, uint32_t fatStart, uint32_t heapStart, uint32_t rootCluster,
                     uint64_t volumeBytes);
};

// An exFAT volume rebuilt by the deep scan inside the scanned volume.
class ExFatLostPartition : public ExFatPartition {
public:
    ExFatLostPartition(Partition* parent, uint64_t startSector, uint64_t cluster0Sector, uint32_t rootCluster,
                       uint32_t clusterBytes, uint32_t fatStart, uint64_t volumeBytes);
    ~ExFatLostPartition() override;
    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override;
    bool GetClusterRuns(uint32_t first, SectionDatas* runs) override;

    uint64_t startSector;
    uint64_t cluster0Sector;
};
