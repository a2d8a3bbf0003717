// TIFF and the camera raw formats built on it (raw types 6 to 12: "tif", "nef",
// "pef", "dcr", "sr2", "dng", "cr2").
// Signature: "II" or "MM" at the start of a sector, except a CRW file
// ("HEAPCCDR" at 6). The magic number 42 is not asked for.
// Maximum size: each sub-type's own setting (the recogniser's is the largest).
// Size: after the scan, walk the image file directories: IFD0 and the chain of
// next directories after it, the Exif IFD, the SubIFDs, each at most once; the
// file ends at the furthest byte that a directory, an out-of-line value or the
// data of a strip, tile, thumbnail or HD Photo image reaches.
// Sub-type: "cr2" by the Canon marker in the header, else by the first bytes of
// the maker note, else "tif" for a file with the TIFF magic number whose first
// directory holds entries.
#include <cstring>
#include <deque>
#include <set>
#include <string>

#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"

namespace {

// Crafted directories end here: directories walked and offsets waiting per hit,
// values taken from one offset array.
const size_t maxIfds = 4096;
const size_t maxQueued = 65536;
const uint64_t maxArrayValues = 1 << 20;
const uint64_t maxSubIfds = 65535;
// Bytes one hit's walk may read: far more than any real file's directories and
// arrays take, so crafted counts cannot make a walk read gigabytes.
const uint64_t readBudget = 16 * 1024 * 1024;

enum TiffTag : uint16_t {
    StripOffsets = 273,
    StripByteCounts = 279,
    TileOffsets = 324,
    TileByteCounts = 325,
    SubIfds = 330,
    JpegOffset = 513,
    JpegLength = 514,
    ExifIfd = 34665,
    MakerNote = 37500,
    ImageOffset = 48320,
    ImageByteCount = 48321,
    AlphaOffset = 48322,
    AlphaByteCount = 48323,
};

struct IfdEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
    const uint8_t* field;  // the 4 bytes of the value field
};

uint32_t GetTypeSize(uint16_t type) {
    switch (type) {
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: case 12: case 16: case 17: case 18: return 8;
        default: return 1;
    }
}

bool ValidType(uint16_t type) { return type >= 1 && type <= 18; }

IfdEntry ReadIfdEntry(const uint8_t* p, bool le) {
    IfdEntry e;
    e.tag = ReadU16(p, le);
    e.type = ReadU16(p + 2, le);
    e.count = ReadU32(p + 4, le);
    e.value = ReadU32(p + 8, le);
    e.field = p + 8;
    return e;
}

// Bytes at offsets of the file being walked, read from the volume in whole sectors.
class TiffReader {
public:
    TiffReader(Partition* volume, const RawVolumeBounds& bounds, uint64_t hit)
        : volume(volume), bounds(bounds), hit(hit), spent(0) {}

    // At least length bytes from offset on (available tells how many the sectors
    // read hold); valid until the next read. Past the budget nothing more is read
    // and the bytes are zeros.
    const uint8_t* Read(uint64_t offset, uint64_t length, uint64_t* available = nullptr) {
        uint64_t first = offset % 512;
        uint64_t count = (first + length + 511) / 512;
        buffer.resize(count * 512);
        spent += count * 512;
        if (Exhausted()) std::memset(buffer.data(), 0, buffer.size());
        else ReadRawSectors(volume, bounds, hit + offset / 512, buffer.data(), static_cast<uint32_t>(count));
        if (available) *available = count * 512 - first;
        return buffer.data() + first;
    }
    bool Exhausted() const { return spent > readBudget; }

private:
    Partition* volume;
    const RawVolumeBounds& bounds;
    uint64_t hit;
    uint64_t spent;
    std::vector<uint8_t> buffer;
};

uint64_t ValueAt(const uint8_t* p, uint16_t type, bool le) {
    switch (GetTypeSize(type)) {
        case 2: return ReadU16(p, le);
        case 4: return ReadU32(p, le);
        case 8: return type == 16 ? ReadU64(p, le) : ReadU32(p, le);
        default: return p[0];
    }
}

// A single value as it stands in its entry: inline values are read in their own
// width (a SHORT of a big-endian file lies in the field's first two bytes).
uint64_t SingleValue(const IfdEntry& e, bool le) {
    if (uint64_t(GetTypeSize(e.type)) * e.count <= 4) return ValueAt(e.field, e.type, le);
    return e.value;
}

// The values of an entry, inline or out of line; empty when they would lie past
// the maximum size (the extent then passes it anyway) or are too many.
std::vector<uint64_t> ReadValues(TiffReader& reader, const IfdEntry& e, bool le, uint64_t maximumSize) {
    std::vector<uint64_t> values;
    uint32_t width = GetTypeSize(e.type);
    uint64_t bytes = uint64_t(width) * e.count;
    if (e.count == 0 || e.count > maxArrayValues || (width != 2 && width != 4 && e.type != 16)) return values;
    const uint8_t* p = e.field;
    if (bytes > 4) {
        if (uint64_t(e.value) + bytes > maximumSize) return values;
        p = reader.Read(e.value, bytes);
    }
    values.reserve(e.count);
    for (uint32_t k = 0; k < e.count; ++k) values.push_back(ValueAt(p + uint64_t(k) * width, e.type, le));
    return values;
}

