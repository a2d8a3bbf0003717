/*
 * Supplies UFS volume objects and finds their superblocks. A lost volume is described by shifting
 * the source's properties to the found start and taking length from the superblock copy, which it
 * keeps so that its tree can be built from that copy.
 */
#include "UFSPartition.h"

#include <cstring>

#include "../FileSystems.h"
#include "FileNode.h"
#include "SectorReads.h"

// The cylinder groups' free-fragment maps are not read: the whole volume counts as free.
bool UFSPartition::GetFreeSections(SectionDatas** out, void*, ProgressCallback) {
    if (!out) return true;
    *out = new SectionDatas();
    ListWholeVolume(this, *out);
    return true;
}

UFSLostPartition::UFSLostPartition(Partition* source, uint64_t startSector, const UfsSuperblockCopy& copy,
                                   uint32_t type)
    : source(source), startSector(startSector), superblock(copy) {
    if (source && source->GetProperty()) property = *source->GetProperty();
    UfsGeometry g;
    ParseUfsSuperblock(copy, type == FsUfs2, &g);
    // Properties are in bytes, while the deep scan counts 512-byte sectors.
    property.start += startSector * 512;
    property.length = static_cast<uint64_t>(g.groups) * g.fragmentsPerGroup * g.fragmentSize;
    property.type = type;
    OpenDevices();
    KeepVolumeAlive(this);
}

void ReadUfsSuperblock(Partition* volume, bool ufs2, UfsSuperblockCopy* out) {
    uint8_t buffer[2048];
    std::memset(buffer, 0, sizeof buffer);
    if (!ufs2) {
        ReadOrZeroFill(volume, 16, buffer, 2048);
    } else {
        // Sector numbers of bytes 65536, 8192 and 131072. If no place has the magic, the last
        // one's bytes are returned and no failure is reported, so callers depend on the geometry
        // check.
        const uint64_t places[] = {128, 16, 256};
        for (uint64_t sector : places) {
            ReadOrZeroFill(volume, sector, buffer, 2048);
            if (std::memcmp(buffer + 1372, kUfs2Magic, 4) == 0) break;
        }
    }
    std::memcpy(out->bytes, buffer, kUfsSuperblockCopyBytes);
}

Partition* NewUFSPartition(const PartProperty& property) { return new UFSPartition(property); }
