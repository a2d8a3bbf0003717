#pragma once

#include "Partition.h"

// A volume whose file system is not recognised: read through its base class,
// and wholly unallocated for the free-space-only signature scan.
class UnknowPartition : public CommonPartition {
public:
    explicit UnknowPartition(const PartProperty& property);
    ~UnknowPartition() override;

    uint32_t GetFileSystemType() override;
    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override;
};
