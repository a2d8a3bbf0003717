/*
 * Answers a free-space query with a new empty list and success, skipping a null out.
 */
#include "ISO9660Partition.h"

#include "../FileSystems.h"
#include "FileNode.h"

bool ISO9660Partition::GetFreeSections(SectionDatas** out, void*, ProgressCallback) {
    if (out) *out = new SectionDatas();
    return true;
}

Partition* NewISO9660Partition(const PartProperty& property) { return new ISO9660Partition(property); }
