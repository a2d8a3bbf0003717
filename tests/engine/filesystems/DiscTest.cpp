// ISO 9660 and UDF quick scans over images made by genisoimage and xorriso,
// and over hand-built images for the shapes no tool writes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "File.h"
#include "NodeSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "Recovery.h"
#include "TestSupport.h"
#include "filesystems/iso9660/IsoRecords.h"
#include "filesystems/udf/UdfRecords.h"

using testsupport::FixturePath;
using testsupport::NodeBytes;
using testsupport::NodesByPath;
using testsupport::ReadWholeFile;

namespace {


// The result starts as null, so a scan that yields nothing comes back as null, and the callers
// assert on that rather than on Scan's own return value. The engine is gone once this returns,
// while the result lives on until the caller calls Release on it.
CRecoverScanResult* QuickScan(Partition* volume) {
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    engine.Scan(volume, &result, nullptr, nullptr);
    return result;
}

struct Expected {
    const char* path;       // as listed
    const char* source;     // file under disc/src, or null for a directory
};

// Checks just the listed paths: extra nodes in the tree pass, which is why the tests count nodes
// separately. A missing path ends this function but not the calling test, since a fatal gtest
// assertion returns from the function it stands in.
void ExpectTree(FileNode* root, const std::vector<Expected>& expected) {
    auto nodes = NodesByPath(root);
    for (const Expected& e : expected) {
        auto it = nodes.find(e.path);
        ASSERT_NE(it, nodes.end()) << e.path;
        FileNode* n = it->second;
        if (!e.source) {
            EXPECT_TRUE(n->directory) << e.path;
            continue;
        }
        EXPECT_FALSE(n->directory) << e.path;
        std::vector<uint8_t> want = ReadWholeFile(FixturePath(std::string("disc/src/") + e.source));
        EXPECT_EQ(n->size, want.size()) << e.path;
        EXPECT_TRUE(NodeBytes(n) == want) << e.path << ": bytes differ";
    }
}

// Names keep the ";1" version suffix as recorded. F00000 and F00089 are the first and last of the
// 90 files in MANY, so a listing cut short after the directory's first block would miss the
// latter.
std::vector<Expected> IsoVersioned() {
    return {{"README.TXT;1", "README.TXT"}, {"EMPTY.DAT;1", "EMPTY.DAT"}, {"SUB", nullptr},
            {"SUB/BIG.BIN;1", "SUB/BIG.BIN"}, {"SUB/DEEPER/A.TXT;1", "SUB/DEEPER/A.TXT"},
            {"MANY/F00000.TXT;1", "MANY/F00000.TXT"}, {"MANY/F00089.TXT;1", "MANY/F00089.TXT"}};
}

}  // namespace

