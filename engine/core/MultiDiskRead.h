#pragma once

#include <cstdint>

// RAID-5 block mapping, left-symmetric: each row holds n - 1 data units and one
// parity unit; parity sits on the last disk in row 0 and moves one disk lower
// each row. x is a byte offset in the volume's data, unit the stripe unit in bytes.
void Raid5Layout(uint64_t x, uint32_t disks, uint64_t unit, uint64_t* row, uint32_t* disk, uint64_t* inUnit);

// Where the member disks' data areas begin: sector 63.
const uint64_t kDynamicDataStart = 0x7E00;
