#pragma once
// Reads of a volume that may fail on a damaged disk. What cannot be read is
// filled with zeros and counted in one place, so that a scan can tell its
// caller how many sectors it had to do without.

#include <cstdint>

class IRecoverSink;
class Partition;

// Reads count bytes from firstSector into buffer. A read that fails is tried
// again sector by sector, so the readable sectors around a bad one still come
// through; every sector that cannot be read is zero-filled and counted (those
// past the volume's end are zero-filled only). True
// when everything was read; without a volume the buffer is zeros, uncounted.
bool ReadOrZeroFill(Partition* volume, uint64_t firstSector, void* buffer, uint32_t count);

// Sectors zero-filled by ReadOrZeroFill so far in this process.
uint64_t UnreadableSectorCount();

// Counts the sectors a scan could not read from its start on; Report tells
// the sink the count when there were any.
class UnreadableSectorTally {
public:
    explicit UnreadableSectorTally(IRecoverSink* sink);
    uint64_t Count() const;
    void Report() const;

private:
    IRecoverSink* sink;
    uint64_t start;
};
