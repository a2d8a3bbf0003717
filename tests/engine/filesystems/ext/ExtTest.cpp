// ext2/3/4: decoders on hand-made bytes where a fault needs them, and quick
// and deep scans of images made by mke2fs and debugfs, compared with the
// listing of fls and with the files the images were made from.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "ScanHelpers.h"
#include "NodeSupport.h"
#include "TestSupport.h"
#include "filesystems/FileSystems.h"
#include "filesystems/ext/ExtFormat.h"
#include "filesystems/ext/ExtTreeReader.h"
#include "filesystems/ext/ExtXDeepScan.h"
#include "filesystems/ext/ExtXLostPartition.h"
#include "filesystems/ext/ExtXParser.h"
#include "filesystems/ext/ExtXPartition.h"

namespace {

// Stores the value little-endian, low byte first, as ext keeps its fields on disk, so the host's
// byte order does not matter. The caller must have sized the vector to reach `at + 1`; nothing
// here grows it.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A superblock of 1 KiB blocks: 8192 blocks, 8192 per group, 2048 inodes per group.
std::vector<uint8_t> SuperblockBytes(uint32_t logBlock = 0, uint32_t logFragment = 0, uint16_t inodeSize = 256) {
    // The whole 1 KiB starts as zeros, so a field not set below reads as 0. Tests rely on that:
    // the 64-bit flag stays clear and the descriptor size field at 254 stays empty until a case
    // writes them.
    std::vector<uint8_t> b(1024, 0);
    Put32(b, 0, 2048);
    Put32(b, 4, 8192);
    // The first data block is 1 with 1 KiB blocks, because block 0 then covers the area in front
    // of the superblock. With larger blocks the superblock lies inside block 0 and the field is 0.
    Put32(b, 20, logBlock == 0 ? 1 : 0);
    // The stored value is a shift: the block size is 1024 << logBlock, so 0 gives 1024 and 2 gives
    // 4096. The fragment field below is coded the same way.
    Put32(b, 24, logBlock);
    Put32(b, 28, logFragment);
    Put32(b, 32, 8192);
    Put32(b, 36, 8192);
    Put32(b, 40, 2048);
    Put16(b, 56, 0xEF53);
    Put32(b, 76, 1);
    Put16(b, 88, inodeSize);
    return b;
}

// A volume held in memory, for hand-made and mutated bytes.
class MemoryVolume : public Partition {
public:
    explicit MemoryVolume(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {
        // The parameter has the same name as the member and has just been moved from, so its size
        // must be taken through `this->`.
        property.length = this->bytes.size();
        property.type = 8;
    }
    PartProperty* GetProperty() override { return &property; }
    uint32_t GetFileSystemType() override { return 8; }
    // `first` counts sectors of 512 bytes while `count` is in bytes. A read that is not wholly
    // inside the image fails, copies nothing and leaves `got` as it was; there are no short reads.
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        // Holes are read from a range of made-up offsets far from real data. That range has to be
        // answered before the bounds check, which would refuse it as past the end of the image.
        if (ReadExtZeroExtent(first, buffer, count, got)) return true;
        uint64_t at = first * 512;
        // The start is checked first, so the subtraction cannot wrap. On an image of 4096 bytes,
        // sector 7 starts at 3584 and leaves 512 bytes: a count of 512 passes and 1024 is refused.
        if (at >= bytes.size() || count > bytes.size() - at) return false;
        std::memcpy(buffer, bytes.data() + at, count);
        if (got) *got = count;
        return true;
    }
    std::vector<uint8_t> bytes;
    PartProperty property;
};

// An ext image in memory, its superblock and descriptors read, with the reader
// that the walks use over it.
struct MemoryExtVolume {
    // Static, because it runs while the object is still being built; it uses the volume it is
    // handed and no other member. The image must hold at least 2048 bytes, since the primary
    // superblock is taken from bytes 1024 to 2047.
    static ExtSuperblock SuperblockOf(const MemoryVolume& v) {
        ExtSuperblock sb;
        ParseExtSuperblock(v.bytes.data() + 1024, 1024, &sb);
        return sb;
    }
    static std::vector<ExtGroupDescriptor> GroupsOf(MemoryVolume* v, const ExtSuperblock& sb) {
        std::vector<ExtGroupDescriptor> groups;
        ReadExtGroupTable(v, sb, 0, &groups);
        return groups;
    }
    explicit MemoryExtVolume(const std::vector<uint8_t>& image)
        : volume(image), sb(SuperblockOf(volume)), groups(GroupsOf(&volume, sb)), reader(&volume, &volume, sb, groups) {}
    // The declaration order of these members is the order they are built in: the superblock is
    // parsed from the volume, the descriptors are read with both, and the reader takes all three.
    // Moving a member up would hand it something not yet constructed.
    MemoryVolume volume;
    ExtSuperblock sb;
    std::vector<ExtGroupDescriptor> groups;
    ExtTreeReader reader;
};

class MemoryBlocks : public ExtBlockReader {
public:
    MemoryBlocks(uint32_t blockSize, size_t blocks) : blockSize(blockSize), bytes(blockSize * blocks, 0) {}
    // Blocks are numbered from 0 and a read past the last one fails with the buffer untouched.
    // Failed calls are counted too, so `reads` bounds how often a walk asked, not how often it
    // succeeded.
    bool ReadBlock(uint64_t block, uint8_t* buffer) override {
        ++reads;
        if ((block + 1) * blockSize > bytes.size()) return false;
        std::memcpy(buffer, bytes.data() + block * blockSize, blockSize);
        return true;
    }
    // Writes entry `index` of an indirect block. Each pointer takes 4 bytes, so a 1024-byte block
    // holds indexes 0 to 255; index 256 would land in the next block.
    void Pointer(uint64_t block, size_t index, uint32_t value) { Put32(bytes, block * blockSize + index * 4, value); }
    uint32_t blockSize;
    std::vector<uint8_t> bytes;
    int reads = 0;
};

// A superblock built directly in decoded form for tests that never parse one. Fields not set here,
// the feature flags among them, are zero after the memset, so a test that needs extents to be
// allowed must set that flag itself.
ExtSuperblock Geometry(uint32_t blockSize, uint64_t blocks) {
    ExtSuperblock sb;
    std::memset(&sb, 0, sizeof sb);
    sb.magic = 0xEF53;
    sb.blockSize = sb.fragmentSize = blockSize;
    sb.blocksCount = blocks;
    // One block of bitmap has 8 * blockSize bits, one for each block of the group: 8192 blocks for
    // 1 KiB blocks and 32768 for 4 KiB.
    sb.blocksPerGroup = sb.fragmentsPerGroup = 8 * blockSize;
    sb.inodesPerGroup = 128;
    sb.inodeSize = 128;
    sb.descriptorSize = 32;
    return sb;
}

// A regular file with the classic block map. Slots 0 to 11 name data blocks, and 12, 13 and 14 the
// single, double and triple indirect blocks, so at most 15 pointers fit. Slots not given stay 0,
// which means a hole.
ExtInode BlockMapInode(uint64_t size, std::vector<uint32_t> pointers) {
    ExtInode inode = {};
    inode.mode = 0x8000;
    inode.size = size;
    for (size_t i = 0; i < pointers.size(); ++i)
        for (int k = 0; k < 4; ++k) inode.blockArea[i * 4 + k] = (pointers[i] >> (8 * k)) & 0xFF;
    return inode;
}

// An extent node of `bytes` bytes: the header and entries {logical, length,
// start} (leaves) or {logical, -, child block} (index nodes).
std::vector<uint8_t> ExtentNode(size_t bytes, uint16_t depth, const std::vector<std::vector<uint64_t>>& entries,
                                uint16_t claimed = 0) {
    // A non-zero `claimed` replaces the true entry count in the header, which lets a test describe
    // a node that promises more than it holds. The capacity in the header still follows from the
    // size: 4 entries in 60 bytes, 340 in 4096.
    std::vector<uint8_t> node(bytes, 0);
    Put16(node, 0, 0xF30A);
    Put16(node, 2, claimed ? claimed : static_cast<uint16_t>(entries.size()));
    Put16(node, 4, static_cast<uint16_t>((bytes - 12) / 12));
    Put16(node, 6, depth);
    // Entry i ends at byte 24 + 12 * i, so the bound keeps each write inside the node. In 60 bytes
    // the entry with i = 3 ends exactly at 60, and a fifth would be dropped.
    for (size_t i = 0; i < entries.size() && 24 + i * 12 <= bytes; ++i) {
        size_t at = 12 + i * 12;
        Put32(node, at, static_cast<uint32_t>(entries[i][0]));
        if (depth == 0) {
            Put16(node, at + 4, static_cast<uint16_t>(entries[i][1]));
            // The physical block of a leaf entry is split on disk: the upper 16 bits come before
            // the lower 32. Block 2^32 is therefore stored as 1 here and 0 in the next field.
            Put16(node, at + 6, static_cast<uint16_t>(entries[i][2] >> 32));
            Put32(node, at + 8, static_cast<uint32_t>(entries[i][2]));
        } else {
            // For an index entry the middle value of the triple is ignored, and the upper half of
            // the child's block number stays 0, so children have to lie below block 2^32.
            Put32(node, at + 4, static_cast<uint32_t>(entries[i][2]));
        }
    }
    return node;
}

ExtInode ExtentInode(uint64_t size, uint16_t depth, const std::vector<std::vector<uint64_t>>& entries,
                     uint16_t claimed = 0) {
    // Starts from a file without pointers and overwrites its 60-byte block area with an extent
    // node, which is the root of the tree. The flag is what makes those bytes count as extents
    // instead of block pointers.
    ExtInode inode = BlockMapInode(size, {});
    inode.flags = kExtInodeFlagExtents;
    std::vector<uint8_t> area = ExtentNode(60, depth, entries, claimed);
    std::memcpy(inode.blockArea, area.data(), area.size());
    return inode;
}

// Turns each run into {logical, physical, count}, so that runs can be compared with a literal list
// and printed by gtest when they differ.
std::vector<std::vector<uint64_t>> Runs(const std::vector<ExtBlockRun>& runs) {
    std::vector<std::vector<uint64_t>> out;
    for (const ExtBlockRun& r : runs) out.push_back({r.logical, r.physical, r.count});
    return out;
}

// The bytes of a found file as the engine reads them for a preview.
std::vector<uint8_t> NodeBytes(FileNode* node, uint8_t fill = 0) {
    // The engine is asked for whole sectors, so the size is rounded up and the surplus cut off at
    // the end: a file of 513 bytes is read as 1024 and returned as 513. A non-zero `fill` shows
    // whether the read really wrote zeros where the file has a hole.
    std::vector<uint8_t> out(static_cast<size_t>((node->size + 511) / 512 * 512), fill);
    RecoverImp engine;
    // An empty file makes no read at all; its result is an empty vector.
    if (!out.empty()) {
        EXPECT_TRUE(engine.ReadFileData(node, 0, out.data(), static_cast<uint32_t>(out.size())));
    }
    out.resize(static_cast<size_t>(node->size));
    return out;
}

// The bytes of a found file as the engine recovers it into a file.
std::vector<uint8_t> RecoveredBytes(FileNode* node) {
    RecoverImp engine;
    // Each call uses the same scratch name and removes the file after reading it back, so the
    // bytes of one node cannot be mistaken for those of the next.
    std::string path = testsupport::ScratchPath("ext-recovered.bin");
    engine.RecoverFile(node, &path, nullptr, nullptr);
    std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    std::remove(path.c_str());
    return bytes;
}

// As UTF-8: non-ASCII names are handed out as UTF-16.
std::string NodeName(FileNode* node) { return testsupport::NodeName(node); }

struct Listed {
    FileNode* node;
    std::string path;
};

// Lists everything below `dir`, each folder before its contents, with paths relative to `dir`,
// which is not listed itself. It has no guard against a node that is its own descendant, so it
// relies on the scan having built a finite tree.
void Flatten(FileNode* dir, const std::string& prefix, std::vector<Listed>* out) {
    for (FileNode* c = dir->firstChild; c; c = c->nextSibling) {
        std::string path = prefix.empty() ? NodeName(c) : prefix + "/" + NodeName(c);
        out->push_back({c, path});
        if (c->directory) Flatten(c, path, out);
    }
}

// One line of a reference listing. The tests use the type letters d for a folder, r for a regular
// file and l for a link; `target` is compared for links and the remaining types are expected to be
// empty.
struct Expected {
    char type;
    uint64_t inode;
    std::string path;
    std::string target;
};

std::vector<Expected> ReadReference(const std::string& image) {
    std::vector<Expected> out;
    std::vector<uint8_t> text = testsupport::ReadWholeFile(testsupport::FixturePath("ext/" + image + ".fls"));
    std::istringstream in(std::string(text.begin(), text.end()));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t from = 0;
        // Each tab closes one field, and the rest of the line after the last tab is added once the
        // loop is done. That way a line with an empty fourth field, as for a file that is no link,
        // still yields four fields.
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            f.push_back(line.substr(from, tab - from));
        f.push_back(line.substr(from));
        // Lines with another number of fields are skipped. In the rest the second field must be a
        // number, because std::stoull throws otherwise.
        if (f.size() == 4) out.push_back({f[0][0], std::stoull(f[1]), f[2], f[3]});
    }
    return out;
}

