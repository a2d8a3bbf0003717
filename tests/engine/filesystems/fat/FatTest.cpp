#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "engine/filesystems/CountingVolume.h"
#include "engine/filesystems/ntfs/NtfsSupport.h"
#include "PartitionManager.h"
#include "Progress.h"
#include "ScanHelpers.h"
#include "TestSupport.h"
#include "filesystems/ClusterMap.h"
#include "filesystems/FileSystems.h"
#include "filesystems/fat/FatDeepScan.h"
#include "filesystems/fat/FatLongName.h"
#include "filesystems/fat/FatParser.h"
#include "filesystems/fat/FatPartition.h"

using testsupport::FixturePath;
using testsupport::ReadWholeFile;
using testsupport::ScratchPath;
using testsupport::WriteWholeFile;

namespace {

// A 32-byte short entry: 11 name bytes, attributes, first cluster, size.
std::vector<uint8_t> ShortEntry(const char* name11, uint8_t attr, uint32_t cluster, uint32_t size = 0) {
    std::vector<uint8_t> e(32, 0);
    std::memcpy(e.data(), name11, 11);
    e[11] = attr;
    e[20] = static_cast<uint8_t>(cluster >> 16);
    e[21] = static_cast<uint8_t>(cluster >> 24);
    e[26] = static_cast<uint8_t>(cluster);
    e[27] = static_cast<uint8_t>(cluster >> 8);
    std::memcpy(&e[28], &size, 4);
    return e;
}

// The long-name entries of a name, last part first, as they stand on disk.
std::vector<std::vector<uint8_t>> LongEntries(const std::u16string& name, uint8_t checksum) {
    std::u16string padded = name;
    if (padded.size() % 13) padded.push_back(0);
    while (padded.size() % 13) padded.push_back(0xFFFF);
    size_t parts = padded.size() / 13;
    std::vector<std::vector<uint8_t>> out;
    for (size_t p = parts; p-- > 0;) {
        std::vector<uint8_t> e(32, 0);
        e[0] = static_cast<uint8_t>((p + 1) | (p + 1 == parts ? 0x40 : 0));
        e[11] = 0x0F;
        e[13] = checksum;
        static const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int k = 0; k < 13; ++k) {
            char16_t c = padded[p * 13 + k];
            e[offsets[k]] = static_cast<uint8_t>(c);
            e[offsets[k] + 1] = static_cast<uint8_t>(c >> 8);
        }
        out.push_back(e);
    }
    return out;
}

using ntfstest::Utf8;

// A deleted entry's first character is unknown: '?' here, '_' in the reference.
std::string Component(const FileNode* n) {
    std::string s = Utf8(n->name);
    if (n->deleted && !s.empty() && s[0] == '?') s[0] = '_';
    return s;
}

// "d * path" lines: the kind, the deleted mark and the path below the root.
void Listing(const FileNode* dir, const std::string& prefix, std::set<std::string>* out,
             std::map<std::string, const FileNode*>* byPath = nullptr) {
    for (const FileNode* c = dir->firstChild; c; c = c->nextSibling) {
        std::string path = prefix + Component(c);
        out->insert(std::string(c->directory ? "d " : "r ") + (c->deleted ? "* " : "") + path);
        if (byPath) (*byPath)[path] = c;
        if (c->directory) Listing(c, path + "/", out, byPath);
    }
}

std::set<std::string> ReferenceListing(const std::string& flsFile) {
    std::set<std::string> out;
    std::vector<uint8_t> bytes = ReadWholeFile(flsFile);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.compare(0, 1, "v") == 0 || line.compare(0, 1, "V") == 0) continue;
        std::string path = line.substr(tab + 1);
        if (path.find("(Volume Label Entry)") != std::string::npos) continue;
        bool deleted = line.find(" * ") != std::string::npos && line.find(" * ") < tab;
        out.insert(std::string(line[0] == 'd' ? "d " : "r ") + (deleted ? "* " : "") + path);
    }
    return out;
}

// A found file's bytes as a reader gets them: along its extents, else contiguous.
std::vector<uint8_t> NodeBytes(FileNode* node) {
    std::vector<uint8_t> out;
    std::vector<std::pair<uint64_t, uint64_t>> parts;
    if (node->extents)
        for (FileDataList* e = node->extents; e; e = e->next) parts.push_back({e->start, e->length});
    else
        parts.push_back({node->dataOffset, (node->size + 511) / 512 * 512});
    for (auto& p : parts) {
        std::vector<uint8_t> buffer(static_cast<size_t>(p.second));
        if (!buffer.empty()) node->volume->ReadSectors(p.first / 512, buffer.data(), (uint32_t)buffer.size(), nullptr);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    if (out.size() > node->size) out.resize(static_cast<size_t>(node->size));
    return out;
}

Partition* OpenVolume(const std::string& path, uint32_t type, uint64_t start = 0) {
    // Scans through the engine leave their sink behind as the current one; the readers
    // called directly here run without a sink.
    CurrentSink = nullptr;
    Partition* volume = nullptr;
    uint64_t size = 0;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        size = static_cast<uint64_t>(std::ftell(f));
        std::fclose(f);
    }
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, start, size - start, type, 0), &volume);
    return volume;
}

struct FatImage {
    const char* file;
    uint32_t type;
};
// The last three count in sectors of 4096, 2048 and 4096 bytes.
const FatImage kImages[] = {{"fat/fat12.img", 0},    {"fat/fat16.img", 1},    {"fat/fat32.img", 2},
                            {"fat/fat12-4k.img", 0}, {"fat/fat16-2k.img", 1}, {"fat/fat32-4k.img", 2}};

}  // namespace

TEST(FatEntry, ClassifiesEntries) {
    struct Case {
        std::vector<uint8_t> entry;
        FatEntryKind kind;
    } cases[] = {
        {ShortEntry("README  TXT", 0x20, 5), FatEntryFile},
        // Neither the archive bit nor a first cluster makes a file.
        {ShortEntry("NOARCH  BIN", 0x00, 5), FatEntryFile},
        {ShortEntry("EMPTY   TXT", 0x20, 0), FatEntryFile},
        {ShortEntry("DIR        ", 0x10, 7), FatEntryDirectory},
        {ShortEntry("DIR        ", 0x30, 7), FatEntryDirectory},
        {ShortEntry("VARNIS     ", 0x08, 0), FatEntryLabel},
        {ShortEntry("VARNIS     ", 0x28, 0), FatEntryLabel},
        {ShortEntry(".          ", 0x10, 9), FatEntryDot},
        {ShortEntry(".          ", 0x10, 0), FatEntryEmpty},
        {ShortEntry("..         ", 0x10, 0), FatEntryDotDot},
        {ShortEntry("LFN        ", 0x0F, 0), FatEntryLongName},
        {ShortEntry("BAD     BIN", 0x40, 3), FatEntryEmpty},
        {std::vector<uint8_t>(32, 0), FatEntryEmpty},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyFatEntry(c.entry.data()), c.kind) << c.entry.data();
    EXPECT_EQ(FatEntryFirstCluster(ShortEntry("A       B  ", 0x20, 0x10002).data()), 0x10002u);
}

