#pragma once

#include "Partition.h"

// A UDF volume: no unallocated space is listed.
class UDFPartition : public CommonPartition {
public:
    UDFPartition() {}
    explicit UDFPartition(const PartProperty& property) : CommonPartition(property) {}
    ~UDFPartition() override {}
    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override;
};
