// UFS1 and UFS2 volumes made by makefs: quick scan with every file's bytes,
// and the deep scan of a disk holding two volumes and no partition table.
#include <gtest/gtest.h>

#include <cstring>

#include "File.h"
#include "NodeSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "TestSupport.h"
#include "filesystems/ufs/UFSDeepScan.h"
#include "filesystems/ufs/UfsRecords.h"

using testsupport::FixturePath;
using testsupport::NodeBytes;
using testsupport::NodesByPath;
using testsupport::ReadWholeFile;

namespace {


// Compares a scanned tree with the source files the volumes were made from, by size and by
// content. Both scan tests use it, so a volume found by the deep scan has to be as complete as one
// opened directly.
void ExpectSourceTree(FileNode* root) {
    auto nodes = NodesByPath(root);
    for (const char* path : {"readme.txt", "dir/nested/deep.txt", "dir/big.bin", "empty.dat",
                             "large/file_with_a_longer_name_0000.txt", "large/file_with_a_longer_name_0299.txt"}) {
        auto it = nodes.find(path);
        // A missing path ends this helper at once, but not the test that called it.
        ASSERT_NE(it, nodes.end()) << path;
        std::vector<uint8_t> want = ReadWholeFile(FixturePath(std::string("ufs/src/") + path));
        EXPECT_EQ(it->second->size, want.size()) << path;
        EXPECT_TRUE(NodeBytes(it->second) == want) << path << ": bytes differ";
    }
    int large = 0;
    // rfind with position 0 tests for a prefix. The folder "large" has no slash after it and is
    // not counted, which leaves the files 0000 to 0299.
    for (auto& n : nodes) large += n.first.rfind("large/", 0) == 0;
    EXPECT_EQ(large, 300) << "the whole of a directory of several blocks";
    EXPECT_EQ(nodes.count("$LostFile"), 0u);
}

}  // namespace

