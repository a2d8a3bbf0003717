/*
 * Holds what the recognisers share: the base class that collects hit sectors, three ways to turn
 * those hits into files, and the helpers that read, bound and name them. During the scan OnSector
 * stores matching sectors in hits. Afterwards a builder gives each hit a size, from a fixed value,
 * the file's header or a walk through its data, and offers it to a RawFolder clamped to the
 * volume. The folder owns the accepted nodes until HandOut passes the whole tree to the caller.
 */
#include "RawFile.h"

#include <cstdio>
#include <cstring>

#include "FileNode.h"
#include "Partition.h"
#include "../core/ScanHelpers.h"
#include "../core/SectorReads.h"

namespace {

// The last hit's walk may reach this many sectors past its start (1 GiB).
const uint64_t lastHitReach = 0x200000;

}  // namespace

RawOpenHit::RawOpenHit() { Clear(); }

void RawOpenHit::Clear() {
    active = 0;
    position = 0;
    next = 0;
    firstSector = 0;
    extension.clear();
}

// Unlike Clear, this leaves the extension as it was.
void RawOpenHit::Open(uint64_t sector) {
    active = 1;
    position = 0;
    next = 0;
    firstSector = sector;
}

// Without a known length both bounds stay at UINT64_MAX, which means no limit. A part sector at
// the end counts as a whole one: 1300 bytes give 3 sectors, while bytes stays 1300.
RawVolumeBounds::RawVolumeBounds(Partition* volume) : sectors(UINT64_MAX), bytes(UINT64_MAX) {
    PartProperty* property = volume ? volume->GetProperty() : nullptr;
    if (property && property->length) {
        bytes = property->length;
        sectors = bytes / 512 + (bytes % 512 ? 1 : 0);
    }
}

uint64_t RawVolumeBounds::Clamp(uint64_t offset, uint64_t size) const {
    if (offset >= bytes) return 0;
    // Comparing with the room left avoids adding offset and size, which could overflow. With 1000
    // bytes, offset 600 and size 900 give 400.
    return size > bytes - offset ? bytes - offset : size;
}

void ReadRawSectors(Partition* volume, const RawVolumeBounds& bounds, uint64_t first, uint8_t* buffer,
                    uint32_t count) {
    // Zeroed in full before count is cut, so sectors past the volume's end come out as zeros.
    std::memset(buffer, 0, uint64_t(count) * 512);
    if (!volume || first >= bounds.sectors) return;
    if (bounds.sectors - first < count) count = static_cast<uint32_t>(bounds.sectors - first);
    ReadOrZeroFill(volume, first, buffer, count * 512);
}

RawWalk::RawWalk(Partition* volume, const RawVolumeBounds& bounds, uint64_t start, uint64_t limit,
                 uint32_t sectorsPerRead, uint64_t maximumSize, const char* cancel)
    : start(start),
      limit(limit),
      position(0),
      volume(volume),
      bounds(bounds),
      sectorsPerRead(sectorsPerRead == 2 ? 2 : 1),
      maximumSize(maximumSize),
      cancel(cancel),
      cached(0),
      loaded(false) {
    std::memset(buffer, 0, sizeof buffer);
}

void RawWalk::Load(uint64_t sector) {
    cached = sector;
    loaded = true;
    if (sector >= bounds.sectors) return;
    uint32_t count = sectorsPerRead;
    // The volume's last sector has no partner. The second half is zeroed, or bytes of an earlier
    // read would show up as data after the end.
    if (bounds.sectors - sector < count) {
        count = 1;
        std::memset(buffer + 512, 0, 512);
    }
    // A sector that cannot be read is walked over as zeros.
    ReadOrZeroFill(volume, sector, buffer, count * 512);
}

// The pointer holds until a later call loads another sector. With two sectors per read at least
// 513 bytes can be read from it (position 511 of 1024); with one it may be a single byte, so such
// a walk must go byte by byte across a sector's end.
const uint8_t* RawWalk::Here() {
    uint64_t sector = start + position / 512;
    if (!loaded || sector != cached) Load(sector);
    return buffer + position % 512;
}