TEST(IsoQuickScan, ListsThePrimaryTreeOfRealImages) {
    struct Case {
        const char* image;
        std::vector<Expected> expected;
    } cases[] = {
        {"disc/plain.iso", IsoVersioned()},
        {"disc/joliet.iso", IsoVersioned()},  // the primary names, not the Joliet ones
        {"disc/untranslated.iso",
         {{"README.TXT", "README.TXT"}, {"SUB/BIG.BIN", "SUB/BIG.BIN"}, {"SUB/DEEPER/A.TXT", "SUB/DEEPER/A.TXT"},
          {"MANY/F00089.TXT", "MANY/F00089.TXT"}, {"EMPTY.DAT", "EMPTY.DAT"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        Partition* volume = testsupport::OpenVolume(FixturePath(c.image), 10);
        ASSERT_NE(volume, nullptr);
        CRecoverScanResult* result = QuickScan(volume);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->roots.size(), 1u);
        FileNode* root = result->roots[0];
        EXPECT_EQ(testsupport::NodeName(root), "iso0");
        EXPECT_EQ(root->volume, volume);
        ExpectTree(root, c.expected);
        auto nodes = NodesByPath(root);
        // 90 files across a directory of several blocks, no "$LostFile", no "." or "..".
        int many = 0;
        // rfind with position 0 can match at the start alone, so this is a prefix test. The
        // directory's own path, "MANY", has no slash and is not counted.
        for (auto& n : nodes) many += n.first.rfind("MANY/", 0) == 0;
        EXPECT_EQ(many, 90);
        EXPECT_EQ(nodes.count("$LostFile"), 0u);
        SectionDatas* free = nullptr;
        // The call must succeed and give an empty list: having no free space is an answer here,
        // not a failure.
        EXPECT_TRUE(volume->GetFreeSections(&free, nullptr, nullptr));
        ASSERT_NE(free, nullptr);
        EXPECT_TRUE(free->extents.empty());
        free->Release();
        result->Release();
    }
}

// A file over 4 GiB, recorded in two extents with a record each, is one file of
// both: its size is theirs together and its head and tail read where they are.
TEST(IsoQuickScan, FileInSeveralExtentsIsOneFile) {
    Partition* volume = testsupport::OpenVolume(FixturePath("disc/large.iso"), 10);
    ASSERT_NE(volume, nullptr);
    CRecoverScanResult* result = QuickScan(volume);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->roots.size(), 1u);
    int huge = 0;
    // Counted over the sibling list because the map holds one node per path: two nodes named
    // HUGE.BIN;1, one per record, would look like one there.
    for (FileNode* c = result->roots[0]->firstChild; c; c = c->nextSibling) huge += testsupport::NodeName(c) == "HUGE.BIN;1";
    EXPECT_EQ(huge, 1);
    auto nodes = NodesByPath(result->roots[0]);
    ASSERT_EQ(nodes.count("HUGE.BIN;1"), 1u);
    FileNode* file = nodes["HUGE.BIN;1"];
    // 4700 MiB is 4,928,307,200 bytes, more than 32 bits can hold, hence the ull before the shift.
    // The first extent takes 4,294,965,248 of them and the second the remaining 633,341,952.
    const uint64_t size = 4700ull << 20;
    EXPECT_EQ(file->size, size);
    ASSERT_NE(file->extents, nullptr);
    EXPECT_EQ(file->extents->GetCount(), 2);
    EXPECT_EQ(file->extents->GetTotalLength(), size);
    std::vector<uint8_t> block(2048);
    ASSERT_TRUE(ReadFoundFileData(file, 0, block.data(), 2048));
    EXPECT_EQ(std::string(block.begin(), block.begin() + 16), "HEAD-OF-THE-FILE");
    // The size is a multiple of 2048, so this reads the last whole block and the marker fills its
    // final 16 bytes.
    ASSERT_TRUE(ReadFoundFileData(file, size - 2048, block.data(), 2048));
    EXPECT_EQ(std::string(block.end() - 16, block.end()), "TAIL-OF-THE-FILE");
    // Across the end of the first extent (4 GiB less a block).
    const uint64_t firstPart = file->extents->length;
    // Filled with 0xAA so that a read which reports success but leaves part of the buffer
    // untouched differs from the zeros expected. Half of the 4096 bytes come from the end of the
    // first extent, half from the start of the second.
    std::vector<uint8_t> across(4096, 0xAA);
    ASSERT_TRUE(ReadFoundFileData(file, firstPart - 2048, across.data(), 4096));
    EXPECT_EQ(across, std::vector<uint8_t>(4096, 0));
    ASSERT_EQ(nodes.count("NEXT.TXT;1"), 1u);
    // The neighbour must keep its own record and data: joining the large file's records must not
    // take in the one of another file.
    std::vector<uint8_t> next = NodeBytes(nodes["NEXT.TXT;1"]);
    EXPECT_EQ(std::string(next.begin(), next.end()), "after the large file\n");
    result->Release();
}

TEST(UdfQuickScan, ListsTheTreeOfARealImageWithSizesAndData) {
    Partition* volume = testsupport::OpenVolume(FixturePath("disc/udf.iso"), 11);
    ASSERT_NE(volume, nullptr);
    CRecoverScanResult* result = QuickScan(volume);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->roots.size(), 1u);
    EXPECT_EQ(testsupport::NodeName(result->roots[0]), "raw0");
    ExpectTree(result->roots[0], {{"README.TXT", "README.TXT"}, {"SUB", nullptr}, {"SUB/BIG.BIN", "SUB/BIG.BIN"},
                                  {"SUB/DEEPER/A.TXT", "SUB/DEEPER/A.TXT"}, {"MANY/F00000.TXT", "MANY/F00000.TXT"},
                                  {"MANY/F00089.TXT", "MANY/F00089.TXT"}, {"EMPTY.DAT", "EMPTY.DAT"}});
    auto nodes = NodesByPath(result->roots[0]);
    int many = 0;
    for (auto& n : nodes) many += n.first.rfind("MANY/", 0) == 0;
    EXPECT_EQ(many, 90);
    result->Release();
}

