/*
 * Decodes the on-disk structures of ext2, ext3 and ext4 from byte buffers and works out which
 * blocks hold an inode's data. A superblock is parsed first and must pass ExtSuperblockUsable,
 * because later functions divide by its sizes and check block numbers against its block count.
 * Group descriptors lead to the inode tables, ReadExtInode decodes an inode, and ExtInodePossible
 * weeds out bytes that cannot be one. GetExtInodeRuns then follows the block map or extent tree
 * through a RunCollector, which reads the volume by way of the caller's ExtBlockReader.
 */
#include "ExtFormat.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "ScanHelpers.h"

namespace {

// Group counts beyond this would need more memory for the descriptor list than
// a reader should spend on one volume (2^21 groups of 32768 4 KiB blocks are
// 256 TiB).
const uint64_t kMaxGroups = 1ull << 21;
// The deepest extent tree the format allows.
const uint16_t kMaxExtentDepth = 5;
const uint16_t kExtentMagic = 0xF30A;

// A field that does not lie wholly within the buffer reads as 0, so a truncated superblock is
// parsed without a read past its end.
uint32_t Field32(const uint8_t* bytes, size_t length, size_t offset) {
    return offset + 4 <= length ? ReadU32(bytes + offset, true) : 0;
}

uint16_t Field16(const uint8_t* bytes, size_t length, size_t offset) {
    return offset + 2 <= length ? ReadU16(bytes + offset, true) : 0;
}

// A log of 2 gives 4096. At 22 the result would no longer fit 32 bits, so logs from there on give
// 0, which ExtSuperblockUsable rejects.
uint32_t SizeFromLog(uint32_t log) { return log < 22 ? 1024u << log : 0; }

bool PowerOfTwo(uint64_t v) { return v && !(v & (v - 1)); }

// Divides the base out: with base 3, 27 goes to 9, 3, 1 and passes, while 15 stops at 5 and fails.
// A value of 1 passes for any base, and 0 for none.
bool IsPowerOf(uint64_t v, uint64_t base) {
    while (v > 1 && v % base == 0) v /= base;
    return v == 1;
}

}  // namespace

// Only decodes; judging the values is left to ExtSuperblockUsable. The zeroing at the start
// matters for revision 0, which returns before the feature fields are read.
void ParseExtSuperblock(const uint8_t* bytes, size_t length, ExtSuperblock* out) {
    std::memset(out, 0, sizeof *out);
    out->inodesCount = Field32(bytes, length, 0);
    out->blocksCount = Field32(bytes, length, 4);
    out->reservedBlocksCount = Field32(bytes, length, 8);
    out->firstDataBlock = Field32(bytes, length, 20);
    out->blockSize = SizeFromLog(Field32(bytes, length, 24));
    out->fragmentSize = SizeFromLog(Field32(bytes, length, 28));
    out->blocksPerGroup = Field32(bytes, length, 32);
    out->fragmentsPerGroup = Field32(bytes, length, 36);
    out->inodesPerGroup = Field32(bytes, length, 40);
    out->magic = static_cast<uint16_t>(Field32(bytes, length, 56));
    out->revision = Field32(bytes, length, 76);
    out->inodeSize = Field16(bytes, length, 88);
    out->blockGroupNumber = Field16(bytes, length, 90);
    if (out->revision == 0) {
        // The original revision has a fixed inode size and no feature fields.
        out->inodeSize = 128;
        out->descriptorSize = 32;
        return;
    }
    out->featureCompat = Field32(bytes, length, 92);
    out->featureIncompat = Field32(bytes, length, 96);
    out->featureRoCompat = Field32(bytes, length, 100);
    if (length >= 120) std::memcpy(out->uuid, bytes + 104, 16);
    out->descriptorSize = 32;
    if (out->featureIncompat & kExtIncompat64Bit) {
        out->descriptorSize = Field16(bytes, length, 254);
        out->blocksCount |= static_cast<uint64_t>(Field32(bytes, length, 336)) << 32;
    }
    out->firstMetaGroup = Field32(bytes, length, 260);
    out->backupGroups[0] = Field32(bytes, length, 588);
    out->backupGroups[1] = Field32(bytes, length, 592);
}

