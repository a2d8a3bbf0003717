// exFAT volumes made by mkfs.exfat and filled through exfat-fuse: quick scan,
// free space, recovery of their files, and the deep scan of disks whose table or
// boot region is wiped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>

#include "File.h"
#include "NodeSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "ScanHelpers.h"
#include "TestSupport.h"
#include "filesystems/exfat/ExFatDeepScan.h"
#include "filesystems/exfat/ExFatEntries.h"
#include "filesystems/exfat/ExFatPartition.h"

using testsupport::FixturePath;
using testsupport::NodeBytes;
using testsupport::NodesByPath;
using testsupport::ReadWholeFile;

namespace {

const uint32_t kClusters[] = {4096, 32768};

// The volumes the quick scan reads: by their fixture tag and cluster size. The last
// one was formatted on a device of 4096-byte sectors.
struct QuickVolume {
    const char* tag;
    uint32_t cluster;
};
const QuickVolume kQuickVolumes[] = {{"4096", 4096}, {"32768", 32768}, {"4096-4kn", 4096}};

Partition* Open(const std::string& path, uint32_t type, uint64_t start = 0) {
    WindowsFile* f = OpenWindowsFile(path, false);
    if (!f) return nullptr;
    uint64_t size = 0;
    f->GetSize(&size);
    f->Release();
    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, start, size - start, type, 0), &volume);
    return volume;
}

std::string Image(const char* name, const std::string& tag) { return "exfat/" + std::string(name) + "-" + tag + ".img"; }
std::string Image(const char* name, uint32_t cluster) { return Image(name, std::to_string(cluster)); }

#define REQUIRE_EXFAT_FIXTURES()                                                     \
    if (!testsupport::FixtureExists(Image("volume", 4096)))                           \
        GTEST_SKIP() << "exFAT images need loop devices and FUSE on the test machine"

std::vector<uint8_t> Source(const std::string& relative) { return ReadWholeFile(FixturePath("exfat/" + relative)); }

const char* kLongName = "Docs/A rather long file name with spaces and \xc3\xbcn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9.txt";

void ExpectVolumeTree(FileNode* root, const std::string& tag, bool quick) {
    auto nodes = NodesByPath(root);
    struct Case {
        std::string path;
        std::string source;
        bool deleted;
    } files[] = {
        {"Docs/Nested/deep.txt", "src/Docs/Nested/deep.txt", false},
        {kLongName, "longname.txt", false},
        {"contiguous.bin", "src/contiguous.bin", false},
        {"fragmented.bin", "fragmented-" + tag + ".bin", false},
        {"Many/entry_000.txt", "src/Many/entry_000.txt", false},
        {"Many/entry_119.txt", "src/Many/entry_119.txt", false},
        {"deleted.bin", "deleted-" + tag + ".bin", true},
    };
    for (const Case& c : files) {
        auto it = nodes.find(c.path);
        ASSERT_NE(it, nodes.end()) << c.path;
        std::vector<uint8_t> want = Source(c.source);
        EXPECT_EQ(it->second->size, want.size()) << c.path;
        EXPECT_EQ(it->second->deleted, c.deleted) << c.path;
        EXPECT_TRUE(NodeBytes(it->second) == want) << c.path << ": bytes differ";
    }
    int many = 0;
    for (auto& n : nodes) many += n.first.rfind("Many/", 0) == 0;
    EXPECT_EQ(many, 120);
    ASSERT_EQ(nodes.count("GoneDir"), 1u);
    EXPECT_TRUE(nodes["GoneDir"]->directory);
    if (quick) {
        EXPECT_EQ(nodes["GoneDir"]->deleted, 1);
        EXPECT_EQ(nodes.count("GoneDir/inside.txt"), 1u);
    }
}

}  // namespace