// The search table belongs to this pattern, so both are replaced together; Find relies on that.
void RawTrailer::Set(const std::string& text) {
    pattern = text;
    table.assign(pattern.size() + 1, 0);
    KmpBuildTable(table.data(), reinterpret_cast<const uint8_t*>(pattern.data()), Length());
}

int32_t RawTrailer::Find(const uint8_t* data, int32_t length) const {
    if (pattern.empty() || !data || length <= 0) return -1;
    return KmpSearch(reinterpret_cast<const char*>(data), length, reinterpret_cast<const uint8_t*>(pattern.data()),
                     Length(), table.data());
}

RawFile::RawFile(uint64_t maximumSize) : maximumSize(maximumSize), sectorMark(0) {}

RawFile::~RawFile() {}

void RawFile::Reserved1(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

// The base matches nothing, so a recogniser that overrides neither this nor OnSector collects no
// hits.
bool RawFile::CheckSignature(const uint8_t*) { return false; }

void RawFile::Reserved3() {}

void RawFile::OnSector(uint64_t sector, const uint8_t* data) {
    if (CheckSignature(data)) hits.push_back(sector);
}

void RawFile::BuildResult(Partition*, const char*, std::vector<FileNode*>*) {}

void RawFile::BuildFixedSizeResult(Partition* volume, std::vector<FileNode*>* out, int32_t type, uint64_t size,
                                   const char* cancel) {
    if (hits.empty()) return;
    RawVolumeBounds bounds(volume);
    RawFolder folder(type);
    for (size_t i = 0; i < hits.size(); ++i) {
        if (cancel && CancelRequested(cancel)) break;
        uint64_t offset = hits[i] * 512;
        uint64_t length = bounds.Clamp(offset, size);
        // A file of unknown length never runs into the next file of its type.
        if (i + 1 < hits.size() && hits[i + 1] > hits[i]) {
            // Hits at sectors 10 and 14 leave room for 4 x 512 = 2048 bytes.
            uint64_t room = (hits[i + 1] - hits[i]) * 512;
            if (length > room) length = room;
        }
        // The number follows the hit, not the accepted files: if the second of three is refused,
        // RawFile1 and RawFile3 remain.
        folder.Offer(volume, static_cast<uint32_t>(i + 1), offset, length);
    }
    folder.HandOut(out);
}

void RawFile::BuildHeaderSizedResult(Partition* volume, std::vector<FileNode*>* out, int32_t type,
                                     uint64_t (*sizeOf)(const uint8_t* sector)) {
    if (hits.empty()) return;
    RawVolumeBounds bounds(volume);
    RawFolder folder(type);
    uint8_t sector[512];
    for (size_t i = 0; i < hits.size(); ++i) {
        // The scan kept just the sector number, so the header is read again here.
        ReadOrZeroFill(volume, hits[i], sector, 512);
        uint64_t size = sizeOf(sector);
        // A size of 0 or above the maximum drops the hit instead of shortening it; only the
        // volume's end cuts a file.
        if (size == 0 || size > maximumSize) continue;
        uint64_t offset = hits[i] * 512;
        folder.Offer(volume, static_cast<uint32_t>(i + 1), offset, bounds.Clamp(offset, size));
    }
    folder.HandOut(out);
}

void RawFile::BuildWalkedResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out, int32_t type,
                                uint32_t sectorsPerRead, RawWalkFunction walkHit) {
    if (hits.empty()) return;
    RawVolumeBounds bounds(volume);
    RawFolder folder(type);
    for (size_t i = 0; i < hits.size(); ++i) {
        if (CancelRequested(cancel)) break;
        uint64_t start = hits[i];
        if (start >= bounds.sectors) continue;
        uint64_t limit = i + 1 < hits.size() ? hits[i + 1] : start + lastHitReach;
        // Catches a sum that wrapped past 64 bits, before the cut to the volume below.
        if (limit < start) limit = UINT64_MAX;
        // The limit is a sector number, at most the volume's last. The test of start above ensures
        // there is at least one sector, so the subtraction cannot wrap.
        if (limit > bounds.sectors - 1) limit = bounds.sectors - 1;
        RawWalk walk(volume, bounds, start, limit, sectorsPerRead, maximumSize, cancel);
        bool keep = walkHit(walk);
        // The walk leaves position just after the file's last byte, so it serves as the size: an
        // Ogg page with segments of 100 and 50 bytes moves it by 27 + 2 + 150 = 179.
        if (!keep || walk.position > maximumSize) continue;
        uint64_t offset = start * 512;
        folder.Offer(volume, static_cast<uint32_t>(i + 1), offset, bounds.Clamp(offset, walk.position));
    }
    folder.HandOut(out);
}