// The first byte selects the form: 8 for one byte per character, 16 for big-endian pairs, which
// come out little-endian (00 41 becomes 41 00). The result ends in a single zero byte, and each
// call replaces what out held before.
TEST(UdfRecords, DStringsAndDescriptorLengths) {
    std::vector<uint8_t> out;
    const uint8_t narrow[] = {8, 'A', 'B', 'C', '.', 'T', 'X', 'T'};
    DecodeUdfDString(narrow, sizeof narrow, &out);
    EXPECT_EQ(out, std::vector<uint8_t>({'A', 'B', 'C', '.', 'T', 'X', 'T', 0}));
    const uint8_t wide[] = {16, 0x00, 0x41, 0x4E, 0x2D};
    DecodeUdfDString(wide, sizeof wide, &out);
    EXPECT_EQ(out, std::vector<uint8_t>({0x41, 0x00, 0x2D, 0x4E, 0}));
    // The last byte has no partner to form a pair with, so it is dropped.
    const uint8_t odd[] = {16, 0x00, 0x41, 0x4E};
    DecodeUdfDString(odd, sizeof odd, &out);
    EXPECT_EQ(out, std::vector<uint8_t>({0x41, 0x00, 0}));
    // With an unknown form byte the result is an empty name, just the terminator.
    const uint8_t other[] = {9, 'x'};
    DecodeUdfDString(other, sizeof other, &out);
    EXPECT_EQ(out, std::vector<uint8_t>({0}));

    // Lengths from hostile fields never wrap.
    uint8_t fe[512] = {};
    // Tag 261 is 0x0105, stored low byte first as 05 01.
    fe[0] = 261 & 0xFF;
    fe[1] = 261 >> 8;
    // Sets both 32-bit length fields, at 168 and 172, to their maximum. The sum is 8,589,934,766;
    // in 32-bit arithmetic it would wrap to 174 and look like a harmless short descriptor.
    std::memset(fe + 168, 0xFF, 8);
    EXPECT_EQ(UdfDescriptorLength(fe), 176ull + 2 * 0xFFFFFFFFull);
}

namespace {

// A small UDF volume of our own: anchor at block 256, descriptor sequence at 32,
// one partition starting at block 300 whose block 0 is the file set descriptor.
class UdfImage {
public:
    static const uint32_t kPartition = 300;
    // 364 zeroed blocks, so PartBlock is valid for 0 to 63; nothing checks the bound. The vector
    // is not resized afterwards, which keeps the pointers from Block usable.
    UdfImage() : bytes((kPartition + 64) * 2048, 0) {
        // The anchor gives the descriptor sequence as length, then location: 16 blocks from block
        // 32. Blocks 32, 33 and 34 hold the partition, the logical volume and the terminator.
        uint8_t* anchor = Block(256);
        Tag(anchor, 2);
        Put32(anchor + 16, 16 * 2048);
        Put32(anchor + 20, 32);
        uint8_t* pd = Block(32);
        Tag(pd, 5);
        Put16(pd + 22, 0);
        Put32(pd + 188, kPartition);
        Put32(pd + 192, 64);
        // The long descriptor at 248 leads to the file set at partition block 0. The single 6-byte
        // partition map at 440 names partition 0, which has to match the number written at offset
        // 22 of the partition descriptor.
        uint8_t* lvd = Block(33);
        Tag(lvd, 6);
        Put32(lvd + 212, 2048);
        LongAd(lvd + 248, 2048, 0);
        Put32(lvd + 264, 6);
        Put32(lvd + 268, 1);
        lvd[440] = 1;
        lvd[441] = 6;
        Put16(lvd + 444, 0);
        Tag(Block(34), 8);
        // The root directory's entry is expected at partition block 1, so a test has to put one
        // there before scanning.
        uint8_t* fsd = PartBlock(0);
        Tag(fsd, 256);
        LongAd(fsd + 400, 2048, 1);
    }