TEST(ExFatQuickScan, ListsAndRecoversRealVolumes) {
    REQUIRE_EXFAT_FIXTURES();
    testsupport::PinTimeZoneToUtc();
    for (const QuickVolume& v : kQuickVolumes) {
        SCOPED_TRACE(v.tag);
        const uint32_t cluster = v.cluster;
        std::string path = FixturePath(Image("volume", v.tag));
        EXPECT_EQ(PartitionManager::Instance()->ProbeFsType(path, 0), 3u);
        Partition* volume = Open(path, 3);
        ASSERT_NE(volume, nullptr);
        ExFatPartition* exfat = dynamic_cast<ExFatPartition*>(volume);
        ASSERT_NE(exfat, nullptr);
        EXPECT_EQ(exfat->clusterBytes, cluster);
        RecoverImp engine;
        CRecoverScanResult* result = nullptr;
        ASSERT_TRUE(engine.Scan(volume, &result, nullptr, nullptr));
        ASSERT_EQ(result->roots.size(), 1u);
        EXPECT_EQ(testsupport::NodeName(result->roots[0]), "exFAT0");
        ExpectVolumeTree(result->roots[0], v.tag, true);

        // Files were written when the fixtures were made: their times are near the image's.
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        FileNode* deep = NodesByPath(result->roots[0])["Docs/Nested/deep.txt"];
        EXPECT_LT(std::llabs(static_cast<long long>(deep->modified) - static_cast<long long>(st.st_mtime)), 2 * 86400);
        FileNode* fragmented = NodesByPath(result->roots[0])["fragmented.bin"];
        EXPECT_NE(fragmented->extents, nullptr) << "the fillers leave holes: the file's chain has several runs";
        result->Release();

        // Free space equals the reference count of unallocated bytes.
        SectionDatas* free = nullptr;
        volume->GetFreeSections(&free, nullptr, nullptr);
        ASSERT_NE(free, nullptr);
        std::vector<uint8_t> text = Source("free-" + std::string(v.tag) + ".txt");
        uint64_t reference = std::strtoull(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
        EXPECT_EQ(free->total * 512, reference);
        for (const SectionData& e : free->extents) EXPECT_LE((e.first + e.count) * 512, volume->GetProperty()->length);
        free->Release();
        volume->Release();
    }
}

namespace {

// Feeds every sector of a volume to a deep scanner, as the deep-scan drivers do.
void DeepScanAll(Partition* volume, DeepParseFileSystem* scanner, CRecoverScanResult* result) {
    uint64_t sectors = volume->GetProperty()->length / 512;
    std::vector<uint8_t> block(65536 + 512);
    for (uint64_t s = 0; s < sectors; s += 128) {
        uint64_t n = sectors - s < 128 ? sectors - s : 128;
        std::fill(block.begin(), block.end(), 0);
        volume->ReadSectors(s, block.data(), static_cast<uint32_t>(n * 512), nullptr);
        for (uint64_t i = 0; i < n; ++i) scanner->ParseSector(s + i, block.data() + i * 512);
    }
    scanner->BuildResult(result, nullptr, nullptr);
}

}  // namespace

TEST(ExFatDeepScan, RebuildsVolumesFromBootSectorsAndFromUpcaseAndRoot) {
    REQUIRE_EXFAT_FIXTURES();
    for (uint32_t cluster : kClusters) {
        for (const char* kind : {"wiped-table", "wiped-boot"}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(cluster));
            Partition* disk = Open(FixturePath(Image(kind, cluster)), 14);
            ASSERT_NE(disk, nullptr);
            ExFatDeepScan scan(disk, nullptr, nullptr);
            CRecoverScanResult result(nullptr, nullptr);
            DeepScanAll(disk, &scan, &result);
            ASSERT_GE(scan.lostVolumes.size(), 1u);
            // The volume sits at 1 MiB of the disk: its clusters are found where they are.
            ExFatLostPartition* v = scan.lostVolumes[0];
            EXPECT_EQ(v->clusterBytes, cluster);
            Partition* original = Open(FixturePath(Image("volume", cluster)), 3);
            ASSERT_NE(original, nullptr);
            EXPECT_EQ((v->startSector + v->cluster0Sector) * 512 + 2ull * cluster,
                      1048576ull + static_cast<ExFatPartition*>(original)->heapStart * 512ull);
            original->Release();
            ASSERT_EQ(result.roots.size(), scan.lostVolumes.size());
            EXPECT_EQ(testsupport::NodeName(result.roots[0]), "exFAT0");
            auto nodes = NodesByPath(result.roots[0]);
            ASSERT_EQ(nodes.count("contiguous.bin"), 1u);
            EXPECT_TRUE(NodeBytes(nodes["contiguous.bin"]) == Source("src/contiguous.bin"));
            ASSERT_EQ(nodes.count("Docs/Nested/deep.txt"), 1u);
            EXPECT_TRUE(NodeBytes(nodes["Docs/Nested/deep.txt"]) == Source("src/Docs/Nested/deep.txt"));
            // Without a FAT a directory's later clusters cannot be tied to it: their
            // entries are kept under "$LostFile".
            int many = 0;
            for (auto& n : nodes) {
                if (n.second->directory || n.second->size > 16) continue;
                std::vector<uint8_t> b = NodeBytes(n.second);
                many += std::string(b.begin(), b.end()).rfind("entry ", 0) == 0;
            }
            // Without a FAT an entry set that runs on into a cluster elsewhere cannot be completed.
            if (std::string(kind) == "wiped-table") EXPECT_EQ(many, 120);
            else EXPECT_GE(many, 115);
            if (std::string(kind) == "wiped-table") {
                // The boot sector gives the FAT too: the fragmented file comes back whole.
                ASSERT_EQ(nodes.count("fragmented.bin"), 1u);
                EXPECT_TRUE(NodeBytes(nodes["fragmented.bin"]) == Source("fragmented-" + std::to_string(cluster) + ".bin"));
            }
            for (FileNode*& root : result.roots) DeleteTree(&root);
            result.roots.clear();
            disk->Release();
        }
    }
}

