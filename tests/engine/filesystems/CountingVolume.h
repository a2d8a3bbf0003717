#pragma once
// A file system's own volume class that counts its sector reads, for tests of
// how far a walk reads.

#include <cstdint>

#include "varnis/PartProperty.h"

template <class Volume>
class CountingVolume : public Volume {
public:
    explicit CountingVolume(const PartProperty& property) : Volume(property) {}
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        ++reads;
        return Volume::ReadSectors(first, buffer, count, got);
    }
    int reads = 0;
};