TEST(FatEntry, ShortNames) {
    struct Case {
        const char* name11;
        uint8_t caseFlags;
        const char* expected;
        bool deleted;
    } cases[] = {
        {"README  TXT", 0, "README.TXT", false},
        {"ABCDEFGHTXT", 0, "ABCDEFGH.TXT", false},
        {"README     ", 0, "README", false},
        {"\xE5" "BCDEF  DOC", 0, "?BCDEF.DOC", true},
        {"README  TXT", 0x18, "readme.txt", false},
        {"README  TXT", 0x08, "readme.TXT", false},
        {"\x05" "BC     TXT", 0, "\xE5" "BC.TXT", false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> e = ShortEntry(c.name11, 0x20, 9, 100);
        e[12] = c.caseFlags;
        FatLongName ln;
        FileNode* node = nullptr;
        EXPECT_EQ(FatEntryToNode(e.data(), &node, ln), 9u);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->name.narrow, 1);
        EXPECT_EQ(Utf8(node->name), c.expected);
        EXPECT_EQ(node->deleted, c.deleted ? 1 : 0);
        EXPECT_EQ(node->size, 100u);
        EXPECT_EQ(node->id, 9u);
        node->Release();
    }
}

TEST(FatEntry, LongNames) {
    std::vector<uint8_t> shortEntry = ShortEntry("THIRTY~1TXT", 0x20, 12, 5);
    uint8_t sum = FatLfnChecksum(shortEntry.data());
    std::u16string name = u"A name of thirty characters.tx";
    ASSERT_EQ(name.size(), 30u);
    struct Case {
        uint8_t checksum;
        uint8_t firstByte;
        std::string expected;
    } cases[] = {
        {sum, 'T', "A name of thirty characters.tx"},
        // A long name that belongs to another short entry is dropped.
        {static_cast<uint8_t>(sum + 1), 'T', "THIRTY~1.TXT"},
        // A deleted entry's name is taken unchecked: its first byte is gone.
        {static_cast<uint8_t>(sum + 1), 0xE5, "A name of thirty characters.tx"},
    };
    for (const Case& c : cases) {
        FatLongName ln;
        auto parts = LongEntries(name, c.checksum);
        ASSERT_EQ(parts.size(), 3u);
        for (auto& p : parts) {
            EXPECT_EQ(ClassifyFatEntry(p.data()), FatEntryLongName);
            CollectFatLongName(p.data(), ln);
        }
        EXPECT_EQ(ln.length, 78u);
        std::vector<uint8_t> e = shortEntry;
        e[0] = c.firstByte;
        FileNode* node = nullptr;
        FatEntryToNode(e.data(), &node, ln);
        EXPECT_EQ(Utf8(node->name), c.expected);
        EXPECT_EQ(ln.length, 0u);
        node->Release();
    }
}

TEST(FatEntry, TimesAndClusterWords) {
    std::vector<uint8_t> e = ShortEntry("A       B  ", 0x20, 0x10002, 7);
    // 2021-03-04 05:06:08 modified, 2020-01-02 created at 10:20:30, accessed 2022-12-31.
    uint16_t mdate = ((2021 - 1980) << 9) | (3 << 5) | 4, mtime = (5 << 11) | (6 << 5) | 4;
    uint16_t cdate = ((2020 - 1980) << 9) | (1 << 5) | 2, ctime_ = (10 << 11) | (20 << 5) | 15;
    uint16_t adate = ((2022 - 1980) << 9) | (12 << 5) | 31;
    std::memcpy(&e[22], &mtime, 2);
    std::memcpy(&e[24], &mdate, 2);
    std::memcpy(&e[14], &ctime_, 2);
    std::memcpy(&e[16], &cdate, 2);
    std::memcpy(&e[18], &adate, 2);
    FatLongName ln;
    FileNode* node = nullptr;
    EXPECT_EQ(FatEntryToNode(e.data(), &node, ln), 0x10002u);
    EXPECT_EQ(node->modified, (uint64_t)FatDateTimeToTime(mdate, mtime));
    EXPECT_EQ(node->created, (uint64_t)FatDateTimeToTime(cdate, ctime_));
    EXPECT_EQ(node->accessed, (uint64_t)FatDateTimeToTime(adate, 0));
    EXPECT_EQ(node->dataOffset, 0x10002u);
    node->Release();
}

