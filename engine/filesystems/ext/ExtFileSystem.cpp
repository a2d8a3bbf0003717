// The ext row of the file-system table: ext2, ext3 and ext4 alike.

#include "../FileSystems.h"
#include "FileSystemDescriptor.h"

namespace {

// The superblock's magic; 0xEF51 is the one of the oldest revision.
bool ProbeExt(VolumeProbe& volume, uint32_t* code) {
    static const uint8_t kMagic[] = {0x53, 0xEF};
    static const uint8_t kOldMagic[] = {0x51, 0xEF};
    if (!volume.Holds(1024, 512, 0x38, kMagic, 2) && !volume.Holds(1024, 512, 0x38, kOldMagic, 2)) return false;
    *code = FsExt;
    return true;
}

}  // namespace

extern const FileSystemDescriptor ExtFileSystem = {
    "ext",
    {{FsExt, "ext%d", false}, {FsExtAlias7, nullptr, true}, {FsExtAlias9, nullptr, true}},
    3,
    ProbeExt,
    NewExtXPartition,
    RunExtXParser,
    NewExtXDeepScan,
    DeepScannerExt,
    nullptr,
};
