#pragma once
// FAT12, FAT16 and FAT32 volumes: the geometry from the boot sector, FAT
// lookups through a one-block cache, cluster chains as runs, free clusters.

#include <cstdint>

#include "FileNode.h"
#include "Partition.h"
#include "../ClusterMap.h"

// The layout of a FAT volume, in 512-byte sectors from the volume's start, whatever
// the size of the sectors the boot sector counts in.
struct FatGeometry {
    uint32_t type;  // 0 FAT12, 1 FAT16, 2 FAT32
    uint32_t sectorsPerCluster;
    uint32_t clusterBytes;
    uint32_t rootCluster;  // FAT32: from the boot sector; FAT12/16: 2
    uint32_t rootEntries;  // FAT12/16 root area; 0 on FAT32
    uint64_t rootDirSector;
    uint64_t dataStart;  // the sector of cluster 2
    uint32_t fatStart;
    uint32_t fatSectors;  // one copy of the FAT
    uint64_t totalSectors;
    uint32_t sectorBytes;  // the boot sector's own sector size (512, 1024, 2048 or 4096)
};

// The geometry of a boot sector for a known FAT type; false when it describes no usable volume
// (a cluster size that is not a power of two, no FAT, a data area past the end).
bool DecodeFatGeometry(const uint8_t* boot, uint32_t type, FatGeometry* out);
// The same with the type taken from the boot sector's text ("FAT12", "FAT16" at 54, "FAT32" at 82).
bool ParseFatBootSector(const uint8_t* boot, FatGeometry* out);

class FatPartition : public CommonPartition {
public:
    FatPartition();
    explicit FatPartition(const PartProperty& property);
    ~FatPartition() override;

    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override;
    virtual bool ReadBootSector();
    // Runs of consecutive clusters ({first cluster, count}); total = clusters in the chain.
    // A chain never holds more than maxClusters clusters (0: the volume's cluster count),
    // so a looping FAT ends too.
    virtual bool GetClusterRuns(uint32_t firstCluster, SectionDatas* runs, uint64_t maxClusters = 0);
    virtual bool GetNextCluster(uint32_t cluster, uint32_t* entry);

    // Sets a file node's data offset from its first cluster and, when its chain is
    // fragmented, its extents (one per run of clusters, as far as its size needs).
    // A deleted file's clusters come from GetDeletedFileRuns; when fewer than its size
    // needs are left, its extents end early.
    void PlaceFileData(FileNode* node, uint32_t firstCluster);
    // The clusters of a deleted file, whose chain the FAT no longer holds: the chain
    // when one survived whole, else the clusters from the first one on that the FAT
    // gives to no live file, up to `clusters` or the volume's end. Only the first
    // cluster when a live file has taken it. False without a FAT to consult.
    bool GetDeletedFileRuns(uint32_t firstCluster, uint64_t clusters, SectionDatas* runs);
    // The map of the clusters live files hold is built on a deleted file's first
    // need; a reader frees it when it has placed its files.
    void ReleaseClusterMap() { liveClusters.Clear(); }

    bool HasGeometry() const { return clusterBytes != 0; }
    bool IsClusterNumber(uint64_t cluster) const { return cluster >= 2 && cluster < clusterLimit; }
    uint64_t ClusterSector(uint64_t cluster) const { return dataStart + (cluster - 2) * sectorsPerCluster; }
    uint64_t ClusterOffset(uint64_t cluster) const { return ClusterSector(cluster) * 512; }

    uint32_t clusterBytes;
    uint32_t rootCluster;
    uint32_t rootEntries;
    uint64_t rootDirSector;
    uint64_t dataStart;
    uint32_t fatStart;
    uint32_t sectorsPerCluster;
    uint64_t totalSectors;
    uint64_t clusterLimit;  // cluster numbers below it lie inside the volume
    uint64_t fatLength;     // bytes of one FAT
    int32_t cachedBlock;
    uint8_t* cache;

protected:
    void SetGeometry(const FatGeometry& g);
    uint32_t FatType();

private:
    ClusterMap liveClusters;
};

// A FAT volume rebuilt by the deep scan, with an explicit geometry; it may have no usable FAT.
class FatLostPartition : public FatPartition {
public:
    // fatStart 0: no usable FAT. rootEntries: the FAT12/16 root area (0 when unknown or FAT32).
    FatLostPartition(Partition* parent, uint64_t startSector, uint64_t cluster0Sector, uint64_t rootDirSector,
                     uint32_t clusterBytes, uint32_t fatStart, uint64_t volumeBytes, uint32_t type,
                     uint32_t rootCluster = 0, uint32_t rootEntries = 0, uint32_t fatSectors = 0);
    ~FatLostPartition() override;
    // Lost volumes are made only here: they live until the process ends, since found nodes point at them.
    static FatLostPartition* Create(Partition* parent, uint64_t startSector, uint64_t cluster0Sector,
                                    uint64_t rootDirSector, uint32_t clusterBytes, uint32_t fatStart,
                                    uint64_t volumeBytes, uint32_t type, uint32_t rootCluster = 0,
                                    uint32_t rootEntries = 0, uint32_t fatSectors = 0);

    bool GetClusterRuns(uint32_t firstCluster, SectionDatas* runs, uint64_t maxClusters = 0) override;
    bool GetNextCluster(uint32_t cluster, uint32_t* entry) override;

    uint64_t startSector;
    uint64_t cluster0Sector;
    uint64_t volumeBytes;
    uint32_t lostType;
};