// A deep scan's found files pass the scan's filter like the quick listing's.
TEST(ExFatDeepScan, FoundFilesPassTheScansFilter) {
    REQUIRE_EXFAT_FIXTURES();
    struct Refusing : IRecoverSink {
        bool Filter(FileNode* node) override { return testsupport::NodeName(node) != "contiguous.bin"; }
        void OnFileAccepted() override { ++accepted; }
        int accepted = 0;
    } sink;
    Partition* disk = Open(FixturePath(Image("wiped-table", kClusters[0])), 14);
    ASSERT_NE(disk, nullptr);
    ExFatDeepScan scan(disk, nullptr, &sink);
    CRecoverScanResult result(nullptr, nullptr);
    IRecoverSink* saved = CurrentSink;
    CurrentSink = &sink;
    DeepScanAll(disk, &scan, &result);
    CurrentSink = saved;
    ASSERT_GE(result.roots.size(), 1u);
    auto nodes = NodesByPath(result.roots[0]);
    EXPECT_EQ(nodes.count("contiguous.bin"), 0u);
    EXPECT_EQ(nodes.count("Docs/Nested/deep.txt"), 1u);
    EXPECT_EQ(nodes.count("Docs/Nested"), 1u);
    int files = 0;
    for (auto& n : nodes) files += !n.second->directory;
    EXPECT_EQ(sink.accepted, files);
    for (FileNode*& root : result.roots) DeleteTree(&root);
    result.roots.clear();
    disk->Release();
}

