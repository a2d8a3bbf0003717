// Partition maps (MBR with extended chains, GUID partition tables, Apple
// partition maps) and the file-system probe (the rows' probes in turn). Every number in a map comes from
// the disk: chains, counts and extents are bounded by what the device holds.

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "File.h"
#include "FileSystemDescriptor.h"
#include "PartitionManager.h"
#include "ScanHelpers.h"

namespace {

const uint64_t kSector = 512;
// More logical drives than any partitioning tool makes; a longer chain is damage.
const size_t kMaxExtendedRecords = 4096;
// 8192 entries of the usual 128 bytes; real tables hold 128.
const uint64_t kMaxGptArrayBytes = 1u << 20;
const uint32_t kMaxApmEntries = 4096;

bool ReadSector(File* device, uint64_t sector, uint8_t* buffer) {
    std::memset(buffer, 0, kSector);
    if (sector > UINT64_MAX / kSector) return false;
    return device->ReadAt(sector * kSector, buffer, kSector, nullptr);
}

// Adds the extent of count units of unit bytes from the unit first. Nothing for
// an empty extent, one that overflows or one that starts past the device; one
// that runs past the device's end is cut there (an image cut short still holds
// the front of its last volume). A device size of 0 is unknown and bounds nothing.
void AddExtent(std::vector<ByteExtent>* extents, uint64_t first, uint64_t count, uint64_t unit, uint64_t deviceSize) {
    if (count == 0 || unit == 0) return;
    if (first > UINT64_MAX / unit || count > UINT64_MAX / unit) return;
    uint64_t start = first * unit;
    uint64_t length = count * unit;
    if (length > UINT64_MAX - start) return;
    if (deviceSize) {
        if (start >= deviceSize) return;
        if (length > deviceSize - start) length = deviceSize - start;
    }
    extents->push_back(ByteExtent{start, length});
}

uint64_t DeviceSize(File* device) {
    uint64_t size = 0;
    if (!device->GetSize(&size)) return 0;
    return size;
}

// 0x05 is the extended type that fdisk, sfdisk and older Windows write, 0x0F
// the LBA form, 0x85 the Linux form: all three hold a chain of logical drives.
bool IsExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

bool BytesAt(const uint8_t* buffer, size_t at, const void* bytes, size_t n) {
    return std::memcmp(buffer + at, bytes, n) == 0;
}

}  // namespace

bool PartitionManager::ParsePartitionTable(const std::string& path, std::vector<Partition*>* list) {
    WindowsFile* device = OpenWindowsFile(path, false);
    if (!device) return false;
    uint64_t size = DeviceSize(device);
    uint8_t sector[512];
    ReadSector(device, 0, sector);
    std::vector<ByteExtent> extents;
    if (sector[0] == 'E' && sector[1] == 'R') {
        ParseApm(device, &extents);
    } else if (sector[0x1C2] == 0xEE) {
        ParseGpt(device, &extents);
    } else if (sector[0x1FE] == 0x55 && sector[0x1FF] == 0xAA) {
        ParseMbr(device, &extents);
    } else {
        device->Release();
        return false;
    }
    device->Release();

    for (size_t i = 0; i < extents.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "part%d", static_cast<int>(i + 1));
        Partition* volume = nullptr;
        PartProperty property(name, path, extents[i].start, extents[i].length, ProbeFsType(path, extents[i].start),
                              PartitionKindDevice);
        if (CreatePartition(property, &volume)) list->push_back(volume);
    }
    if (extents.empty()) {
        Partition* volume = nullptr;
        if (CreatePartition(PartProperty("part1", path, 0, size, FsUnknown, PartitionKindDevice), &volume))
            list->push_back(volume);
    }
    return true;
}

