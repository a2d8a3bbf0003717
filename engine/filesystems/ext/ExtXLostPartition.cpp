/*
 * Sets up a lost ext volume as a partition of its own and answers reads of hole extents with zeros
 * before the base class sees them.
 */
#include "ExtXLostPartition.h"

#include "ExtXPartition.h"
#include "IRecover.h"

ExtXLostPartition::ExtXLostPartition(Partition* source, uint64_t startSector, const ExtSuperblock& sb,
                                     uint64_t foundGroup)
    : source(source), startSector(startSector), superblock(sb), foundGroup(foundGroup) {
    // The superblock may be a backup copy; foundGroup still holds its group.
    superblock.blockGroupNumber = 0;
    PartProperty* scanned = source ? source->GetProperty() : nullptr;
    if (scanned) property = *scanned;
    property.type = FsExt;
    // startSector counts from the scanned volume, so 2048 moves the start by 1048576 bytes.
    property.start += startSector * 512;
    property.length = superblock.blocksCount * superblock.blockSize;
    OpenDevices();
}

bool ExtXLostPartition::ReadSectors(uint64_t firstSector, void* buffer, uint32_t count, uint32_t* got) {
    if (ReadExtZeroExtent(firstSector, buffer, count, got)) return true;
    return CommonPartition::ReadSectors(firstSector, buffer, count, got);
}