// Compares the sizes and counts that copies of a superblock share; the block group number is left
// out, since each copy carries its own.
bool SameExtGeometry(const ExtSuperblock& a, const ExtSuperblock& b) {
    return a.blocksCount == b.blocksCount && a.reservedBlocksCount == b.reservedBlocksCount &&
           a.firstDataBlock == b.firstDataBlock && a.blockSize == b.blockSize && a.fragmentSize == b.fragmentSize &&
           a.blocksPerGroup == b.blocksPerGroup && a.fragmentsPerGroup == b.fragmentsPerGroup &&
           a.inodesPerGroup == b.inodesPerGroup && a.inodeSize == b.inodeSize;
}

// Two volumes formatted alike have the same geometry, so the UUID must match too.
bool SameExtVolume(const ExtSuperblock& a, const ExtSuperblock& b) {
    return SameExtGeometry(a, b) && std::memcmp(a.uuid, b.uuid, sizeof a.uuid) == 0;
}

uint64_t ExtGroupCount(const ExtSuperblock& sb) {
    if (!sb.blocksPerGroup || sb.firstDataBlock >= sb.blocksCount) return 0;
    uint64_t blocks = sb.blocksCount - sb.firstDataBlock;
    // A partial last group counts: 100000 blocks in groups of 32768 give 3 + 1 = 4.
    return blocks / sb.blocksPerGroup + (blocks % sb.blocksPerGroup ? 1 : 0);
}

bool ExtSuperblockUsable(const ExtSuperblock& sb) {
    if (sb.magic != kExtMagic) return false;
    if (sb.blockSize < 1024 || sb.blockSize > 65536) return false;
    if (!sb.blocksPerGroup || !sb.inodesPerGroup) return false;
    // One block of inode bitmap per group.
    if (sb.inodesPerGroup > 8ull * sb.blockSize) return false;
    if (!PowerOfTwo(sb.inodeSize) || sb.inodeSize < 128 || sb.inodeSize > sb.blockSize) return false;
    if (!PowerOfTwo(sb.descriptorSize) || sb.descriptorSize < 32 || sb.descriptorSize > sb.blockSize) return false;
    // ExtGroupCount returns 0 in this case, which the limit below would let through.
    if (sb.firstDataBlock >= sb.blocksCount) return false;
    return ExtGroupCount(sb) <= kMaxGroups;
}

// With sparse superblocks the copies are in groups 0, 1 and the powers of 3, 5 and 7: group 9 has
// one, group 15 has none. The second sparse feature names its two backup groups instead and takes
// precedence.
bool ExtGroupHasSuperblock(const ExtSuperblock& sb, uint64_t group) {
    if (group == 0) return true;
    if (sb.featureCompat & kExtCompatSparseSuper2) return group == sb.backupGroups[0] || group == sb.backupGroups[1];
    if (!(sb.featureRoCompat & kExtRoCompatSparseSuper)) return true;
    return IsPowerOf(group, 3) || IsPowerOf(group, 5) || IsPowerOf(group, 7);
}

// The caller provides at least 32 bytes, or 64 when descriptorSize is 64 or more, as the upper
// halves of the block numbers start at byte 32.
void ReadExtGroupDescriptor(const uint8_t* bytes, uint32_t descriptorSize, ExtGroupDescriptor* out) {
    out->blockBitmap = ReadU32(bytes + 0, true);
    out->inodeBitmap = ReadU32(bytes + 4, true);
    out->inodeTable = ReadU32(bytes + 8, true);
    out->flags = ReadU16(bytes + 0x12, true);
    if (descriptorSize >= 64) {
        out->blockBitmap |= static_cast<uint64_t>(ReadU32(bytes + 0x20, true)) << 32;
        out->inodeBitmap |= static_cast<uint64_t>(ReadU32(bytes + 0x24, true)) << 32;
        out->inodeTable |= static_cast<uint64_t>(ReadU32(bytes + 0x28, true)) << 32;
    }
}

