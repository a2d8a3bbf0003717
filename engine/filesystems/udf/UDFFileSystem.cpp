// The UDF row of the file-system table.

#include "../FileSystems.h"
#include "FileSystemDescriptor.h"

namespace {

// The extended area's first descriptor at sector 16 of 2048 bytes.
bool ProbeUdf(VolumeProbe& volume, uint32_t* code) {
    static const uint8_t kBeginning[] = {0x00, 'B', 'E', 'A', '0'};
    if (!volume.Holds(32768, 512, 0, kBeginning, 5)) return false;
    *code = FsUdf;
    return true;
}

}  // namespace

// Its roots are named as those of volumes of no known file system.
extern const FileSystemDescriptor UDFFileSystem = {
    "UDF",
    {{FsUdf, nullptr, false}},
    1,
    ProbeUdf,
    NewUDFPartition,
    RunUDFParser,
    nullptr,
    DeepScannerNone,
    nullptr,
};