// What our tree must hold: every name of the reference except folders without
// a file anywhere below them, which tree assembly prunes.
std::map<std::string, uint64_t> ExpectedPaths(const std::vector<Expected>& reference) {
    std::set<std::string> filled;
    for (const Expected& e : reference) {
        // Whatever is not a folder keeps its parents alive, links and devices included. For
        // a/b/numbers.txt the loop below marks "a" and then "a/b"; a folder that is never marked
        // is left out of the result.
        if (e.type == 'd') continue;
        for (size_t slash = e.path.find('/'); slash != std::string::npos; slash = e.path.find('/', slash + 1))
            filled.insert(e.path.substr(0, slash));
    }
    std::map<std::string, uint64_t> out;
    for (const Expected& e : reference)
        if (e.type != 'd' || filled.count(e.path)) out[e.path] = e.inode;
    return out;
}

[[maybe_unused]] bool Ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Compares a tree with the reference listing of `image` and every file's
// bytes with the file it was made from.
void ExpectTreeMatches(FileNode* root, const std::string& image) {
    ASSERT_NE(root, nullptr) << image;
    std::vector<Expected> reference = ReadReference(image);
    ASSERT_FALSE(reference.empty()) << image;
    std::vector<Listed> listed;
    Flatten(root, "", &listed);
    std::map<std::string, uint64_t> got;
    // Node ids are compared with inode numbers, so a right name attached to a wrong inode fails as
    // well. Two nodes with one path would collapse into a single entry here.
    for (const Listed& l : listed) got[l.path] = l.node->id;
    EXPECT_EQ(got, ExpectedPaths(reference)) << image;

    std::map<std::string, Expected> byPath;
    for (const Expected& e : reference) byPath[e.path] = e;
    for (const Listed& l : listed) {
        auto it = byPath.find(l.path);
        // A path unknown to the reference has already failed the comparison of the maps above, so
        // nothing more is checked for it.
        if (it == byPath.end()) continue;
        const Expected& e = it->second;
        EXPECT_EQ(l.node->directory != 0, e.type == 'd') << image << " " << l.path;
        EXPECT_EQ(l.node->volume, root->volume) << l.path;
        if (e.type == 'r') {
#ifdef _WIN32
            if (!Ascii(l.path)) continue;  // the ANSI file API cannot name it
#endif
            std::vector<uint8_t> want =
                testsupport::ReadWholeFile(testsupport::FixturePath("ext/" + image + ".d/" + l.path));
            EXPECT_EQ(l.node->size, want.size()) << image << " " << l.path;
            EXPECT_TRUE(NodeBytes(l.node) == want) << image << " " << l.path;
        } else if (e.type == 'l') {
            // The data of a link node is its target path, wherever the volume stores it, so it is
            // read like the content of a file.
            std::vector<uint8_t> target = NodeBytes(l.node);
            EXPECT_EQ(std::string(target.begin(), target.end()), e.target) << image << " " << l.path;
        } else if (e.type != 'd') {
            EXPECT_EQ(l.node->size, 0u) << l.path;
        }
    }
}

