/*
 * Runs the NTFS quick scan on fixture images and compares names, sizes, times and content with
 * reference files. A completed RunNtfsParser call adds a root to a result, Walk flattens its tree
 * into a map from path to node, and RecoverImp reads a node's bytes back. Several tests share the
 * volume that OpenTree opens on first use; others build their own from a changed image in memory
 * or from a byte range of a disk. Sinks record progress or refuse files. The free-space tests ask
 * the volume directly, without a scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "NtfsSupport.h"
#include "PartitionManager.h"
#include "Progress.h"
#include "RecoverImp.h"
#include "ScanHelpers.h"
#include "engine/filesystems/CountingVolume.h"
#include "filesystems/FileSystems.h"
#include "filesystems/ntfs/NtfsPartition.h"

using namespace ntfstest;

namespace {

// Volumes live as long as the nodes that point to them: one for the whole program.
Partition* OpenTree() {
    // Stays null if the volume can't be created, in which case the next call tries again. Sharing
    // it is fine because the tests only read from it.
    static Partition* volume = nullptr;
    if (!volume) {
        std::string path = testsupport::FixturePath("ntfs/tree.img");
        PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, 16 * 1024 * 1024, 4, 0),
                                                      &volume);
    }
    return volume;
}

// Records what a scan reports, so that a test can check the last percentage, the number of calls
// and that progress never falls.
class CountingSink : public IRecoverSink {
public:
    void OnProgress(double percent) override {
        ++calls;
        last = percent;
        // Repeating a value is allowed: 10, 10, 20 passes, while 10, 5 sets the flag for good.
        if (percent < previous) backwards = true;
        previous = percent;
    }
    int calls = 0;
    // Starts below any real percentage, so a scan that reported nothing can't be mistaken for one
    // that stopped at 0.
    double last = -1;
    double previous = 0;
    bool backwards = false;
};

}  // namespace

TEST(NtfsQuickScan, ListingEqualsTheReferenceListing) {
    ASSERT_TRUE(testsupport::FixtureExists("ntfs/tree.img"));
    Partition* volume = OpenTree();
    ASSERT_NE(volume, nullptr);
    CRecoverScanResult result(nullptr, nullptr);
    CountingSink sink;
    RunNtfsParser(volume, nullptr, &sink, &result);
    ASSERT_EQ(result.roots.size(), 1u);
    FileNode* root = result.roots[0];
    EXPECT_EQ(Utf8(root->name), "NTFS0");
    EXPECT_TRUE(root->directory);
    EXPECT_EQ(root->volume, volume);
    EXPECT_DOUBLE_EQ(sink.last, 100.0);
    EXPECT_FALSE(sink.backwards);

    std::map<std::string, FileNode*> ours;
    Walk(root, "", &ours);
    std::set<std::string> flsDirectories;
    std::set<std::string> fls = ReadFls("ntfs/tree.fls", &flsDirectories);
    // Without a floor, an empty reference and an empty listing would agree.
    ASSERT_GT(fls.size(), 400u);
    std::set<std::string> listed;
    for (auto& entry : ours) listed.insert(entry.first);
    // Two differences are taken instead of one comparison so that a failure names the first
    // missing or extra path. set_difference needs sorted input, which the sets provide.
    std::vector<std::string> missing, extra;
    std::set_difference(fls.begin(), fls.end(), listed.begin(), listed.end(), std::back_inserter(missing));
    std::set_difference(listed.begin(), listed.end(), fls.begin(), fls.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first: " << (missing.empty() ? "" : missing[0]);
    EXPECT_TRUE(extra.empty()) << extra.size() << " extra, first: " << (extra.empty() ? "" : extra[0]);
    for (const std::string& d : flsDirectories) {
        // A missing directory was already reported above; indexing the map with it would insert a
        // null node.
        if (!ours.count(d)) continue;
        EXPECT_TRUE(ours[d]->directory) << d;
    }

    // The DOS+Win32 pair gives the Win32 name; the hundreds of files behind a many-run $MFT are all there.
    EXPECT_TRUE(ours.count("Long file name.txt"));
    EXPECT_FALSE(ours.count("LONGFI~1.TXT"));
    EXPECT_TRUE(ours.count("gone\t*"));
    EXPECT_TRUE(ours.count("gone/inner.bin\t*"));
    size_t many = 0;
    // compare gives 0 on a matching prefix, so each entry below the directory adds one. The
    // directory itself has no trailing slash and is not counted.
    for (auto& entry : ours) many += entry.first.compare(0, 5, "many/") == 0;
    EXPECT_EQ(many, 400u);
}

// Goes through the reference line by line: record number, size and time are checked for every
// file, the content hash only for those marked intact.
TEST(NtfsQuickScan, SizesTimesAndBytesMatchTheReference) {
    Partition* volume = OpenTree();
    ASSERT_NE(volume, nullptr);
    CRecoverScanResult result(nullptr, nullptr);
    RunNtfsParser(volume, nullptr, nullptr, &result);
    ASSERT_EQ(result.roots.size(), 1u);
    std::map<std::string, FileNode*> ours;
    Walk(result.roots[0], "", &ours);
    std::vector<RefLine> reference = ReadRef("ntfs/tree.ref");
    ASSERT_GT(reference.size(), 400u);
    RecoverImp engine;
    size_t compared = 0, deletedCompared = 0, multiExtent = 0, spliced = 0;
    for (const RefLine& r : reference) {
        std::string key = r.path + (r.deleted ? "\t*" : "");
        auto it = ours.find(key);
        ASSERT_NE(it, ours.end()) << r.path;
        FileNode* node = it->second;
        EXPECT_EQ(node->id, r.inode) << r.path;
        EXPECT_EQ(node->size, r.size) << r.path;
        // The reference prints times as 32-bit numbers (mkntfs gives $MFT a time past 2106).
        EXPECT_EQ(node->modified & 0xFFFFFFFFu, r.mtime) << r.path;
        if (!r.intact) continue;
        EXPECT_EQ(Fnv(NodeBytes(&engine, node)), r.hash) << r.path;
        ++compared;
        deletedCompared += r.deleted;
        // Sorts files of several extents by cause. Below 1024 bytes a file fits in one 4096-byte
        // cluster, so its pieces can't be cluster runs: they come from data held in the record
        // itself, split where a sector ends, because NTFS keeps the true last two bytes of each
        // record sector elsewhere in the record. Larger files count as fragmented.
        if (node->extents && node->extents->GetCount() > 1) {
            if (node->size < 1024) ++spliced;
            else ++multiExtent;
        }
    }
    EXPECT_GT(compared, 400u);
    // These minimums show that deleted, fragmented and record-held files were really among those
    // compared.
    EXPECT_GT(deletedCompared, 5u);
    EXPECT_GE(multiExtent, 2u);
    EXPECT_GE(spliced, 1u);
}

namespace {

// Keeps one found file in three, by record number.
class EveryThirdSink : public IRecoverSink {
public:
    // Returning false refuses the node: record 66 is kept, 65 is not.
    bool Filter(FileNode* node) override { return node->id % 3 == 0; }
};

}  // namespace

// Files the filter refuses give their memory back at once: the files kept
// around them keep their names, sizes and bytes, and nothing refused is listed.
TEST(NtfsQuickScan, FilesTheFilterRefusesLeaveTheKeptOnesWhole) {
    Partition* volume = OpenTree();
    ASSERT_NE(volume, nullptr);
    EveryThirdSink sink;
    // The filter is reached through this global, not through the sink argument, which is null in
    // the call below. The sink lives on this test's stack, so the old value goes back right after
    // the scan, before an ASSERT can leave the test.
    IRecoverSink* saved = CurrentSink;
    CurrentSink = &sink;
    CRecoverScanResult result(nullptr, nullptr);
    RunNtfsParser(volume, nullptr, nullptr, &result);
    CurrentSink = saved;
    ASSERT_EQ(result.roots.size(), 1u);
    std::map<std::string, FileNode*> ours;
    Walk(result.roots[0], "", &ours);
    RecoverImp engine;
    size_t kept = 0, refused = 0;
    for (const RefLine& r : ReadRef("ntfs/tree.ref")) {
        auto it = ours.find(r.path + (r.deleted ? "\t*" : ""));
        if (r.inode % 3 != 0) {
            // Counts only refused entries that are really absent. A directory may still be listed
            // whatever its number, as kept files below it need their parents.
            refused += it == ours.end();
            EXPECT_TRUE(it == ours.end() || it->second->directory) << r.path;
            continue;
        }
        ASSERT_NE(it, ours.end()) << r.path;
        EXPECT_EQ(it->second->size, r.size) << r.path;
        if (r.intact) EXPECT_EQ(Fnv(NodeBytes(&engine, it->second)), r.hash) << r.path;
        ++kept;
    }
    // With more than 400 reference files, about a third, some 133, should be kept and some 267
    // refused; the limits leave room for directories and uneven numbers.
    EXPECT_GT(kept, 100u);
    EXPECT_GT(refused, 200u);
}

TEST(NtfsQuickScan, CancelledScanAddsNothingAndReportsNothing) {
    Partition* volume = OpenTree();
    ASSERT_NE(volume, nullptr);
    CRecoverScanResult result(nullptr, nullptr);
    CountingSink sink;
    // Set before the scan starts, so not even a first progress report may go out.
    char cancel = 1;
    RunNtfsParser(volume, &cancel, &sink, &result);
    EXPECT_TRUE(result.roots.empty());
    EXPECT_EQ(sink.calls, 0);
}

// The number in a root's name depends on the roots already in the result, so scanning one volume
// twice into the same result gives two names.
TEST(NtfsQuickScan, SecondRootIsNumberedAfterTheFirst) {
    Partition* volume = OpenTree();
    CRecoverScanResult result(nullptr, nullptr);
    RunNtfsParser(volume, nullptr, nullptr, &result);
    RunNtfsParser(volume, nullptr, nullptr, &result);
    ASSERT_EQ(result.roots.size(), 2u);
    EXPECT_EQ(Utf8(result.roots[1]->name), "NTFS1");
}

TEST(NtfsVolume, FreeSpaceEqualsTheUnallocatedClusters) {
    Partition* volume = OpenTree();
    ASSERT_NE(volume, nullptr);
    // The cluster size belongs to the NTFS class and can't be reached through the base pointer.
    NtfsPartition* ntfs = dynamic_cast<NtfsPartition*>(volume);
    ASSERT_NE(ntfs, nullptr);
    EXPECT_EQ(ntfs->clusterSize, 4096u);
    SectionDatas* free = nullptr;
    ASSERT_TRUE(volume->GetFreeSections(&free, nullptr, nullptr));
    std::set<uint64_t> ours;
    for (const SectionData& e : free->extents) {
        // Sections must start and end on whole clusters of 8 sectors, or the loop below would turn
        // them into wrong cluster numbers.
        EXPECT_EQ(e.first % 8, 0u);
        EXPECT_EQ(e.count % 8, 0u);
        for (uint64_t s = e.first; s < e.first + e.count; s += 8) ours.insert(s / 8);
    }
    // The total counts sectors. As the set drops duplicates, this would also fail if two sections
    // overlapped.
    EXPECT_EQ(free->total, ours.size() * 8);
    std::set<uint64_t> reference;
    std::ifstream in(testsupport::FixturePath("ntfs/tree.free"));
    uint64_t cluster;
    while (in >> cluster) reference.insert(cluster);
    EXPECT_FALSE(reference.empty());
    EXPECT_EQ(ours, reference);
    free->Release();
}

// A cancelled scan's free-space walk stops before it reads the bitmap: only the
// bitmap's own record is read, and nothing is listed.
TEST(NtfsVolume, FreeSpaceWalkHonoursCancel) {
    PartProperty tree("part1", testsupport::FixturePath("ntfs/tree.img"), 0, 16 * 1024 * 1024, 4, 0);
    char cancel = 0;
    ProgressStages stages;
    // Holds the address of the flag, so the value set at the top of each pass takes effect without
    // a new reporter.
    ProgressReporter reporter(&stages, nullptr, &cancel);
    for (char byte : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(byte));
        cancel = byte;
        CountingVolume<NtfsPartition> volume(tree);
        // Reset after construction, so that reads made while opening the volume don't count.
        volume.reads = 0;
        SectionDatas* free = nullptr;
        // Cancelling is not a failure: the call still succeeds and hands over a list, empty in
        // that case, which has to be released like any other.
        ASSERT_TRUE(volume.GetFreeSections(&free, &reporter, ReportProgress));
        EXPECT_EQ(volume.reads, byte ? 1 : 2);
        EXPECT_EQ(free->extents.empty(), byte != 0);
        free->Release();
    }
}

// Takes the route of a caller who has only a path: the engine finds out the file system type
// itself, then scans with the sink given to it.
TEST(NtfsQuickScan, EngineOpensAndScansTheImage) {
    RecoverImp engine;
    std::string path = testsupport::FixturePath("ntfs/tree.img");
    Partition* volume = engine.OpenPartition(&path);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetFileSystemType(), 4u);
    CRecoverScanResult* result = nullptr;
    CountingSink sink;
    ASSERT_TRUE(engine.Scan(volume, &result, nullptr, &sink));
    ASSERT_EQ(result->roots.size(), 1u);
    std::map<std::string, FileNode*> ours;
    Walk(result->roots[0], "", &ours);
    EXPECT_TRUE(ours.count("docs/nested/deeper/deepest/single.bin"));
    EXPECT_DOUBLE_EQ(sink.last, 100.0);
    result->Release();
    // The engine keeps the scan's sink as the current one: it must not outlive this test.
    CurrentSink = nullptr;
}

TEST(NtfsQuickScan, DamagedTableRecordIsReadFromItsMirror) {
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("ntfs/tree.img"));
    ASSERT_EQ(image.size(), 16u * 1024 * 1024);
    uint64_t mftStart = 0;
    uint32_t clusterSize = 0;
    ParseNtfsBootSector(image.data(), &mftStart, &clusterSize, nullptr);
    // Clears record 0, the table's description of itself: two sectors at the table's start.
    std::memset(&image[mftStart * 512], 0, 1024);
    MemoryVolume volume(&image);
    CRecoverScanResult result(nullptr, nullptr);
    RunNtfsParser(&volume, nullptr, nullptr, &result);
    ASSERT_EQ(result.roots.size(), 1u);
    std::map<std::string, FileNode*> ours;
    Walk(result.roots[0], "", &ours);
    EXPECT_TRUE(ours.count("docs/nested/deeper/deepest/single.bin"));
    size_t many = 0;
    for (auto& entry : ours) many += entry.first.compare(0, 5, "many/") == 0;
    // The table is stored in many runs, and record 0 lists them. Finding all 400 files shows that
    // the run list came whole from the mirror's copy.
    EXPECT_EQ(many, 400u);
}

namespace {

// A quick scan of the NTFS volume at a byte range of an image: it lists as fls listed it.
std::map<std::string, FileNode*> ScanAndCompare(const std::string& image, uint64_t start, uint64_t length,
                                                const std::string& fls, uint32_t clusterSize,
                                                CRecoverScanResult* result) {
    // Start and length are in bytes. The function returns a value, so it can't use ASSERT, which
    // returns nothing; it uses EXPECT and gives back an empty map when there is nothing to walk.
    // The nodes hang from the caller's result, so the map is to be used only while that result
    // lives.
    std::map<std::string, FileNode*> ours;
    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(
        PartProperty("part1", testsupport::FixturePath(image), start, length, 4, 0), &volume);
    EXPECT_NE(volume, nullptr);
    if (!volume) return ours;
    EXPECT_EQ(dynamic_cast<NtfsPartition*>(volume)->clusterSize, clusterSize);
    RunNtfsParser(volume, nullptr, nullptr, result);
    EXPECT_EQ(result->roots.size(), 1u);
    if (result->roots.empty()) return ours;
    Walk(result->roots[0], "", &ours);
    std::set<std::string> listed;
    for (auto& entry : ours) listed.insert(entry.first);
    EXPECT_EQ(listed, ReadFls(fls, nullptr));
    return ours;
}

}  // namespace

// A volume inside a disk image, read at its byte start, with 2 KiB clusters.
TEST(NtfsQuickScan, VolumeInsideADiskEqualsItsReferenceListing) {
    CRecoverScanResult result(nullptr, nullptr);
    // The range starts at sector 36864 and is 34816 sectors long, or 17,825,792 bytes. Record and
    // cluster positions inside it count from that start, not from the disk's.
    std::map<std::string, FileNode*> ours =
        ScanAndCompare("ntfs/disk.img", 36864ull * 512, 34816ull * 512, "ntfs/second.fls", 2048, &result);
    RecoverImp engine;
    ASSERT_TRUE(ours.count("second/note.txt"));
    std::vector<uint8_t> note = NodeBytes(&engine, ours["second/note.txt"]);
    EXPECT_EQ(std::string(note.begin(), note.end()), "second volume\n");
}

// A volume of 4096-byte sectors counts its clusters in them and keeps 4096-byte records.
TEST(NtfsQuickScan, VolumeOf4096ByteSectorsEqualsItsReferenceListing) {
    CRecoverScanResult result(nullptr, nullptr);
    std::map<std::string, FileNode*> ours =
        ScanAndCompare("ntfs/sector4k.img", 0, 8 * 1024 * 1024, "ntfs/sector4k.fls", 4096, &result);
    RecoverImp engine;
    ASSERT_TRUE(ours.count("d/n.bin"));
    std::vector<uint8_t> n = NodeBytes(&engine, ours["d/n.bin"]);
    ASSERT_EQ(n.size(), 25600u);
    for (size_t i = 0; i < n.size(); ++i) ASSERT_EQ(n[i], i % 256) << i;
    ASSERT_TRUE(ours.count("d/h.txt"));
    std::vector<uint8_t> h = NodeBytes(&engine, ours["d/h.txt"]);
    EXPECT_EQ(std::string(h.begin(), h.end()), "hello\n");
    // Resident data reaching past the record's first 1024 bytes, across several sector ends.
    ASSERT_TRUE(ours.count("d/resident.bin"));
    // Data held in a record is also described by extents, so it is read back the same way as data
    // in clusters.
    EXPECT_NE(ours["d/resident.bin"]->extents, nullptr);
    std::vector<uint8_t> r = NodeBytes(&engine, ours["d/resident.bin"]);
    ASSERT_EQ(r.size(), 2000u);
    // The pattern repeats every 251 bytes, which doesn't divide 512, so sectors differ: byte 0 is
    // 0, while byte 512 is 2560 modulo 251, which is 50. A swapped sector or an unrestored sector
    // end would show.
    for (size_t i = 0; i < r.size(); ++i) ASSERT_EQ(r[i], (i * 5) % 251) << i;
}
