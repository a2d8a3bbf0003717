// HFS+ volumes: one made by xorriso (2048-byte blocks, no journal, inside an
// Apple partition map) and a journaled one of our own generator; quick scans,
// journal copies, and the deep scan of disks without a partition map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "File.h"
#include "NodeSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "TestSupport.h"
#include "filesystems/hfsplus/HFSPlusDeepScan.h"
#include "filesystems/hfsplus/HfsRecords.h"

using testsupport::FixturePath;
using testsupport::NodeBytes;
using testsupport::NodesByPath;
using testsupport::ReadWholeFile;

namespace {

// The caller owns the returned partition and must release it; it stays null if none was created.
Partition* OpenAt(const std::string& path, uint64_t start, uint64_t length, uint32_t type) {
    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, start, length, type, 0), &volume);
    return volume;
}

uint64_t FileSize(const std::string& path) {
    return ReadWholeFile(path).size();
}

// `path` is the node's place in the recovered tree, `source` the file under hfs/ that holds the
// expected bytes.
struct Want {
    const char* path;
    const char* source;
};

// Checks that the wanted files are present with the right size and bytes; further nodes in the
// tree are not an error. The ASSERT leaves just this helper, so the calling test goes on after a
// missing file.
void ExpectFiles(FileNode* root, const std::vector<Want>& want) {
    auto nodes = NodesByPath(root);
    for (const Want& w : want) {
        auto it = nodes.find(w.path);
        ASSERT_NE(it, nodes.end()) << w.path;
        std::vector<uint8_t> bytes = ReadWholeFile(FixturePath(std::string("hfs/") + w.source));
        EXPECT_EQ(it->second->size, bytes.size()) << w.path;
        EXPECT_TRUE(NodeBytes(it->second) == bytes) << w.path << ": bytes differ";
    }
}

const std::vector<Want> kXorrisoFiles = {
    {"top.txt", "src/top.txt"}, {"Folder/data.bin", "src/Folder/data.bin"}, {"Folder/Sub/leaf.txt", "src/Folder/Sub/leaf.txt"}};
const std::vector<Want> kGeneratedFiles = {
    {"a.txt", "gen/a.txt"}, {"Docs/big.bin", "gen/Docs_big.bin"}, {"Docs/frag.bin", "gen/Docs_frag.bin"}};

}  // namespace

TEST(HfsQuickScan, VolumeWithoutJournalInsideAnAppleMap) {
    RecoverImp engine;
    // The image probes as ISO 9660 as a whole; its Apple map (2048-byte map blocks) lists the HFS+ part.
    std::string iso = FixturePath("hfs/xorriso.iso");
    std::vector<Partition*> list;
    ASSERT_TRUE(PartitionManager::Instance()->ParsePartitionTable(iso, &list));
    Partition* hfs = nullptr;
    for (Partition* p : list)
        if (p->GetFileSystemType() == 6) hfs = p;
    ASSERT_NE(hfs, nullptr) << "the Apple map lists the HFS+ volume";
    std::vector<uint8_t> start = ReadWholeFile(FixturePath("hfs/xorriso-start.txt"));
    // The fixture holds the start as decimal text. Copying it into a string adds the terminating
    // zero that strtoull needs.
    EXPECT_EQ(hfs->GetProperty()->start, std::strtoull(std::string(start.begin(), start.end()).c_str(), nullptr, 10));
    CRecoverScanResult* result = nullptr;
    ASSERT_TRUE(engine.Scan(hfs, &result, nullptr, nullptr)) << "no journal: the catalog is still listed";
    ASSERT_EQ(result->roots.size(), 1u);
    EXPECT_EQ(testsupport::NodeName(result->roots[0]), "hfs0");
    ExpectFiles(result->roots[0], kXorrisoFiles);
    // The result goes before the partitions, because its nodes refer to the volume they were read
    // from. The whole list is released, not just the HFS+ entry.
    result->Release();
    for (Partition* p : list) p->Release();
}

