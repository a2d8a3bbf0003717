// The NTFS row of the file-system table.

#include "../FileSystems.h"
#include "FileSystemDescriptor.h"
#include "Lznt1.h"

namespace {

// The match rests only on the four bytes "NTFS" at offset 3 of the boot sector; without them the
// function returns false and leaves code unset.
bool ProbeNtfs(VolumeProbe& volume, uint32_t* code) {
    if (!volume.Holds(0, 512, 3, "NTFS", 4)) return false;
    *code = FsNtfs;
    return true;
}

}  // namespace

extern const FileSystemDescriptor NtfsFileSystem = {
    "NTFS",
    {{FsNtfs, "NTFS%d", false}},
    1,
    ProbeNtfs,
    NewNtfsPartition,
    RunNtfsParser,
    NewNTFSDeepScan,
    DeepScannerNtfs,
    Lznt1Decompress,
};
