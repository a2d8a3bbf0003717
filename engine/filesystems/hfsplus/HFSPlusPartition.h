#pragma once
// The HFS+/HFSX volume, also the engine's plain volume class: dynamic-disk
// volumes and the volumes of loaded scan files are made with it and keep the
// type code of their descriptor.

#include <cstdint>

#include "Partition.h"

struct HfsExtentDescriptor {
    uint32_t startBlock;
    uint32_t blockCount;
};

struct HfsForkData {
    uint64_t logicalSize;
    uint32_t clumpSize;
    uint32_t totalBlocks;
    HfsExtentDescriptor extents[8];
};

struct HfsVolumeHeader {
    uint32_t journalInfoBlock;
    uint32_t fileCount;
    uint32_t folderCount;
    uint32_t blockSize;
    uint32_t totalBlocks;
    uint32_t freeBlocks;
    uint32_t dataClumpSize;
    HfsForkData allocationFile;
    HfsForkData extentsFile;
    HfsForkData catalogFile;
};

// Decoders over byte buffers (all fields big-endian); they check nothing.
void ReadHfsVolumeHeader(const uint8_t* sector, HfsVolumeHeader* header);
void ReadHfsForkData(const uint8_t* bytes, HfsForkData* fork);
void ReadHfsExtentRecord(const uint8_t* bytes, HfsExtentDescriptor* extents);

// True when sector 2 of a volume of the given byte length holds an HFS+ or HFSX
// header whose geometry and allocation file fit the volume.
bool IsUsableHfsVolumeHeader(const uint8_t* sector, const HfsVolumeHeader& header, uint64_t volumeLength);

class HFSPlusPartition : public CommonPartition {
public:
    HFSPlusPartition();
    explicit HFSPlusPartition(const PartProperty& property);
    ~HFSPlusPartition() override;

    // The free allocation blocks as sector extents. A volume without a usable
    // HFS+ header (another file system behind this class) reports itself whole.
    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override;
};
