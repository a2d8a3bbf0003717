/*
 * Presents a volume without a known file system: reads go through CommonPartition, and the whole
 * volume is reported as free.
 */
#include "UnknowPartition.h"

#include "FileNode.h"
#include "../FileSystems.h"

UnknowPartition::UnknowPartition(const PartProperty& property) : CommonPartition(property) {}

UnknowPartition::~UnknowPartition() {}

uint32_t UnknowPartition::GetFileSystemType() { return FsUnknown; }

// On success the caller owns the new list; progress is not reported.
bool UnknowPartition::GetFreeSections(SectionDatas** out, void*, ProgressCallback) {
    if (!out) return false;
    *out = new SectionDatas();
    ListWholeVolume(this, *out);
    return true;
}

Partition* NewUnknowPartition(const PartProperty& property) { return new UnknowPartition(property); }