// An ext image opens as the engine opens it, its type probed; a disk without
// a table is made a volume of type 14, as the device scan makes it.
Partition* OpenImage(const std::string& image) {
    // A failed probe is recorded but does not end the calling test, and the volume may be null, so
    // callers check it before use. Whoever calls this has to release the volume.
    std::string path = testsupport::FixturePath("ext/" + image);
    RecoverImp engine;
    Partition* volume = engine.OpenPartition(&path);
    EXPECT_TRUE(volume && volume->GetFileSystemType() == 8) << image;
    return volume;
}

Partition* OpenDisk(const std::string& image, uint32_t type = 14) {
    std::string path = testsupport::FixturePath("ext/" + image);
    // The whole file is read just to learn its length, which becomes the length of the volume. The
    // volume starts at byte 0 of the file, so its sector numbers are also those of the image.
    uint64_t size = testsupport::ReadWholeFile(path).size();
    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, size, type, 0), &volume);
    return volume;
}

// Feeds every sector of a volume to a deep scanner, as the drivers do.
void FeedEverySector(Partition* volume, DeepParseFileSystem* scan) {
    uint64_t length = volume->GetProperty()->length;
    std::vector<uint8_t> block(65536);
    for (uint64_t at = 0; at < length; at += block.size()) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(block.size(), length - at));
        // The result of the read is not looked at, so the buffer is cleared first. After a failed
        // read the scanner then sees zeros instead of the previous 64 KiB under new sector
        // numbers.
        std::fill(block.begin(), block.end(), 0);
        volume->ReadSectors(at / 512, block.data(), n, nullptr);
        // Sector numbers count from the start of the volume. The division drops a last piece
        // shorter than 512 bytes.
        for (uint32_t s = 0; s < n / 512; ++s) scan->ParseSector(at / 512 + s, block.data() + s * 512);
    }
}

// Every image named here also needs its listing `<image>.fls` and a folder `<image>.d` with the
// regular files in it; ExpectTreeMatches loads both by name.
const char* kImages[] = {"ext2-1k.img",       "ext2-rev0.img",     "ext3-1k.img",  "ext4-4k.img",
                         "ext4-4k-twin.img",  "ext4-1k-64bit.img", "ext4-4k-no64.img", "ext4-frag.img",
                         "ext4-inline.img"};

}  // namespace

TEST(ExtSuperblock, DecodesGeometryAndDescriptorTablePlace) {
    // The descriptor table begins in the block after the superblock. With 1 KiB blocks the
    // superblock is block 1, so the table is block 2, sector 4. With 4 KiB blocks the superblock
    // lies in block 0, so the table is block 1, sector 8.
    struct Case {
        uint32_t logBlock;
        uint32_t blockSize;
        uint64_t tableBlock;
        uint64_t tableSector;
    } cases[] = {{0, 1024, 2, 4}, {2, 4096, 1, 8}, {6, 65536, 1, 128}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = SuperblockBytes(c.logBlock, c.logBlock);
        ExtSuperblock sb;
        ParseExtSuperblock(bytes.data(), bytes.size(), &sb);
        EXPECT_EQ(sb.blockSize, c.blockSize);
        EXPECT_EQ(ExtDescriptorBlock(sb, 0, 0), c.tableBlock);
        EXPECT_EQ(ExtDescriptorBlock(sb, 0, 0) * sb.blockSize / 512, c.tableSector);
        EXPECT_EQ(sb.descriptorSize, 32);
    }
    // 64-bit descriptors take the superblock's own size, and the high half of the block count.
    std::vector<uint8_t> bytes = SuperblockBytes(2, 2);
    Put32(bytes, 96, kExtIncompat64Bit);
    Put16(bytes, 254, 64);
    // Offset 336 holds the upper 32 bits of the block count. With 1 there and 8192 in the low half
    // the volume has 2^32 + 8192 blocks.
    Put32(bytes, 336, 1);
    ExtSuperblock sb;
    ParseExtSuperblock(bytes.data(), bytes.size(), &sb);
    EXPECT_EQ(sb.descriptorSize, 64);
    EXPECT_EQ(sb.blocksCount, (1ull << 32) + 8192);
}

TEST(ExtSuperblock, PlausibilityAndUsability) {
    // Two separate judgements are tested. `plausible` is the deep scan's look at raw bytes that
    // may be no superblock at all; `usable` is whether the decoded geometry can be worked with.
    // Neither implies the other, as the cases show in both directions.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool plausible;
        bool usable;
    };
    std::vector<Case> cases;
    cases.push_back({"1 KiB blocks", SuperblockBytes(0, 0, 256), true, true});
    // Shifts 2 and 4 give blocks of 4096 bytes and fragments of 16384. A volume with clusters can
    // be read, but the deep scan does not take such bytes for a superblock.
    cases.push_back({"fragment size differs (clusters)", SuperblockBytes(2, 4), false, true});
    cases.push_back({"inode size equals the block size", SuperblockBytes(2, 2, 4096), false, true});
    cases.push_back({"inode size 256 of 4096", SuperblockBytes(2, 2, 256), true, true});
    std::vector<uint8_t> b = SuperblockBytes();
    Put32(b, 40, 0);
    cases.push_back({"no inodes per group", b, false, false});
    b = SuperblockBytes();
    // 1024 << 22 is 2^32, the first size that no longer fits 32 bits. Both shifts are raised
    // together, so that the case does not fail merely because blocks and fragments differ.
    Put32(b, 24, 22);
    Put32(b, 28, 22);
    cases.push_back({"block size past 32 bits", b, false, false});
    b = SuperblockBytes(7, 7);
    cases.push_back({"128 KiB blocks", b, true, false});
    b = SuperblockBytes();
    Put16(b, 88, 200);
    cases.push_back({"inode size not a power of two", b, true, false});
    b = SuperblockBytes();
    Put16(b, 56, 0xEF54);
    cases.push_back({"magic", b, false, false});
    b = SuperblockBytes();
    // The flag is set while the size field at 254 is still 0, so there is no descriptor size to
    // read the table with.
    Put32(b, 96, kExtIncompat64Bit);
    cases.push_back({"64-bit without a descriptor size", b, true, false});
    for (const Case& c : cases) {
        ExtSuperblock sb;
        ParseExtSuperblock(c.bytes.data(), c.bytes.size(), &sb);
        EXPECT_EQ(ExtXDeepScan::IsSuperblock(c.bytes.data()), c.plausible) << c.what;
        EXPECT_EQ(ExtSuperblockUsable(sb), c.usable) << c.what;
    }
}

TEST(ExtSuperblock, BackupCopyHasTheSameGeometryAndVolume) {
    // ext2-1k: 1 KiB blocks, 1024 blocks per group, so group 1's copy fills block 1025.
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("ext/ext2-1k.img"));
    // Block 1025 ends at byte 1026 * 1024, so the image must be longer than that before the copy
    // in group 1 is parsed.
    ASSERT_GT(image.size(), 1026u * 1024);
    ExtSuperblock primary, backup, twin;
    ParseExtSuperblock(image.data() + 1024, 1024, &primary);
    ParseExtSuperblock(image.data() + 1025 * 1024, 1024, &backup);
    // The copy records the group it lies in, so it is not byte for byte the primary. The two
    // comparisons below must hold in spite of that difference.
    EXPECT_EQ(backup.blockGroupNumber, 1);
    EXPECT_TRUE(SameExtGeometry(primary, backup));
    EXPECT_TRUE(SameExtVolume(primary, backup));
    std::vector<uint8_t> a = testsupport::ReadWholeFile(testsupport::FixturePath("ext/ext4-4k.img"));
    std::vector<uint8_t> b = testsupport::ReadWholeFile(testsupport::FixturePath("ext/ext4-4k-twin.img"));
    ParseExtSuperblock(a.data() + 1024, 1024, &primary);
    ParseExtSuperblock(b.data() + 1024, 1024, &twin);
    // The twin was given the same geometry, so geometry alone cannot tell the two volumes apart. A
    // deep scan that finds both on one disk depends on SameExtVolume to keep them separate.
    EXPECT_TRUE(SameExtGeometry(primary, twin));
    EXPECT_FALSE(SameExtVolume(primary, twin));
}