TEST(ExFatEntries, EntrySetsAndBounds) {
    auto entry = [](uint8_t type) {
        std::vector<uint8_t> e(32, 0);
        e[0] = type;
        return e;
    };
    ExFatPending pending, done;
    std::vector<uint8_t> file = entry(0x85);
    file[1] = 3;
    std::vector<uint8_t> stream = entry(0xC0);
    stream[8] = 0x34;
    stream[9] = 0x12;
    stream[20] = 9;
    std::vector<uint8_t> name = entry(0xC1);
    name[2] = 'a';
    EXPECT_TRUE(ExFatEntryToNode(file.data(), pending, &done));
    EXPECT_TRUE(ExFatEntryToNode(stream.data(), pending, &done));
    EXPECT_TRUE(ExFatEntryToNode(name.data(), pending, &done));
    EXPECT_TRUE(ExFatEntryToNode(name.data(), pending, &done));
    ASSERT_NE(pending.node, nullptr);
    EXPECT_EQ(pending.node->name.length, 60);
    EXPECT_EQ(pending.node->size, 0x1234u);
    EXPECT_EQ(pending.node->dataOffset, 9u);
    EXPECT_FALSE(ExFatEntryToNode(entry(0x00).data(), pending, &done));
    EXPECT_FALSE(ExFatEntryToNode(entry(0x99).data(), pending, &done));

    // A hostile set of a thousand name entries keeps a name of at most 17 entries.
    std::vector<uint8_t> deleted = entry(0x05);
    deleted[1] = 0xFF;
    EXPECT_TRUE(ExFatEntryToNode(deleted.data(), pending, &done));
    ASSERT_NE(done.node, nullptr);
    done.node->Release();
    for (int i = 0; i < 1000; ++i) ExFatEntryToNode(name.data(), pending, &done);
    EXPECT_EQ(pending.node->deleted, 1);
    EXPECT_EQ(pending.node->name.length, 17 * 30);
    pending.node->Release();

    // Stray stream and name entries without a file entry change nothing.
    ExFatPending empty;
    EXPECT_TRUE(ExFatEntryToNode(stream.data(), empty, &done));
    EXPECT_EQ(empty.node, nullptr);
}

TEST(ExFatDeepScan, SectorClassification) {
    uint8_t s[512] = {};
    s[0] = 0x83;
    s[32] = 0x81;
    s[64] = 0x82;
    bool root = false;
    EXPECT_TRUE(ExFatDeepScan::ClassifyDirSector(s, &root));
    EXPECT_TRUE(root);
    std::memset(s, 0, sizeof s);
    s[0] = 0xC1;  // name entries of a set begun in the sector before
    s[32] = 0x85;
    s[64] = 0xC0;
    s[96] = 0xC1;
    EXPECT_TRUE(ExFatDeepScan::ClassifyDirSector(s, &root));
    EXPECT_FALSE(root);
    s[128] = 0x7A;
    EXPECT_FALSE(ExFatDeepScan::ClassifyDirSector(s, &root));
}

