// The row of volumes of no known file system: what the probe finds when no
// other row claims a volume. Only the signature scanner reads them.

#include "../FileSystems.h"
#include "FileSystemDescriptor.h"

extern const FileSystemDescriptor UnknownFileSystem = {
    "unknown",
    {{FsUnknown, nullptr, false}},
    1,
    nullptr,
    NewUnknowPartition,
    nullptr,
    nullptr,
    DeepScannerNone,
    nullptr,
};
