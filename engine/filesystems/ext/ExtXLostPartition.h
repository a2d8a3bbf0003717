#pragma once

#include <cstdint>

#include "ExtFormat.h"
#include "Partition.h"

// An ext volume rebuilt by the deep scan from one of its superblocks: the
// scanned volume's descriptor, moved to where the superblock puts the volume.
class ExtXLostPartition : public CommonPartition {
public:
    // `foundGroup` is the group of the superblock copy the volume was found by.
    ExtXLostPartition(Partition* source, uint64_t startSector, const ExtSuperblock& superblock,
                      uint64_t foundGroup = 0);
    ~ExtXLostPartition() override {}

    bool ReadSectors(uint64_t firstSector, void* buffer, uint32_t count, uint32_t* got) override;

    Partition* source;
    uint64_t startSector;
    ExtSuperblock superblock;
    uint64_t foundGroup;
};