TEST(ExtInodeRuns, BlockMapsFollowIndirectBlocksAndKeepHoles) {
    MemoryBlocks disk(1024, 4096);
    // Single indirect block 50 maps logical 12.. ; double indirect 60 -> 61 maps 12 + 256 ..
    disk.Pointer(50, 0, 300);
    disk.Pointer(50, 1, 301);
    disk.Pointer(60, 0, 61);
    disk.Pointer(61, 0, 700);
    std::vector<uint32_t> direct = {100, 101, 102, 0, 200, 201, 202, 203, 204, 205, 206, 207, 50, 60};
    // `intact` is the return value expected of GetExtInodeRuns. When it is false for a block past
    // the volume, the runs found before it are still handed out: pointer 9000 on 4096 blocks
    // leaves the run of block 100.
    struct Case {
        const char* what;
        uint64_t size;
        std::vector<uint32_t> pointers;
        std::vector<std::vector<uint64_t>> runs;
        bool intact;
    } cases[] = {
        {"direct blocks with a hole", 5 * 1024, {100, 101, 102, 0, 200}, {{0, 100, 3}, {4, 200, 1}}, true},
        {"size ends the map", 2 * 1024, {100, 101, 102}, {{0, 100, 2}}, true},
        {"indirect and double indirect",
         (12 + 256 + 1) * 1024,
         direct,
         {{0, 100, 3}, {4, 200, 8}, {12, 300, 2}, {268, 700, 1}},
         true},
        {"a block past the volume", 2 * 1024, {100, 9000}, {{0, 100, 1}}, false},
    };
    ExtSuperblock sb = Geometry(1024, 4096);
    for (const Case& c : cases) {
        std::vector<ExtBlockRun> runs;
        EXPECT_EQ(GetExtInodeRuns(BlockMapInode(c.size, c.pointers), sb, &disk, &runs), c.intact) << c.what;
        EXPECT_EQ(Runs(runs), c.runs) << c.what;
    }
    // Indirect blocks that point at themselves are read once.
    MemoryBlocks loop(1024, 64);
    // Block 10 is named by both the double and the triple indirect slot, and all of its 256
    // pointers name it again. Followed blindly that would be 256 more reads at each level. The
    // size of 2^40 bytes, 2^30 blocks, keeps the end of the file from stopping the walk first.
    for (int i = 0; i < 256; ++i) loop.Pointer(10, i, 10);
    std::vector<ExtBlockRun> runs;
    EXPECT_FALSE(GetExtInodeRuns(BlockMapInode(1ull << 40, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10}),
                                 Geometry(1024, 64), &loop, &runs));
    EXPECT_LE(loop.reads, 2);
}

TEST(ExtInodeRuns, ExtentTreesFollowIndexNodes) {
    // The volume is declared with 2^34 blocks so that an extent at block 2^32 lies inside it. The
    // backing store has just 16 blocks, which is enough because only the tree nodes in blocks 5
    // and 6 are read through it.
    ExtSuperblock sb = Geometry(4096, 1ull << 34);
    MemoryBlocks disk(4096, 16);
    // A leaf of two extents in block 5, an index node in block 6 that names itself.
    std::vector<uint8_t> leaf = ExtentNode(4096, 0, {{0, 2, 1000}, {2, 1, 3000}});
    // Block 6 claims depth 1 and names itself as its child. Reached from an inode of depth 2 it is
    // what the walk expects at first, but the next step down is due a leaf of depth 0 and meets
    // depth 1 again.
    std::vector<uint8_t> self = ExtentNode(4096, 1, {{0, 0, 6}});
    std::memcpy(disk.bytes.data() + 5 * 4096, leaf.data(), 4096);
    std::memcpy(disk.bytes.data() + 6 * 4096, self.data(), 4096);

    // A stored length above 32768 marks an unwritten extent of that many blocks less 32768, so
    // 32768 + 4 covers logical blocks 0 to 3. They get no run and the map still counts as intact,
    // unlike the three malformed trees at the end, which give no runs and false.
    struct Case {
        const char* what;
        ExtInode inode;
        std::vector<std::vector<uint64_t>> runs;
        bool intact;
    } cases[] = {
        {"one extent above 2^32", ExtentInode(8 * 4096, 0, {{0, 8, 1ull << 32}}), {{0, 1ull << 32, 8}}, true},
        {"extents sorted by logical block, zero lengths skipped",
         ExtentInode(10 * 4096, 0, {{8, 2, 900}, {0, 0, 50}, {0, 4, 100}}),
         {{0, 100, 4}, {8, 900, 2}},
         true},
        {"unwritten extent reads as a hole", ExtentInode(8 * 4096, 0, {{0, 32768 + 4, 100}, {4, 4, 104}}),
         {{4, 104, 4}}, true},
        {"index node of depth 1", ExtentInode(3 * 4096, 1, {{0, 0, 5}}), {{0, 1000, 2}, {2, 3000, 1}}, true},
        {"more entries than the inode holds", ExtentInode(4096, 0, {{0, 1, 100}}, 5), {}, false},
        {"index node that names itself", ExtentInode(4096, 2, {{0, 0, 6}}), {}, false},
        {"depth that does not match the node", ExtentInode(4096, 3, {{0, 0, 5}}), {}, false},
    };
    for (const Case& c : cases) {
        std::vector<ExtBlockRun> runs;
        EXPECT_EQ(GetExtInodeRuns(c.inode, sb, &disk, &runs), c.intact) << c.what;
        EXPECT_EQ(Runs(runs), c.runs) << c.what;
    }
}

TEST(ExtDirBlock, WalksTheWholeBlock) {
    auto entry = [](std::vector<uint8_t>& b, size_t at, uint32_t inode, uint16_t length, const std::string& name,
                    uint8_t type) {
        // The header of a directory record takes 8 bytes: inode, record length, name length and
        // type. The name follows at offset 8, and the next record starts at `at + length`, not
        // where the name ends.
        Put32(b, at, inode);
        Put16(b, at + 4, length);
        b[at + 6] = static_cast<uint8_t>(name.size());
        b[at + 7] = type;
        std::memcpy(b.data() + at + 8, name.data(), name.size());
    };
    std::vector<uint8_t> b(1024, 0);
    entry(b, 0, 2, 12, ".", 2);
    entry(b, 12, 2, 12, "..", 2);
    entry(b, 24, 15, 16, "link", 7);
    entry(b, 40, 16, 16, "fifo", 5);
    // Inode 0 marks an unused record. It names nothing, but its length must still be followed, or
    // "file" behind it would be lost.
    entry(b, 56, 0, 16, "gone", 1);
    // The record is stretched to 1024 - 72 - 12 = 940 bytes and so ends at 1012, where the tail
    // begins. A record may be much longer than its name needs.
    entry(b, 72, 17, 1024 - 72 - 12, "file", 1);
    entry(b, 1012, 0, 12, "", 0xDE);  // checksum tail
    std::vector<ExtDirEntry> entries;
    ReadExtDirBlock(b.data(), 1024, true, &entries);
    std::vector<std::string> names;
    for (const ExtDirEntry& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"link", "fifo", "file"}));

    // Damaged records end the block: a zero length, a length past the end, a
    // name longer than its record.
    struct Case {
        // All four records start at offset 12. A length of 2000 leaves the block, and a name of 9
        // needs 17 bytes of a record of 12. A length of 10 would hold its one-byte name, but
        // record lengths are multiples of four.
        uint16_t length;
        uint8_t nameLength;
    } damaged[] = {{0, 4}, {2000, 4}, {12, 9}, {10, 1}};
    for (const Case& c : damaged) {
        std::vector<uint8_t> d(1024, 0);
        entry(d, 0, 11, 12, "ok", 1);
        entry(d, 12, 12, c.length, "bad", 1);
        // The helper stored the true length of "bad", so the damaged name length is written over
        // it afterwards.
        d[12 + 6] = c.nameLength;
        // The list is emptied so that the count of one belongs to this case and not to the walk
        // before it.
        entries.clear();
        ReadExtDirBlock(d.data(), 1024, true, &entries);
        ASSERT_EQ(entries.size(), 1u) << c.length;
        EXPECT_EQ(entries[0].name, "ok");
    }
}