    uint8_t* Block(uint32_t b) { return bytes.data() + static_cast<size_t>(b) * 2048; }
    uint8_t* PartBlock(uint32_t b) { return Block(kPartition + b); }

    // An extended file entry with the given payload kept inside it (directories: FIDs).
    void EmbeddedEntry(uint32_t block, const std::vector<uint8_t>& payload, bool extended) {
        // The flag picks the layout: tag 266 with the payload at 216, or tag 261 with it at 176.
        // The value 3 at offset 34 marks the data as embedded. A payload must fit in the rest of
        // the block, 1832 or 1872 bytes, or it would run into the next one.
        uint8_t* e = PartBlock(block);
        Tag(e, extended ? 266 : 261);
        Put16(e + 34, 3);
        Put64(e + 56, payload.size());
        uint32_t at = extended ? 216 : 176;
        Put32(e + (extended ? 212 : 172), static_cast<uint32_t>(payload.size()));
        std::memcpy(e + at, payload.data(), payload.size());
    }

    // A plain file entry whose data sits in short extents.
    void ExtentEntry(uint32_t block, uint64_t size, const std::vector<std::pair<uint32_t, uint32_t>>& extents) {
        // Each pair is (block, length), but the length is stored first: {10, 2048} puts 2048 at
        // 176 and 10 at 180. The value 0 at offset 34 selects these 8-byte short descriptors.
        uint8_t* e = PartBlock(block);
        Tag(e, 261);
        Put16(e + 34, 0);
        Put64(e + 56, size);
        Put32(e + 172, static_cast<uint32_t>(extents.size() * 8));
        for (size_t i = 0; i < extents.size(); ++i) {
            Put32(e + 176 + i * 8, extents[i].second);
            Put32(e + 176 + i * 8 + 4, extents[i].first);
        }
    }

    // Appends one identifier, padded to a multiple of 4. The name length counts the leading form
    // byte: "a.txt" gives 6 and a record of 44 bytes, while an empty name gives 0 and a record of
    // 40.
    static void Fid(std::vector<uint8_t>* out, const std::string& name, uint32_t icb, uint8_t characteristics) {
        size_t at = out->size();
        uint32_t nameLength = name.empty() ? 0 : static_cast<uint32_t>(name.size() + 1);
        size_t length = (38 + nameLength + 3) / 4 * 4;
        out->resize(at + length, 0);
        // Taken after the resize, which may move the buffer.
        uint8_t* d = out->data() + at;
        Tag(d, 257);
        d[18] = characteristics;
        d[19] = static_cast<uint8_t>(nameLength);
        LongAd(d + 20, 2048, icb);
        if (nameLength) {
            d[38] = 8;
            std::memcpy(d + 39, name.data(), name.size());
        }
    }

    std::vector<uint8_t> bytes;

private:
    // Writes the identifier alone. The tag's checksum stays zero, so a reader that insisted on it
    // would turn these images down.
    static void Tag(uint8_t* d, uint16_t tag) { Put16(d, tag); }
    static void Put16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF; p[1] = v >> 8; }
    static void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i)); }
    static void Put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i)); }
    static void LongAd(uint8_t* p, uint32_t length, uint32_t block) {
        Put32(p, length);
        Put32(p + 4, block);
        Put16(p + 8, 0);
    }
};

// Goes through a scratch file because a volume is opened by path. The type is given by the caller,
// not probed. Null means that the open failed or the scan gave no result.
CRecoverScanResult* ScanBytes(const std::vector<uint8_t>& bytes, uint32_t type, const char* name) {
    std::string path = testsupport::ScratchPath(name);
    testsupport::WriteWholeFile(path, bytes);
    Partition* volume = testsupport::OpenVolume(path, type);
    EXPECT_NE(volume, nullptr);
    if (!volume) return nullptr;
    return QuickScan(volume);
}

}  // namespace

