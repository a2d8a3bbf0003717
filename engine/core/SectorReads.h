#pragma once
// Reads of a volume that may fail on a damaged disk. What cannot be read is
// filled with zeros and counted in one place, so that a scan can tell its
// caller how many sectors it had to do without.

#include <cstdint>
#include <set>
#include <utility>

class IRecoverSink;
class Partition;

// Reads count bytes from firstSector into buffer. A read that fails is tried
// again sector by sector, so the readable sectors around a bad one still come
// through; every sector that cannot be read is zero-filled and counted (those
// past the volume's end are zero-filled only). True
// when everything was read; without a volume the buffer is zeros, uncounted.
bool ReadOrZeroFill(Partition* volume, uint64_t firstSector, void* buffer, uint32_t count);

// The same with another filler: an allocation map's unreadable part is read as
// in use (0xFF), so that a damaged map never lists space as free.
bool ReadOrFill(Partition* volume, uint64_t firstSector, void* buffer, uint32_t count, uint8_t fill);

// Sectors zero-filled by ReadOrZeroFill so far in this process, every failed
// read of one counted again.
uint64_t UnreadableSectorCount();

// Counts the distinct sectors a scan could not read from its start on (a
// sector read again and again, such as a FAT block, counts once); Report tells
// the sink the count when there were any. Tallies that live at the same time
// each see every unreadable sector.
class UnreadableSectorTally {
public:
    explicit UnreadableSectorTally(IRecoverSink* sink);
    ~UnreadableSectorTally();
    uint64_t Count() const;
    void Report() const;

    // Called by the read helper for each sector it gives up on.
    void Add(uint32_t device, uint64_t byteOffset);

private:
    UnreadableSectorTally(const UnreadableSectorTally&);
    UnreadableSectorTally& operator=(const UnreadableSectorTally&);

    IRecoverSink* sink;
    // The sectors seen, by device (a number the helper gives each one) and byte offset on it; past a bound (a disk
    // failing everywhere) further sectors are counted without being kept.
    std::set<std::pair<uint32_t, uint64_t>> seen;
    uint64_t unkept;
};
