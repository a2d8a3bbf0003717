/*
 * Checks which free extents an HFS+ volume reports from its allocation bitmap, what it reports
 * when the header cannot be used, and how header fields are decoded. In the bitmap tests an
 * HfsImage describes a volume, Build turns it into bytes, and FreeOf writes them to a scratch
 * file, opens a partition over it and converts the returned sections into pairs that can be
 * compared. The scratch file has one fixed name and is deleted after use, so two such calls must
 * not overlap. The decoder test works on a bare header buffer, and the last test runs FreeOf on a
 * fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/PartProperty.h"
#include "TestSupport.h"
#include "filesystems/hfsplus/HFSPlusPartition.h"

using testsupport::FixturePath;
using testsupport::ScratchPath;
using testsupport::WriteWholeFile;

namespace {

// HFS+ numbers are big-endian, so the top byte goes first: i = 0 shifts by 24, i = 3 by 0. The
// buffer is not grown; four bytes must exist at `at`.
void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

void PutBE64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (56 - 8 * i));
}

// First sector and sector count, in 512-byte sectors and not in allocation blocks.
typedef std::vector<std::pair<uint64_t, uint32_t>> Extents;

struct Run {
    uint32_t start, count;
};

// An HFS+ volume image: the header at byte 1024, the allocation file in the
// given runs, its bitmap bytes laid into those runs in order.
struct HfsImage {
    uint32_t blockSize = 4096;
    uint32_t totalBlocks = 16;
    std::vector<Run> runs = {{1, 1}};
    uint64_t logicalSize = 4096;
    // One bit per block, the highest bit of a byte first, set when the block is in use.
    std::vector<uint8_t> bitmap;
    const char* signature = "H+";
    uint64_t imageBytes = 0;  // 0: total blocks × block size

    std::vector<uint8_t> Build() const {
        // Volumes of 64 MiB or more, and those with block size 0, get just the 1536 bytes that
        // hold the header, so absurd sizes cost no memory. The product is taken in 64 bits: 16
        // blocks of 2 GiB would wrap to 0 in 32.
        std::vector<uint8_t> img(uint64_t(totalBlocks) * blockSize < (1u << 26) ? uint64_t(totalBlocks) * blockSize : 0);
        if (img.size() < 1536) img.resize(1536);
        std::memcpy(&img[1024], signature, 2);
        PutBE32(img, 1024 + 40, blockSize);
        PutBE32(img, 1024 + 44, totalBlocks);
        PutBE64(img, 1024 + 112, logicalSize);
        for (size_t i = 0; i < runs.size(); ++i) {
            PutBE32(img, 1024 + 112 + 16 + 8 * i, runs[i].start);
            PutBE32(img, 1024 + 112 + 20 + 8 * i, runs[i].count);
        }
        // Counts bitmap bytes across runs: with 512-byte blocks and runs {20,1}, {10,1}, byte 511
        // ends block 20 and byte 512 starts block 10.
        size_t k = 0;
        for (const Run& r : runs)
            for (uint32_t b = 0; b < r.count; ++b)
                for (uint32_t j = 0; j < blockSize && k < bitmap.size(); ++j, ++k) {
                    uint64_t at = (uint64_t(r.start) + b) * blockSize + j;
                    if (at < img.size()) img[at] = bitmap[k];
                }
        // Comes last so that it can cut off bitmap bytes already placed.
        if (imageBytes) img.resize(imageBytes);
        return img;
    }
};

Extents FreeOf(const std::string& path, uint64_t start, uint64_t length, uint32_t type, uint64_t* total = nullptr) {
    HFSPlusPartition volume(PartProperty("part1", path, start, length, type, 0));
    SectionDatas* free = nullptr;
    EXPECT_TRUE(volume.GetFreeSections(&free, nullptr, nullptr));
    EXPECT_NE(free, nullptr);
    Extents extents;
    if (free)
        for (const SectionData& e : free->extents) extents.push_back({e.first, e.count});
    if (total) *total = free ? free->total : 0;
    if (free) free->Release();
    return extents;
}

// A length of 0 stands for the size the header claims. Cases whose header is nonsense must pass a
// length of their own, since block size 0 would make the volume empty.
Extents FreeOf(const HfsImage& spec, uint64_t length = 0, uint32_t type = 6) {
    std::string path = ScratchPath("hfs_volume.img");
    std::vector<uint8_t> img = spec.Build();
    WriteWholeFile(path, img);
    Extents extents = FreeOf(path, 0, length ? length : uint64_t(spec.totalBlocks) * spec.blockSize, type);
    std::remove(path.c_str());
    return extents;
}

std::vector<uint8_t> Bitmap(std::initializer_list<uint8_t> head, size_t size, uint8_t fill = 0xFF) {
    std::vector<uint8_t> b(size, fill);
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}


}  // namespace

TEST(HFSPlusVolume, FreeBlocksFromTheAllocationBitmap) {
    struct Case {
        const char* what;
        HfsImage image;
        Extents expected;
    };
    HfsImage first;
    // 0x80 marks block 0 used and 1 to 7 free; 0xFF fills the rest. A 4096-byte block is 8
    // sectors, so the extent starts at sector 8 and runs 7 × 8 = 56.
    first.bitmap = Bitmap({0x80, 0xFF}, 4096);
    HfsImage zeroFree = first;
    zeroFree.bitmap = Bitmap({0x7F, 0xFF}, 4096);
    // Bits past the last block are not blocks of this volume, whatever the file's logical size.
    HfsImage pastEnd = first;
    pastEnd.bitmap = Bitmap({0xFF, 0xFF}, 4096, 0x00);
    // 4104 blocks of 512 bytes: the bitmap takes two blocks, in two runs of the allocation file;
    // block 4095 (last bit of the first) and 4096 (first bit of the second) are free.
    HfsImage split;
    split.blockSize = 512;
    split.totalBlocks = 4104;
    split.runs = {{20, 1}, {10, 1}};
    // 4104 bits need 513 bytes, one more than a 512-byte block holds.
    split.logicalSize = 513;
    split.bitmap = Bitmap({}, 513);
    split.bitmap[511] = 0xFE;
    split.bitmap[512] = 0x7F;
    // A bitmap that lies outside what the image holds reads as nothing: every block counts as free.
    HfsImage unreadable = first;
    unreadable.imageBytes = 4096;
    Case cases[] = {
        {"0x80: blocks 1 to 7 free", first, {{8, 56}}},
        {"0x7F: block 0 free", zeroFree, {{0, 8}}},
        {"bits past the end", pastEnd, {}},
        {"adjacent across bitmap blocks and runs", split, {{4095, 2}}},
        {"unreadable bitmap", unreadable, {{0, 128}}},
    };
    for (const Case& c : cases) EXPECT_EQ(FreeOf(c.image), c.expected) << c.what;
}

TEST(HFSPlusVolume, AVolumeWithoutAUsableHeaderIsReportedWhole) {
    struct Case {
        const char* what;
        HfsImage image;
        uint32_t type;
    };
    HfsImage base;
    // If this bitmap were used, the answer would be {8, 56}. The expected {0, 128}, 16 blocks of 8
    // sectors, shows that it was ignored.
    base.bitmap = Bitmap({0x80}, 4096);
    HfsImage ntfs = base;
    ntfs.signature = "NT";
    HfsImage odd = base, zero = base, huge = base, tooLong = base, runOutside = base, shortBitmap = base;
    odd.blockSize = 4095;
    zero.blockSize = 0;
    huge.blockSize = 0x80000000u;
    tooLong.totalBlocks = 1u << 30;
    // Blocks 15 to 18, where 15 is the volume's last.
    runOutside.runs = {{15, 4}};
    shortBitmap.logicalSize = 1;
    Case cases[] = {
        {"another file system", ntfs, 4},   {"block size not a power of two", odd, 6},
        {"block size 0", zero, 6},         {"block size 2 GiB", huge, 6},
        {"more blocks than the volume", tooLong, 6}, {"bitmap run past the end", runOutside, 6},
        {"bitmap shorter than the blocks", shortBitmap, 6},
    };
    for (const Case& c : cases) {
        Extents expected = {{0, 128}};
        EXPECT_EQ(FreeOf(c.image, 16 * 4096, c.type), expected) << c.what;
    }
}

TEST(HFSPlusVolume, HeaderAndForkDecoders) {
    // The buffer starts at the header itself, so offsets lack the 1024 used in Build. A fork
    // record takes 80 bytes, which puts the three used here at 112, 192 and 272.
    std::vector<uint8_t> s(512, 0);
    PutBE32(s, 12, 7);
    PutBE32(s, 32, 100);
    PutBE32(s, 36, 20);
    PutBE32(s, 40, 4096);
    PutBE32(s, 44, 1000);
    PutBE32(s, 48, 300);
    PutBE32(s, 60, 65536);
    PutBE64(s, 272, 0x123456789ull);
    PutBE32(s, 272 + 12, 9);
    PutBE32(s, 272 + 16 + 8 * 7, 55);
    PutBE32(s, 272 + 20 + 8 * 7, 66);
    PutBE32(s, 192 + 16, 77);
    HfsVolumeHeader h;
    ReadHfsVolumeHeader(s.data(), &h);
    EXPECT_EQ(h.journalInfoBlock, 7u);
    EXPECT_EQ(h.fileCount, 100u);
    EXPECT_EQ(h.folderCount, 20u);
    EXPECT_EQ(h.blockSize, 4096u);
    EXPECT_EQ(h.totalBlocks, 1000u);
    EXPECT_EQ(h.freeBlocks, 300u);
    EXPECT_EQ(h.dataClumpSize, 65536u);
    EXPECT_EQ(h.catalogFile.logicalSize, 0x123456789ull);
    EXPECT_EQ(h.catalogFile.totalBlocks, 9u);
    EXPECT_EQ(h.catalogFile.extents[7].startBlock, 55u);
    EXPECT_EQ(h.catalogFile.extents[7].blockCount, 66u);
    EXPECT_EQ(h.extentsFile.extents[0].startBlock, 77u);
}

// xorriso's HFS+ volume: located through its Apple partition map; its bitmap
// marks every one of its blocks used and leaves the bits past them clear.
TEST(HFSPlusVolume, XorrisoVolumeHasNoFreeSpace) {
    std::string path = FixturePath("hfsvolume/xorriso.iso");
    std::vector<uint8_t> iso = testsupport::ReadWholeFile(path);
    ASSERT_GT(iso.size(), 8192u) << path;
    uint32_t blockSize = (iso[2] << 8) | iso[3];
    ASSERT_EQ(blockSize, 2048u);
    uint64_t start = 0, length = 0;
    for (uint32_t b = 1; b < 8 && (b + 1) * blockSize <= iso.size(); ++b) {
        const uint8_t* e = &iso[b * blockSize];
        // Ten bytes take in the terminating zero, so a longer type name with the same beginning
        // does not match.
        if (std::memcmp(e + 48, "Apple_HFS", 10) != 0) continue;
        start = uint64_t((e[8] << 24) | (e[9] << 16) | (e[10] << 8) | e[11]) * blockSize;
        length = uint64_t((e[12] << 24) | (e[13] << 16) | (e[14] << 8) | e[15]) * blockSize;
    }
    ASSERT_GT(length, 0u);
    HfsVolumeHeader h;
    ReadHfsVolumeHeader(&iso[start + 1024], &h);
    ASSERT_TRUE(IsUsableHfsVolumeHeader(&iso[start + 1024], h, length));
    uint64_t total = 99;
    EXPECT_TRUE(FreeOf(path, start, length, 6, &total).empty());
    // The total is in sectors, so the header's free block count is converted to bytes and divided
    // by 512.
    EXPECT_EQ(total, uint64_t(h.freeBlocks) * h.blockSize / 512);
}