TEST(UdfQuickScan, ExtendedEntriesEmbeddedDataDeletedNamesAndCycles) {
    UdfImage image;
    std::vector<uint8_t> root;
    UdfImage::Fid(&root, "", 1, 0x0A);          // parent entry
    UdfImage::Fid(&root, "a.txt", 2, 0);
    UdfImage::Fid(&root, "sub", 3, 0x02);
    UdfImage::Fid(&root, "gone.txt", 4, 0x04);  // deleted identifier
    image.EmbeddedEntry(1, root, true);
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    // The 3000 bytes are split as 2048 in block 10 and 952 in block 20. Blocks 11 to 19 stay zero,
    // so reading straight on from block 10 would give wrong bytes.
    std::memcpy(image.PartBlock(10), data.data(), 2048);
    std::memcpy(image.PartBlock(20), data.data() + 2048, 952);
    image.ExtentEntry(2, 3000, {{10, 2048}, {20, 952}});  // fragmented
    std::vector<uint8_t> sub;
    UdfImage::Fid(&sub, "", 1, 0x0A);
    UdfImage::Fid(&sub, "loop", 1, 0x02);  // points back at the root directory
    UdfImage::Fid(&sub, "self", 3, 0x02);  // points at itself
    // Shares entry 2 with a.txt: a file reached under a second name must still be listed, even
    // though a directory met again is not walked again.
    UdfImage::Fid(&sub, "b.txt", 2, 0);
    image.EmbeddedEntry(3, sub, false);
    const std::string hello = "hello, embedded";
    image.EmbeddedEntry(4, std::vector<uint8_t>(hello.begin(), hello.end()), true);

    CRecoverScanResult* result = ScanBytes(image.bytes, 11, "udf_hand.img");
    ASSERT_NE(result, nullptr);
    auto nodes = NodesByPath(result->roots[0]);
    ASSERT_EQ(nodes.count("a.txt"), 1u);
    EXPECT_EQ(nodes["a.txt"]->size, 3000u);
    EXPECT_TRUE(NodeBytes(nodes["a.txt"]) == data);
    ASSERT_EQ(nodes.count("gone.txt"), 1u);
    // A deleted identifier still leads to its entry, so the file is listed with its size and data
    // and just marked as deleted.
    EXPECT_EQ(nodes["gone.txt"]->deleted, 1);
    EXPECT_EQ(nodes["gone.txt"]->size, hello.size());
    auto bytes = NodeBytes(nodes["gone.txt"]);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), hello);
    ASSERT_EQ(nodes.count("sub/b.txt"), 1u);
    EXPECT_EQ(nodes["sub/b.txt"]->size, 3000u);
    // The tree has six paths when loop and self are listed without children. Walking into either
    // once more would add at least three, making nine.
    EXPECT_LE(nodes.size(), 8u) << "a cycle is walked once";
    result->Release();
}

TEST(IsoQuickScan, SelfAndAncestorReferencesEndTheWalk) {
    std::vector<uint8_t> iso = ReadWholeFile(FixturePath("disc/plain.iso"));
    ASSERT_GT(iso.size(), 40000u);
    IsoVolumeInfo info;
    // The primary volume descriptor is at sector 16, byte 16 * 2048 = 32768. The size check above
    // keeps this read inside the image.
    ParseIsoVolumeDescriptor(iso.data() + 32768, &info);
    uint64_t rootExtent = static_cast<uint64_t>(info.rootExtentLocation) * 2048;
    // Point every subdirectory record of the root at the root's own extent and
    // make one claim a data length of 4 GiB - 1.
    for (uint32_t at = 0; at < 2048;) {
        uint8_t* r = iso.data() + rootExtent + at;
        // A zero length byte ends the records of the block; without this check the offset would
        // stop advancing and the loop would not end.
        if (r[0] == 0) break;
        // Bit 2 of the flags marks a directory. The "." and ".." records have one-byte names, so
        // the length test leaves them as they are.
        if ((r[25] & 2) && r[32] > 1) {
            // Overwrites the little-endian copy of the extent location and leaves the big-endian
            // copy after it alone; the length at offset 10 is treated likewise. The copy in host
            // order relies on a little-endian machine.
            std::memcpy(r + 2, &info.rootExtentLocation, 4);
            std::memset(r + 10, 0xFF, 4);
        }
        at += r[0];
    }
    CRecoverScanResult* result = ScanBytes(iso, 10, "iso_loop.img");
    ASSERT_NE(result, nullptr);
    auto nodes = NodesByPath(result->roots[0]);
    EXPECT_EQ(nodes.count("README.TXT;1"), 1u);
    // A walk that kept following the redirected directories would list the root's files again at
    // each level and soon pass this bound.
    EXPECT_LT(nodes.size(), 20u);
    result->Release();
}
