#include "Recovery.h"

#include <cstring>
#include <vector>

#include "File.h"
#include "FileNode.h"
#include "FileSystemDescriptor.h"
#include "IRecover.h"
#include "Partition.h"

namespace {

const uint32_t kSector = 512;
const uint32_t kChunk = 65536;
const uint32_t kSmallWindow = 1024;

// Reads count bytes at any byte position of a volume. Volumes read whole
// sectors, so data that starts or ends inside a sector is read through a
// sector-aligned block and copied out. A failed read leaves the part of the
// buffer it did not deliver as it was.
void ReadVolumeBytes(Partition* volume, uint64_t position, uint8_t* out, uint32_t count) {
    if (count == 0) return;
    uint32_t skip = static_cast<uint32_t>(position % kSector);
    if (skip == 0 && count % kSector == 0) {
        volume->ReadSectors(position / kSector, out, count, nullptr);
        return;
    }
    uint64_t span = (static_cast<uint64_t>(skip) + count + kSector - 1) / kSector * kSector;
    std::vector<uint8_t> block(static_cast<size_t>(span));
    uint32_t got = 0;
    volume->ReadSectors(position / kSector, block.data(), static_cast<uint32_t>(span), &got);
    if (got > span) got = static_cast<uint32_t>(span);
    if (got <= skip) return;
    uint32_t n = got - skip < count ? got - skip : count;
    std::memcpy(out, block.data() + skip, n);
}

bool IsHole(const FileDataList* extent) { return extent->start >= kZeroExtentStart; }

// The extents of a file, walked once in file order: the units of a read take
// their pieces in turn without going back to the head of the chain.
class ExtentCursor {
public:
    explicit ExtentCursor(FileDataList* head) : extent(head), position(0) {}
    // Calls take(volume byte, file position, length, hole) for every piece of
    // [from, to), `from` never below an earlier call's. False when the chain
    // ends before `to`.
    template <class Take>
    bool Pieces(uint64_t from, uint64_t to, Take take) {
        while (extent && Sum(position, extent->length) <= from) {
            position = Sum(position, extent->length);
            extent = extent->next;
        }
        uint64_t at = from;
        uint64_t base = position;
        for (FileDataList* e = extent; e && at < to; base = Sum(base, e->length), e = e->next) {
            uint64_t end = Sum(base, e->length);
            if (end <= at) continue;
            uint64_t stop = end < to ? end : to;
            take(IsHole(e) ? 0 : e->start + (at - base), at, stop - at, IsHole(e));
            at = stop;
        }
        return at >= to;
    }

private:
    // Lengths read from a damaged disk may add up past 64 bits: the sum stops at the top.
    static uint64_t Sum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

    FileDataList* extent;
    uint64_t position;
};

// A file kept in compression units (NTFS compression): a unit that holds a hole
// is LZNT1 data in the clusters before the hole, a unit without one is stored
// as it is, a unit of holes only reads as zeros. Reads [offset, offset + length)
// of the file into out; false when the range reaches bytes of a unit that could
// not be decoded (damaged): that unit is decoded as far as it goes, zeros after.
bool ReadCompressedData(FileNode* node, uint32_t unit, uint64_t offset, uint8_t* out, uint32_t length) {
    // No file reaches this far; the sums below stay far from overflowing.
    if (offset > (UINT64_MAX >> 2)) return false;
    Partition* volume = node->volume;
    // Only NTFS keeps files in compression units.
    const auto decodeUnit = FindFileSystem(FsNtfs)->decodeUnit;
    ExtentCursor cursor(node->extents);
    std::vector<uint8_t> packed;
    std::vector<uint8_t> plain;
    bool whole = true;
    uint64_t end = offset + length;
    for (uint64_t first = offset / unit * unit; first < end; first += unit) {
        uint64_t last = first + unit;
        uint64_t real = 0;
        uint64_t covered = first;
        bool holes = false;
        bool reached = cursor.Pieces(first, last, [&](uint64_t, uint64_t, uint64_t n, bool hole) {
            if (hole) holes = true;
            else real += n;
            covered += n;
        });
        uint64_t from = first > offset ? first : offset;
        uint64_t to = last < end ? last : end;
        // Extents that end before the file does leave bytes no volume holds, as in a file read as it lies.
        if (!reached && covered < to && covered < node->size) whole = false;
        uint8_t* target = out + (from - offset);
        if (!holes) {
            // Stored as it is: its clusters are the file's bytes.
            cursor.Pieces(from, to, [&](uint64_t start, uint64_t at, uint64_t n, bool) {
                ReadVolumeBytes(volume, start, out + (at - offset), static_cast<uint32_t>(n));
            });
        } else if (real == 0) {
            std::memset(target, 0, static_cast<size_t>(to - from));
        } else {
            packed.assign(static_cast<size_t>(real), 0);
            size_t filled = 0;
            cursor.Pieces(first, last, [&](uint64_t start, uint64_t, uint64_t n, bool hole) {
                if (hole) return;
                ReadVolumeBytes(volume, start, packed.data() + filled, static_cast<uint32_t>(n));
                filled += static_cast<size_t>(n);
            });
            plain.assign(unit, 0);
            size_t produced = 0;
            bool sound = decodeUnit(packed.data(), packed.size(), plain.data(), plain.size(), &produced);
            // A unit with clusters but no chunk in them is as damaged as one whose chunks do not decode;
            // the bytes decoded before the damage are the file's, those after it are not.
            uint64_t good = sound && produced ? unit : (sound ? 0 : produced);
            if (to > first + good) whole = false;
            std::memcpy(target, plain.data() + (from - first), static_cast<size_t>(to - from));
        }
        if (!reached) break;
    }
    return whole;
}

// The bytes a file can hold on its volume: a size read from a damaged disk
// must not make the copy grow past the volume itself.
uint64_t SizeWithinVolume(FileNode* node) {
    uint64_t size = node->size;
    PartProperty* property = node->volume->GetProperty();
    if (!property || property->length == 0) return size;
    uint64_t room = property->length;
    if (!node->extents) {
        room = node->dataOffset < room ? room - node->dataOffset : 0;
    } else {
        // Holes and compressed units let a file be larger than its volume: its extents count too.
        uint64_t total = node->extents->GetTotalLength();
        if (total > room) room = total;
    }
    return size < room ? size : room;
}

}  // namespace