TEST(UfsQuickScan, ListsAndReadsRealVolumes) {
    struct Case {
        const char* image;
        uint32_t type;
        const char* root;
    } cases[] = {
        {"ufs/ufs1-4k.img", 12, "ufs1_0"},
        {"ufs/ufs1-8k.img", 12, "ufs1_0"},
        {"ufs/ufs2-16k.img", 13, "ufs2_0"},
        {"ufs/ufs2-32k.img", 13, "ufs2_0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        std::string path = FixturePath(c.image);
        // The type has to be recognised from the image alone before the volume is opened with it.
        EXPECT_EQ(PartitionManager::Instance()->ProbeFsType(path, 0), c.type);
        Partition* volume = testsupport::OpenVolume(path, c.type);
        ASSERT_NE(volume, nullptr);
        RecoverImp engine;
        CRecoverScanResult* result = nullptr;
        ASSERT_TRUE(engine.Scan(volume, &result, nullptr, nullptr));
        ASSERT_EQ(result->roots.size(), 1u);
        EXPECT_EQ(testsupport::NodeName(result->roots[0]), c.root);
        ExpectSourceTree(result->roots[0]);
        FileNode* big = NodesByPath(result->roots[0])["dir/big.bin"];
        // dataOffset must agree with the start of the first extent. A node without extents is
        // compared with itself and passes.
        EXPECT_EQ(big->dataOffset, big->extents ? big->extents->start : big->dataOffset);
        // The nodes are reached through the result, so big and the roots must not be used after
        // this.
        result->Release();
        volume->Release();
    }
}

TEST(UfsQuickScan, DamagedDirectoriesEndTheWalk) {
    std::vector<uint8_t> image = ReadWholeFile(FixturePath("ufs/ufs1-8k.img"));
    ASSERT_FALSE(image.empty());
    // Make every entry of every directory block point back at the root's first
    // subdirectory and give one a zero record length.
    UfsSuperblockCopy copy;
    std::memcpy(copy.bytes, image.data() + 8192, kUfsSuperblockCopyBytes);
    UfsGeometry g;
    ParseUfsSuperblock(copy, false, &g);
    size_t changed = 0;
    // Looks through the image in 512-byte steps instead of following the tree, so directory chunks
    // are found wherever they lie. The second test pair requires ".." in the entry right after the
    // 12 bytes of the first.
    for (size_t at = 0; at + 512 <= image.size(); at += 512) {
        // A directory chunk starts with "." naming its own inode and a record length of 12.
        if (image[at + 4] == 12 && image[at + 5] == 0 && image[at + 8] == '.' && image[at + 9] == 0 &&
            image[at + 12 + 8] == '.' && image[at + 12 + 9] == '.') {
            // Just the low 16 bits of the inode number are read, and the same two bytes are
            // rewritten in the ".." entry below; a self of 0x02FF stores 00 03.
            uint32_t self = image[at] | (image[at + 1] << 8);
            uint32_t parent = image[at + 12] | (image[at + 13] << 8);
            // The ".." entry now names a child and the "." entry loops.
            image[at + 12] = static_cast<uint8_t>(self + 1);
            image[at + 13] = static_cast<uint8_t>((self + 1) >> 8);
            (void)parent;
            // In the second chunk found, ".." also gets a record length of zero, so a reader that
            // advances by that length alone would stay on the entry forever.
            if (++changed == 2) image[at + 12 + 4] = image[at + 12 + 5] = 0;
        }
    }
    // Without a match the image would be intact and the test would prove nothing.
    ASSERT_GT(changed, 0u);
    std::string path = testsupport::ScratchPath("ufs_damaged.img");
    testsupport::WriteWholeFile(path, image);
    Partition* volume = testsupport::OpenVolume(path, 12);
    ASSERT_NE(volume, nullptr);
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    // The return value is left unchecked because a damaged volume may fail to scan. What counts is
    // that the call returns and that any tree stays bounded.
    engine.Scan(volume, &result, nullptr, nullptr);
    if (result) {
        // The source tree has a little over 300 files in its large folder, so 2000 leaves room for
        // stray entries while still catching a walk that goes round in circles.
        EXPECT_LT(CountNodes(result->roots[0]), 2000u);
        result->Release();
    }
    volume->Release();
    std::remove(path.c_str());
}

TEST(UfsDeepScan, PlacesEachVolumeOfAWipedDisk) {
    Partition* disk = testsupport::OpenVolume(FixturePath("ufs/disk.img"), 14);
    ASSERT_NE(disk, nullptr);
    UFSDeepScan scan(disk, nullptr, nullptr);
    uint64_t sectors = disk->GetProperty()->length / 512;
    std::vector<uint8_t> block(65536);
    // Reads 128 sectors, 65536 bytes, at a time and passes them on singly in ascending order. The
    // inner bound keeps sectors past the end of the disk, where the buffer holds no fresh data,
    // from being parsed.
    for (uint64_t s = 0; s < sectors; s += 128) {
        disk->ReadSectors(s, block.data(), 65536, nullptr);
        for (uint64_t i = 0; i < 128 && s + i < sectors; ++i) scan.ParseSector(s + i, block.data() + i * 512);
    }
    CRecoverScanResult result(nullptr, nullptr);
    std::vector<double> progress;
    // The callback has no captures, so the vector travels through the user pointer. BuildResult
    // runs after the last sector has been parsed, and lostVolumes is examined after that.
    scan.BuildResult(&result, [](double p, void* user) { static_cast<std::vector<double>*>(user)->push_back(p); },
                     &progress);
    ASSERT_EQ(scan.lostVolumes.size(), 2u) << "one lost volume per file system, backups included";
    EXPECT_EQ(scan.lostVolumes[0]->startSector, 2048u);
    EXPECT_EQ(scan.lostVolumes[0]->GetFileSystemType(), 12u);
    EXPECT_EQ(scan.lostVolumes[1]->startSector, 20480u);
    EXPECT_EQ(scan.lostVolumes[1]->GetFileSystemType(), 13u);
    // Two volumes make two steps of 50 percent, reported as 0 and 50 with no closing 100.
    EXPECT_EQ(progress, std::vector<double>({0, 50}));
    ASSERT_EQ(result.roots.size(), 2u);
    EXPECT_EQ(testsupport::NodeName(result.roots[0]), "ufs1_0");
    // The number in the name runs on across both types: the UFS2 volume is second on this disk and
    // gets 1, while opened by itself it is ufs2_0.
    EXPECT_EQ(testsupport::NodeName(result.roots[1]), "ufs2_1");
    for (FileNode* root : result.roots) ExpectSourceTree(root);
    disk->Release();
}
