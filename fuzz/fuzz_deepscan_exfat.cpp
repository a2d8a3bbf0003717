// The deep scan of a exfat volume and of a disk holding lost ones.
#define FUZZ_FILE_SYSTEM FsExFat
#include "DeepScanTarget.h"
