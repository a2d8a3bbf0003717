// The ISO 9660 row of the file-system table.

#include "../FileSystems.h"
#include "FileSystemDescriptor.h"

namespace {

// The primary volume descriptor at sector 16 of 2048 bytes.
bool ProbeIso9660(VolumeProbe& volume, uint32_t* code) {
    static const uint8_t kPrimary[] = {0x01, 'C', 'D', '0', '0'};
    if (!volume.Holds(32768, 512, 0, kPrimary, 5)) return false;
    *code = FsIso9660;
    return true;
}

}  // namespace

extern const FileSystemDescriptor ISO9660FileSystem = {
    "ISO 9660",
    {{FsIso9660, "iso%d", false}},
    1,
    ProbeIso9660,
    NewISO9660Partition,
    RunISO9660Parser,
    nullptr,
    DeepScannerNone,
    nullptr,
};