TEST(HfsQuickScan, JournalCopiesGiveDeletedEntriesOnce) {
    std::string path = FixturePath("hfs/gen.img");
    Partition* volume = OpenAt(path, 0, FileSize(path), 6);
    ASSERT_NE(volume, nullptr);
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    ASSERT_TRUE(engine.Scan(volume, &result, nullptr, nullptr));
    FileNode* root = result->roots[0];
    ExpectFiles(root, kGeneratedFiles);
    auto nodes = NodesByPath(root);
    // This must stop the test on failure: operator[] below would insert a null node for a missing
    // name.
    ASSERT_EQ(nodes.count("gone.txt"), 1u) << "the record only a journal copy holds";
    EXPECT_EQ(nodes["gone.txt"]->deleted, 1);
    EXPECT_TRUE(NodeBytes(nodes["gone.txt"]) == ReadWholeFile(FixturePath("hfs/gen/gone.txt")));
    EXPECT_EQ(nodes["a.txt"]->deleted, 0) << "a live record in a journal copy is listed once, live";
    int aCount = 0;
    // The map holds one node per path and would hide a duplicate, so the root's children are
    // counted directly.
    for (FileNode* c = root->firstChild; c; c = c->nextSibling) aCount += testsupport::NodeName(c) == "a.txt";
    EXPECT_EQ(aCount, 1);
    // A fragmented file is described by its extent list, and its single data offset stays 0.
    EXPECT_NE(nodes["Docs/frag.bin"]->extents, nullptr);
    EXPECT_EQ(nodes["Docs/frag.bin"]->dataOffset, 0u);
    result->Release();
    volume->Release();
}

TEST(HfsDeepScan, FindsVolumesOfWipedDisksAtTheirStart) {
    struct Case {
        const char* disk;
        uint32_t blockSize;
        std::vector<Want> files;
    } cases[] = {
        {"hfs/disk-gen.img", 4096, kGeneratedFiles},
        {"hfs/disk-xorriso-volume.img", 2048, kXorrisoFiles},  // a catalog whose root is a leaf
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        std::string path = FixturePath(c.disk);
        Partition* disk = OpenAt(path, 0, FileSize(path), 14);
        ASSERT_NE(disk, nullptr);
        // The scan is fed sector by sector in rising order, and BuildResult is called once the
        // whole disk has gone through ParseSector.
        HFSPlusDeepScan scan(disk, nullptr, nullptr);
        uint64_t sectors = disk->GetProperty()->length / 512;
        std::vector<uint8_t> block(65536);
        for (uint64_t s = 0; s < sectors; s += 128) {
            disk->ReadSectors(s, block.data(), 65536, nullptr);
            // 128 sectors make up the 65536 bytes of one read. The second condition keeps the tail
            // of the last block, beyond the disk's end, out of the scan.
            for (uint64_t i = 0; i < 128 && s + i < sectors; ++i) scan.ParseSector(s + i, block.data() + i * 512);
        }
        CRecoverScanResult result(nullptr, nullptr);
        scan.BuildResult(&result, nullptr, nullptr);
        ASSERT_EQ(scan.lostVolumes.size(), 1u);
        EXPECT_EQ(scan.lostVolumes[0]->startSector, 2048u);
        EXPECT_EQ(scan.lostVolumes[0]->blockSize, c.blockSize);
        // Sector 2048 × 512 bytes = 1048576: the property counts in bytes, startSector in sectors.
        EXPECT_EQ(scan.lostVolumes[0]->GetProperty()->start, 1048576u);
        // Its own type, not the scanned disk's.
        EXPECT_EQ(scan.lostVolumes[0]->GetFileSystemType(), 6u);
        ASSERT_EQ(result.roots.size(), 1u);
        ExpectFiles(result.roots[0], c.files);
        disk->Release();
    }
}