TEST(ExtInode, TypesByMode) {
    std::vector<uint8_t> raw(256, 0);
    // The type is the value of the top four bits, not a single flag. 0x61B0 and 0xC1ED, a block
    // device and a socket, both contain the bit 0x4000 of a folder, so a plain bit test would take
    // them for folders.
    struct Case {
        uint16_t mode;
        bool directory;
    } cases[] = {{0x41ED, true}, {0x81A4, false}, {0x61B0, false}, {0xC1ED, false}, {0xA1FF, false}};
    for (const Case& c : cases) {
        Put16(raw, 0, c.mode);
        ExtInode inode;
        ReadExtInode(raw.data(), 256, &inode);
        EXPECT_EQ(inode.IsDirectory(), c.directory) << std::hex << c.mode;
    }
    // The size is split in two: the low 32 bits at offset 4 and the high 32 bits at offset 108. A
    // file above 4 GiB is cut short if the second half is ignored.
    Put32(raw, 4, 0x10);
    Put32(raw, 108, 2);
    ExtInode inode;
    ReadExtInode(raw.data(), 256, &inode);
    EXPECT_EQ(inode.size, (2ull << 32) + 0x10);
}

TEST(ExtXPartition, FreeSpaceComesFromTheBlockBitmaps) {
    CurrentSink = nullptr;
    struct Case {
        const char* image;
        bool exact;  // false: groups with unwritten bitmaps count as free, their few metadata blocks too
    } cases[] = {{"ext2-1k.img", true}, {"ext3-1k.img", true}, {"ext4-4k.img", true}, {"ext4-frag.img", true}, {"ext4-1k-64bit.img", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath(std::string("ext/") + c.image));
        ExtSuperblock sb;
        ParseExtSuperblock(image.data() + 1024, 1024, &sb);
        // The superblock's own count of free blocks serves as the reference, while the function
        // under test works from the bitmaps. The count is in blocks and `total` in sectors, so
        // with 1 KiB blocks it is multiplied by 2.
        uint64_t freeBlocks = ReadU32(image.data() + 1024 + 12, true);
        Partition* volume = OpenImage(c.image);
        ASSERT_NE(volume, nullptr);
        SectionDatas* free = nullptr;
        std::vector<double> progress;
        // The lambda captures nothing, so it converts to a plain function pointer; the vector
        // reaches it through the `user` argument.
        auto record = [](double p, void* user) { static_cast<std::vector<double>*>(user)->push_back(p); };
        EXPECT_TRUE(volume->GetFreeSections(&free, &progress, record));
        ASSERT_NE(free, nullptr);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100.0);
        uint64_t perBlock = sb.blockSize / 512;
        if (c.exact) {
            EXPECT_EQ(free->total, freeBlocks * perBlock);
        } else {
            // Counting metadata of such groups as free can only raise the total, so the
            // superblock's figure is a lower bound here. The check against the image size below
            // keeps the answer from being the whole volume.
            EXPECT_GE(free->total, freeBlocks * perBlock);
        }
        EXPECT_LT(free->total, image.size() / 512);
        // No block of a listed file is free.
        RecoverImp engine;
        CRecoverScanResult* result = nullptr;
        ASSERT_TRUE(engine.Scan(volume, &result, nullptr, nullptr));
        std::vector<Listed> listed;
        Flatten(result->roots[0], "", &listed);
        for (const Listed& l : listed) {
            if (l.node->directory || !l.node->size) continue;
            for (FileDataList* e = l.node->extents; e; e = e->next) {
                // Extents are placed in bytes and Contains takes a sector. Holes are passed over
                // because their start is no place on the volume. The first sector of each extent
                // stands for the rest of it.
                if (e->start != kZeroExtentStart) {
                    EXPECT_FALSE(free->Contains(e->start / 512)) << l.path;
                }
            }
            // Without an extent list the data lies in one piece at `dataOffset`. Blocks begin on
            // sector boundaries, so an offset that is no multiple of 512 is not the start of a
            // block and is left out of the check.
            if (!l.node->extents && l.node->dataOffset % 512 == 0) {
                EXPECT_FALSE(free->Contains(l.node->dataOffset / 512)) << l.path;
            }
        }
        result->Release();
        free->Release();
        volume->Release();
    }
    // A volume whose superblock cannot be used counts as free throughout.
    std::vector<uint8_t> zeros(1 << 20, 0);
    MemoryVolume blank(zeros);
    SectionDatas whole;
    // 1 MiB of zeros has no magic, so no bitmap can be found. The result is the whole volume: 2^20
    // / 512 = 2048 sectors.
    ListExtFreeSpace(&blank, &whole, nullptr, nullptr);
    EXPECT_EQ(whole.total, 2048u);
}

TEST(ExtXPartition, ReadsHolesAsZeros) {
    Partition* volume = OpenImage("ext2-1k.img");
    ASSERT_NE(volume, nullptr);
    std::vector<uint8_t> buffer(4096, 0xAA);
    uint32_t got = 0;
    // The read starts 8 sectors into the hole range, since a reader may ask for any part of a
    // hole. The buffer holds 0xAA beforehand, so zeros afterwards must have been written by the
    // read.
    EXPECT_TRUE(volume->ReadSectors(kZeroExtentStart / 512 + 8, buffer.data(), 4096, &got));
    EXPECT_EQ(got, 4096u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(4096, 0));
    volume->Release();
}

TEST(ExtQuickScan, ListsEveryImageAsFlsDoesAndFilesMatch) {
    for (const char* image : kImages) {
        Partition* volume = OpenImage(image);
        ASSERT_NE(volume, nullptr) << image;
        RecoverImp engine;
        CRecoverScanResult* result = nullptr;
        ASSERT_TRUE(engine.Scan(volume, &result, nullptr, nullptr)) << image;
        ASSERT_EQ(result->roots.size(), 1u);
        FileNode* root = result->roots[0];
        // The number in the name is the position of the root in its result, which starts at 0 for
        // each image because each gets a new result.
        EXPECT_EQ(NodeName(root), "ext0");
        EXPECT_TRUE(root->directory);
        EXPECT_EQ(root->volume, volume);
        ExpectTreeMatches(root, image);
        result->Release();
        volume->Release();
    }
}

TEST(ExtQuickScan, FragmentedAndSparseFilesUseExtentLists) {
    Partition* volume = OpenImage("ext4-frag.img");
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    ASSERT_TRUE(engine.Scan(volume, &result, nullptr, nullptr));
    std::vector<Listed> listed;
    Flatten(result->roots[0], "", &listed);
    std::map<std::string, FileNode*> byPath;
    for (const Listed& l : listed) byPath[l.path] = l.node;
    ASSERT_TRUE(byPath.count("fragmented.bin"));
    EXPECT_GE(byPath["fragmented.bin"]->extents->GetCount(), 20);
    ASSERT_TRUE(byPath.count("sparse-middle.bin"));
    FileDataList* e = byPath["sparse-middle.bin"]->extents;
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->next, nullptr);
    // The middle of the file is kept as an entry of its own that starts at the marker value.
    // Leaving it out would move the data after the hole to the wrong place in the file.
    EXPECT_EQ(e->next->start, kZeroExtentStart);
    // A second scan into the same result is numbered after the first.
    ASSERT_TRUE(engine.Scan(volume, &result, nullptr, nullptr));
    ASSERT_EQ(result->roots.size(), 2u);
    EXPECT_EQ(NodeName(result->roots[1]), "ext1");
    result->Release();
    volume->Release();
}

TEST(ExtQuickScan, SinkFiltersFilesButNotFolders) {
    struct OnlyNumbers : IRecoverSink {
        // Returning true keeps the file. Folders are not decided here: "a" and "a/b" stay because
        // an accepted file lies below them, and folders left without one are pruned.
        bool Filter(FileNode* node) override {
            ++asked;
            return NodeName(node) == "numbers.txt";
        }
        void OnFileAccepted() override { ++accepted; }
        int asked = 0;
        int accepted = 0;
    } sink;
    Partition* volume = OpenImage("ext2-1k.img");
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    ASSERT_TRUE(engine.Scan(volume, &result, nullptr, &sink));
    std::vector<Listed> listed;
    Flatten(result->roots[0], "", &listed);
    std::vector<std::string> paths;
    for (const Listed& l : listed) paths.push_back(l.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"a", "a/b", "a/b/numbers.txt"}));
    EXPECT_EQ(sink.accepted, 1);
    // Shows that the files were offered one by one and refused by the sink, not lost before the
    // filter was asked.
    EXPECT_GT(sink.asked, 300);
    result->Release();
    volume->Release();
    // The sink is a local of this test, so the global pointer must not keep its address for the
    // tests that follow.
    CurrentSink = nullptr;
}

