#include "Partition.h"

bool CommonPartition::ReadMultiDisk(uint64_t, void*, uint32_t, uint32_t* got) {
    if (got) *got = 0;
    return false;
}