uint64_t ExtDescriptorBlock(const ExtSuperblock& sb, uint64_t copyGroup, uint64_t j) {
    if ((sb.featureIncompat & kExtIncompatMetaBg) && j >= sb.firstMetaGroup) {
        // Each descriptor block sits in the first group it describes.
        uint64_t group = j * (sb.blockSize / sb.descriptorSize);
        // With 4 KiB blocks and 64-byte descriptors a block describes 64 groups, so j = 3 lies in
        // group 192. It comes after the superblock copy if that group has one, and copyGroup plays
        // no part.
        return group * sb.blocksPerGroup + sb.firstDataBlock + (ExtGroupHasSuperblock(sb, group) ? 1 : 0);
    }
    // The primary table follows the superblock's block: it starts at block 2 with 1 KiB blocks and
    // at block 1 with larger ones. In other groups the superblock copy fills the first block and
    // the table starts at the next.
    if (copyGroup == 0) return kExtSuperblockOffset / sb.blockSize + 1 + j;
    return copyGroup * sb.blocksPerGroup + sb.firstDataBlock + 1 + j;
}

bool ExtInode::HasDataInInode() const {
    if (flags & kExtInodeFlagInlineData) return true;
    return IsSymlink() && !(flags & kExtInodeFlagExtents) && size < kExtInlineBytes;
}

namespace {

// The "system.data" attribute among the attributes kept in the inode after its
// extra fields: a header word, then entries until a zero word; value offsets
// count from the first entry.
void FindInlineTail(const uint8_t* bytes, uint32_t length, ExtInode* out) {
    const uint32_t kAttributesMagic = 0xEA020000;
    const uint8_t kSystemIndex = 7;
    // Also keeps length - 4 and length - 16 below from wrapping round, as the lengths are
    // unsigned.
    if (length < 132) return;
    uint32_t header = 128 + ReadU16(bytes + 128, true);
    if (header > length - 4 || ReadU32(bytes + header, true) != kAttributesMagic) return;
    uint32_t first = header + 4;
    for (uint32_t e = first; e <= length - 16 && ReadU32(bytes + e, true) != 0;) {
        uint8_t nameLength = bytes[e];
        uint32_t valueOffset = ReadU16(bytes + e + 2, true);
        uint32_t valueInode = ReadU32(bytes + e + 4, true);
        uint32_t valueSize = ReadU32(bytes + e + 8, true);
        if (e + 16 + nameLength > length) return;
        if (bytes[e + 1] == kSystemIndex && nameLength == 4 && std::memcmp(bytes + e + 16, "data", 4) == 0 &&
            valueInode == 0) {
            if (valueOffset > length - first || valueSize > length - first - valueOffset) return;
            out->inlineTailOffset = first + valueOffset;
            out->inlineTail.assign(bytes + first + valueOffset, bytes + first + valueOffset + valueSize);
            return;
        }
        // Entries are padded to 4 bytes: a 5-letter name takes 16 + 5 = 21, rounded up to 24.
        e += (16 + nameLength + 3) & ~3u;
    }
}

}  // namespace

// Needs at least 128 bytes; length matters only for the inline tail, which is cleared so that a
// reused out keeps nothing of the previous inode.
void ReadExtInode(const uint8_t* bytes, uint32_t length, ExtInode* out) {
    out->mode = ReadU16(bytes + 0, true);
    out->linksCount = ReadU16(bytes + 26, true);
    out->flags = ReadU32(bytes + 32, true);
    std::memcpy(out->blockArea, bytes + kExtBlockAreaOffset, sizeof out->blockArea);
    out->size = static_cast<uint64_t>(ReadU32(bytes + 108, true)) << 32 | ReadU32(bytes + 4, true);
    out->blocks = static_cast<uint64_t>(ReadU16(bytes + 116, true)) << 32 | ReadU32(bytes + 28, true);
    out->inlineTail.clear();
    out->inlineTailOffset = 0;
    if (out->flags & kExtInodeFlagInlineData) FindInlineTail(bytes, length, out);
}

