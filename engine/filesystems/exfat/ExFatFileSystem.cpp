// The exFAT row of the file-system table.

#include "../FileSystems.h"
#include "FileSystemDescriptor.h"

namespace {

bool ProbeExFat(VolumeProbe& volume, uint32_t* code) {
    // The five letters stand at byte 3, after the boot sector's jump instruction; the spaces that
    // pad the name are not compared.
    if (!volume.Holds(0, 512, 3, "EXFAT", 5)) return false;
    *code = FsExFat;
    return true;
}

}  // namespace

extern const FileSystemDescriptor ExFatFileSystem = {
    "exFAT",
    {{FsExFat, "exFAT%d", false}},
    1,
    ProbeExFat,
    NewExFatPartition,
    RunExFatParser,
    NewExFatDeepScan,
    DeepScannerExFat,
    nullptr,
};