void Raise(uint64_t* extent, uint64_t end) {
    if (end > *extent) *extent = end;
}

// The furthest byte the entries and the data they point to reach. A multi-strip
// or tiled image ends at its largest offset plus byte count, read from its arrays.
void GetIfdExtent(const uint8_t* ifd, uint32_t n, bool le, TiffReader& reader, uint64_t maximumSize,
                  uint64_t* extent) {
    const IfdEntry* seen[6][2] = {};
    IfdEntry entries[13];
    size_t held = 0;
    for (uint32_t k = 0; k < n; ++k) {
        IfdEntry e = ReadIfdEntry(ifd + 2 + 12 * k, le);
        if (!ValidType(e.type)) break;
        uint64_t size = uint64_t(GetTypeSize(e.type)) * e.count;
        if (size > 4) Raise(extent, uint64_t(e.value) + size);
        int pair = -1, side = 0;
        switch (e.tag) {
            case AlphaOffset: pair = 0; break;
            case AlphaByteCount: pair = 0; side = 1; break;
            case ImageOffset: pair = 1; break;
            case ImageByteCount: pair = 1; side = 1; break;
            case JpegOffset: pair = 2; break;
            case JpegLength: pair = 2; side = 1; break;
            case StripOffsets: pair = 3; break;
            case StripByteCounts: pair = 3; side = 1; break;
            case TileOffsets: pair = 4; break;
            case TileByteCounts: pair = 4; side = 1; break;
        }
        if (pair < 0 || held == 13) continue;
        entries[held] = e;
        seen[pair][side] = &entries[held++];
    }
    for (int pair = 0; pair < 5; ++pair) {
        const IfdEntry* offsets = seen[pair][0];
        const IfdEntry* counts = seen[pair][1];
        if (!offsets || !counts) continue;
        bool arrays = pair >= 3;
        if (!arrays) {
            uint64_t count = SingleValue(*counts, le);
            if (count) Raise(extent, SingleValue(*offsets, le) + count);
            continue;
        }
        std::vector<uint64_t> at = ReadValues(reader, *offsets, le, maximumSize);
        std::vector<uint64_t> length = ReadValues(reader, *counts, le, maximumSize);
        for (size_t k = 0; k < at.size() && k < length.size(); ++k)
            if (length[k] && at[k] != 0xFFFFFFFF) Raise(extent, at[k] + length[k]);
    }
}

std::vector<uint32_t> ReadOffsetArray(TiffReader& reader, const IfdEntry& e, bool le, uint64_t maximumSize) {
    std::vector<uint32_t> offsets;
    if (e.count == 1) {
        offsets.push_back(e.value);
        return offsets;
    }
    uint64_t bytes = 4 * uint64_t(e.count);
    if (e.count == 0 || e.count > maxSubIfds || uint64_t(e.value) + bytes > maximumSize) return offsets;
    const uint8_t* p = reader.Read(e.value, bytes);
    for (uint32_t k = 0; k < e.count; ++k) offsets.push_back(ReadU32(p + 4 * k, le));
    return offsets;
}

const char* GetExtensionFromMake(TiffReader& reader, const IfdEntry& e) {
    uint64_t available = 0;
    const uint8_t* p = reader.Read(e.value, 12 * uint64_t(e.count % 65536) + 6, &available);
    const char* text = reinterpret_cast<const char*>(p);
    std::string upToZero(text, strnlen(text, available));
    std::string first5(text, available < 5 ? available : 5);
    if (first5 == "Nikon") return "nef";
    if (upToZero == "PENTAX Corporation " || upToZero == "PENTAX             ") return "pef";
    if (upToZero == "NIKON CORPORATION") return "nef";
    if (upToZero == "Kodak") return "dcr";
    if (upToZero == "SONY") return "sr2";
    if (first5 == "LEICA") return "dng";
    return "tif";
}

struct TiffSubtypes {
    uint8_t flags;
    uint64_t maximumSizes[7];
};

struct Carved {
    uint64_t offset;
    uint64_t size;
};

class TIFFFile : public RawFile {
public:
    explicit TIFFFile(uint64_t maximumSize) : RawFile(maximumSize) { std::memset(&subtypes, 0, sizeof subtypes); }

    void SetSubtypes(const TiffSubtypes& record) { subtypes = record; }