// Weighs an inode against the volume it is said to be on; true means that nothing contradicts it,
// not that it is in use.
bool ExtInodePossible(const ExtInode& inode, const ExtSuperblock& sb) {
    switch (inode.mode & 0xF000) {
        case 0x1000: case 0x2000: case 0x4000: case 0x6000: case 0x8000: case 0xA000: case 0xC000:
            break;
        default:
            return false;
    }
    if (!sb.blockSize) return false;
    bool extents = (inode.flags & kExtInodeFlagExtents) != 0;
    bool inlineData = (inode.flags & kExtInodeFlagInlineData) != 0;
    if (extents && !(sb.featureIncompat & kExtIncompatExtents)) return false;
    if (inlineData && !(sb.featureIncompat & kExtIncompatInlineData)) return false;
    if (extents && inlineData) return false;
    uint64_t volumeBytes = sb.blocksCount * sb.blockSize;
    // Blocks in 512-byte units, or in blocks for a huge file; without the
    // huge-file feature the high bits are not part of the count.
    bool huge = (sb.featureRoCompat & kExtRoCompatHugeFile) != 0;
    uint64_t blocks = huge ? inode.blocks : inode.blocks & 0xFFFFFFFFull;
    uint64_t unit = huge && (inode.flags & kExtInodeFlagHugeFile) ? sb.blockSize : 512;
    if (blocks > volumeBytes / unit) return false;
    // Logical block numbers are 32 bits wide; a block map reaches less far.
    uint64_t reach = 1ull << 32;
    if (!extents) {
        uint64_t perBlock = sb.blockSize / 4;
        // With 1 KiB blocks 256 pointers fit a block, so the map reaches 12 + 256 + 65536 +
        // 16777216 = 16843020 blocks. From 8 KiB blocks on the sum passes 2^32 and the 32-bit
        // limit applies.
        uint64_t mapped = 12 + perBlock + perBlock * perBlock + perBlock * perBlock * perBlock;
        if (mapped < reach) reach = mapped;
    }
    if (inode.size > reach * sb.blockSize) return false;
    if (inode.IsDirectory() && inode.size > volumeBytes) return false;
    bool mapped = inode.IsRegular() || inode.IsDirectory() || (inode.IsSymlink() && !inode.HasDataInInode());
    // The block area of devices, pipes, sockets and short symlinks holds no block map, so it is
    // not judged.
    if (!mapped || inlineData) return true;
    if (extents) {
        uint16_t entries = ReadU16(inode.blockArea + 2, true);
        uint16_t maximum = ReadU16(inode.blockArea + 4, true);
        uint16_t depth = ReadU16(inode.blockArea + 6, true);
        return ReadU16(inode.blockArea, true) == kExtentMagic && depth <= kMaxExtentDepth && entries <= maximum &&
               maximum <= (kExtInlineBytes - 12) / 12;
    }
    for (int i = 0; i < 15; ++i)
        if (ReadU32(inode.blockArea + i * 4, true) >= sb.blocksCount) return false;
    return true;
}

bool ReadExtDirEntry(const uint8_t* block, uint32_t blockSize, uint32_t offset, bool hasFileType,
                     ExtDirEntry* out) {
    if (offset > blockSize || blockSize - offset < 8) return false;
    const uint8_t* e = block + offset;
    uint32_t length = ReadU16(e + 4, true);
    // 64 KiB blocks store a whole-block record as 0 or 65535.
    if (blockSize == 65536 && (length == 0 || length == 65535)) length = 65536;
    uint32_t nameLength = hasFileType ? e[6] : ReadU16(e + 6, true);
    // A record is padded to 4 bytes and holds an 8-byte header and the name: a 5-letter name needs
    // 13, so its record is at least 16 long.
    if (length < 8 || length % 4 || length > blockSize - offset || nameLength > 255 || nameLength + 8 > length)
        return false;
    out->inode = ReadU32(e, true);
    out->recordLength = length;
    out->nameLength = static_cast<uint8_t>(nameLength);
    out->fileType = hasFileType ? e[7] : 0;
    out->name.assign(reinterpret_cast<const char*>(e + 8), nameLength);
    return true;
}

