#include "SectorReads.h"

#include <atomic>
#include <cstring>

#include "IRecover.h"
#include "Partition.h"

namespace {

std::atomic<uint64_t> unreadable(0);

bool ReadWhole(Partition* volume, uint64_t firstSector, uint8_t* buffer, uint32_t count) {
    uint32_t got = count;
    return volume->ReadSectors(firstSector, buffer, count, &got) && got >= count;
}

}  // namespace

bool ReadOrZeroFill(Partition* volume, uint64_t firstSector, void* buffer, uint32_t count) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if (count == 0) return true;
    if (!volume) {
        std::memset(bytes, 0, count);
        return false;
    }
    if (ReadWhole(volume, firstSector, bytes, count)) return true;
    // Past the volume's end nothing is damaged: those sectors are zeros, not counted.
    PartProperty* property = volume->GetProperty();
    const uint64_t sectors = property && property->length ? (property->length + 511) / 512 : UINT64_MAX;
    bool whole = true;
    for (uint32_t at = 0; at < count; at += 512) {
        uint32_t n = count - at < 512 ? count - at : 512;
        if (count > 512 && ReadWhole(volume, firstSector + at / 512, bytes + at, n)) continue;
        std::memset(bytes + at, 0, n);
        whole = false;
        if (firstSector + at / 512 < sectors) ++unreadable;
    }
    return whole;
}

uint64_t UnreadableSectorCount() { return unreadable.load(); }

UnreadableSectorTally::UnreadableSectorTally(IRecoverSink* sink) : sink(sink), start(UnreadableSectorCount()) {}

void UnreadableSectorTally::Report() const {
    uint64_t count = Count();
    if (sink && count)
        sink->OnUnreadableSectors(static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32), 0, 0);
}

uint64_t UnreadableSectorTally::Count() const { return UnreadableSectorCount() - start; }