    bool CheckSignature(const uint8_t* s) override {
        if (std::memcmp(s + 6, "HEAPCCDR", 8) == 0) return false;
        return (s[0] == 'M' && s[1] == 'M') || (s[0] == 'I' && s[1] == 'I');
    }
    RawStartKeys StartKeys() const override { return {{0, 'M'}, {0, 'I'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        if (hits.empty()) return;
        RawVolumeBounds bounds(volume);
        std::vector<Carved> found[7];
        for (uint64_t hit : hits) {
            if (CancelRequested(cancel)) break;
            uint64_t extent = 0;
            std::string extension = Walk(volume, bounds, hit, cancel, &extent);
            if (extent == 0) continue;
            for (int k = 0; k < 7; ++k) {
                if (extension != TIFFFileRow.types[k].extension) continue;
                if ((subtypes.flags & (1u << k)) && subtypes.maximumSizes[k] >= extent)
                    found[k].push_back(Carved{hit * 512, bounds.Clamp(hit * 512, extent)});
                break;
            }
        }
        for (int k = 0; k < 7; ++k) {
            if (found[k].empty()) continue;
            RawFolder folder(TIFFFileRow.types[k].id);
            for (size_t m = 0; m < found[k].size(); ++m)
                folder.Offer(volume, static_cast<uint32_t>(m + 1), found[k][m].offset, found[k][m].size);
            folder.HandOut(out);
        }
    }

private:
    // The file's extension, empty for no file; its extent in bytes.
    std::string Walk(Partition* volume, const RawVolumeBounds& bounds, uint64_t hit, const char* cancel,
                     uint64_t* extent) const {
        TiffReader reader(volume, bounds, hit);
        uint8_t header[16];
        std::memcpy(header, reader.Read(0, 1024), sizeof header);
        std::string extension;
        if (header[8] == 0x43 && header[9] == 0x52 && header[10] == 0x02) extension = "cr2";
        static const uint8_t littleEndian[4] = {0x49, 0x49, 0x2A, 0x00};
        bool le = std::memcmp(header, littleEndian, 4) == 0;
        bool magic = ReadU16(header + 2, le) == 42;
        uint32_t ifd0 = ReadU32(header + 4, le);
        if (ifd0 == 0 || ifd0 > maximumSize) return std::string();

        // Offsets waiting, each with whether it lies on the chain of next directories from IFD0.
        std::deque<std::pair<uint32_t, bool> > queue;
        queue.push_back(std::make_pair(ifd0, true));
        std::set<uint32_t> visited;
        bool entriesInIfd0 = false;
        while (!queue.empty()) {
            uint32_t offset = queue.front().first;
            bool mainChain = queue.front().second;
            queue.pop_front();
            if (offset > maximumSize || *extent > maximumSize || CancelRequested(cancel) || reader.Exhausted()) break;
            if (!visited.insert(offset).second) continue;
            if (visited.size() > maxIfds) break;
            uint32_t n = ReadU16(reader.Read(offset, 2), le);
            uint64_t length = 12 * uint64_t(n) + 6;
            const uint8_t* read = reader.Read(offset, length);
            std::vector<uint8_t> ifd(read, read + length);
            if (offset == ifd0 && n > 0 && ValidType(ReadU16(ifd.data() + 4, le))) entriesInIfd0 = true;

            GetIfdExtent(ifd.data(), n, le, reader, maximumSize, extent);
            // The chain of next directories holds the pages of a multi-page file and
            // the raw image of a CR2 file (its fourth directory).
            uint32_t next = ReadU32(ifd.data() + 2 + 12 * n, le);
            std::vector<IfdEntry> subIfds;
            std::vector<std::pair<uint32_t, bool> > found;
            if (next && mainChain) found.push_back(std::make_pair(next, true));
            for (uint32_t k = 0; k < n; ++k) {
                IfdEntry e = ReadIfdEntry(ifd.data() + 2 + 12 * k, le);
                if (e.tag == SubIfds) subIfds.push_back(e);
                else if (e.tag == ExifIfd) found.push_back(std::make_pair(e.value, false));
                else if (e.tag == MakerNote && extension.empty()) extension = GetExtensionFromMake(reader, e);
            }
            Raise(extent, uint64_t(offset) + length);
            for (const IfdEntry& e : subIfds)
                for (uint32_t o : ReadOffsetArray(reader, e, le, maximumSize)) found.push_back(std::make_pair(o, false));
            for (const auto& f : found) {
                if (queue.size() >= maxQueued) break;
                if (!visited.count(f.first)) queue.push_back(f);
            }
        }
        if (extension.empty() && magic && entriesInIfd0) extension = "tif";
        return extension;
    }

    TiffSubtypes subtypes;
};

RawFile* NewTIFFFile(const RawCreation& creation) {
    TIFFFile* file = new TIFFFile(creation.maximumSize);
    TiffSubtypes record;
    record.flags = creation.flags;
    for (int k = 0; k < 7; ++k) record.maximumSizes[k] = creation.limits[k];
    file->SetSubtypes(record);
    return file;
}

}  // namespace

const RawRecogniserRow TIFFFileRow = {"TIFFFile", NewTIFFFile, RawSizeLargest,
                                      {{RawTif, 1, "tif", "tif Files"},
                                       {RawNef, 2, "nef", "nef Files"},
                                       {RawPef, 4, "pef", "pef Files"},
                                       {RawDcr, 8, "dcr", "dcr Files"},
                                       {RawSr2, 0x10, "sr2", "sr2 Files"},
                                       {RawDng, 0x20, "dng", "dng Files"},
                                       {RawCr2, 0x40, "cr2", "cr2 Files"}}};
