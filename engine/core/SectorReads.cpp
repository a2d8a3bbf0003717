/*
 * Reads from a volume and carries on over bad sectors: a failed read is repeated in 512-byte
 * steps, and what still fails gets the filler. A sector given up on inside the volume raises the
 * process-wide count and goes to each registered tally. Tallies register in their constructor and
 * leave in their destructor; tallyLock guards that list, the device numbers and the tallies'
 * contents.
 */
#include "SectorReads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "IRecover.h"
#include "Partition.h"

namespace {

std::atomic<uint64_t> unreadable(0);

// The tallies of the scans that run now.
std::mutex tallyLock;
std::vector<UnreadableSectorTally*>& Tallies() {
    static std::vector<UnreadableSectorTally*> tallies;
    return tallies;
}

// About 50 bytes each: some 13 MiB at most, however much of a disk fails.
const size_t kMaxKeptSectors = 1u << 18;

bool ReadWhole(Partition* volume, uint64_t firstSector, uint8_t* buffer, uint32_t count) {
    uint32_t got = count;
    // A short read counts as a failure even when ReadSectors returns true.
    return volume->ReadSectors(firstSector, buffer, count, &got) && got >= count;
}

// One sector given up on: the process count, and each running scan's by where it lies on its device.
void CountUnreadable(PartProperty* property, uint64_t sector) {
    ++unreadable;
    std::string device = property ? (property->path.empty() ? property->name : property->path) : std::string();
    // The place on the device, not in the volume, so a sector reached through two overlapping
    // volumes of one device counts once.
    uint64_t offset = (property ? property->start : 0) + sector * 512;
    std::lock_guard<std::mutex> hold(tallyLock);
    if (Tallies().empty()) return;
    static std::map<std::string, uint32_t> devices;
    // A known device keeps its number; a new one gets the map's size before the insert: 0, 1, 2.
    uint32_t id = devices.insert(std::make_pair(device, static_cast<uint32_t>(devices.size()))).first->second;
    for (UnreadableSectorTally* tally : Tallies()) tally->Add(id, offset);
}

}  // namespace

bool ReadOrFill(Partition* volume, uint64_t firstSector, void* buffer, uint32_t count, uint8_t fill) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if (count == 0) return true;
    if (!volume) {
        std::memset(bytes, fill, count);
        return false;
    }
    if (ReadWhole(volume, firstSector, bytes, count)) return true;
    // Past the volume's end nothing is damaged: those sectors are filled, not counted.
    PartProperty* property = volume->GetProperty();
    // A partial last sector counts as inside: 1000 bytes make 2 sectors. With no known length
    // every failed sector is counted.
    const uint64_t sectors = property && property->length ? (property->length + 511) / 512 : UINT64_MAX;
    bool whole = true;
    for (uint32_t at = 0; at < count; at += 512) {
        uint32_t n = count - at < 512 ? count - at : 512;
        // A request of at most one sector was already tried above, so it is not read again.
        if (count > 512 && ReadWhole(volume, firstSector + at / 512, bytes + at, n)) continue;
        std::memset(bytes + at, fill, n);
        whole = false;
        if (firstSector + at / 512 < sectors) CountUnreadable(property, firstSector + at / 512);
    }
    return whole;
}

bool ReadOrZeroFill(Partition* volume, uint64_t firstSector, void* buffer, uint32_t count) {
    return ReadOrFill(volume, firstSector, buffer, count, 0);
}

uint64_t UnreadableSectorCount() { return unreadable.load(); }

UnreadableSectorTally::UnreadableSectorTally(IRecoverSink* sink) : sink(sink), unkept(0) {
    std::lock_guard<std::mutex> hold(tallyLock);
    Tallies().push_back(this);
}

UnreadableSectorTally::~UnreadableSectorTally() {
    std::lock_guard<std::mutex> hold(tallyLock);
    std::vector<UnreadableSectorTally*>& tallies = Tallies();
    tallies.erase(std::remove(tallies.begin(), tallies.end(), this), tallies.end());
}

// The caller must hold tallyLock, as CountUnreadable does.
void UnreadableSectorTally::Add(uint32_t device, uint64_t byteOffset) {
    if (seen.size() >= kMaxKeptSectors) {
        // Once the set is full, a sector outside it counts again at each failed read.
        if (!seen.count(std::make_pair(device, byteOffset))) ++unkept;
        return;
    }
    seen.insert(std::make_pair(device, byteOffset));
}

void UnreadableSectorTally::Report() const {
    // Count takes and releases tallyLock, so the sink is called without it.
    uint64_t count = Count();
    if (sink && count)
        sink->OnUnreadableSectors(static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32), 0, 0);
}

uint64_t UnreadableSectorTally::Count() const {
    std::lock_guard<std::mutex> hold(tallyLock);
    return seen.size() + unkept;
}
