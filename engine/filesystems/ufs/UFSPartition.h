#pragma once

#include "Partition.h"
#include "UfsRecords.h"

// A UFS1 or UFS2 volume. It reports no free space.
class UFSPartition : public CommonPartition {
public:
    UFSPartition() {}
    explicit UFSPartition(const PartProperty& property) : CommonPartition(property) {}
    ~UFSPartition() override {}
    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override;
};

// A UFS volume placed by the deep scan inside the scanned volume.
class UFSLostPartition : public UFSPartition {
public:
    UFSLostPartition(Partition* source, uint64_t startSector, const UfsSuperblockCopy& superblock, uint32_t type);
    ~UFSLostPartition() override {}

    Partition* source;
    uint64_t startSector;
    UfsSuperblockCopy superblock;
};

// Reads the superblock of a UFS volume: UFS1 at byte 8192; UFS2 at 65536, else
// at 8192 (where some formatters put it), else at 131072.
void ReadUfsSuperblock(Partition* volume, bool ufs2, UfsSuperblockCopy* out);
