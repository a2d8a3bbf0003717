// The FAT row of the file-system table: FAT12, FAT16 and FAT32.

#include "../FileSystems.h"
#include "FileSystemDescriptor.h"

namespace {

// The type names sit where each boot sector layout keeps them; a FAT32 name wins
// over an older one, and a boot sector whose OEM name is "EXFAT" is exFAT's (its
// FAT fields hold other numbers there).
bool ProbeFat(VolumeProbe& volume, uint32_t* code) {
    if (volume.Holds(0, 512, 3, "EXFAT", 5)) return false;
    if (volume.Holds(0, 512, 0x52, "FAT32", 5)) *code = FsFat32;
    else if (volume.Holds(0, 512, 0x36, "FAT16", 5)) *code = FsFat16;
    else if (volume.Holds(0, 512, 0x36, "FAT12", 5)) *code = FsFat12;
    else return false;
    return true;
}

}  // namespace

extern const FileSystemDescriptor FatFileSystem = {
    "FAT",
    {{FsFat12, "Fat%d", false}, {FsFat16, "Fat%d", false}, {FsFat32, "Fat%d", false}},
    3,
    ProbeFat,
    NewFatPartition,
    RunFatParser,
    NewFatDeepScan,
    DeepScannerFat,
    nullptr,
};