// Appends to entries. An accepted record is at least 8 bytes long, so the loop moves on, and it
// ends at the block's end or at the first bad record.
void ReadExtDirBlock(const uint8_t* block, uint32_t blockSize, bool hasFileType, std::vector<ExtDirEntry>* entries) {
    ExtDirEntry entry;
    for (uint32_t offset = 0; ReadExtDirEntry(block, blockSize, offset, hasFileType, &entry);
         offset += entry.recordLength) {
        // Inode 0 marks unused space and the checksum tail.
        if (!entry.inode || !entry.nameLength || entry.name == "." || entry.name == "..") continue;
        entries->push_back(entry);
    }
}

namespace {

// Collects the runs of one inode; every block number is checked against the
// volume, and every map block is read at most once, so a damaged map costs
// at most one read per block of the volume.
class RunCollector {
public:
    RunCollector(const ExtSuperblock& sb, ExtBlockReader* reader, uint64_t neededBlocks)
        : sb(sb), reader(reader), needed(neededBlocks), mapped(0), damaged(false) {}

    // Clips a run to the file's length: with 10 blocks needed, 8 blocks at logical 8 become 2. A
    // run off the volume is dropped and marks the map damaged, while later runs are still taken.
    void Add(uint64_t logical, uint64_t physical, uint64_t count) {
        if (logical >= needed || !count) return;
        count = std::min(count, needed - logical);
        if (physical >= sb.blocksCount || count > sb.blocksCount - physical) {
            damaged = true;
            return;
        }
        // A file cannot own more blocks than its volume holds.
        if (mapped + count > sb.blocksCount) {
            damaged = true;
            return;
        }
        mapped += count;
        runs.push_back(ExtBlockRun{logical, physical, count});
    }

    // Reads a map block, refusing blocks outside the volume and blocks seen before.
    bool ReadMapBlock(uint64_t block, std::vector<uint8_t>* buffer) {
        if (!block || block >= sb.blocksCount || !seen.insert(block).second) {
            damaged = true;
            return false;
        }
        buffer->assign(sb.blockSize, 0);
        reader->ReadBlock(block, buffer->data());
        return true;
    }

    // Level 1 points at data, higher levels at further map blocks. With 4 KiB blocks a level 2
    // pointer spans 1024 blocks, so pointer 3 of the double indirect block covers logical 1036 + 3
    // * 1024 = 4108 onwards.
    void Indirect(uint64_t block, int level, uint64_t logical) {
        std::vector<uint8_t> buffer;
        if (!ReadMapBlock(block, &buffer)) return;
        uint64_t perBlock = sb.blockSize / 4;
        uint64_t span = 1;
        for (int i = 1; i < level; ++i) span *= perBlock;
        for (uint64_t i = 0; i < perBlock; ++i) {
            uint64_t at = logical + i * span;
            if (at >= needed) break;
            uint32_t pointer = ReadU32(buffer.data() + i * 4, true);
            if (!pointer) continue;
            if (level == 1)
                Add(at, pointer, 1);
            else
                Indirect(pointer, level - 1, at);
        }
    }

    void BlockMap(const uint8_t* area) {
        uint64_t perBlock = sb.blockSize / 4;
        for (int i = 0; i < 12; ++i) {
            uint32_t pointer = ReadU32(area + i * 4, true);
            if (pointer) Add(i, pointer, 1);
        }
        uint64_t logical = 12;
        uint64_t span = perBlock;
        for (int level = 1; level <= 3 && logical < needed; ++level) {
            uint32_t pointer = ReadU32(area + (11 + level) * 4, true);
            if (pointer) Indirect(pointer, level, logical);
            // Advances even when the pointer is 0, since the levels begin at fixed places: 12,
            // 1036 and 1049612 with 4 KiB blocks.
            logical += span;
            span *= perBlock;
        }
    }