TEST(FatVolume, GeometryAndChains) {
    // A FAT12 volume by hand: chain 2 -> 3 -> 4 -> end, 5 -> 6 -> 7 -> 20 -> 21 -> end,
    // 30 -> 31 -> 30 (a loop), 40 free.
    std::vector<uint8_t> image(512 * 200, 0);
    uint8_t* b = image.data();
    b[0] = 0xEB;
    b[13] = 1;
    b[14] = 1;   // reserved sectors
    b[16] = 2;   // FATs
    b[17] = 16;  // root entries: one sector
    b[19] = 200;
    b[22] = 1;   // sectors per FAT
    std::memcpy(b + 54, "FAT12   ", 8);
    auto set12 = [&](uint32_t cluster, uint32_t value) {
        uint8_t* fat = b + 512;
        uint32_t off = cluster * 3 / 2;
        if (cluster & 1) {
            fat[off] = static_cast<uint8_t>((fat[off] & 0x0F) | ((value & 0x0F) << 4));
            fat[off + 1] = static_cast<uint8_t>(value >> 4);
        } else {
            fat[off] = static_cast<uint8_t>(value);
            fat[off + 1] = static_cast<uint8_t>((fat[off + 1] & 0xF0) | ((value >> 8) & 0x0F));
        }
    };
    set12(0, 0xFF8);
    set12(1, 0xFFF);
    set12(2, 3);
    set12(3, 4);
    set12(4, 0xFF8);
    set12(5, 6);
    set12(6, 7);
    set12(7, 20);
    set12(20, 21);
    set12(21, 0xFFF);
    set12(30, 31);
    set12(31, 30);
    for (uint32_t c = 41; c < 196; ++c) set12(c, 0xFFF);
    std::string path = ScratchPath("fat12hand.img");
    WriteWholeFile(path, image);
    Partition* p = OpenVolume(path, 0);
    FatPartition* v = dynamic_cast<FatPartition*>(p);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->clusterBytes, 512u);
    EXPECT_EQ(v->rootDirSector, 3u);
    EXPECT_EQ(v->dataStart, 4u);
    // 196 data sectors of one sector each: clusters 2 to 197.
    EXPECT_EQ(v->clusterLimit, 198u);

    uint32_t entry = 0;
    EXPECT_TRUE(v->GetNextCluster(3, &entry));
    EXPECT_EQ(entry, 4u);
    EXPECT_TRUE(v->GetNextCluster(4, &entry));
    EXPECT_EQ(entry, 0xFF8u);
    struct Case {
        uint32_t first;
        std::vector<std::pair<uint64_t, uint32_t>> runs;
        uint64_t total;
    } cases[] = {
        {2, {{2, 3}}, 3},
        {5, {{5, 3}, {20, 2}}, 5},
        {40, {{40, 1}}, 1},
        // A chain that loops ends before it repeats a cluster.
        {30, {{30, 2}}, 2},
    };
    for (const Case& c : cases) {
        SectionDatas runs;
        EXPECT_TRUE(v->GetClusterRuns(c.first, &runs));
        ASSERT_EQ(runs.extents.size(), c.runs.size()) << c.first;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(runs.extents[i].first, c.runs[i].first);
            EXPECT_EQ(runs.extents[i].count, c.runs[i].second);
        }
        EXPECT_EQ(runs.total, c.total);
    }

    SectionDatas* free = nullptr;
    v->GetFreeSections(&free, nullptr, nullptr);
    ASSERT_TRUE(free);
    // Free: 8..19, 22..29, 32..40, 196, 197 (past the FAT12 fill) as sectors 4 + (c - 2).
    std::vector<std::pair<uint64_t, uint32_t>> expected = {{10, 12}, {24, 8}, {34, 9}, {198, 2}};
    ASSERT_EQ(free->extents.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(free->extents[i].first, expected[i].first);
        EXPECT_EQ(free->extents[i].count, expected[i].second);
    }
    free->Release();
    std::remove(path.c_str());
}

TEST(FatVolume, UnusableBootSectors) {
    struct Case {
        uint8_t sectorsPerCluster;
        uint8_t fats;
    } cases[] = {{0, 2}, {3, 2}, {1, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> image(512 * 64, 0);
        image[13] = c.sectorsPerCluster;
        image[14] = 1;
        image[16] = c.fats;
        image[17] = 16;
        image[19] = 64;
        image[22] = 1;
        std::string path = ScratchPath("fatbad.img");
        WriteWholeFile(path, image);
        Partition* p = OpenVolume(path, 1);
        FatPartition* v = dynamic_cast<FatPartition*>(p);
        ASSERT_TRUE(v);
        EXPECT_FALSE(v->HasGeometry());
        SectionDatas* free = nullptr;
        v->GetFreeSections(&free, nullptr, nullptr);
        ASSERT_TRUE(free);
        EXPECT_EQ(free->total, 64u);  // no FAT to go by: the whole volume may hold lost data
        free->Release();
        CRecoverScanResult result(nullptr, nullptr);
        RunFatParser(v, nullptr, nullptr, &result);
        EXPECT_TRUE(result.roots.empty());
        std::remove(path.c_str());
    }
}

// Free space equals The Sleuth Kit's unallocated sectors inside the data area.
TEST(FatVolume, FreeSpaceMatchesReference) {
    for (const FatImage& image : kImages) {
        FatPartition* v = dynamic_cast<FatPartition*>(OpenVolume(FixturePath(image.file), image.type));
        ASSERT_TRUE(v);
        SectionDatas* free = nullptr;
        v->GetFreeSections(&free, nullptr, nullptr);
        ASSERT_TRUE(free);
        std::set<uint64_t> ours;
        for (const SectionData& e : free->extents)
            for (uint64_t s = e.first; s < e.first + e.count; ++s) ours.insert(s);
        free->Release();
        std::set<uint64_t> reference;
        std::vector<uint8_t> bytes = ReadWholeFile(FixturePath(std::string(image.file) + ".blkls"));
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        std::string line;
        while (std::getline(in, line)) {
            uint64_t s = 0;
            if (line.empty() || !isdigit(static_cast<unsigned char>(line[0]))) continue;
            s = std::stoull(line);
            // Sectors after the last whole cluster belong to no cluster.
            if (s < v->ClusterSector(v->clusterLimit)) reference.insert(s);
        }
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(ours, reference) << image.file;
    }
}

namespace {

typedef CountingVolume<FatPartition> CountingFat;

PartProperty ImageProperty(const std::string& path, uint32_t type) {
    uint64_t size = ReadWholeFile(path).size();
    return PartProperty("part1", path, 0, size, type, 0);
}

}  // namespace

// A boot sector that claims a FAT and a volume far larger than the volume: the
// walk stays inside the volume. A cancelled scan's walk stops at once.
TEST(FatVolume, FreeSpaceWalkStaysInsideTheVolumeAndHonoursCancel) {
    PartProperty huge = ImageProperty(FixturePath("fat/fat32-hugefat.img"), 2);
    CountingFat v(huge);
    SectionDatas* free = nullptr;
    v.GetFreeSections(&free, nullptr, nullptr);
    ASSERT_TRUE(free);
    for (const SectionData& e : free->extents) EXPECT_LE(e.first + e.count, huge.length / 512);
    EXPECT_LE(v.reads, static_cast<int>(huge.length / 1536) + 2);
    free->Release();

    PartProperty intact = ImageProperty(FixturePath("fat/fat32.img"), 2);
    char cancel = 0;
    ProgressStages stages;
    ProgressReporter reporter(&stages, nullptr, &cancel);
    int whole = 0;
    for (char byte : {0, 1}) {
        cancel = byte;
        CountingFat w(intact);
        w.GetFreeSections(&free, &reporter, ReportProgress);
        if (!byte) whole = w.reads;
        if (byte) EXPECT_EQ(w.reads, 0);
        if (byte) EXPECT_TRUE(free->extents.empty());
        free->Release();
    }
    EXPECT_GT(whole, 100);
}

TEST(FatQuickScan, ListingMatchesReference) {
    for (const FatImage& image : kImages) {
        Partition* v = OpenVolume(FixturePath(image.file), image.type);
        ASSERT_TRUE(v);
        CRecoverScanResult result(nullptr, nullptr);
        result.roots.push_back(new FileNode());
        RunFatParser(v, nullptr, nullptr, &result);
        ASSERT_EQ(result.roots.size(), 2u) << image.file;
        FileNode* root = result.roots[1];
        EXPECT_EQ(Utf8(root->name), "Fat1");
        std::set<std::string> ours;
        Listing(root, "", &ours);
        EXPECT_EQ(ours, ReferenceListing(FixturePath(std::string(image.file) + ".fls"))) << image.file;
    }
}

namespace {

// Every file of the reference listing, deleted ones included, is in the tree with
// the bytes The Sleuth Kit reads for it.
void ExpectReferenceBytes(FileNode* root, const std::string& image) {
    std::set<std::string> listing;
    std::map<std::string, const FileNode*> byPath;
    Listing(root, "", &listing, &byPath);
    std::vector<uint8_t> fls = ReadWholeFile(FixturePath(image + ".fls"));
    std::istringstream in(std::string(fls.begin(), fls.end()));
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (line.compare(0, 3, "r/r") != 0 || tab == std::string::npos) continue;
        if (line.find("(Volume Label Entry)") != std::string::npos) continue;
        std::string head = line.substr(0, tab), path = line.substr(tab + 1);
        std::string inode = head.substr(head.rfind(' ') + 1);
        inode.pop_back();
        ASSERT_TRUE(byPath.count(path)) << image << " " << path;
        if (!testsupport::FixtureExists(image + ".icat/" + inode)) continue;  // icat could not read it
        std::vector<uint8_t> reference = ReadWholeFile(FixturePath(image + ".icat/" + inode));
        EXPECT_EQ(NodeBytes(const_cast<FileNode*>(byPath[path])), reference) << image << " " << path;
        ++compared;
    }
    EXPECT_GT(compared, 15) << image;
}

}  // namespace

