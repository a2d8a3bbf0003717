#pragma once

#include "Partition.h"

// An ISO 9660 volume: no unallocated space is listed.
class ISO9660Partition : public CommonPartition {
public:
    ISO9660Partition() {}
    explicit ISO9660Partition(const PartProperty& property) : CommonPartition(property) {}
    ~ISO9660Partition() override {}
    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override;
};