bool PartitionManager::ParseMbr(File* device, std::vector<ByteExtent>* extents) {
    uint64_t size = DeviceSize(device);
    uint8_t sector[512];
    ReadSector(device, 0, sector);
    uint64_t extended = 0, extendedCount = 0;
    for (int j = 0; j < 4; ++j) {
        const uint8_t* entry = sector + 0x1BE + 16 * j;
        uint32_t first = ReadU32(entry + 8, true);
        if (first == 0) continue;
        if (IsExtendedType(entry[4])) {
            extended = first;
            extendedCount = ReadU32(entry + 12, true);
        } else {
            AddExtent(extents, first, ReadU32(entry + 12, true), kSector, size);
        }
    }
    if (!extended) return true;

    // Every entry of a record may hold a logical drive, at the record's own sector
    // plus its first sector; the first entry of an extended type links to the next
    // record, relative to the first record. A link back to a record already read
    // ends the chain.
    std::set<uint64_t> visited;
    uint64_t current = extended;
    while (visited.size() < kMaxExtendedRecords && visited.insert(current).second) {
        if (size && current >= size / kSector) break;
        if (!ReadSector(device, current, sector)) break;
        const uint8_t* link = nullptr;
        for (int j = 0; j < 4; ++j) {
            const uint8_t* entry = sector + 0x1BE + 16 * j;
            uint64_t first = ReadU32(entry + 8, true);
            uint64_t count = ReadU32(entry + 12, true);
            if (first == 0) continue;
            if (IsExtendedType(entry[4])) {
                if (!link) link = entry;
                continue;
            }
            // The last two entries of a record are often left over from older tools:
            // they count only when they lie inside the extended partition.
            if (j >= 2 && extendedCount &&
                (current + first + count > extended + extendedCount || current + first < extended))
                continue;
            AddExtent(extents, current + first, count, kSector, size);
        }
        if (!link) break;
        uint32_t next = ReadU32(link + 8, true);
        if (next == 0) break;
        current = extended + next;
    }
    return true;
}

uint32_t GptCrc32(const uint8_t* data, size_t n) {
    struct Table {
        uint32_t entries[256];
        Table() {
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t c = i;
                for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entries[i] = c;
            }
        }
    };
    static const Table kTable;
    const uint32_t* table = kTable.entries;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool DecodeGptHeader(const uint8_t* sector, GptHeader* out) {
    out->alternateSector = ReadU64(sector + 0x20, true);
    out->arraySector = ReadU64(sector + 0x48, true);
    out->count = ReadU32(sector + 0x50, true);
    out->entrySize = ReadU32(sector + 0x54, true);
    out->arrayCrc = ReadU32(sector + 0x58, true);
    if (!BytesAt(sector, 0, "EFI PART", 8)) return false;
    uint32_t headerSize = ReadU32(sector + 0x0C, true);
    if (headerSize < 92 || headerSize > kSector) return false;
    uint8_t copy[512];
    std::memcpy(copy, sector, headerSize);
    std::memset(copy + 0x10, 0, 4);
    return GptCrc32(copy, headerSize) == ReadU32(sector + 0x10, true);
}