TEST(ExtQuickScan, RefusesDamagedSuperblocksAndSurvivesMutations) {
    CurrentSink = nullptr;  // the filter would ask a sink that an earlier test left behind
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("ext/ext4-1k-64bit.img"));
    ASSERT_GT(image.size(), 4096u);
    struct Case {
        size_t offset;
        uint32_t value;
    } refused[] = {{1024 + 40, 0}, {1024 + 24, 30}, {1024 + 32, 0}, {1024 + 56, 0}, {1024 + 88, 12}};
    for (const Case& c : refused) {
        std::vector<uint8_t> bytes = image;
        Put32(bytes, c.offset, c.value);
        MemoryVolume volume(bytes);
        CRecoverScanResult result(nullptr, nullptr);
        EXPECT_FALSE(ExtXParser(&volume, nullptr, nullptr).Build(&result)) << c.offset;
    }
    // Random bytes over the metadata: whatever is listed, the scan ends.
    uint32_t seed = 14;
    auto next = [&]() { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> bytes = image;
        // Damage starts at byte 2048, directly behind the superblock, which stays whole. Build
        // therefore gets past its first check and has to cope with broken descriptors, inodes and
        // directories.
        for (int k = 0; k < 200; ++k) bytes[2048 + next() % (600 * 1024)] = static_cast<uint8_t>(next() >> 16);
        MemoryVolume volume(bytes);
        CRecoverScanResult result(nullptr, nullptr);
        ExtXParser(&volume, nullptr, nullptr).Build(&result);
        for (FileNode* root : result.roots) {
            std::vector<Listed> listed;
            Flatten(root, "", &listed);
            // NodeBytes allocates the full size of a file, and a damaged inode can claim nearly
            // any size, so files of 1 MiB and more are listed but not read.
            for (const Listed& l : listed)
                if (!l.node->directory && l.node->size < (1u << 20)) NodeBytes(l.node);
        }
    }
}

TEST(ExtQuickScan, DirectoryCycleEndsTheWalk) {
    CurrentSink = nullptr;  // the filter would ask a sink that an earlier test left behind
    // a/b's ".." entry renamed to "up": a/b/up is a, which holds b again.
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("ext/ext2-1k.img"));
    uint64_t b = 0;
    for (const Expected& e : ReadReference("ext2-1k.img"))
        if (e.path == "a/b") b = e.inode;
    ASSERT_NE(b, 0u);
    MemoryExtVolume ext(image);
    ExtInode inode;
    uint64_t at = 0;
    ASSERT_TRUE(ext.reader.LoadInode(b, &inode, &at));
    std::vector<ExtBlockRun> runs;
    GetExtInodeRuns(inode, ext.sb, &ext.reader, &runs);
    ASSERT_FALSE(runs.empty());
    // The first record of a directory is "." with a length of 12, so ".." starts at byte 12 of the
    // first block and its name 8 bytes further on. The image has 1 KiB blocks, hence the factor
    // 1024.
    size_t dotdot = static_cast<size_t>(runs[0].physical * 1024) + 12;
    ASSERT_EQ(image[dotdot + 8], '.');
    // Both names have two letters, so no length field changes and the record still points to the
    // parent folder. The reader skips "." and ".." but follows "up" like any other folder.
    image[dotdot + 8] = 'u';
    image[dotdot + 9] = 'p';
    // The volume inside `ext` holds its own copy of the unpatched image, so the changed bytes need
    // a new volume.
    MemoryVolume cyclic(image);
    CRecoverScanResult result(nullptr, nullptr);
    ASSERT_TRUE(ExtXParser(&cyclic, nullptr, nullptr).Build(&result));
    std::vector<Listed> listed;
    Flatten(result.roots[0], "", &listed);
    size_t numbers = 0;
    for (const Listed& l : listed)
        if (NodeName(l.node) == "numbers.txt") ++numbers;
    // One copy means that folder "a" was not entered again through a/b/up. Entering it once more
    // would list the file a second time, and without any limit the walk would not end.
    EXPECT_EQ(numbers, 1u);
}

TEST(ExtDeepScan, FindsEveryVolumeOfAWipedDiskWithItsTree) {
    CurrentSink = nullptr;  // the filter would ask a sink that an earlier test left behind
    Partition* disk = OpenDisk("disk-three.img");
    ASSERT_NE(disk, nullptr);
    ExtXDeepScan scan(disk, nullptr, nullptr);
    FeedEverySector(disk, &scan);
    CRecoverScanResult result(nullptr, nullptr);
    std::vector<double> progress;
    auto record = [](double p, void* user) { static_cast<std::vector<double>*>(user)->push_back(p); };
    EXPECT_TRUE(scan.BuildResult(&result, record, &progress));
    ASSERT_EQ(scan.lostVolumes.size(), 3u);
    // `start` is in sectors and `length` in bytes. Each volume has 6 MiB, 12288 sectors, so the
    // one at 2048 ends at 14336, before the next at 16384. The volumes must come out in order of
    // their start.
    struct Want {
        uint64_t start;
        const char* image;
        uint64_t length;
    } want[] = {{2048, "ext4-4k.img", 6u << 20}, {16384, "ext2-1k.img", 6u << 20}, {30720, "ext4-4k-twin.img", 6u << 20}};
    // Progress is reported before each volume is walked, as the share already done: 0, 100 / 3 and
    // 200 / 3, rounded down.
    EXPECT_EQ(progress, (std::vector<double>{0, 33, 66}));
    ASSERT_EQ(result.roots.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ExtXLostPartition* lost = scan.lostVolumes[i];
        EXPECT_EQ(lost->startSector, want[i].start);
        EXPECT_EQ(lost->GetProperty()->start, want[i].start * 512);
        EXPECT_EQ(lost->GetProperty()->length, want[i].length);
        EXPECT_EQ(lost->GetFileSystemType(), 8u);
        EXPECT_EQ(lost->GetProperty()->path, disk->GetProperty()->path);
        EXPECT_EQ(result.roots[i]->volume, lost);
        EXPECT_EQ(NodeName(result.roots[i]), "ext" + std::to_string(i));
        ExpectTreeMatches(result.roots[i], want[i].image);
    }
    // The nodes point to their lost volumes, so the trees are deleted first, then the volumes are
    // released, and the disk last.
    for (FileNode*& root : result.roots) DeleteTree(&root);
    for (ExtXLostPartition* lost : scan.lostVolumes) lost->Release();
    disk->Release();
}

TEST(ExtDeepScan, UsesBackupsWhenThePrimaryIsGone) {
    CurrentSink = nullptr;  // the filter would ask a sink that an earlier test left behind
    Partition* disk = OpenDisk("disk-backups.img");
    ASSERT_NE(disk, nullptr);
    ExtXDeepScan scan(disk, nullptr, nullptr);
    FeedEverySector(disk, &scan);
    CRecoverScanResult result(nullptr, nullptr);
    scan.BuildResult(&result, nullptr, nullptr);
    ASSERT_EQ(scan.lostVolumes.size(), 3u);
    EXPECT_EQ(scan.lostVolumes[0]->startSector, 2048u);
    // Found in group 1, so this volume is known by a backup, yet its start is that of the volume.
    // The copy fills block 1025, sector 2050 of the volume, and so sector 4098 of the disk; 4098 -
    // 2050 = 2048.
    EXPECT_EQ(scan.lostVolumes[0]->foundGroup, 1u);
    EXPECT_EQ(scan.lostVolumes[1]->startSector, 16384u);
    EXPECT_EQ(scan.lostVolumes[2]->startSector, 30720u);
    // Group 0 means that the third volume was found by its own primary superblock, so both ways of
    // finding one are met on a single disk.
    EXPECT_EQ(scan.lostVolumes[2]->foundGroup, 0u);
    ASSERT_EQ(result.roots.size(), 3u);
    ExpectTreeMatches(result.roots[0], "ext2-1k.img");
    ExpectTreeMatches(result.roots[1], "ext4-4k-twin.img");
    ExpectTreeMatches(result.roots[2], "ext4-1k-64bit.img");
    for (FileNode*& root : result.roots) DeleteTree(&root);
    for (ExtXLostPartition* lost : scan.lostVolumes) lost->Release();
    disk->Release();
}

