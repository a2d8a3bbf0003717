/*
 * Ties ext volumes to the scanner: it creates the partition and deep scan objects, runs the quick
 * scan in one call, and serves reads and free space.
 */
#include "ExtXPartition.h"

#include <cstring>

#include "../FileSystems.h"
#include "ExtTreeReader.h"
#include "ExtXDeepScan.h"
#include "ExtXParser.h"
#include "FileNode.h"

bool ReadExtZeroExtent(uint64_t firstSector, void* buffer, uint32_t count, uint32_t* got) {
    // Only the first sector is tested, so a read that begins below the boundary is left whole to
    // the caller.
    if (firstSector < kZeroExtentStart / 512) return false;
    // count is in bytes, unlike firstSector.
    std::memset(buffer, 0, count);
    if (got) *got = count;
    return true;
}

bool ExtXPartition::ReadSectors(uint64_t firstSector, void* buffer, uint32_t count, uint32_t* got) {
    if (ReadExtZeroExtent(firstSector, buffer, count, got)) return true;
    return CommonPartition::ReadSectors(firstSector, buffer, count, got);
}

bool ExtXPartition::GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) {
    // Without a place for the list, this succeeds and skips the bitmap scan.
    if (!out) return true;
    *out = new SectionDatas();
    ListExtFreeSpace(this, *out, user, progress);
    return true;
}

Partition* NewExtXPartition(const PartProperty& property) { return new ExtXPartition(property); }

void RunExtXParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result) {
    ExtXParser parser(volume, cancel, sink);
    // A failed build shows only as no new root in the result.
    parser.Build(result);
}

DeepParseFileSystem* NewExtXDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink) {
    return new ExtXDeepScan(volume, cancel, sink);
}
