#pragma once

#include <cstdint>

#include "Partition.h"

// The boot-sector fields the NTFS readers use. False only for a null sector.
// A sectors-per-cluster byte above 0x80 is a negative power of two: clusters of 2^(256 - byte) sectors.
bool ParseNtfsBootSector(const uint8_t* sector, uint64_t* mftStart, uint32_t* clusterSize, uint64_t* totalBytes);

// How many clusters a volume can hold: the boot sector's 64-bit sector count,
// never more than the volume's own length when that is known; 0 when neither is.
uint64_t NtfsClusterLimit(uint64_t totalBytes, uint64_t volumeLength, uint32_t clusterSize);
// The boot sector's full 64-bit size in bytes (0 when it cannot be a size).
uint64_t NtfsBootTotalBytes(const uint8_t* sector);

// An NTFS volume: its cluster size, where its master file table starts, and
// its unallocated space from $Bitmap.
class NtfsPartition : public CommonPartition {
public:
    NtfsPartition();
    explicit NtfsPartition(const PartProperty& property);
    ~NtfsPartition() override;

    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override;

    // Clusters that lie inside the volume; 0 when the volume's size is not known.
    uint64_t ClusterLimit();

    uint32_t reserved;
    uint32_t clusterSize;
    uint64_t mftStart;
    // Bytes the boot sector says the volume holds (0 when unknown).
    uint64_t totalBytes;
    // Bytes per MFT record: 1024, or 4096 on volumes of 4096-byte sectors.
    uint32_t recordSize;
};

// An NTFS volume rebuilt by the deep scan on its source volume or device.
class NTFSLostPartition : public NtfsPartition {
public:
    NTFSLostPartition(Partition* source, uint64_t startSector, uint32_t clusterSize, uint64_t mftStart,
                      uint64_t extentBytes);
    ~NTFSLostPartition() override;
    // Lost volumes are never destroyed: the nodes of their trees point at them.
    static NTFSLostPartition* Create(Partition* source, uint64_t startSector, uint32_t clusterSize,
                                     uint64_t mftStart, uint64_t extentBytes);

    Partition* source;
    uint64_t start;
    uint64_t extent;
};
