// The UFS row of the file-system table: UFS1 and UFS2.

#include "../FileSystems.h"
#include "FileSystemDescriptor.h"

namespace {

// The superblock's magic at byte 1372 of a superblock. makefs writes the UFS2
// superblock at 8192 as well as UFS1's, so both magics are looked for there
// before the UFS2 places.
bool ProbeUfs(VolumeProbe& volume, uint32_t* code) {
    static const uint8_t kUfs1[] = {0x54, 0x19, 0x01, 0x00};
    static const uint8_t kUfs2[] = {0x19, 0x01, 0x54, 0x19};
    if (volume.Holds(8192, 2048, 1372, kUfs1, 4)) *code = FsUfs1;
    else if (volume.Holds(8192, 2048, 1372, kUfs2, 4) || volume.Holds(65536, 2048, 1372, kUfs2, 4) ||
             volume.Holds(131072, 2048, 1372, kUfs2, 4))
        *code = FsUfs2;
    else return false;
    return true;
}

}  // namespace

extern const FileSystemDescriptor UFSFileSystem = {
    "UFS",
    {{FsUfs1, "ufs1_%d", false}, {FsUfs2, "ufs2_%d", false}},
    2,
    ProbeUfs,
    NewUFSPartition,
    RunUFSParser,
    NewUFSDeepScan,
    DeepScannerUfs,
    nullptr,
};
