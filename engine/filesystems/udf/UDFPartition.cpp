/*
 * Creates UDF volume objects and answers a free-space query with success and an empty list.
 */
#include "UDFPartition.h"

#include "../FileSystems.h"
#include "FileNode.h"

bool UDFPartition::GetFreeSections(SectionDatas** out, void*, ProgressCallback) {
    if (out) *out = new SectionDatas();
    return true;
}

Partition* NewUDFPartition(const PartProperty& property) { return new UDFPartition(property); }
