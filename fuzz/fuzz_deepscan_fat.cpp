// The deep scan of a fat volume and of a disk holding lost ones.
#define FUZZ_FILE_SYSTEM FsFat32
#include "DeepScanTarget.h"
