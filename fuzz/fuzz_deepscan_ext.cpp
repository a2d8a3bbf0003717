// The deep scan of a ext volume and of a disk holding lost ones.
#define FUZZ_FILE_SYSTEM FsExt
#include "DeepScanTarget.h"
