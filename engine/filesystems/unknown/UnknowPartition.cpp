#include "UnknowPartition.h"

#include "../../core/FileNode.h"
#include "../FileSystems.h"

UnknowPartition::UnknowPartition(const PartProperty& property) : CommonPartition(property) {}

UnknowPartition::~UnknowPartition() {}

uint32_t UnknowPartition::GetFileSystemType() { return 14; }

bool UnknowPartition::GetFreeSections(SectionDatas** out, void*, ProgressCallback) {
    if (!out) return false;
    *out = new SectionDatas();
    uint64_t length = property.length;
    // Volumes of 2 TiB and more hold 2^32 sectors or more: AddRange64 splits them.
    (*out)->AddRange64(0, length / 512 + (length % 512 ? 1 : 0));
    return true;
}

Partition* NewUnknowPartition(const PartProperty& property) { return new UnknowPartition(property); }