// An unknown type leaves info null; the folder then has no name and its files have no extension.
RawFolder::RawFolder(int32_t type) : info(FindRawType(type)), folder(new FileNode()), last(nullptr) {
    folder->directory = 1;
    if (info) folder->name.Append(info->folder, static_cast<uint32_t>(std::strlen(info->folder)));
}

FileNode* MakeRawNode(int32_t type, uint32_t number, uint64_t offset, uint64_t size, Partition* volume) {
    const RawTypeInfo* info = FindRawType(type);
    FileNode* node = new FileNode();
    char name[256];
    std::memset(name, 0, sizeof name);
    std::snprintf(name, sizeof name, "RawFile%u.%s", number, info ? info->extension : "");
    node->name.Append(name, static_cast<uint32_t>(std::strlen(name)));
    node->dataOffset = offset;
    node->size = size;
    node->volume = volume;
    return node;
}

void RawFolder::Offer(Partition* volume, uint32_t number, uint64_t offset, uint64_t size) {
    FileNode* node = MakeRawNode(info ? info->id : -1, number, offset, size, volume);
    if (!AcceptFoundFile(&node)) return;
    Adopt(node, volume);
}

void RawFolder::Adopt(FileNode* node, Partition* volume) {
    // Nodes from RawFoundFiles are made without a volume and get it here.
    node->volume = volume;
    // Linked at the tail we keep, so a folder of many files is filled in linear time.
    node->parent = folder;
    if (last) last->nextSibling = node;
    else folder->firstChild = node;
    last = node;
}

RawFoundFiles::~RawFoundFiles() {
    for (FileNode* n : nodes) n->Release();
}

bool RawFoundFiles::Offer(int32_t type, uint64_t offset, uint64_t size) {
    // Numbered by the files accepted so far, so a refused one leaves no gap. The size is clamped
    // later, in HandOut, where the volume is known.
    FileNode* node = MakeRawNode(type, static_cast<uint32_t>(nodes.size() + 1), offset, size, nullptr);
    if (!AcceptFoundFile(&node)) return false;
    nodes.push_back(node);
    return true;
}

void RawFoundFiles::HandOut(Partition* volume, int32_t type, std::vector<FileNode*>* out) {
    if (nodes.empty()) return;
    RawVolumeBounds bounds(volume);
    RawFolder folder(type);
    for (FileNode* n : nodes) {
        n->size = bounds.Clamp(n->dataOffset, n->size);
        folder.Adopt(n, volume);
    }
    // The folder's tree owns the nodes now; left in the list, they would be released again by the
    // destructor.
    nodes.clear();
    folder.HandOut(out);
}

RawFolder::~RawFolder() { DeleteTree(&folder); }

// With a null out the folder keeps its tree and the destructor deletes it. After a hand-out
// nothing more may be offered, as folder is null.
void RawFolder::HandOut(std::vector<FileNode*>* out) {
    if (!out) return;
    out->push_back(folder);
    folder = nullptr;
}