    // One node of an extent tree: the header and its entries, `capacity` bytes in all.
    void ExtentNode(const uint8_t* node, uint32_t capacity, int expectedDepth) {
        uint16_t magic = ReadU16(node, true);
        uint16_t entries = ReadU16(node + 2, true);
        uint16_t maximum = ReadU16(node + 4, true);
        uint16_t depth = ReadU16(node + 6, true);
        // A 4 KiB block fits 4084 / 12 = 340 entries. An expectedDepth of -1 accepts any root
        // depth up to the limit, and a child must be exactly one level lower, so the recursion
        // ends.
        uint32_t fits = (capacity - 12) / 12;
        if (magic != kExtentMagic || depth > kMaxExtentDepth || (expectedDepth >= 0 && depth != expectedDepth) ||
            entries > maximum || maximum > fits) {
            damaged = true;
            return;
        }
        for (uint16_t i = 0; i < entries; ++i) {
            const uint8_t* e = node + 12 + i * 12;
            uint64_t logical = ReadU32(e, true);
            if (depth == 0) {
                uint32_t length = ReadU16(e + 4, true);
                uint64_t start = static_cast<uint64_t>(ReadU16(e + 6, true)) << 32 | ReadU32(e + 8, true);
                // Above 32768 the extent is allocated but unwritten: it reads as zeros.
                if (length > 32768) continue;
                Add(logical, start, length);
            } else {
                if (logical >= needed) continue;
                uint64_t child = static_cast<uint64_t>(ReadU16(e + 8, true)) << 32 | ReadU32(e + 4, true);
                std::vector<uint8_t> buffer;
                if (ReadMapBlock(child, &buffer)) ExtentNode(buffer.data(), sb.blockSize, depth - 1);
            }
        }
    }

    // Runs in logical order without overlaps, contiguous ones merged.
    void Finish(std::vector<ExtBlockRun>* out) {
        std::sort(runs.begin(), runs.end(),
                  [](const ExtBlockRun& a, const ExtBlockRun& b) { return a.logical < b.logical; });
        uint64_t end = 0;
        for (ExtBlockRun r : runs) {
            if (r.logical < end) {
                damaged = true;
                // With blocks up to 9 already covered, a run of 5 at logical 8 loses 2 and becomes
                // 3 at logical 10; the earlier run wins.
                uint64_t skip = end - r.logical;
                if (skip >= r.count) continue;
                r.logical += skip;
                r.physical += skip;
                r.count -= skip;
            }
            if (!out->empty()) {
                ExtBlockRun& last = out->back();
                // Both numberings must continue: 8 blocks at logical 0 from 100 and 4 at logical 8
                // from 108 become one run of 12.
                if (last.logical + last.count == r.logical && last.physical + last.count == r.physical) {
                    last.count += r.count;
                    end = r.logical + r.count;
                    continue;
                }
            }
            out->push_back(r);
            end = r.logical + r.count;
        }
    }

    const ExtSuperblock& sb;
    ExtBlockReader* reader;
    uint64_t needed;
    uint64_t mapped;
    bool damaged;
    std::vector<ExtBlockRun> runs;
    std::set<uint64_t> seen;
};

}  // namespace

// False means that the map was damaged, yet runs still holds the parts that passed the checks.
// Only the inline-data flag is tested here, so the caller tells short symlinks apart with
// HasDataInInode.
bool GetExtInodeRuns(const ExtInode& inode, const ExtSuperblock& sb, ExtBlockReader* reader,
                     std::vector<ExtBlockRun>* runs) {
    runs->clear();
    // Inline data has no blocks; its block area holds the data itself.
    if (!sb.blockSize || !inode.size || (inode.flags & kExtInodeFlagInlineData)) return true;
    // Rounded up without adding to the size, which could overflow: 5000 bytes in 4 KiB blocks need
    // 2.
    uint64_t needed = (inode.size - 1) / sb.blockSize + 1;
    RunCollector collector(sb, reader, needed);
    if (inode.flags & kExtInodeFlagExtents)
        collector.ExtentNode(inode.blockArea, kExtInlineBytes, -1);
    else
        collector.BlockMap(inode.blockArea);
    collector.Finish(runs);
    return !collector.damaged;
}