namespace {

// Reads a header's entry array, bounded by the device; false when nothing of it
// can be read. checked: the whole array was read and its checksum matches.
bool ReadGptArray(File* device, uint64_t size, uint64_t unit, const GptHeader& header, std::vector<uint8_t>* array,
                  uint64_t* count, bool* checked) {
    *checked = false;
    uint64_t entrySize = header.entrySize;
    *count = header.count;
    // An entry holds at least the type GUID, the unique GUID and both sector numbers.
    if (entrySize < 48 || entrySize > kMaxGptArrayBytes || *count == 0) return false;
    bool whole = true;
    if (*count > kMaxGptArrayBytes / entrySize) {
        *count = kMaxGptArrayBytes / entrySize;
        whole = false;
    }
    if (header.arraySector > UINT64_MAX / unit - kMaxGptArrayBytes) return false;
    uint64_t position = header.arraySector * unit;
    uint64_t bytes = (*count * entrySize + kSector - 1) / kSector * kSector;
    if (size) {
        if (position >= size) return false;
        // A table cut off by the end of an image still yields the entries before the cut.
        if (bytes > size - position) {
            bytes = (size - position) / kSector * kSector;
            whole = false;
        }
        if (*count > bytes / entrySize) *count = bytes / entrySize;
        if (*count == 0) return false;
    }
    array->assign(static_cast<size_t>(bytes), 0);
    if (!device->ReadAt(position, array->data(), static_cast<uint32_t>(bytes), nullptr)) return false;
    *checked = whole && GptCrc32(array->data(), static_cast<size_t>(*count * entrySize)) == header.arrayCrc;
    return true;
}

// Reads 512 bytes at a logical sector of unit bytes.
bool ReadUnit(File* device, uint64_t sector, uint64_t unit, uint8_t* buffer) {
    std::memset(buffer, 0, kSector);
    if (sector > UINT64_MAX / unit) return false;
    return device->ReadAt(sector * unit, buffer, kSector, nullptr);
}

// The table of a disk of unit-byte logical sectors. The primary table at sector 1 is
// used when its header and its entry array check out; otherwise the backup, whose
// header lies where the primary's says or at the device's last sector, when it checks
// out in turn. When neither does, the primary is read as it stands. With needHeader,
// false and nothing listed when no header at all holds its signature and checksum.
bool ParseGptInUnits(File* device, uint64_t unit, bool needHeader, std::vector<ByteExtent>* extents) {
    uint64_t size = DeviceSize(device);
    uint8_t sector[512];
    ReadUnit(device, 1, unit, sector);
    GptHeader primary;
    bool primaryHeader = DecodeGptHeader(sector, &primary);
    std::vector<uint8_t> array;
    uint64_t count = 0;
    bool checked = false;
    bool readable = ReadGptArray(device, size, unit, primary, &array, &count, &checked);
    const GptHeader* used = &primary;
    GptHeader backup;
    bool backupHeader = false;
    if (!(primaryHeader && checked)) {
        std::vector<uint64_t> places;
        if (primaryHeader && primary.alternateSector > 1) places.push_back(primary.alternateSector);
        if (size / unit > 2) places.push_back(size / unit - 1);
        for (uint64_t at : places) {
            if (size && at >= size / unit) continue;
            if (!ReadUnit(device, at, unit, sector) || !DecodeGptHeader(sector, &backup)) continue;
            backupHeader = true;
            std::vector<uint8_t> backupArray;
            uint64_t backupCount = 0;
            bool backupChecked = false;
            if (!ReadGptArray(device, size, unit, backup, &backupArray, &backupCount, &backupChecked) ||
                !backupChecked)
                continue;
            array.swap(backupArray);
            count = backupCount;
            readable = true;
            used = &backup;
            break;
        }
    }
    if (needHeader && !primaryHeader && !backupHeader) return false;
    if (!readable) return true;
    uint64_t entrySize = used->entrySize;
    static const uint8_t kNoType[16] = {0};
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = array.data() + i * entrySize;
        if (BytesAt(entry, 0, kNoType, 16)) break;
        uint64_t first = ReadU64(entry + 32, true);
        uint64_t last = ReadU64(entry + 40, true);
        if (last < first || last == UINT64_MAX) continue;
        AddExtent(extents, first, last - first + 1, unit, size);
    }
    return true;
}

}  // namespace

// Disks of 512-byte logical sectors first. Disks of 4096-byte ones (their header at
// byte 4096, every sector number in those sectors) only when no header of the first
// kind is found, so a table of 512-byte sectors reads as before, damaged or not.
bool PartitionManager::ParseGpt(File* device, std::vector<ByteExtent>* extents) {
    if (ParseGptInUnits(device, kSector, true, extents) || ParseGptInUnits(device, 4096, true, extents)) return true;
    ParseGptInUnits(device, kSector, false, extents);
    return true;
}

bool PartitionManager::ParseApm(File* device, std::vector<ByteExtent>* extents) {
    uint64_t size = DeviceSize(device);
    uint8_t sector[512];
    ReadSector(device, 0, sector);
    uint32_t blockSize = ReadU16(sector + 2, false);
    if (blockSize == 0) blockSize = 512;
    // Map entries sit one per map block: 512-byte blocks on disks, 2048-byte ones
    // on optical media and their images.
    uint64_t stride = blockSize >= kSector && blockSize % kSector == 0 && blockSize <= 32768 ? blockSize / kSector : 1;
    if (!ReadSector(device, stride, sector)) return true;
    uint32_t entries = ReadU32(sector + 4, false);
    if (entries > kMaxApmEntries) entries = kMaxApmEntries;
    if (size && entries > size / kSector / stride) entries = static_cast<uint32_t>(size / kSector / stride);
    for (uint32_t s = 2; s <= entries; ++s) {
        if (!ReadSector(device, s * stride, sector)) break;
        AddExtent(extents, ReadU32(sector + 8, false), ReadU32(sector + 12, false), blockSize, size);
    }
    return true;
}

uint32_t PartitionManager::ProbeFsType(const std::string& path, uint64_t offset) {
    WindowsFile* device = OpenWindowsFile(path, false);
    if (!device) return FsUnknown;
    uint32_t type;
    {
        VolumeProbe volume(device, offset);
        type = ProbeFileSystem(volume);
    }
    device->Release();
    return type;
}
