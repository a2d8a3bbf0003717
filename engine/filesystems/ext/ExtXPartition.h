#pragma once

#include <cstdint>

#include "Partition.h"

// An ext2, ext3 or ext4 volume; its free space comes from the block bitmaps.
class ExtXPartition : public CommonPartition {
public:
    ExtXPartition() {}
    explicit ExtXPartition(const PartProperty& property) : CommonPartition(property) {}
    ~ExtXPartition() override {}

    bool ReadSectors(uint64_t firstSector, void* buffer, uint32_t count, uint32_t* got) override;
    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override;
};

// Reads that fall in the extents of holes (from kZeroExtentStart on) deliver
// zeros; true when the read was one of those.
bool ReadExtZeroExtent(uint64_t firstSector, void* buffer, uint32_t count, uint32_t* got);