TEST(FatQuickScan, EveryFileHasTheReferenceBytes) {
    for (const FatImage& image : kImages) {
        Partition* v = OpenVolume(FixturePath(image.file), image.type);
        CRecoverScanResult result(nullptr, nullptr);
        RunFatParser(v, nullptr, nullptr, &result);
        ASSERT_EQ(result.roots.size(), 1u);
        ExpectReferenceBytes(result.roots[0], image.file);
    }
}

TEST(FatQuickScan, FilesRecoverByteForByte) {
    for (const FatImage& image : kImages) {
        Partition* v = OpenVolume(FixturePath(image.file), image.type);
        CRecoverScanResult result(nullptr, nullptr);
        RunFatParser(v, nullptr, nullptr, &result);
        ASSERT_EQ(result.roots.size(), 1u);
        std::set<std::string> listing;
        std::map<std::string, const FileNode*> byPath;
        Listing(result.roots[0], "", &listing, &byPath);
        struct Case {
            const char* path;
            const char* reference;
            bool fragmented;
        } cases[] = {
            {"docs/frag.bin", "fat/frag.bin", true},
            {"big.bin", "fat/big.bin", false},
            {"docs/_eleted.txt", "fat/deleted.txt", false},
            {"readme.txt", "fat/readme.txt", false},
        };
        for (const Case& c : cases) {
            ASSERT_TRUE(byPath.count(c.path)) << image.file << " " << c.path;
            FileNode* node = const_cast<FileNode*>(byPath[c.path]);
            EXPECT_EQ(NodeBytes(node), ReadWholeFile(FixturePath(c.reference))) << image.file << " " << c.path;
            if (c.fragmented) EXPECT_GT(node->extents ? node->extents->GetCount() : 1, 1) << image.file;
        }
        // mtools keeps the source's modification time: 2021-03-04 05:06:08 as local time.
        struct tm t = {};
        t.tm_year = 121;
        t.tm_mon = 2;
        t.tm_mday = 4;
        t.tm_hour = 5;
        t.tm_min = 6;
        t.tm_sec = 8;
        t.tm_isdst = -1;
        EXPECT_EQ(byPath["readme.txt"]->modified, static_cast<uint64_t>(mktime(&t))) << image.file;
        EXPECT_EQ(byPath["empty.txt"]->size, 0u);
        EXPECT_EQ(byPath["big.bin"]->size, 300u * 1024);
    }
}

namespace {

class ProgressSink : public IRecoverSink {
public:
    void OnProgress(double percent) override { values.push_back(percent); }
    bool Filter(FileNode* node) override { return Utf8(node->name) != "readme.txt"; }
    std::vector<double> values;
};

}  // namespace

TEST(FatQuickScan, FilterAndProgress) {
    Partition* v = OpenVolume(FixturePath("fat/fat16.img"), 1);
    ProgressSink sink;
    IRecoverSink* saved = CurrentSink;
    CurrentSink = &sink;
    CRecoverScanResult result(nullptr, nullptr);
    RunFatParser(v, nullptr, &sink, &result);
    CurrentSink = saved;
    ASSERT_EQ(result.roots.size(), 1u);
    std::set<std::string> listing;
    Listing(result.roots[0], "", &listing);
    EXPECT_FALSE(listing.count("r readme.txt"));
    EXPECT_TRUE(listing.count("r after.txt"));
    ASSERT_FALSE(sink.values.empty());
    EXPECT_EQ(sink.values.back(), 100.0);
    EXPECT_TRUE(std::is_sorted(sink.values.begin(), sink.values.end()));
}

// Damage that would loop: a FAT chain back onto itself, a directory whose entry
// points at its parent. The walk ends and what is readable is listed.
TEST(FatQuickScan, LoopsEnd) {
    std::vector<uint8_t> image = ReadWholeFile(FixturePath("fat/fat32.img"));
    FatGeometry g;
    ASSERT_TRUE(ParseFatBootSector(image.data(), &g));
    uint8_t* fat = &image[g.fatStart * 512];
    uint8_t* root = &image[g.rootDirSector * 512];
    // The root's chain points back to itself; the first subdirectory's "." and a
    // new entry in it point to the root cluster.
    std::memcpy(fat + g.rootCluster * 4, &g.rootCluster, 4);
    for (int i = 0; i < 16; ++i) {
        uint8_t* e = root + i * 32;
        if (ClassifyFatEntry(e) != FatEntryDirectory) continue;
        uint32_t c = FatEntryFirstCluster(e);
        uint8_t* dir = &image[(g.dataStart + (c - 2) * g.sectorsPerCluster) * 512];
        std::vector<uint8_t> loop = ShortEntry("LOOP       ", 0x10, g.rootCluster);
        std::memcpy(dir + 64, loop.data(), 32);
        std::vector<uint8_t> self = ShortEntry("SELF       ", 0x10, c);
        std::memcpy(dir + 96, self.data(), 32);
        break;
    }
    std::string path = ScratchPath("fatloop.img");
    WriteWholeFile(path, image);
    Partition* v = OpenVolume(path, 2);
    CRecoverScanResult result(nullptr, nullptr);
    RunFatParser(v, nullptr, nullptr, &result);
    ASSERT_EQ(result.roots.size(), 1u);
    std::set<std::string> listing;
    Listing(result.roots[0], "", &listing);
    EXPECT_TRUE(listing.count("r readme.txt"));
    EXPECT_LT(listing.size(), 200u);
    std::remove(path.c_str());
}