TEST(ExtDeepScan, SightingsNeedAPlausibleStart) {
    ExtXDeepScan scan(nullptr, nullptr, nullptr);
    std::vector<uint8_t> primary = SuperblockBytes();
    // A primary superblock lies at byte 1024 of its volume, which is sector 2. Seen at sector 1
    // its volume would begin at -1; seen at sector 2050 it begins at 2048.
    scan.ParseSector(1, primary.data());  // would start before the volume
    scan.ParseSector(2050, primary.data());
    std::vector<uint8_t> backup = primary;
    Put16(backup, 90, 1);                       // group 1: block 8193, sector 16386
    // Sector 18434 less the 16386 sectors in front of this copy gives 2048, the start already
    // known, so no second sighting is added.
    scan.ParseSector(2050 + 16384, backup.data());  // the same volume again
    scan.ParseSector(100, backup.data());           // before its own volume
    ASSERT_EQ(scan.sightings.size(), 1u);
    EXPECT_EQ(scan.sightings[0].volumeStart, 2048u);
}

TEST(ExtDeepScan, BothDriversFindTheVolumes) {
    CurrentSink = nullptr;
    struct Case {
        const char* disk;
        std::vector<std::string> images;
    } cases[] = {
        {"disk-three.img", {"ext4-4k.img", "ext2-1k.img", "ext4-4k-twin.img"}},
        {"disk-backups.img", {"ext2-1k.img", "ext4-4k-twin.img", "ext4-1k-64bit.img"}},
    };
    RecoverImp engine;
    FileSystemTypeSet ext = {8};
    RawTypeSettings raw;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        std::string path = testsupport::FixturePath(std::string("ext/") + c.disk);
        Partition* disk = OpenDisk(c.disk);
        ASSERT_NE(disk, nullptr);
        CRecoverScanResult* threaded = nullptr;
        EXPECT_TRUE(engine.AdvanceScan(disk, &threaded, 0, &ext, &raw, false, nullptr, nullptr));
        CRecoverScanResult* device = nullptr;
        EXPECT_TRUE(engine.AdvanceScanDevice(&path, &device, 0, &ext, &raw, nullptr, nullptr));
        // Both drivers must give the same trees in the same order, one working on an opened volume
        // and the other on the path of the device.
        for (CRecoverScanResult* result : {threaded, device}) {
            ASSERT_NE(result, nullptr);
            ASSERT_EQ(result->roots.size(), c.images.size());
            std::vector<Partition*> lost;
            for (size_t i = 0; i < c.images.size(); ++i) {
                ExpectTreeMatches(result->roots[i], c.images[i]);
                // The volumes are noted while the roots still exist, because releasing the result
                // takes the trees away. They are released after it, since the nodes refer to them.
                lost.push_back(result->roots[i]->volume);
            }
            result->Release();
            for (Partition* v : lost) v->Release();
        }
        disk->Release();
    }
    // Only code 8 selects the ext scanner; its aliases do not.
    std::string path = testsupport::FixturePath("ext/disk-three.img");
    FileSystemTypeSet aliases = {7, 9};
    CRecoverScanResult* none = nullptr;
    EXPECT_FALSE(engine.AdvanceScanDevice(&path, &none, 0, &aliases, &raw, nullptr, nullptr));
    // A scan with nothing to look for reports false and leaves the caller's pointer null, so there
    // is nothing to release.
    EXPECT_EQ(none, nullptr);
}

TEST(ExtQuickScan, SavedScanStillRecoversHolesFragmentsAndLinks) {
    CurrentSink = nullptr;
    Partition* volume = OpenImage("ext4-frag.img");
    ASSERT_NE(volume, nullptr);
    RecoverImp engine;
    CRecoverScanResult* scanned = nullptr;
    ASSERT_TRUE(engine.Scan(volume, &scanned, nullptr, nullptr));
    std::string saved = testsupport::ScratchPath("ext-frag.scn");
    engine.SaveScanResult(scanned, &saved, nullptr, nullptr);
    CRecoverScanResult* loaded = nullptr;
    ASSERT_TRUE(engine.LoadScanResult(&saved, &loaded, nullptr, nullptr));
    // The saved file is removed before anything is read from the loaded result, so the nodes must
    // work from memory and from the image alone.
    std::remove(saved.c_str());
    ASSERT_EQ(loaded->roots.size(), 1u);

    std::map<std::string, Expected> reference;
    for (const Expected& e : ReadReference("ext4-frag.img")) reference[e.path] = e;
    const char* paths[] = {"fragmented.bin",  "sparse-middle.bin", "sparse-end.bin", "sparse-start.bin",
                           "a/random.bin",    "a/b/numbers.txt",   "link-short",     "zero.txt",
                           "a/link-long-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"};
    // The same checks run on the scan and on its reloaded copy, so a failure with the loaded one
    // alone points to saving or loading.
    for (CRecoverScanResult* result : {scanned, loaded}) {
        std::vector<Listed> listed;
        Flatten(result->roots[0], "", &listed);
        std::map<std::string, FileNode*> byPath;
        for (const Listed& l : listed) byPath[l.path] = l.node;
        for (const char* path : paths) {
            ASSERT_TRUE(byPath.count(path)) << path;
            const Expected& e = reference[path];
            std::vector<uint8_t> want;
            if (e.type == 'l')
                want.assign(e.target.begin(), e.target.end());
            else
                want = testsupport::ReadWholeFile(testsupport::FixturePath("ext/ext4-frag.img.d/" + std::string(path)));
            EXPECT_TRUE(RecoveredBytes(byPath[path]) == want) << (result == loaded ? "loaded " : "") << path;
            // A preview reads a loaded volume's holes as zeros too, whatever the buffer held.
            EXPECT_TRUE(NodeBytes(byPath[path], 0xAA) == want) << (result == loaded ? "loaded " : "") << path;
        }
    }
    // The loaded result brings its own volume, separate from the one opened above. The pointer has
    // to be taken before the result is released and its roots are gone.
    Partition* reloaded = loaded->roots[0]->volume;
    scanned->Release();
    loaded->Release();
    reloaded->Release();
    volume->Release();
}

TEST(ExtXPartition, FreeSpaceScanCarvesADeletedPicture) {
    CurrentSink = nullptr;
    Partition* volume = OpenImage("ext4-frag.img");
    ASSERT_NE(volume, nullptr);
    std::vector<uint8_t> picture = testsupport::ReadWholeFile(testsupport::FixturePath("ext/ext4-frag.deleted.jpg"));
    ASSERT_FALSE(picture.empty());
    RecoverImp engine;
    // No file system is selected, so no directory tree is rebuilt and the picture can be found by
    // its content alone. The `true` in the call limits the search to free space.
    FileSystemTypeSet none;
    RawTypeSettings raw;
    raw[0] = RawTypeSetting{true, 64ull << 20};  // JPEG
    CRecoverScanResult* result = nullptr;
    ASSERT_TRUE(engine.AdvanceScan(volume, &result, 1, &none, &raw, true, nullptr, nullptr));
    std::vector<Listed> listed;
    for (FileNode* root : result->roots) Flatten(root, "", &listed);
    size_t found = 0;
    for (const Listed& l : listed)
        if (!l.node->directory && RecoveredBytes(l.node) == picture) ++found;
    // Exactly one file must match the picture byte for byte, which rules out a truncated or
    // overlong cut as well as the same picture listed twice.
    EXPECT_EQ(found, 1u);
    result->Release();
    volume->Release();
}