// Deleted fragmented files. Without its chain, frag.bin is read from its first
// cluster on over the clusters the allocation bitmap leaves free, as The Sleuth
// Kit reads it; with its chain kept, the chain is followed, also where a free
// cluster lies between two of its own (there The Sleuth Kit reads the free one).
// Every other file is read as icat reads it, by the quick scan and by the deep
// scan's volume.
TEST(ExFatQuickScan, DeletedFragmentedFilesFollowChainOrSkipLiveClusters) {
    REQUIRE_EXFAT_FIXTURES();
    if (!testsupport::FixtureExists("exfat/undelete.img")) GTEST_SKIP() << "no exFAT undelete images";
    CurrentSink = nullptr;
    std::vector<uint8_t> frag = Source("undelete-frag.bin");
    ASSERT_EQ(frag.size(), 30u * 4096 - 123);
    for (const char* image : {"undelete.img", "undelete-chain.img"}) {
        SCOPED_TRACE(image);
        std::string path = FixturePath(std::string("exfat/") + image);
        std::map<std::string, std::string> inodeOf;
        std::vector<uint8_t> fls = Source(std::string(image) + ".fls");
        std::istringstream in(std::string(fls.begin(), fls.end()));
        for (std::string line; std::getline(in, line);) {
            size_t tab = line.find('\t');
            if (line.compare(0, 3, "r/r") != 0 || tab == std::string::npos || line.find('$') != std::string::npos ||
                line.find("Volume Label") != std::string::npos)
                continue;
            std::string head = line.substr(0, tab);
            inodeOf[line.substr(tab + 1)] = head.substr(head.rfind(' ') + 1, head.size() - head.rfind(' ') - 2);
        }
        ASSERT_GT(inodeOf.size(), 100u);
        Partition* volume = Open(path, 3);
        ASSERT_NE(volume, nullptr);
        RecoverImp engine;
        CRecoverScanResult* quick = nullptr;
        ASSERT_TRUE(engine.Scan(volume, &quick, nullptr, nullptr));
        Partition* device = Open(path, 14);
        ExFatDeepScan scan(device, nullptr, nullptr);
        CRecoverScanResult deep(nullptr, nullptr);
        DeepScanAll(device, &scan, &deep);
        ASSERT_EQ(quick->roots.size(), 1u);
        ASSERT_EQ(deep.roots.size(), 1u);
        for (FileNode* root : {quick->roots[0], deep.roots[0]}) {
            SCOPED_TRACE(root == quick->roots[0] ? "quick" : "deep");
            auto nodes = NodesByPath(root);
            ASSERT_EQ(nodes.count("frag.bin"), 1u);
            FileNode* fragNode = nodes["frag.bin"];
            EXPECT_TRUE(fragNode->deleted);
            EXPECT_TRUE(NodeBytes(fragNode) == frag);
            EXPECT_EQ(fragNode->extents ? fragNode->extents->GetCount() : 1, 30);
            int compared = 0;
            for (const auto& entry : inodeOf) {
                std::string reference = std::string("exfat/") + image + ".icat/" + entry.second;
                if (entry.first == "frag.bin" || !testsupport::FixtureExists(reference)) continue;
                ASSERT_EQ(nodes.count(entry.first), 1u) << entry.first;
                EXPECT_TRUE(NodeBytes(nodes[entry.first]) == ReadWholeFile(FixturePath(reference))) << entry.first;
                ++compared;
            }
            EXPECT_GT(compared, 100);
        }
        std::vector<uint8_t> icat = Source(std::string(image) + ".icat/" + inodeOf["frag.bin"]);
        EXPECT_EQ(icat == frag, std::string(image) == "undelete.img");
        quick->Release();
        for (FileNode*& root : deep.roots) DeleteTree(&root);
        deep.roots.clear();
        device->Release();
        volume->Release();
    }
}

// A deleted file whose entry claims more clusters than are free from its first
// one to the volume's end keeps its size, and the part that cannot be found is
// not read as its own: the read of it fails.
TEST(ExFatQuickScan, DeletedFileThatRunsOutOfFreeClustersIsReadShort) {
    REQUIRE_EXFAT_FIXTURES();
    if (!testsupport::FixtureExists("exfat/undelete-short.img")) GTEST_SKIP() << "no exFAT undelete images";
    CurrentSink = nullptr;
    Partition* volume = Open(FixturePath("exfat/undelete-short.img"), 3);
    ASSERT_NE(volume, nullptr);
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    ASSERT_TRUE(engine.Scan(volume, &result, nullptr, nullptr));
    FileNode* frag = NodesByPath(result->roots[0])["frag.bin"];
    ASSERT_NE(frag, nullptr);
    EXPECT_EQ(frag->size, 60u * 4096 - 123);
    ASSERT_NE(frag->extents, nullptr);
    uint64_t held = frag->extents->GetTotalLength();
    EXPECT_GE(held, 30u * 4096);
    EXPECT_LT(held, frag->size);
    std::vector<uint8_t> bytes(60 * 4096);
    EXPECT_FALSE(engine.ReadFileData(frag, 0, bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_FALSE(engine.ReadFileData(frag, held, bytes.data(), 4096));
    EXPECT_TRUE(engine.ReadFileData(frag, 0, bytes.data(), 30 * 4096));
    std::vector<uint8_t> want = Source("undelete-frag.bin");
    EXPECT_TRUE(std::equal(want.begin(), want.end(), bytes.begin()));
    result->Release();
    volume->Release();
}
