// The deep scan of a hfs volume and of a disk holding lost ones.
#define FUZZ_FILE_SYSTEM FsHfsPlus
#include "DeepScanTarget.h"
