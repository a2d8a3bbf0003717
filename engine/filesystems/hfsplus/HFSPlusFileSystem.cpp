// The HFS+ row of the file-system table (HFSX too), and the engine's plain
// volume class, which is HFS+'s.

#include "../FileSystems.h"
#include "FileSystemDescriptor.h"
#include "HFSPlusPartition.h"

namespace {

bool ProbeHfsPlus(VolumeProbe& volume, uint32_t* code) {
    if (!volume.Holds(1024, 512, 0, "H+", 2) && !volume.Holds(1024, 512, 0, "HX", 2)) return false;
    *code = FsHfsPlus;
    return true;
}

}  // namespace

extern const FileSystemDescriptor HFSPlusFileSystem = {
    "HFS+",
    {{FsHfsPlus, "hfs%d", false}, {FsHfsPlusAlias, nullptr, true}},
    2,
    ProbeHfsPlus,
    NewHFSPlusPartition,
    RunHFSPlusParser,
    NewHFSPlusDeepScan,
    DeepScannerHfsPlus,
    nullptr,
};

Partition* NewPlainVolume() { return new HFSPlusPartition(); }

Partition* NewPlainVolume(const PartProperty& property) { return NewHFSPlusPartition(property); }