namespace {

// Feeds every sector of an image to a FAT deep scanner, as the deep-scan drivers do.
CRecoverScanResult* DeepScan(const std::string& path, std::vector<double>* progress = nullptr,
                             IRecoverSink* sink = nullptr) {
    Partition* device = OpenVolume(path, 14);
    CurrentSink = sink;
    EXPECT_TRUE(device);
    DeepParseFileSystem* scanner = NewFatDeepScan(device, nullptr, nullptr);
    EXPECT_TRUE(scanner);
    std::vector<uint8_t> block(65536);
    uint64_t length = device->GetProperty()->length;
    for (uint64_t pos = 0; pos < length; pos += block.size()) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(block.size(), length - pos));
        device->ReadSectors(pos / 512, block.data(), n, nullptr);
        for (uint32_t s = 0; s + 512 <= n; s += 512) scanner->ParseSector(pos / 512 + s / 512, block.data() + s);
    }
    CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
    scanner->BuildResult(result, [](double p, void* user) {
        if (user) static_cast<std::vector<double>*>(user)->push_back(p);
    }, progress);
    delete scanner;
    CurrentSink = nullptr;
    return result;
}

// The listing without what the deep scan cannot know: "$LostFile" and below.
std::set<std::string> WithoutLost(const std::set<std::string>& listing) {
    std::set<std::string> out;
    for (const std::string& line : listing)
        if (line.find("$LostFile") == std::string::npos) out.insert(line);
    return out;
}

}  // namespace

// The partition table is wiped: the FAT32 volume is found by its boot sector, with
// its whole tree, and its files recover, the fragmented one along its FAT chain.
TEST(FatDeepScan, FindsTheVolumeByItsBootSector) {
    CRecoverScanResult* result = DeepScan(FixturePath("fat/disk-wiped.img"));
    ASSERT_EQ(result->roots.size(), 1u);
    FileNode* root = result->roots[0];
    EXPECT_EQ(Utf8(root->name), "Fat0");
    FatLostPartition* v = dynamic_cast<FatLostPartition*>(root->volume);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->startSector, 2048u);
    EXPECT_EQ(v->GetProperty()->start, 2048u * 512);
    EXPECT_EQ(v->GetFileSystemType(), 2u);
    std::set<std::string> listing;
    std::map<std::string, const FileNode*> byPath;
    Listing(root, "", &listing, &byPath);
    EXPECT_EQ(WithoutLost(listing), ReferenceListing(FixturePath("fat/fat32.img.fls")));
    ExpectReferenceBytes(root, "fat/fat32.img");
    struct Case {
        const char* path;
        const char* reference;
    } cases[] = {{"docs/frag.bin", "fat/frag.bin"}, {"big.bin", "fat/big.bin"}, {"docs/_eleted.txt", "fat/deleted.txt"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(byPath.count(c.path)) << c.path;
        EXPECT_EQ(NodeBytes(const_cast<FileNode*>(byPath[c.path])), ReadWholeFile(FixturePath(c.reference))) << c.path;
    }
    delete result;
}

// A deep scan's found files pass the scan's filter like the quick listing's:
// refused files are left out and only the kept ones are counted; folders stay.
TEST(FatDeepScan, FoundFilesPassTheScansFilter) {
    struct Counting : ProgressSink {
        void OnFileAccepted() override { ++accepted; }
        int accepted = 0;
    } sink;
    CRecoverScanResult* result = DeepScan(FixturePath("fat/disk-wiped.img"), nullptr, &sink);
    ASSERT_EQ(result->roots.size(), 1u);
    std::set<std::string> listing;
    Listing(result->roots[0], "", &listing);
    std::set<std::string> expected = ReferenceListing(FixturePath("fat/fat32.img.fls"));
    ASSERT_TRUE(expected.count("r readme.txt"));
    expected.erase("r readme.txt");
    EXPECT_EQ(WithoutLost(listing), expected);
    int files = 0;
    for (const std::string& line : listing) files += line[0] == 'r';
    EXPECT_EQ(sink.accepted, files);
    delete result;
}

// Without boot sectors the folders are rebuilt from the directory clusters; the
// FAT16 root area before the data area is found and listed too.
TEST(FatDeepScan, RebuildsFoldersWithoutBootSectors) {
    struct Case {
        const char* image;
        const char* reference;
    } cases[] = {{"fat/disk-noboot.img", "fat/fat32.img.fls"}, {"fat/fat16-noboot.img", "fat/fat16.img.fls"}};
    for (const Case& c : cases) {
        CRecoverScanResult* result = DeepScan(FixturePath(c.image));
        ASSERT_EQ(result->roots.size(), 1u) << c.image;
        FileNode* root = result->roots[0];
        std::set<std::string> listing;
        std::map<std::string, const FileNode*> byPath;
        Listing(root, "", &listing, &byPath);
        EXPECT_EQ(WithoutLost(listing), ReferenceListing(FixturePath(c.reference))) << c.image;
        for (const char* path : {"big.bin", "readme.txt", "docs/_eleted.txt"}) {
            ASSERT_TRUE(byPath.count(path)) << c.image << " " << path;
        }
        EXPECT_EQ(NodeBytes(const_cast<FileNode*>(byPath["big.bin"])), ReadWholeFile(FixturePath("fat/big.bin")));
        EXPECT_EQ(NodeBytes(const_cast<FileNode*>(byPath["readme.txt"])), ReadWholeFile(FixturePath("fat/readme.txt")));
        delete result;
    }
}

// A disk whose FAT32, FAT16 and FAT12 volumes all lost their boot sectors (and
// the FAT32 backup): the FAT32 volume is placed by its nested folders, the FAT16
// one with a single folder and the FAT12 one with none by their two FAT copies
// and what their roots list. Each lists what The Sleuth Kit lists on the intact
// volume, and its files read back whole.
TEST(FatDeepScan, RebuildsVolumesWithFewFoldersFromTheirFats) {
    CRecoverScanResult* result = DeepScan(FixturePath("lost/noboot.img"));
    ASSERT_EQ(result->roots.size(), 3u);
    const char* references[] = {"lost/noboot-fat32.fls", "lost/noboot-fat16.fls", "lost/noboot-fat12.fls"};
    const uint32_t types[] = {2, 1, 0};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(references[i]);
        FileNode* root = result->roots[i];
        EXPECT_EQ(root->volume->GetFileSystemType(), types[i]);
        std::set<std::string> listing;
        std::map<std::string, const FileNode*> byPath;
        Listing(root, "", &listing, &byPath);
        EXPECT_EQ(WithoutLost(listing), ReferenceListing(FixturePath(references[i])));
        ASSERT_TRUE(byPath.count("data.bin"));
        EXPECT_EQ(NodeBytes(const_cast<FileNode*>(byPath["data.bin"])), ReadWholeFile(FixturePath("lost/data.bin")));
    }
    delete result;
}

