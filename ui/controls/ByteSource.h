#pragma once
// What the hex view reads: the size and single bytes of one file. The view
// knows nothing of where the bytes come from.

#include <cstdint>

namespace controls {

class IByteSource {
public:
    virtual ~IByteSource() = default;
    virtual uint64_t GetSize() const = 0;
    // Throws when the byte cannot be read; the view shows it as zero.
    virtual uint8_t GetByte(uint64_t offset) = 0;
};

}  // namespace controls
