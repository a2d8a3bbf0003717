// The deep scan of a ufs volume and of a disk holding lost ones.
#define FUZZ_FILE_SYSTEM FsUfs2
#include "DeepScanTarget.h"