namespace {

std::vector<uint8_t> DirStartSector(uint32_t own, uint32_t parent) {
    std::vector<uint8_t> s(512, 0);
    std::vector<uint8_t> dot = ShortEntry(".          ", 0x10, own);
    std::vector<uint8_t> dotdot = ShortEntry("..         ", 0x10, parent);
    std::vector<uint8_t> file = ShortEntry("FILE    TXT", 0x20, own + 1, 10);
    std::memcpy(&s[0], dot.data(), 32);
    std::memcpy(&s[32], dotdot.data(), 32);
    std::memcpy(&s[64], file.data(), 32);
    return s;
}

std::vector<uint8_t> PlainDirSector() {
    std::vector<uint8_t> s(512, 0);
    for (int i = 0; i < 16; ++i) {
        std::vector<uint8_t> e = ShortEntry("PLAIN   TXT", 0x20, 100 + i, 1);
        std::memcpy(&s[i * 32], e.data(), 32);
    }
    return s;
}

std::vector<uint8_t> LabelSector() {
    std::vector<uint8_t> s(512, 0);
    std::vector<uint8_t> e = ShortEntry("VARNIS     ", 0x08, 0);
    std::memcpy(&s[0], e.data(), 32);
    return s;
}

// A scanned volume whose reads all fail: the scanner works from what it recorded.
Partition* EmptyVolume(uint64_t length) {
    std::string path = ScratchPath("fatdeep-empty.img");
    WriteWholeFile(path, std::vector<uint8_t>(512, 0));
    Partition* v = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, length, 14, 0), &v);
    return v;
}

}  // namespace

TEST(FatDeepScan, RecordsSectors) {
    FatDeepScan scan(EmptyVolume(1 << 20), nullptr, nullptr);
    std::vector<uint8_t> boot(512);
    if (FILE* f = std::fopen(FixturePath("fat/fat12.img").c_str(), "rb")) {
        EXPECT_EQ(std::fread(boot.data(), 1, 512, f), 512u);
        std::fclose(f);
    }
    std::vector<uint8_t> renamed = boot;
    std::memcpy(&renamed[3], "OTHEROEM", 8);
    std::vector<uint8_t> noSignature = boot;
    noSignature[510] = 0;
    EXPECT_TRUE(FatDeepScan::IsBootSector(boot.data()));
    // Whatever the formatter's OEM name; but the sector signature is needed.
    EXPECT_TRUE(FatDeepScan::IsBootSector(renamed.data()));
    EXPECT_FALSE(FatDeepScan::IsBootSector(noSignature.data()));

    std::vector<uint8_t> fat(512, 0xFF);
    fat[0] = 0xF8;
    std::vector<uint8_t> dir = DirStartSector(100, 50), plain = PlainDirSector(), label = LabelSector();
    scan.ParseSector(63, boot.data());
    scan.ParseSector(69, boot.data());
    scan.ParseSector(100, fat.data());
    scan.ParseSector(200, dir.data());
    for (int i = 0; i < 3; ++i) scan.ParseSector(201 + i, plain.data());
    scan.ParseSector(300, label.data());
    scan.ParseSector(301, plain.data());
    scan.ParseSector(400, plain.data());
    EXPECT_EQ(scan.bootSectors, (std::vector<uint64_t>{63, 69}));
    ASSERT_EQ(scan.subdirStarts.size(), 1u);
    EXPECT_EQ(scan.subdirStarts[0].firstSector, 200u);
    EXPECT_EQ(scan.subdirStarts[0].ownCluster, 100u);
    EXPECT_EQ(scan.subdirStarts[0].parentCluster, 50u);
    EXPECT_EQ(scan.subdirStarts[0].sectorCount, 4u);
    ASSERT_EQ(scan.rootStarts.size(), 1u);
    EXPECT_EQ(scan.rootStarts[0].sectorCount, 2u);

    bool l, d, p;
    EXPECT_TRUE(FatDeepScan::IsFatSector(fat.data()));
    std::vector<uint8_t> zeros(512, 0);
    EXPECT_FALSE(FatDeepScan::ClassifyDirSector(zeros.data(), &l, &d, &p));
    // A label after the first entry is no root start.
    std::vector<uint8_t> lateLabel = PlainDirSector();
    std::memcpy(&lateLabel[64], label.data(), 32);
    EXPECT_FALSE(FatDeepScan::ClassifyDirSector(lateLabel.data(), &l, &d, &p));
}

TEST(FatDeepScan, PairsDirectoriesIntoVolumes) {
    struct Case {
        bool withRoot;
        uint64_t start, cluster0, rootSector;
    } cases[] = {{true, 49200, 0, 16}, {false, 0, 49200, 0}};
    for (const Case& c : cases) {
        FatDeepScan scan(EmptyVolume(1ull << 30), nullptr, nullptr);
        if (c.withRoot) scan.ParseSector(49216, LabelSector().data());
        scan.ParseSector(50000, DirStartSector(100, 0).data());
        scan.ParseSector(50064, DirStartSector(108, 100).data());
        EXPECT_TRUE(scan.FindLostVolumes());
        ASSERT_EQ(scan.lostVolumes.size(), 1u);
        FatLostPartition* v = scan.lostVolumes[0];
        EXPECT_EQ(v->clusterBytes, 4096u);
        EXPECT_EQ(v->startSector, c.start);
        EXPECT_EQ(v->cluster0Sector, c.cluster0);
        EXPECT_EQ(v->rootDirSector, c.rootSector);
        EXPECT_EQ(v->fatStart, 0u);
        SectionDatas runs;
        EXPECT_FALSE(v->GetClusterRuns(100, &runs));
        EXPECT_TRUE(runs.extents.empty());
        SectionDatas* free = nullptr;
        v->GetFreeSections(&free, nullptr, nullptr);
        ASSERT_TRUE(free);
        EXPECT_TRUE(free->extents.empty());
        free->Release();
    }
}

