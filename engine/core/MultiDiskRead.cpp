#include "MultiDiskRead.h"

#include "File.h"
#include "Partition.h"

void Raid5Layout(uint64_t x, uint32_t n, uint64_t unit, uint64_t* row, uint32_t* disk, uint64_t* inUnit) {
    if (n < 2 || unit == 0) {
        *row = 0;
        *disk = 0;
        *inUnit = 0;
        return;
    }
    uint64_t rowBytes = static_cast<uint64_t>(n - 1) * unit;
    *row = x / rowBytes;
    uint64_t r = x - *row * rowBytes;
    *inUnit = r % unit;
    uint64_t k = r / unit;
    uint64_t parity = (n - 1) - (*row % n);
    *disk = static_cast<uint32_t>((parity + 1 + k) % n);
}

namespace {

// One contiguous piece of a volume read: a component and the byte position on
// its disk, with how many bytes follow there before the layout moves on.
struct Piece {
    const PartionComponent* component;
    uint64_t diskPosition;
    uint64_t available;
};

// Sector counts from the database are bounded before they become bytes.
const uint64_t kMaxSectors = 1ull << 54;

uint64_t ExtentBytes(const PartionComponent& c) { return (c.size < kMaxSectors ? c.size : kMaxSectors) * 512; }

uint64_t DiskPosition(const PartionComponent& c, uint64_t within) {
    return c.diskStart * 512 + kDynamicDataStart + within;
}

bool IsMirror(const LDMDiskPartion& v) {
    return v.layout == DynamicVolumeSpanned && v.components.size() == 2 &&
           v.components[0].volumeOffset == v.components[1].volumeOffset;
}

// False where the volume holds nothing at that offset (a gap, past the last
// extent, or a layout that cannot be read).
bool MapOffset(const LDMDiskPartion& v, uint64_t offset, Piece* piece) {
    const std::vector<PartionComponent>& c = v.components;
    const uint64_t n = c.size();
    if (n == 0) return false;
    if (v.layout == DynamicVolumeSpanned) {
        if (IsMirror(v)) {
            uint64_t end = ExtentBytes(c[0]);
            if (offset >= end || c[0].diskStart >= kMaxSectors) return false;
            *piece = Piece{&c[0], DiskPosition(c[0], offset), end - offset};
            return true;
        }
        for (const PartionComponent& e : c) {
            if (e.volumeOffset >= kMaxSectors || e.diskStart >= kMaxSectors) continue;
            uint64_t first = e.volumeOffset * 512;
            uint64_t end = first + ExtentBytes(e);
            if (offset >= first && offset < end) {
                *piece = Piece{&e, DiskPosition(e, offset - first), end - offset};
                return true;
            }
        }
        return false;
    }
    if (v.stripeSize == 0 || v.stripeSize > 0xFFFFFFFFull) return false;
    const uint64_t unit = v.stripeSize * 512;
    uint64_t row;
    uint64_t within;
    const PartionComponent* e;
    if (v.layout == DynamicVolumeStriped) {
        row = offset / (n * unit);
        uint64_t rest = offset - row * n * unit;
        e = &c[rest / unit];
        within = rest % unit;
    } else if (v.layout == DynamicVolumeRaid5) {
        if (n < 2) return false;
        uint32_t disk;
        Raid5Layout(offset, static_cast<uint32_t>(n), unit, &row, &disk, &within);
        e = &c[disk];
    } else {
        return false;
    }
    // A unit past the end of its extent lies in whatever follows on that disk.
    uint64_t onDisk = row * unit + within;
    const uint64_t extent = ExtentBytes(*e);
    if (onDisk >= extent || e->diskStart >= kMaxSectors) return false;
    uint64_t left = unit - within;
    if (left > extent - onDisk) left = extent - onDisk;
    *piece = Piece{e, DiskPosition(*e, onDisk), left};
    return true;
}

}  // namespace

bool CommonPartition::ReadMultiDisk(uint64_t position, void* buffer, uint32_t count, uint32_t* got) {
    const LDMDiskPartion& v = property.dynamic.volume;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    uint32_t total = 0;
    bool ok = true;
    while (done < count) {
        Piece piece;
        if (!MapOffset(v, position + done, &piece)) {
            // Nothing of the volume lies here: the rest of the range gets no bytes.
            ok = false;
            break;
        }
        uint32_t length = count - done;
        if (piece.available < length) length = static_cast<uint32_t>(piece.available);
        auto disk = diskFiles.find(piece.component->diskId);
        uint32_t n = 0;
        if (disk == diskFiles.end() || !disk->second) ok = false;
        else if (!disk->second->ReadAt(piece.diskPosition, out + done, length, &n) || n != length) ok = false;
        total += n;
        done += length;
    }
    if (got) *got = total;
    return ok;
}
