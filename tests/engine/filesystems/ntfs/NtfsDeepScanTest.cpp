/*
 * Checks the NTFS deep scan, which finds volumes from file records met anywhere on a device,
 * against fixture images and reference listings. A scanner gets the sectors in ascending order
 * through ParseSector, and BuildResult then turns what it gathered into lost volumes and one tree
 * of nodes per volume. Those trees are flattened into maps from path to node and compared with a
 * quick scan of the intact image, with fls listings and with content hashes. Some tests first
 * damage a copy of an image and scan it from a scratch file. One test goes through the engine's
 * two scan calls instead of feeding the scanner itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "NtfsSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "ScanHelpers.h"
#include "filesystems/FileSystems.h"
#include "filesystems/ntfs/NTFSDeepScan.h"
#include "filesystems/ntfs/NtfsPartition.h"

using namespace ntfstest;

namespace {

// Both starts count 512-byte sectors, so the volumes begin at bytes 1,048,576 and 18,874,368 of
// disk.img.
const uint64_t TreeStart = 2048;
const uint64_t SecondStart = 36864;

// Scanned devices and lost volumes live as long as the nodes that point to them.
Partition* OpenDevice(const std::string& path) {
    // The file is read whole just to learn its size, which becomes the device's length and so the
    // bound of the sector loop below.
    uint64_t size = testsupport::ReadWholeFile(path).size();
    Partition* device = nullptr;
    // The result of the call is not looked at: the pointer starts as null, and callers tell a
    // failure by that. The device begins at byte 0, so its sector numbers are also offsets in the
    // image file.
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, size, 14, 0), &device);
    return device;
}

// Progress callback for BuildResult. The user pointer must be a vector of doubles; it is used
// unchecked, so the callback is passed only together with a vector.
void Collect(double percent, void* user) { static_cast<std::vector<double>*>(user)->push_back(percent); }

// What the deep-scan drivers do: every sector, in order, then the build.
void ScanEverySector(DeepParseFileSystem* scanner, Partition* device, CRecoverScanResult* result,
                     std::vector<double>* progress = nullptr) {
    uint64_t length = device->GetProperty()->length;
    std::vector<uint8_t> block(65536);
    // Each step reads 65536 bytes, which is 128 sectors. Only the last step can be shorter.
    for (uint64_t sector = 0; sector * 512 < length; sector += 128) {
        uint64_t left = length - sector * 512;
        uint32_t bytes = static_cast<uint32_t>(left < block.size() ? left : block.size());
        // Cleared before each read, so that a short or failed read leaves zeros and not the
        // previous block's records, which would be parsed again under wrong sector numbers.
        std::memset(block.data(), 0, block.size());
        device->ReadSectors(sector, block.data(), bytes, nullptr);
        for (uint32_t k = 0; k < bytes / 512; ++k) scanner->ParseSector(sector + k, block.data() + k * 512);
    }
    scanner->BuildResult(result, progress ? Collect : nullptr, progress);
}

// Flattens a rebuilt tree without its folder of stray records, and hands that folder back through
// orphans, or null if the root has none. The split lets callers compare the proper tree with a
// listing that knows nothing of strays.
std::map<std::string, FileNode*> TreeOf(FileNode* root, FileNode** orphans) {
    std::map<std::string, FileNode*> all;
    *orphans = nullptr;
    for (FileNode* c = root->firstChild; c; c = c->nextSibling)
        if (c->name.narrow && Utf8(c->name) == "orphan files") *orphans = c;
    Walk(root, "", &all);
    std::map<std::string, FileNode*> tree;
    // A match on the first 12 characters, the length of the folder's name, drops the folder and
    // everything below it.
    for (auto& entry : all)
        if (entry.first.compare(0, 12, "orphan files") != 0) tree.insert(entry);
    return tree;
}

// A key holds the path and, for a deleted entry, a tab and a star. Comparing key sets therefore
// checks names, places and deletion marks, but not sizes or content.
std::set<std::string> Keys(const std::map<std::string, FileNode*>& tree) {
    std::set<std::string> keys;
    for (auto& entry : tree) keys.insert(entry.first);
    return keys;
}

// Lists the intact tree.img by quick scan, once for the program. Only strings are cached, so
// nothing kept here points into the local result. If the scan gives no root the set stays empty,
// and the next call tries again.
std::set<std::string> QuickScanKeys() {
    static std::set<std::string> keys;
    if (keys.empty()) {
        static Partition* volume = nullptr;
        PartitionManager::Instance()->CreatePartition(
            PartProperty("part1", testsupport::FixturePath("ntfs/tree.img"), 0, 16 * 1024 * 1024, 4, 0), &volume);
        CRecoverScanResult result(nullptr, nullptr);
        RunNtfsParser(volume, nullptr, nullptr, &result);
        if (result.roots.empty()) return keys;
        std::map<std::string, FileNode*> tree;
        Walk(result.roots[0], "", &tree);
        keys = Keys(tree);
    }
    return keys;
}

// Every intact file of the reference recovers from the rebuilt tree with the reference bytes.
void ExpectReferenceBytes(const std::map<std::string, FileNode*>& tree) {
    RecoverImp engine;
    size_t compared = 0;
    for (const RefLine& r : ReadRef("ntfs/tree.ref")) {
        if (!r.intact) continue;
        // A deleted file is listed with a mark after its path: gone/inner.bin is looked up as
        // gone/inner.bin, tab, star.
        auto it = tree.find(r.path + (r.deleted ? "\t*" : ""));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(it, tree.end()) << r.path;
        EXPECT_EQ(it->second->size, r.size) << r.path;
        EXPECT_EQ(Fnv(NodeBytes(&engine, it->second)), r.hash) << r.path;
        ++compared;
    }
    // Keeps the test from passing on an empty or mostly skipped reference.
    EXPECT_GT(compared, 400u);
}

}  // namespace

// Needs no device, since only ParseSector and Runs are used. Records at 100, 102 and 104 are two
// sectors each and touch, so they form one run of 6 sectors. The next record would continue it at
// 106; the one at 110 leaves a gap and opens a second run of 2.
TEST(NtfsDeepScan, RecordRunsGrowByWholeRecords) {
    NTFSDeepScan scan(nullptr, nullptr, nullptr);
    uint8_t record[512] = {'F', 'I', 'L', 'E', '0'};
    uint8_t other[512] = {0};
    for (uint64_t s : {100, 102, 104, 110}) {
        scan.ParseSector(s, record);
        // The second half of a record has no signature of its own, and must neither end the run
        // nor start another.
        scan.ParseSector(s + 1, other);
    }
    ASSERT_EQ(scan.Runs().size(), 2u);
    EXPECT_EQ(scan.Runs()[0].first, 100u);
    EXPECT_EQ(scan.Runs()[0].count, 6u);
    EXPECT_EQ(scan.Runs()[1].first, 110u);
    EXPECT_EQ(scan.Runs()[1].count, 2u);
}

TEST(NtfsDeepScan, WipedTableDiskGivesBothVolumesWithTheirTrees) {
    ASSERT_TRUE(testsupport::FixtureExists("ntfs/disk.img"));
    static Partition* device = OpenDevice(testsupport::FixturePath("ntfs/disk.img"));
    ASSERT_NE(device, nullptr);
    NTFSDeepScan scan(device, nullptr, nullptr);
    CRecoverScanResult result(nullptr, nullptr);
    std::vector<double> progress;
    ScanEverySector(&scan, device, &result, &progress);
    // With two volumes the build reports four steps and leaves the final 100 unreported.
    EXPECT_EQ(progress, (std::vector<double>{0, 25, 50, 75}));

    ASSERT_EQ(scan.LostVolumes().size(), 2u);
    NTFSLostPartition* first = scan.LostVolumes()[0];
    NTFSLostPartition* second = scan.LostVolumes()[1];
    // The rebuilt volume lists the same free clusters as the intact one.
    SectionDatas* free = nullptr;
    ASSERT_TRUE(first->GetFreeSections(&free, nullptr, nullptr));
    // Free sections count 512-byte sectors from the volume's start, and a 4096-byte cluster holds
    // 8 of them. A section of 16 sectors at 80 gives clusters 10 and 11, the numbering used by the
    // reference.
    std::set<uint64_t> freeClusters;
    for (const SectionData& e : free->extents)
        for (uint64_t s = e.first; s < e.first + e.count; s += 8) freeClusters.insert(s / 8);
    free->Release();
    std::set<uint64_t> reference;
    std::ifstream in(testsupport::FixturePath("ntfs/tree.free"));
    for (uint64_t cluster; in >> cluster;) reference.insert(cluster);
    EXPECT_EQ(freeClusters, reference);
    EXPECT_EQ(first->start, TreeStart);
    EXPECT_EQ(first->clusterSize, 4096u);
    // The extent runs up to the next volume: 34816 sectors, more than the 32768 of the file system
    // itself.
    EXPECT_EQ(first->extent, (SecondStart - TreeStart) * 512);
    // The start field is in sectors, while the property's start is in bytes.
    EXPECT_EQ(first->GetProperty()->start, TreeStart * 512);
    EXPECT_EQ(first->GetFileSystemType(), 4u);
    EXPECT_EQ(second->start, SecondStart);
    EXPECT_EQ(second->clusterSize, 2048u);
    // No volume follows the second one, so its extent ends with the device.
    EXPECT_EQ(second->extent, device->GetProperty()->length - SecondStart * 512);

    ASSERT_EQ(result.roots.size(), 2u);
    EXPECT_EQ(Utf8(result.roots[0]->name), "NTFS0");
    EXPECT_EQ(Utf8(result.roots[1]->name), "NTFS1");
    EXPECT_EQ(result.roots[0]->volume, first);
    FileNode* orphans = nullptr;
    std::map<std::string, FileNode*> tree = TreeOf(result.roots[0], &orphans);
    EXPECT_EQ(Keys(tree), QuickScanKeys());
    // The mirror's copy of the first records is not taken for stray records.
    EXPECT_EQ(orphans, nullptr);
    ExpectReferenceBytes(tree);

    std::map<std::string, FileNode*> secondTree = TreeOf(result.roots[1], &orphans);
    EXPECT_EQ(Keys(secondTree), ReadFls("ntfs/second.fls", nullptr));
    // Checked first because the map's index operator would insert a null node for a missing path.
    ASSERT_TRUE(secondTree.count("second/inner/seven.bin"));
    RecoverImp engine;
    std::vector<uint8_t> seven = NodeBytes(&engine, secondTree["second/inner/seven.bin"]);
    ASSERT_EQ(seven.size(), 30000u);
    // Byte i of the file is i times 7, modulo 256: byte 37 is 259 modulo 256, which is 3.
    for (size_t i = 0; i < seven.size(); ++i) ASSERT_EQ(seven[i], (i * 7) % 256) << i;
}

TEST(NtfsDeepScan, VolumeWithoutBootSectorsIsPlacedAndKeepsStrayRecords) {
    std::vector<uint8_t> disk = testsupport::ReadWholeFile(testsupport::FixturePath("ntfs/disk.img"));
    // Makes sure the writes below, all inside the first volume, stay within the buffer.
    ASSERT_GT(disk.size(), SecondStart * 512);
    // The boot sector and its backup at the volume's last sector are gone.
    std::memset(&disk[TreeStart * 512], 0, 512);
    std::memset(&disk[(TreeStart + 32767) * 512], 0, 512);
    // A copy of docs/readme.txt's record (number 65) planted in a free cluster of the volume.
    std::ifstream freeList(testsupport::FixturePath("ntfs/tree.free"));
    uint64_t freeCluster = 0;
    ASSERT_TRUE(static_cast<bool>(freeList >> freeCluster));
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("ntfs/tree.img"));
    // The layout is taken from the intact image, as the disk's own boot sector has just been
    // cleared.
    uint8_t boot[512];
    std::memcpy(boot, image.data(), 512);
    uint64_t mftStart = 0;
    uint32_t clusterSize = 0;
    ParseNtfsBootSector(boot, &mftStart, &clusterSize, nullptr);
    uint64_t planted = TreeStart + freeCluster * 8;
    // A record is 1024 bytes, or two sectors, so number 65 lies 130 sectors into the table. This
    // holds as long as the table's first 66 records are stored in one piece.
    std::memcpy(&disk[planted * 512], &image[(mftStart + 65 * 2) * 512], 1024);
    std::string path = testsupport::ScratchPath("ntfs_noboot.img");
    testsupport::WriteWholeFile(path, disk);

    static Partition* device = nullptr;
    device = OpenDevice(path);
    ASSERT_NE(device, nullptr);
    NTFSDeepScan scan(device, nullptr, nullptr);
    CRecoverScanResult result(nullptr, nullptr);
    ScanEverySector(&scan, device, &result);
    std::remove(path.c_str());

    ASSERT_EQ(scan.LostVolumes().size(), 2u);
    NTFSLostPartition* first = scan.LostVolumes()[0];
    EXPECT_EQ(first->start, TreeStart);
    EXPECT_EQ(first->clusterSize, 4096u);
    // Without a boot sector the length is the volume's extent, up to the next volume.
    EXPECT_EQ(first->GetProperty()->length, (SecondStart - TreeStart) * 512);
    ASSERT_EQ(result.roots.size(), 2u);
    FileNode* orphans = nullptr;
    std::map<std::string, FileNode*> tree = TreeOf(result.roots[0], &orphans);
    // The planted copy must not disturb the main tree, which already has a record 65.
    EXPECT_EQ(Keys(tree), QuickScanKeys());
    ASSERT_NE(orphans, nullptr);
    bool found = false;
    for (FileNode* c = orphans->firstChild; c; c = c->nextSibling) {
        if (Utf8(c->name) != "readme.txt") continue;
        found = true;
        EXPECT_EQ(c->id, 65u);
        RecoverImp engine;
        std::vector<uint8_t> bytes = NodeBytes(&engine, c);
        // The content is stored inside the record, so the stray copy alone is enough to recover
        // it.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a small resident file\n");
    }
    EXPECT_TRUE(found);
}

// One call opens the device from its path, the other takes a device that is already open. Both
// must reach the same two volumes, so the same checks run on both results.
TEST(NtfsDeepScan, BothDriversRebuildTheVolumesOfTheWipedDisk) {
    std::string path = testsupport::FixturePath("ntfs/disk.img");
    static Partition* device = OpenDevice(path);
    ASSERT_NE(device, nullptr);
    // The same number that GetFileSystemType returns for the NTFS volumes in these tests.
    FileSystemTypeSet types{4};
    RawTypeSettings raw;
    RecoverImp engine;
    CRecoverScanResult* byDevice = nullptr;
    ASSERT_TRUE(engine.AdvanceScanDevice(&path, &byDevice, ScanModeFileSystems, &types, &raw, nullptr, nullptr));
    CRecoverScanResult* byVolume = nullptr;
    ASSERT_TRUE(engine.AdvanceScan(device, &byVolume, ScanModeFileSystems, &types, &raw, false, nullptr, nullptr));
    for (CRecoverScanResult* result : {byDevice, byVolume}) {
        ASSERT_EQ(result->roots.size(), 2u);
        EXPECT_EQ(Utf8(result->roots[0]->name), "NTFS0");
        EXPECT_EQ(Utf8(result->roots[1]->name), "NTFS1");
        NTFSLostPartition* first = dynamic_cast<NTFSLostPartition*>(result->roots[0]->volume);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->start, TreeStart);
        FileNode* orphans = nullptr;
        std::map<std::string, FileNode*> tree = TreeOf(result->roots[0], &orphans);
        EXPECT_EQ(Keys(tree), QuickScanKeys());
        // Content is compared for one driver; the other is checked by its listing.
        if (result == byDevice) ExpectReferenceBytes(tree);
        EXPECT_EQ(Keys(TreeOf(result->roots[1], &orphans)), ReadFls("ntfs/second.fls", nullptr));
    }
    byDevice->Release();
    byVolume->Release();
}

// 128 KiB clusters (a negative-exponent cluster byte): listed and recovered by
// the quick scan, and rebuilt by the deep scan when the boot sector is gone
// (placed by its backup at the volume's end) or both copies are.
TEST(NtfsDeepScan, LargeClustersWithLostBootSectors) {
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("ntfs/big-cluster.img"));
    ASSERT_EQ(image.size(), 32u * 1024 * 1024);
    std::vector<uint8_t> expected(300000);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>((i * 7) % 256);
    RecoverImp engine;

    MemoryVolume intact(&image);
    CRecoverScanResult quick(nullptr, nullptr);
    RunNtfsParser(&intact, nullptr, nullptr, &quick);
    ASSERT_EQ(quick.roots.size(), 1u);
    std::map<std::string, FileNode*> tree;
    Walk(quick.roots[0], "", &tree);
    ASSERT_TRUE(tree.count("dir/n.bin"));
    EXPECT_EQ(NodeBytes(&engine, tree["dir/n.bin"]), expected);

    const uint64_t volumeSectors = image.size() / 512;
    struct Case {
        const char* what;
        bool backupKept;
        // Expected length in bytes. A boot sector's count leaves out the sector that holds its
        // backup, hence 65535 sectors when the backup is there to tell.
        uint64_t length;
    } cases[] = {{"boot sector gone", true, (volumeSectors - 1) * 512},
                 // Nothing gives the length: the volume reaches to the end of the disk.
                 {"both copies gone", false, image.size() + 1024 * 1024}};
    for (const Case& c : cases) {
        // One MiB of zeros, the volume, then another MiB of zeros. The tail keeps the end of the
        // disk apart from the end of the volume, so the two cases give different lengths.
        std::vector<uint8_t> disk(TreeStart * 512, 0);
        disk.insert(disk.end(), image.begin(), image.end());
        disk.resize(disk.size() + 1024 * 1024, 0);
        std::memset(&disk[TreeStart * 512], 0, 512);
        if (!c.backupKept) std::memset(&disk[(TreeStart + volumeSectors - 1) * 512], 0, 512);
        std::string path = testsupport::ScratchPath("ntfs_bigcluster.img");
        testsupport::WriteWholeFile(path, disk);
        Partition* device = OpenDevice(path);
        ASSERT_NE(device, nullptr);
        NTFSDeepScan scan(device, nullptr, nullptr);
        CRecoverScanResult result(nullptr, nullptr);
        ScanEverySector(&scan, device, &result);
        ASSERT_EQ(scan.LostVolumes().size(), 1u) << c.what;
        NTFSLostPartition* lost = scan.LostVolumes()[0];
        EXPECT_EQ(lost->start, TreeStart) << c.what;
        // With both copies gone no boot sector states the cluster size, and the scan has to work
        // it out from what it found.
        EXPECT_EQ(lost->clusterSize, 131072u) << c.what;
        EXPECT_EQ(lost->GetProperty()->length, c.length) << c.what;
        ASSERT_EQ(result.roots.size(), 1u) << c.what;
        FileNode* orphans = nullptr;
        std::map<std::string, FileNode*> rebuilt = TreeOf(result.roots[0], &orphans);
        EXPECT_EQ(Keys(rebuilt), Keys(tree)) << c.what;
        ASSERT_TRUE(rebuilt.count("dir/n.bin")) << c.what;
        EXPECT_EQ(NodeBytes(&engine, rebuilt["dir/n.bin"]), expected) << c.what;
        // Removed only after the content has been read back, since the device reads from this
        // file.
        std::remove(path.c_str());
    }
}
