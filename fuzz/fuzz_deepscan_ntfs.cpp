// The deep scan of a ntfs volume and of a disk holding lost ones.
#define FUZZ_FILE_SYSTEM FsNtfs
#include "DeepScanTarget.h"