// Many folders are paired in linear time, not every start with every other.
TEST(FatDeepScan, ManyFoldersRebuildQuickly) {
    FatDeepScan scan(EmptyVolume(1ull << 36), nullptr, nullptr);
    const uint32_t n = 100000;
    std::vector<uint8_t> sector;
    for (uint32_t i = 0; i < n; ++i) {
        // Folder i in cluster 10 + i (8 sectors each), its parent the folder before it.
        sector = DirStartSector(10 + i, i ? 9 + i : 0);
        scan.ParseSector(100000 + 8ull * i, sector.data());
    }
    CRecoverScanResult result(nullptr, nullptr);
    std::vector<double> progress;
    scan.BuildResult(&result, [](double p, void* user) { static_cast<std::vector<double>*>(user)->push_back(p); },
                     &progress);
    ASSERT_EQ(scan.lostVolumes.size(), 1u);
    EXPECT_EQ(scan.lostVolumes[0]->clusterBytes, 4096u);
    EXPECT_EQ(progress, std::vector<double>{0});
}

namespace {

IRecover* Engine() {
    static IRecover* engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(CreateObject("")));
    return engine;
}

// Every listed file of a result recovers through the engine with the reference's bytes.
void ExpectRecovered(FileNode* root, const std::vector<std::pair<std::string, std::string>>& files) {
    std::set<std::string> listing;
    std::map<std::string, const FileNode*> byPath;
    Listing(root, "", &listing, &byPath);
    std::string out = ScratchPath("fat-recovered.bin");
    for (const auto& f : files) {
        ASSERT_TRUE(byPath.count(f.first)) << f.first;
        Engine()->RecoverFile(const_cast<FileNode*>(byPath[f.first]), &out, nullptr, nullptr);
        EXPECT_EQ(ReadWholeFile(out), ReadWholeFile(FixturePath(f.second))) << f.first;
    }
    std::remove(out.c_str());
}

}  // namespace

// The road a user takes: open the image, quick-scan the probed volume, recover files.
TEST(FatEngine, QuickScanAndRecoverThroughTheEngine) {
    for (const FatImage& image : kImages) {
        std::string path = FixturePath(image.file);
        VPartition* list = nullptr;
        ASSERT_TRUE(Engine()->EnumPartitions(&path, &list));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->partitions.size(), 1u) << image.file;
        Partition* volume = list->partitions[0];
        // The list holds the volume without owning it.
        list->Release();
        EXPECT_EQ(volume->GetFileSystemType(), image.type) << image.file;
        IRecoverSink sink;
        CRecoverScanResult* result = nullptr;
        ASSERT_TRUE(Engine()->Scan(volume, &result, nullptr, &sink));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->roots.size(), 1u);
        std::set<std::string> listing;
        Listing(result->roots[0], "", &listing);
        EXPECT_EQ(listing, ReferenceListing(path + ".fls")) << image.file;
        ExpectRecovered(result->roots[0], {{"docs/frag.bin", "fat/frag.bin"},
                                           {"big.bin", "fat/big.bin"},
                                           {"docs/_eleted.txt", "fat/deleted.txt"}});
        result->Release();
    }
}

// Both deep-scan drivers find the FAT32 volume of the wiped disk; the threaded one
// rebuilds the FAT16 volume without its boot sector.
TEST(FatEngine, DeepScansThroughBothDrivers) {
    FileSystemTypeSet types = {0, 1, 2};
    RawTypeSettings raw;
    IRecoverSink sink;
    std::string disk = FixturePath("fat/disk-wiped.img");
    CRecoverScanResult* result = nullptr;
    ASSERT_TRUE(Engine()->AdvanceScanDevice(&disk, &result, 0, &types, &raw, nullptr, &sink));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->roots.size(), 1u);
    std::set<std::string> listing;
    Listing(result->roots[0], "", &listing);
    EXPECT_EQ(WithoutLost(listing), ReferenceListing(FixturePath("fat/fat32.img.fls")));
    ExpectRecovered(result->roots[0], {{"docs/frag.bin", "fat/frag.bin"}, {"big.bin", "fat/big.bin"}});
    result->Release();

    for (const char* image : {"fat/disk-wiped.img", "fat/fat16-noboot.img"}) {
        Partition* volume = OpenVolume(FixturePath(image), 14);
        CRecoverScanResult* threaded = nullptr;
        ASSERT_TRUE(Engine()->AdvanceScan(volume, &threaded, 0, &types, &raw, false, nullptr, &sink)) << image;
        ASSERT_TRUE(threaded);
        ASSERT_EQ(threaded->roots.size(), 1u) << image;
        ExpectRecovered(threaded->roots[0], {{"big.bin", "fat/big.bin"}, {"readme.txt", "fat/readme.txt"}});
        threaded->Release();
    }
}

namespace {

// A FAT12/16 boot sector: 1 reserved sector, 2 FATs of fatSectors, rootEntries root slots.
std::vector<uint8_t> BootSector(const char* text54, uint8_t spc, uint16_t rootEntries, uint16_t fatSectors,
                                uint16_t total16, uint32_t total32) {
    std::vector<uint8_t> b(512, 0);
    b[0] = 0xEB;
    b[13] = spc;
    b[14] = 1;
    b[16] = 2;
    std::memcpy(&b[17], &rootEntries, 2);
    std::memcpy(&b[19], &total16, 2);
    std::memcpy(&b[22], &fatSectors, 2);
    std::memcpy(&b[32], &total32, 4);
    std::memcpy(&b[54], text54, 8);
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}

}  // namespace

TEST(FatVolume, BootSectorGeometry) {
    struct Case {
        std::vector<uint8_t> boot;
        bool valid;
        uint32_t type;
        uint64_t dataStart, totalSectors;
    } cases[] = {
        {BootSector("FAT12   ", 4, 512, 3, 4096, 0), true, 0, 1 + 6 + 32, 4096},
        // More than 65535 sectors: the 16-bit count is 0 and the 32-bit one holds it.
        {BootSector("FAT16   ", 4, 512, 64, 0, 100000), true, 1, 1 + 128 + 32, 100000},
        // 100 root entries fill 7 sectors, the last one in part.
        {BootSector("FAT16   ", 4, 100, 64, 40000, 0), true, 1, 1 + 128 + 7, 40000},
        // Only "FAT": few clusters make it FAT12, many FAT16.
        {BootSector("FAT     ", 4, 512, 3, 4096, 0), true, 0, 39, 4096},
        {BootSector("FAT     ", 1, 512, 64, 40000, 0), true, 1, 161, 40000},
        {BootSector("NTFS    ", 4, 512, 3, 4096, 0), false, 0, 0, 0},
        {BootSector("FAT16   ", 6, 512, 64, 40000, 0), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FatGeometry g;
        ASSERT_EQ(ParseFatBootSector(c.boot.data(), &g), c.valid) << c.dataStart;
        if (!c.valid) continue;
        EXPECT_EQ(g.type, c.type);
        EXPECT_EQ(g.dataStart, c.dataStart);
        EXPECT_EQ(g.totalSectors, c.totalSectors);
        EXPECT_EQ(g.rootDirSector, 1u + 2u * ReadU16(&c.boot[22], true));
    }
}

// Damaged copies of the real images: bytes of the boot sector, the FATs and the
// directories overwritten at random. Every scan ends, with a bounded tree.
TEST(FatVolume, MutatedImagesNeverHangOrCrash) {
    std::vector<uint8_t> original = ReadWholeFile(FixturePath("fat/fat12.img"));
    ASSERT_FALSE(original.empty());
    std::string path = ScratchPath("fatmutated.img");
    uint32_t seed = 7;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> image = original;
        // The metadata of this image lies in its first 64 KiB.
        for (int k = 0; k < 64; ++k) image[next() % 65536] = static_cast<uint8_t>(next());
        WriteWholeFile(path, image);
        for (uint32_t type = 0; type < 3; ++type) {
            Partition* v = OpenVolume(path, type);
            CRecoverScanResult result(nullptr, nullptr);
            RunFatParser(v, nullptr, nullptr, &result);
            SectionDatas* free = nullptr;
            v->GetFreeSections(&free, nullptr, nullptr);
            if (free) free->Release();
        }
        CRecoverScanResult* deep = DeepScan(path);
        EXPECT_LE(CountNodes(deep->roots.empty() ? nullptr : deep->roots[0]), 100000u);
        delete deep;
    }
    std::remove(path.c_str());
}