// Descriptors are judged by how their fields fit together. A header node is refused with two
// records and accepted with three; a leaf (kind 0xFF) is refused at height 2 and accepted at
// height 1. Links are big-endian, so byte 5 is worth 65536 and byte 7 is worth 1.
TEST(HfsRecords, NodeDescriptorsAndKeys) {
    uint8_t d[14] = {};
    d[8] = 1;  // header node: height 0, three records
    d[11] = 3;
    EXPECT_TRUE(IsHfsNodeDescriptor(d));
    d[11] = 2;
    EXPECT_FALSE(IsHfsNodeDescriptor(d));
    d[11] = 3;
    d[5] = 1;  // backward link 65536
    EXPECT_FALSE(IsHfsNodeDescriptor(d));
    d[5] = 0;
    d[7] = 1;  // backward link 1
    EXPECT_TRUE(IsHfsNodeDescriptor(d));
    uint8_t leaf[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 2, 0, 1, 0, 0};
    EXPECT_FALSE(IsHfsNodeDescriptor(leaf));
    leaf[9] = 1;
    EXPECT_TRUE(IsHfsNodeDescriptor(leaf));

    // Key length 7, parent 2, a name of one UTF-16 unit. With its two length bytes the key ends at
    // 9, and the record data is expected at the next even offset, 10.
    uint8_t key[16] = {0, 7, 0, 0, 0, 2, 0, 1, 0, 'x'};
    HfsCatalogKey k;
    ReadHfsCatalogKey(key, &k);
    EXPECT_EQ(k.dataOffset, 10);
    EXPECT_EQ(k.parent, 2u);
    EXPECT_EQ(k.name[0], 'x');
    // A node size has to be a power of two, which 1000 is not, and 65536 is above the format's
    // limit of 32768.
    EXPECT_FALSE(IsHfsNodeSize(1000));
    EXPECT_FALSE(IsHfsNodeSize(65536));
    EXPECT_TRUE(IsHfsNodeSize(4096));
}

TEST(HfsQuickScan, HostileCatalogsStayBounded) {
    std::vector<uint8_t> image = ReadWholeFile(FixturePath("hfs/gen.img"));
    ASSERT_FALSE(image.empty());
    // The index root names itself and the header node; leaf record offsets point past the node.
    const size_t catalog = 3 * 4096, nodeSize = 4096;
    // The catalog starts at block 3 of this image, and its node 3 is the index root. The edits are
    // made in memory, so the fixture stays as it is.
    uint8_t* index = image.data() + catalog + 3 * nodeSize;
    // Starts behind the 14-byte node descriptor and turns the first big-endian 1 into 3, the
    // number of the very node being edited.
    for (size_t at = 14; at + 4 < nodeSize; ++at) {
        if (index[at] == 0 && index[at + 1] == 0 && index[at + 2] == 0 && index[at + 3] == 1) {
            index[at + 3] = 3;
            break;
        }
    }
    uint8_t* leaf = image.data() + catalog + 2 * nodeSize;
    // Record offsets are stored backwards from the node's end, two bytes each, so these bytes
    // belong to the second record. 0xFFF0 is 65520, far beyond the 4096-byte node.
    leaf[nodeSize - 4] = 0xFF;
    leaf[nodeSize - 3] = 0xF0;
    std::string path = testsupport::ScratchPath("hfs_hostile.img");
    testsupport::WriteWholeFile(path, image);
    Partition* volume = OpenAt(path, 0, image.size(), 6);
    ASSERT_NE(volume, nullptr);
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    // The return value is not checked: the scan may refuse the volume or list part of it. What
    // counts is that it ends and that the tree stays small.
    engine.Scan(volume, &result, nullptr, nullptr);
    if (result) {
        EXPECT_LT(CountNodes(result->roots[0]), 50u);
        result->Release();
    }
    volume->Release();
    std::remove(path.c_str());
}