void RecoverFoundFile(IRecover* engine, FileNode* node, const std::string* outputPath, const char* cancel,
                      IRecoverSink* sink) {
    if (!node || !outputPath) return;
    WindowsFile* output = OpenWindowsFile(*outputPath, true);
    if (!output) return;
    if (node->size == 0 || !node->volume) {
        output->Release();
        return;
    }
    uint64_t size = SizeWithinVolume(node);

    if (node->dataOffset % kSector != 0 && !node->extents && size < kSmallWindow) {
        // Data kept inside a record (resident data): read from its exact byte.
        uint8_t window[kSmallWindow];
        std::memset(window, 0, sizeof window);
        ReadVolumeBytes(node->volume, node->dataOffset, window, static_cast<uint32_t>(size));
        output->Write(window, static_cast<uint32_t>(size), nullptr);
        if (sink) sink->OnProgress(100.0);
        output->Release();
        return;
    }

    std::vector<uint8_t> buffer(kChunk);
    for (uint64_t position = 0; position < size && !(cancel && *cancel); position += kChunk) {
        if (sink) sink->OnProgress(static_cast<double>(position) * 100.0 / static_cast<double>(size));
        uint32_t chunk = size - position < kChunk ? static_cast<uint32_t>(size - position) : kChunk;
        // A read that fails leaves its part of the buffer untouched: clear it, so
        // the copy holds zeros there rather than the previous chunk's bytes.
        std::memset(buffer.data(), 0, kChunk);
        engine->ReadFileData(node, position, buffer.data(), kChunk);
        output->Write(buffer.data(), chunk, nullptr);
    }
    if (sink) sink->OnProgress(100.0);
    output->Release();
}

bool ReadFoundFileData(FileNode* node, uint64_t offset, void* buffer, uint32_t length) {
    if (offset % kSector != 0) return false;
    if (!node || !node->volume) return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    Partition* volume = node->volume;

    if (node->extents) {
        FileDataList* extent = nullptr;
        uint64_t within = 0;
        if (!node->extents->FindExtent(offset, &extent, &within)) return false;
        if (uint32_t unit = CompressionUnitOf(node)) return ReadCompressedData(node, unit, offset, out, length);
        uint32_t done = 0;
        for (; extent && done < length; extent = extent->next, within = 0) {
            while (within < extent->length && done < length) {
                uint64_t n = extent->length - within;
                if (n > kChunk) n = kChunk;
                if (n > length - done) n = length - done;
                if (extent->start > UINT64_MAX - within) return true;
                // The extents of a sparse file's holes have no bytes on any volume.
                if (extent->start >= kZeroExtentStart)
                    std::memset(out + done, 0, static_cast<size_t>(n));
                else
                    ReadVolumeBytes(volume, extent->start + within, out + done, static_cast<uint32_t>(n));
                done += static_cast<uint32_t>(n);
                within += n;
            }
        }
        // Extents that end before the file does leave bytes that no volume holds
        // (a deleted file whose clusters live files took): the read is incomplete.
        if (done < length && offset + done < node->size) return false;
        return true;
    }

    if (node->dataOffset > UINT64_MAX - length || offset > UINT64_MAX - node->dataOffset - length) return false;
    uint64_t start = offset + node->dataOffset;
    for (uint32_t done = 0; done < length;) {
        uint32_t n = length - done < kChunk ? length - done : kChunk;
        ReadVolumeBytes(volume, start + done, out + done, n);
        done += n;
    }
    return true;
}