// mkntfs -Q over an ext4 volume: its log file fills one group's inode table
// with bytes that decode as files of every size. The volume is found through
// its backup superblocks; an overwritten inode names no file, and every file
// listed reads as The Sleuth Kit read it before the reformat.
TEST(ExtDeepScan, ReformattedVolumeListsNoFileForOverwrittenInodes) {
    CurrentSink = nullptr;
    const std::string image = "ext4-reformat.img";
    std::set<uint64_t> gone;
    {
        std::vector<uint8_t> text = testsupport::ReadWholeFile(testsupport::FixturePath("ext/" + image + ".gone"));
        std::istringstream in(std::string(text.begin(), text.end()));
        // The list holds numbers separated by white space: the inodes that the reformat overwrote.
        for (uint64_t inode; in >> inode;) gone.insert(inode);
    }
    ASSERT_GT(gone.size(), 20u);
    // Files before the reformat whose inode and folders' inodes all survive.
    std::map<std::string, uint64_t> inodeOf;
    std::map<std::string, char> typeOf;
    {
        std::vector<uint8_t> text =
            testsupport::ReadWholeFile(testsupport::FixturePath("ext/" + image + ".before.fls"));
        std::istringstream in(std::string(text.begin(), text.end()));
        for (std::string line; std::getline(in, line);) {
            // A line looks like "r/r 15:\ta/b": the number begins at character 4 and ends at the
            // colon, here at 6, and the path starts two characters after it. Searching for the
            // colon together with the tab keeps a colon inside a name from being taken for it.
            size_t colon = line.find(":\t");
            if (line.size() < 4 || colon == std::string::npos || line[0] == 'V') continue;
            inodeOf[line.substr(colon + 2)] = std::stoull(line.substr(4, colon - 4));
            // The letter after the slash is kept, which is the type taken from the inode; the one
            // before it comes from the directory entry.
            typeOf[line.substr(colon + 2)] = line[2];
        }
    }
    std::set<std::string> reachable;
    for (const auto& entry : inodeOf) {
        if (typeOf[entry.first] != 'r' || gone.count(entry.second)) continue;
        bool whole = true;
        for (size_t slash = entry.first.find('/'); whole && slash != std::string::npos;
             slash = entry.first.find('/', slash + 1))
            whole = !gone.count(inodeOf[entry.first.substr(0, slash)]);
        if (whole) reachable.insert(entry.first);
    }
    ASSERT_GT(reachable.size(), 100u);

    Partition* disk = OpenDisk(image);
    ASSERT_NE(disk, nullptr);
    RecoverImp engine;
    FileSystemTypeSet ext = {8};
    RawTypeSettings raw;
    CRecoverScanResult* result = nullptr;
    ASSERT_TRUE(engine.AdvanceScan(disk, &result, 0, &ext, &raw, false, nullptr, nullptr));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->roots.size(), 1u);
    uint64_t volumeBytes = result->roots[0]->volume->GetProperty()->length;
    std::vector<Listed> listed;
    Flatten(result->roots[0], "", &listed);
    std::set<std::string> files;
    for (const Listed& l : listed) {
        // This holds for folders as well as files: no node may stand for an inode that the log
        // file has replaced.
        EXPECT_FALSE(gone.count(l.node->id)) << l.path;
        if (l.node->directory) continue;
        EXPECT_LE(l.node->size, volumeBytes) << l.path;
        if (typeOf[l.path] != 'r') continue;  // links and the FIFO: the other tests read them
        files.insert(l.path);
        // The expected contents are stored by inode number, so the node's id selects the file to
        // compare with.
        std::vector<uint8_t> want = testsupport::ReadWholeFile(
            testsupport::FixturePath("ext/" + image + ".icat/" + std::to_string(l.node->id)));
        EXPECT_TRUE(RecoveredBytes(l.node) == want) << l.path;
    }
    // Equality works both ways: each file that can still be reached is listed, and no regular file
    // appears below a folder that should be lost.
    EXPECT_EQ(files, reachable);
    Partition* lost = result->roots[0]->volume;
    result->Release();
    lost->Release();
    disk->Release();
}

TEST(ExtInode, ImpossibleInodesAreNoFiles) {
    ExtSuperblock sb = Geometry(4096, 4096);
    sb.featureIncompat = kExtIncompatExtents;
    ExtInode file = ExtentInode(10000, 0, {{0, 3, 100}});
    // The inode counts sectors of 512 bytes: 10000 bytes take 3 blocks of 4096, which is 3 * 8 =
    // 24.
    file.blocks = 24;
    EXPECT_TRUE(ExtInodePossible(file, sb));
    ExtInode mapped = BlockMapInode(8192, {100, 101});
    EXPECT_TRUE(ExtInodePossible(mapped, sb));
    ExtInode fifo = BlockMapInode(0, {});
    fifo.mode = 0x1000;
    EXPECT_TRUE(ExtInodePossible(fifo, sb));

    ExtInode erased;
    std::vector<uint8_t> ones(256, 0xFF);
    ReadExtInode(ones.data(), 256, &erased);
    std::vector<uint8_t> zeros(256, 0);
    ExtInode blank;
    ReadExtInode(zeros.data(), 256, &blank);
    struct Case {
        const char* what;
        ExtInode inode;
    } impossible[] = {{"all ones", erased}, {"all zeros", blank}, {"a size no extent tree reaches", file},
                      {"more blocks than the volume", file}, {"an extent header without its magic", file},
                      {"a block map pointing past the volume", mapped}, {"extents on a volume without them", file}};
    // Logical block numbers in an extent have 32 bits, so a tree reaches 2^32 blocks at most; this
    // size is one byte more. The indexes here and below follow the order of the array, so a new
    // case belongs at its end or the indexes must change.
    impossible[2].inode.size = (1ull << 32) * 4096 + 1;
    // The volume has 4096 blocks of 8 sectors, 32768 in all, and the inode claims 32769.
    impossible[3].inode.blocks = 4096ull * 8 + 1;
    impossible[4].inode.blockArea[0] = 0;
    impossible[5].inode.blockArea[4 * 3] = 0x10;  // block 16 of a volume of 16
    // Together the two bytes make slot 3 hold 0x1010, block 4112 of a volume of 4096. The file has
    // two blocks and does not need that slot, yet a wrong pointer there is enough to refuse the
    // inode.
    impossible[5].inode.blockArea[4 * 3 + 1] = 0x10;
    for (const Case& c : impossible) {
        ExtSuperblock volume = sb;
        // This compares the addresses of the strings, which works because `c` refers to an element
        // of the same array. The last case leaves the inode good and takes the extents feature
        // from the volume instead.
        if (c.what == impossible[6].what) volume.featureIncompat = 0;
        EXPECT_FALSE(ExtInodePossible(c.inode, volume)) << c.what;
    }
}

// A file whose block map is damaged past its first blocks keeps those blocks;
// the rest is no hole to read as zeros but bytes that cannot be found.
TEST(ExtInode, DamagedMapEndsTheFileWhereItsBlocksDo) {
    CurrentSink = nullptr;
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("ext/ext2-1k.img"));
    ASSERT_GT(image.size(), 4096u);
    MemoryExtVolume ext(image);
    // Thirteen slots reach up to the single indirect block. Slots 2 to 11 stay 0 and would be
    // holes in a sound file, but here nothing behind them can be found.
    std::vector<uint32_t> pointers(13, 0);
    pointers[0] = 100;
    pointers[1] = 101;
    pointers[12] = 0xFFFFFF;  // the indirect block lies past the volume
    FileNode* node = ext.reader.MakeNode(2, 50, BlockMapInode(20 * 1024, pointers), "damaged.bin", 0);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->extents, nullptr);
    // Two blocks of 1024 bytes. The ten empty slots after them are not added as a hole, although
    // the inode claims 20 KiB.
    EXPECT_EQ(node->extents->GetTotalLength(), 2048u);
    RecoverImp engine;
    std::vector<uint8_t> bytes(20 * 1024);
    EXPECT_TRUE(engine.ReadFileData(node, 0, bytes.data(), 2048));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 2048, image.begin() + 100 * 1024));
    // A read past the last known block has to fail. Success would pass off bytes that were never
    // found as zeros of the file.
    EXPECT_FALSE(engine.ReadFileData(node, 0, bytes.data(), static_cast<uint32_t>(bytes.size())));
    node->Release();
}