// A deleted fragmented file is read from its first cluster on over the clusters
// that no live file holds, as The Sleuth Kit reads it, by the quick scan and by
// the deep scan's volume. A deleted file that ran past the volume's end keeps
// its size, but the bytes it cannot be given are not read as its own.
TEST(FatQuickScan, DeletedFragmentedFilesSkipLiveClusters) {
    const std::string image = "fat/fat32-undelete.img";
    CRecoverScanResult quick(nullptr, nullptr);
    RunFatParser(OpenVolume(FixturePath(image), 2), nullptr, nullptr, &quick);
    CRecoverScanResult* deep = DeepScan(FixturePath(image));
    ASSERT_EQ(quick.roots.size(), 1u);
    ASSERT_EQ(deep->roots.size(), 1u);
    std::vector<uint8_t> frag = ReadWholeFile(FixturePath("fat/undelete-frag.bin"));
    std::vector<uint8_t> wrap = ReadWholeFile(FixturePath("fat/undelete-wrap.bin"));
    ASSERT_EQ(wrap.size(), 70u * 512 - 7);
    for (FileNode* root : {quick.roots[0], deep->roots[0]}) {
        SCOPED_TRACE(root == quick.roots[0] ? "quick" : "deep");
        ExpectReferenceBytes(root, image);
        std::set<std::string> listing;
        std::map<std::string, const FileNode*> byPath;
        Listing(root, "", &listing, &byPath);
        ASSERT_TRUE(byPath.count("_rag.bin") && byPath.count("_rap.bin"));
        FileNode* fragNode = const_cast<FileNode*>(byPath["_rag.bin"]);
        EXPECT_EQ(NodeBytes(fragNode), frag);
        EXPECT_EQ(fragNode->extents ? fragNode->extents->GetCount() : 1, 50);

        FileNode* wrapNode = const_cast<FileNode*>(byPath["_rap.bin"]);
        EXPECT_EQ(wrapNode->size, wrap.size());
        ASSERT_TRUE(wrapNode->extents);
        EXPECT_EQ(wrapNode->extents->GetTotalLength(), 50u * 512);
        std::vector<uint8_t> bytes(70 * 512);
        IRecover* engine = Engine();
        EXPECT_FALSE(engine->ReadFileData(wrapNode, 0, bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_FALSE(engine->ReadFileData(wrapNode, 50 * 512, bytes.data(), 512));
        EXPECT_TRUE(engine->ReadFileData(wrapNode, 0, bytes.data(), 50 * 512));
        EXPECT_TRUE(std::equal(wrap.begin(), wrap.begin() + 50 * 512, bytes.begin()));
    }
    delete deep;
}

// A FAT32 volume whose first FAT is damaged, at its first sector or after it,
// found without its boot sector (through folders that place each other, or
// through its FAT copies and its root) or by it: the volume is rebuilt over the
// intact second FAT, so a folder of 313 entries in many clusters and fragmented
// files, deleted ones too, come back as The Sleuth Kit read the volume before
// the damage.
TEST(FatDeepScan, RebuildsOverTheIntactFatCopy) {
    struct Case {
        const char* image;
        const char* reference;
    } cases[] = {{"fat/fat32-badfat.img", "fat/fat32-many.img"},
                 {"fat/fat32-badfat-mid.img", "fat/fat32-many.img"},
                 {"fat/fat32-badfat-boot.img", "fat/fat32-many.img"},
                 {"fat/fat32-undelete-badfat.img", "fat/fat32-undelete.img"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        CRecoverScanResult* result = DeepScan(FixturePath(c.image));
        ASSERT_EQ(result->roots.size(), 1u);
        FileNode* root = result->roots[0];
        std::set<std::string> listing;
        Listing(root, "", &listing);
        EXPECT_EQ(WithoutLost(listing), ReferenceListing(FixturePath(std::string(c.reference) + ".fls")));
        int many = 0;
        for (const std::string& line : listing) many += line.find("d1/many/Entry number") != std::string::npos;
        if (std::string(c.reference) == "fat/fat32-many.img") EXPECT_EQ(many, 313);
        ExpectReferenceBytes(root, c.reference);
        delete result;
    }
}

// The walk over the clusters live files hold skips whole words of them and
// stops at the clusters a file needs or at the end of the map.
TEST(FatVolume, ClusterMapCollectsFreeClustersInOrder) {
    ClusterMap map;
    ASSERT_TRUE(map.Reset(130));
    for (uint64_t c = 0; c < 130; ++c)
        if (c != 5 && c != 64 && c != 65 && c != 127 && c != 129) map.SetUsed(c);
    struct Case {
        uint64_t first, needed;
        std::vector<std::pair<uint64_t, uint32_t>> runs;
    } cases[] = {{3, 10, {{5, 1}, {64, 2}, {127, 1}, {129, 1}}}, {3, 2, {{5, 1}, {64, 1}}}, {66, 1, {{127, 1}}},
                 {130, 4, {}}};
    for (const Case& c : cases) {
        SectionDatas runs;
        map.CollectFree(c.first, c.needed, &runs);
        std::vector<std::pair<uint64_t, uint32_t>> got;
        for (const SectionData& r : runs.extents) got.push_back({r.first, r.count});
        EXPECT_EQ(got, c.runs) << c.first << " " << c.needed;
    }
    EXPECT_FALSE(map.Reset(ClusterMap::kMaxClusters + 1));
}
