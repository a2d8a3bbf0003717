#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "File.h"
#include "KVArchive.h"
#include "PartitionManager.h"
#include "TestSupport.h"
#include "../../engine/filesystems/unknown/UnknowPartition.h"

namespace {

struct Expected {
    uint64_t startSector;
    uint64_t sectors;
    uint32_t type;
};

void ReleaseAll(std::vector<Partition*>* list) {
    for (Partition* p : *list) p->Release();
    list->clear();
}

// Checks the listed volumes against {start, length, type}, named part1, part2, ...
void ExpectVolumes(const std::string& path, const std::vector<Partition*>& list, const std::vector<Expected>& want) {
    ASSERT_EQ(list.size(), want.size()) << path;
    for (size_t i = 0; i < want.size(); ++i) {
        PartProperty* p = list[i]->GetProperty();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name, "part" + std::to_string(i + 1)) << path;
        EXPECT_EQ(p->path, path);
        EXPECT_EQ(p->start, want[i].startSector * 512) << path << " volume " << i + 1;
        EXPECT_EQ(p->length, want[i].sectors * 512) << path << " volume " << i + 1;
        EXPECT_EQ(p->type, want[i].type) << path << " volume " << i + 1;
        EXPECT_EQ(p->kind, 0u);
        EXPECT_EQ(list[i]->GetFileSystemType(), want[i].type);
    }
}

// A scratch image of the given size whose sectors are filled in by the caller.
class ScratchImage {
public:
    ScratchImage(const std::string& name, size_t size) : path(testsupport::ScratchPath(name)), bytes(size, 0) {}
    ~ScratchImage() { std::remove(path.c_str()); }
    uint8_t* At(uint64_t offset) { return bytes.data() + offset; }
    void PutLE32(uint64_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void PutLE64(uint64_t offset, uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void PutBE16(uint64_t offset, uint16_t v) {
        bytes[offset] = static_cast<uint8_t>(v >> 8);
        bytes[offset + 1] = static_cast<uint8_t>(v);
    }
    void PutBE32(uint64_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    // An MBR-style entry at a record's slot j.
    void PutEntry(uint64_t sector, int j, uint8_t type, uint32_t first, uint32_t count) {
        uint64_t e = sector * 512 + 0x1BE + 16 * j;
        bytes[e + 4] = type;
        PutLE32(e + 8, first);
        PutLE32(e + 12, count);
        bytes[sector * 512 + 0x1FE] = 0x55;
        bytes[sector * 512 + 0x1FF] = 0xAA;
    }
    const std::string& Write() {
        testsupport::WriteWholeFile(path, bytes);
        return path;
    }

    std::string path;
    std::vector<uint8_t> bytes;
};

std::vector<Partition*> Enum(const std::string& path, bool* ok = nullptr) {
    std::vector<Partition*> list;
    bool result = PartitionManager::Instance()->EnumPartitions(path, &list);
    if (ok) *ok = result;
    return list;
}

}  // namespace

TEST(VolumesPartitionMap, ToolMadeDisksListEveryVolume) {
    struct Case {
        const char* image;
        std::vector<Expected> volumes;
    } cases[] = {
        // Primaries in entry order (the extended entry is not a volume), then the logical drives.
        {"volumes/mbr-0f.img", {{2048, 2048, 0}, {12288, 4096, 4}, {6144, 2048, 8}, {10240, 2048, 0}}},
        {"volumes/mbr-05.img", {{2048, 2048, 0}, {6144, 2048, 8}}},
        {"volumes/mbr-empty.img", {{0, 2048, 14}}},
        // Two logical drives in the first extended record, its link in the third entry.
        {"volumes/mbr-ebr2.img",
         {{2048, 2048, 0}, {16384, 4096, 4}, {20480, 2048, 8}, {6144, 2048, 0}, {8192, 2048, 8}, {12288, 2048, 0}}},
        {"volumes/gpt.img", {{2048, 2048, 0}, {4096, 2048, 8}}},
        // Primary header and entries zeroed: read from the backup at the last sector.
        {"volumes/gpt-backup.img", {{2048, 2048, 0}, {4096, 2048, 8}}},
        // Map entries after the map's own: the two partitions, then the two free gaps.
        {"volumes/apm.img", {{2048, 2048, 0}, {4096, 2048, 8}, {64, 1984, 14}, {6144, 2048, 14}}},
        {"volumes/fat12.img", {{0, 2048, 0}}},
        {"volumes/ext2.img", {{0, 2048, 8}}},
        {"volumes/ntfs.img", {{0, 4096, 4}}},
    };
    for (const Case& c : cases) {
        std::string path = testsupport::FixturePath(c.image);
        bool ok = false;
        std::vector<Partition*> list = Enum(path, &ok);
        EXPECT_TRUE(ok) << c.image;
        ExpectVolumes(path, list, c.volumes);
        ReleaseAll(&list);
    }
}

namespace {

// The data partitions of an mmls listing ({start, length} in sectors), by start.
std::vector<std::pair<uint64_t, uint64_t>> MmlsPartitions(const std::string& listing) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string index, slot;
        uint64_t start = 0, end = 0, length = 0;
        if (!(fields >> index >> slot >> start >> end >> length)) continue;
        // Tables, extended partitions and gaps are "Meta" or "-------"; partitions have a slot number.
        if (slot == "Meta" || slot[0] == '-') continue;
        out.push_back({start, length});
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Every partition The Sleuth Kit lists (on the intact disk, for the damaged GPT), and nothing more.
TEST(VolumesPartitionMap, SameVolumesAsTheSleuthKit) {
    for (const char* image : {"volumes/mbr-ebr2.img", "volumes/gpt-backup.img"}) {
        std::string path = testsupport::FixturePath(image);
        std::vector<uint8_t> text = testsupport::ReadWholeFile(path + ".mmls");
        std::vector<std::pair<uint64_t, uint64_t>> want = MmlsPartitions(std::string(text.begin(), text.end()));
        ASSERT_FALSE(want.empty()) << image;
        std::vector<Partition*> list = Enum(path);
        std::vector<std::pair<uint64_t, uint64_t>> got;
        for (Partition* p : list) got.push_back({p->GetProperty()->start / 512, p->GetProperty()->length / 512});
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << image;
        ReleaseAll(&list);
    }
}

// A disk of 4096-byte sectors keeps its GPT header at byte 4096 and counts in those
// sectors: the same volumes as The Sleuth Kit lists in them, each probed as its type.
TEST(VolumesPartitionMap, GptOfFourKilobyteSectors) {
    if (!testsupport::FixtureExists("volumes/gpt-4k.img")) GTEST_SKIP() << "needs loop devices to make the disk";
    std::string path = testsupport::FixturePath("volumes/gpt-4k.img");
    std::vector<uint8_t> text = testsupport::ReadWholeFile(path + ".mmls");
    std::vector<std::pair<uint64_t, uint64_t>> want;
    for (const auto& p : MmlsPartitions(std::string(text.begin(), text.end()))) want.push_back({p.first * 8, p.second * 8});
    std::vector<Partition*> list = Enum(path);
    std::vector<std::pair<uint64_t, uint64_t>> got;
    for (Partition* p : list) got.push_back({p->GetProperty()->start / 512, p->GetProperty()->length / 512});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    ExpectVolumes(path, list, {{2048, 2048, 0}, {4096, 2048, 8}});
    ReleaseAll(&list);
}

// The primary table is used while it checks out; a damaged one gives way to the
// backup when that checks out, and is read as it stands when neither does.
TEST(VolumesPartitionMap, GptFallsBackToItsBackupTable) {
    std::vector<uint8_t> intact = testsupport::ReadWholeFile(testsupport::FixturePath("volumes/gpt.img"));
    ASSERT_EQ(intact.size(), 4u << 20);
    const uint64_t last = intact.size() - 512;
    const std::vector<Expected> original = {{2048, 2048, 0}, {4096, 2048, 8}};
    // The primary's second entry moved to end at sector 5119, its checksum left as it was.
    const std::vector<Expected> edited = {{2048, 2048, 0}, {4096, 1024, 8}};
    struct Case {
        const char* what;
        bool editEntry, breakPrimaryHeader, zeroPrimary, breakBackupHeader;
        std::vector<Expected> volumes;
    } cases[] = {
        {"intact", false, false, false, false, original},
        {"entry edited: the entries' checksum fails", true, false, false, false, original},
        {"primary header's checksum fails", false, true, false, false, original},
        {"primary header and entries zeroed", false, false, true, false, original},
        {"entry edited and backup header broken", true, false, false, true, edited},
        {"backup header broken, primary intact", false, false, false, true, original},
        {"both headers gone", false, false, true, true, {{0, 8192, 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchImage image("gpt-damaged.img", intact.size());
        image.bytes = intact;
        if (c.editEntry) image.PutLE64(2 * 512 + 128 + 40, 5119);
        if (c.breakPrimaryHeader) image.bytes[512 + 0x30] ^= 0xFF;
        if (c.zeroPrimary) std::memset(image.At(512), 0, 33 * 512);
        if (c.breakBackupHeader) image.bytes[last + 0x10] ^= 0xFF;
        std::vector<Partition*> list = Enum(image.Write());
        ExpectVolumes(image.path, list, c.volumes);
        ReleaseAll(&list);
    }
}

TEST(VolumesPartitionMap, ThroughTheEngineObject) {
    IRecover* engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(CreateObject("")));
    std::string path = testsupport::FixturePath("volumes/gpt.img");
    VPartition* found = nullptr;
    ASSERT_TRUE(engine->EnumPartitions(&path, &found));
    ASSERT_NE(found, nullptr);
    ExpectVolumes(path, found->partitions, {{2048, 2048, 0}, {4096, 2048, 8}});
    // A volume reads relative to its own start: sector 0 of part2 is the ext2 volume's sector 0.
    std::vector<uint8_t> volumeStart = testsupport::ReadWholeFile(testsupport::FixturePath("volumes/ext2.img"));
    uint8_t sector[1024];
    ASSERT_TRUE(found->partitions[1]->ReadSectors(2, sector, 1024, nullptr));
    EXPECT_EQ(std::memcmp(sector, volumeStart.data() + 1024, 1024), 0);
    ReleaseAll(&found->partitions);
    found->Release();
    engine->Release();
}

TEST(VolumesPartitionMap, NoMapAndNoFileSystemIsNotAListing) {
    bool ok = true;
    std::vector<Partition*> list = Enum(testsupport::FixturePath("volumes/blank.img"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(list.empty());
    list = Enum(testsupport::FixturePath("volumes/no-such.img"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(list.empty());
    Partition* single = nullptr;
    EXPECT_FALSE(PartitionManager::Instance()->OpenSingle(testsupport::FixturePath("volumes/no-such.img"), &single));
    EXPECT_EQ(single, nullptr);
}

TEST(VolumesProbe, FormatterMadeVolumes) {
    struct Case {
        const char* image;
        uint32_t type;
    } cases[] = {
        {"volumes/fat12.img", 0},       {"volumes/probe-fat16.img", 1}, {"volumes/probe-fat32.img", 2},
        {"volumes/probe-exfat.img", 3}, {"volumes/ntfs.img", 4},        {"volumes/ext2.img", 8},
        {"volumes/probe-ext4.img", 8},  {"volumes/probe-iso.img", 10},  {"volumes/probe-ufs1.img", 12},
        {"volumes/probe-ufs2.img", 13}, {"volumes/blank.img", 14},      {"volumes/no-such.img", 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartitionManager::Instance()->ProbeFsType(testsupport::FixturePath(c.image), 0), c.type) << c.image;
    // At a byte offset: the NTFS partition of the MBR disk.
    EXPECT_EQ(PartitionManager::Instance()->ProbeFsType(testsupport::FixturePath("volumes/mbr-0f.img"), 12288 * 512),
              4u);
}

TEST(VolumesProbe, SignaturesWithoutAFormatter) {
    struct Case {
        const char* what;
        uint64_t at;
        std::vector<uint8_t> bytes;
        uint32_t type;
    } cases[] = {
        {"HFS+", 1024, {'H', '+'}, 6},
        {"HFSX", 1024, {'H', 'X'}, 6},
        {"old ext magic", 1024 + 0x38, {0x51, 0xEF}, 8},
        {"UDF", 32768, {0x00, 'B', 'E', 'A', '0', '1'}, 11},
        {"UFS2 at 64 KiB", 65536 + 1372, {0x19, 0x01, 0x54, 0x19}, 13},
        {"UFS2 at 128 KiB", 131072 + 1372, {0x19, 0x01, 0x54, 0x19}, 13},
        {"UFS1 magic at 64 KiB only", 65536 + 1372, {0x54, 0x19, 0x01, 0x00}, 14},
    };
    for (const Case& c : cases) {
        ScratchImage image("probe.img", 256 * 1024);
        std::memcpy(image.At(c.at), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(PartitionManager::Instance()->ProbeFsType(image.Write(), 0), c.type) << c.what;
    }
    // A probe past the end of an image matches nothing.
    EXPECT_EQ(PartitionManager::Instance()->ProbeFsType(testsupport::FixturePath("volumes/fat12.img"), 1ull << 40),
              14u);
}

TEST(VolumesUnknown, WholeVolumeIsFree) {
    struct Case {
        uint64_t length;
        uint64_t sectors;
    } cases[] = {{1000, 2}, {1048576, 2048}, {0, 0}};
    for (const Case& c : cases) {
        UnknowPartition volume(PartProperty("part1", "", 0, c.length, 4, 0));
        EXPECT_EQ(volume.GetFileSystemType(), 14u);
        SectionDatas* free = nullptr;
        ASSERT_TRUE(volume.GetFreeSections(&free, nullptr, nullptr));
        ASSERT_NE(free, nullptr);
        EXPECT_EQ(free->total, c.sectors);
        if (c.sectors) {
            ASSERT_EQ(free->extents.size(), 1u);
            EXPECT_EQ(free->extents[0].first, 0u);
            EXPECT_EQ(free->extents[0].count, c.sectors);
        }
        free->Release();
    }
    // 3 TiB: more sectors than a 32-bit count holds; the extents cover them all without wrapping.
    uint64_t big = 3ull << 40;
    UnknowPartition volume(PartProperty("part1", "", 0, big, 14, 0));
    SectionDatas* free = nullptr;
    ASSERT_TRUE(volume.GetFreeSections(&free, nullptr, nullptr));
    EXPECT_EQ(free->total, big / 512);
    uint64_t next = 0;
    for (const SectionData& e : free->extents) {
        EXPECT_EQ(e.first, next);
        next += e.count;
    }
    EXPECT_EQ(next, big / 512);
    free->Release();
}

TEST(VolumesUnknown, CreatedForTypeFourteen) {
    Partition* volume = nullptr;
    ASSERT_TRUE(PartitionManager::Instance()->CreatePartition(
        PartProperty("part1", testsupport::FixturePath("volumes/blank.img"), 0, 65536, 14, 0), &volume));
    EXPECT_NE(dynamic_cast<UnknowPartition*>(volume), nullptr);
    volume->Release();
    EXPECT_FALSE(PartitionManager::Instance()->CreatePartition(PartProperty("part1", "", 0, 0, 15, 0), &volume));
    EXPECT_EQ(volume, nullptr);
}

// Damaged and hostile maps end with what they hold, never looping or allocating
// by a number read from the disk.
TEST(VolumesHostileMap, ExtendedChainsThatLoop) {
    ScratchImage image("loop.img", 1 << 20);
    image.PutEntry(0, 0, 0x0F, 100, 1000);
    // Record 100 -> 200 -> 300 -> back to 200 (links are relative to the first record).
    image.PutEntry(100, 0, 0x07, 10, 20);
    image.PutEntry(100, 1, 0x05, 100, 50);
    image.PutEntry(200, 0, 0x07, 10, 30);
    image.PutEntry(200, 1, 0x05, 200, 50);
    image.PutEntry(300, 0, 0x07, 10, 40);
    image.PutEntry(300, 1, 0x05, 100, 50);
    std::vector<Partition*> list = Enum(image.Write());
    ExpectVolumes(image.path, list, {{110, 20, 14}, {210, 30, 14}, {310, 40, 14}});
    ReleaseAll(&list);

    // A record that links to itself.
    ScratchImage self("self.img", 1 << 20);
    self.PutEntry(0, 0, 0x0F, 100, 1000);
    self.PutEntry(100, 0, 0x07, 10, 20);
    self.PutEntry(100, 1, 0x05, 100, 50);
    self.PutEntry(200, 0, 0x07, 10, 30);
    self.PutEntry(200, 1, 0x05, 100, 50);
    list = Enum(self.Write());
    ExpectVolumes(self.path, list, {{110, 20, 14}, {210, 30, 14}});
    ReleaseAll(&list);
}

// The last two entries of an extended record count only inside the extended
// partition (older tools leave stale entries there); a link may stand in any entry.
TEST(VolumesHostileMap, ExtendedRecordsWithStaleEntries) {
    ScratchImage image("stale.img", 1 << 20);
    image.PutEntry(0, 0, 0x05, 100, 1000);      // extended: sectors 100 to 1099
    image.PutEntry(100, 0, 0x83, 10, 20);       // logical drive at 110
    image.PutEntry(100, 1, 0x07, 40, 20);       // second logical drive at 140
    image.PutEntry(100, 2, 0x07, 1500, 100);    // stale: outside the extended partition
    image.PutEntry(100, 3, 0x05, 400, 500);     // the link, in the fourth entry
    image.PutEntry(500, 0, 0x07, 10, 30);       // logical drive at 510
    image.PutEntry(500, 2, 0x07, 100, 40);      // third entry inside: a drive at 600
    std::vector<Partition*> list = Enum(image.Write());
    ExpectVolumes(image.path, list, {{110, 20, 14}, {140, 20, 14}, {510, 30, 14}, {600, 40, 14}});
    ReleaseAll(&list);
}

TEST(VolumesHostileMap, EntriesOutsideTheDevice) {
    ScratchImage image("outside.img", 1 << 20);  // 2048 sectors
    image.PutEntry(0, 0, 0x07, 100, 0);          // empty
    image.PutEntry(0, 1, 0x07, 5000, 10);        // starts past the end
    image.PutEntry(0, 2, 0x07, 1000, 0xFFFFFFFF);  // runs past the end: cut there
    image.PutEntry(0, 3, 0x0F, 0xFFFFFFF0, 10);  // extended chain past the end
    std::vector<Partition*> list = Enum(image.Write());
    ExpectVolumes(image.path, list, {{1000, 1048, 14}});
    ReleaseAll(&list);
}

TEST(VolumesHostileMap, GptWithAbsurdCountsAndSizes) {
    struct Case {
        const char* what;
        uint64_t arraySector;
        uint32_t count;
        uint32_t entrySize;
        std::vector<Expected> volumes;
    } cases[] = {
        {"count beyond the device", 2, 0xFFFFFFFFu, 128, {{34, 66, 14}, {200, 1848, 14}}},
        {"entry size that overflows", 2, 0xFFFFFFFFu, 0xFFFFFFFFu, {{0, 2048, 14}}},
        {"entry size too small", 2, 4, 16, {{0, 2048, 14}}},
        {"array past the device", 1ull << 60, 128, 128, {{0, 2048, 14}}},
        {"array sector that overflows", 0xFFFFFFFFFFFFFFFFull, 128, 128, {{0, 2048, 14}}},
        {"larger entries", 2, 4, 512, {{34, 66, 14}, {200, 1848, 14}}},
    };
    for (const Case& c : cases) {
        ScratchImage image("gpt.img", 1 << 20);
        image.PutEntry(0, 0, 0xEE, 1, 2047);
        image.PutLE64(512 + 0x48, c.arraySector);
        image.PutLE32(512 + 0x50, c.count);
        image.PutLE32(512 + 0x54, c.entrySize);
        uint64_t size = c.entrySize == 512 ? 512 : 128;
        struct Entry {
            uint64_t first, last;
        } entries[] = {{34, 99}, {80, 70} /* last before first */, {200, 1u << 30} /* cut */, {5000, 6000}};
        for (size_t i = 0; i < 4; ++i) {
            uint64_t e = 2 * 512 + i * size;
            image.bytes[e] = 0xAF;  // a type GUID that is not zero
            image.PutLE64(e + 32, entries[i].first);
            image.PutLE64(e + 40, entries[i].last);
        }
        std::vector<Partition*> list = Enum(image.Write());
        SCOPED_TRACE(c.what);
        ExpectVolumes(image.path, list, c.volumes);
        ReleaseAll(&list);
    }
}

TEST(VolumesHostileMap, AppleMapWithHugeCountOrFailedReads) {
    // A map that claims 2^32 - 1 entries on a 1 MiB image: bounded by the device.
    ScratchImage image("apm.img", 1 << 20);
    image.At(0)[0] = 'E';
    image.At(0)[1] = 'R';
    image.PutBE16(2, 512);
    image.PutBE32(512 + 4, 0xFFFFFFFFu);
    image.PutBE32(1024 + 8, 64);
    image.PutBE32(1024 + 12, 100);
    image.PutBE32(1536 + 8, 1000);
    image.PutBE32(1536 + 12, 0xFFFFFFFFu);  // cut at the device's end
    std::vector<Partition*> list = Enum(image.Write());
    ExpectVolumes(image.path, list, {{64, 100, 14}, {1000, 1048, 14}});
    ReleaseAll(&list);

    // A map of 3 sectors that claims 100 entries: reading stops at the end.
    ScratchImage cut("apmcut.img", 1536);
    cut.At(0)[0] = 'E';
    cut.At(0)[1] = 'R';
    cut.PutBE16(2, 2048);
    cut.PutBE32(512 + 4, 100);
    cut.PutBE32(1024 + 8, 0);
    cut.PutBE32(1024 + 12, 1);
    list = Enum(cut.Write());
    ExpectVolumes(cut.path, list, {{0, 3, 14}});
    ReleaseAll(&list);
}

TEST(VolumesRead, SectorsRelativeToTheVolume) {
    std::string path = testsupport::FixturePath("volumes/mbr-0f.img");
    std::vector<uint8_t> disk = testsupport::ReadWholeFile(path);
    ASSERT_GE(disk.size(), 1048576u + 4096);
    CommonPartition volume(PartProperty("part1", path, 1048576, 1048576, 10, 0));
    EXPECT_EQ(volume.GetFileSystemType(), 10u);
    EXPECT_EQ(volume.GetKind(), 0u);
    uint8_t sector[512];
    uint32_t got = 0;
    for (uint64_t s : {0u, 3u}) {
        ASSERT_TRUE(volume.ReadSectors(s, sector, 512, &got));
        EXPECT_EQ(got, 512u);
        EXPECT_EQ(std::memcmp(sector, disk.data() + 1048576 + s * 512, 512), 0) << s;
    }
    // SeekSector and Read share the device's position.
    EXPECT_TRUE(volume.SeekSector(2));
    EXPECT_TRUE(volume.Read(sector, 512, &got));
    EXPECT_EQ(std::memcmp(sector, disk.data() + 1048576 + 1024, 512), 0);
    // A sector number so large that its byte position would wrap reads nothing.
    got = 99;
    EXPECT_FALSE(volume.ReadSectors(UINT64_MAX / 512, sector, 512, &got));
    EXPECT_EQ(got, 0u);

    EXPECT_TRUE(volume.SetName("renamed"));
    std::string name;
    EXPECT_TRUE(volume.GetName(&name));
    EXPECT_EQ(name, "renamed");
    EXPECT_EQ(volume.GetProperty()->name, "renamed");

    CommonPartition missing(PartProperty("part1", testsupport::FixturePath("volumes/no-such.img"), 0, 512, 4, 0));
    got = 99;
    EXPECT_FALSE(missing.ReadSectors(0, sector, 512, &got));
    EXPECT_EQ(got, 0u);
    Partition bare;
    EXPECT_EQ(bare.GetFileSystemType(), 14u);
    EXPECT_EQ(bare.GetProperty(), nullptr);
}

TEST(VolumesRead, AVolumeLoadedBackOpensItsDeviceAgain) {
    std::string image = testsupport::FixturePath("volumes/gpt.img");
    std::string stored = testsupport::ScratchPath("volume.kv");
    {
        CommonPartition volume(PartProperty("part2", image, 4096 * 512, 2048 * 512, 8, 0));
        WindowsFile* file = OpenWindowsFile(stored, true);
        ASSERT_NE(file, nullptr);
        {
            KVArchive archive(file, true);
            volume.Serialize(archive);
        }
        file->Release();
    }
    CommonPartition loaded;
    WindowsFile* file = OpenWindowsFile(stored, false, true);
    ASSERT_NE(file, nullptr);
    {
        KVArchive archive(file, false);
        loaded.Serialize(archive);
    }
    file->Release();
    std::remove(stored.c_str());
    EXPECT_EQ(loaded.GetProperty()->name, "part2");
    EXPECT_EQ(loaded.GetFileSystemType(), 8u);
    std::vector<uint8_t> disk = testsupport::ReadWholeFile(image);
    uint8_t sector[512];
    ASSERT_TRUE(loaded.ReadSectors(2, sector, 512, nullptr));
    EXPECT_EQ(std::memcmp(sector, disk.data() + 4096 * 512 + 1024, 512), 0);
}

namespace {

IRecover* Engine() {
    static IRecover* engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(CreateObject("")));
    return engine;
}

// The volumes behind a result's roots, by start.
std::vector<Expected> RebuiltVolumes(CRecoverScanResult* result) {
    std::vector<Expected> out;
    for (FileNode* root : result->roots) {
        PartProperty* p = root->volume->GetProperty();
        out.push_back({p->start / 512, p->length / 512, p->type});
        EXPECT_EQ(p->start % 512, 0u);
        EXPECT_EQ(p->length % 512, 0u);
        EXPECT_EQ(root->volume->GetFileSystemType(), p->type);
    }
    std::sort(out.begin(), out.end(), [](const Expected& a, const Expected& b) { return a.startSector < b.startSector; });
    return out;
}

// Releases a result and the volumes of its roots: the engine keeps rebuilt and
// loaded volumes alive for the nodes that point at them; a test ends with both.
void ReleaseWithVolumes(CRecoverScanResult* result) {
    std::set<Partition*> volumes;
    for (FileNode* root : result->roots) volumes.insert(root->volume);
    result->Release();
    for (Partition* v : volumes) v->Release();
}

std::string Describe(const std::vector<Expected>& volumes) {
    std::string out;
    for (const Expected& v : volumes)
        out += "{" + std::to_string(v.startSector) + ", " + std::to_string(v.sectors) + ", " + std::to_string(v.type) + "} ";
    return out;
}

// Saving the result into a scan file and loading it back keeps every volume's geometry.
void ExpectScanFileKeepsGeometry(CRecoverScanResult* result) {
    std::string path = testsupport::ScratchPath("rebuilt.scn");
    std::remove(path.c_str());
    Engine()->SaveScanResult(result, &path, nullptr, nullptr);
    CRecoverScanResult* loaded = nullptr;
    ASSERT_TRUE(Engine()->LoadScanResult(&path, &loaded, nullptr, nullptr));
    std::remove(path.c_str());
    ASSERT_TRUE(loaded);
    std::vector<Expected> before = RebuiltVolumes(result), after = RebuiltVolumes(loaded);
    EXPECT_EQ(Describe(after), Describe(before));
    for (size_t i = 0; i < loaded->roots.size() && i < result->roots.size(); ++i)
        EXPECT_EQ(loaded->roots[i]->volume->GetProperty()->path, result->roots[i]->volume->GetProperty()->path);
    ReleaseWithVolumes(loaded);
}

// The deep scan of a whole image: as a device, or threaded over the image opened as one volume.
CRecoverScanResult* DeepScanDevice(const std::string& path, bool threaded = false) {
    FileSystemTypeSet types = {0, 1, 2, 3, 4, 8};
    RawTypeSettings raw;
    CRecoverScanResult* result = nullptr;
    std::string device = path;
    if (!threaded) {
        EXPECT_TRUE(Engine()->AdvanceScanDevice(&device, &result, 0, &types, &raw, nullptr, nullptr));
        return result;
    }
    Partition* volume = nullptr;
    EXPECT_TRUE(PartitionManager::Instance()->OpenSingle(path, &volume));
    if (!volume) return nullptr;
    EXPECT_TRUE(Engine()->AdvanceScan(volume, &result, 0, &types, &raw, false, nullptr, nullptr));
    return result;
}

std::vector<std::pair<uint64_t, uint64_t>> MmlsOf(const std::string& image) {
    std::vector<uint8_t> text = testsupport::ReadWholeFile(testsupport::FixturePath(image + ".mmls"));
    return MmlsPartitions(std::string(text.begin(), text.end()));
}

}  // namespace

// A disk of four file systems whose table is wiped: each volume is rebuilt where
// The Sleuth Kit placed it on the intact disk, as long as its boot sector or
// superblock says (NTFS counts the sectors before its backup boot sector, one
// fewer than its partition), with its own type, none reaching into the next.
TEST(VolumesRebuilt, EveryFileSystemAtItsPlaceWithItsLengthAndType) {
    if (!testsupport::FixtureExists("lost/wiped.img")) GTEST_SKIP() << "needs loop devices and FUSE";
    std::vector<std::pair<uint64_t, uint64_t>> mmls = MmlsOf("lost/wiped.img");
    ASSERT_EQ(mmls.size(), 4u);
    const uint32_t types[] = {2, 3, 4, 8};
    std::vector<Expected> want;
    for (size_t i = 0; i < 4; ++i) want.push_back({mmls[i].first, mmls[i].second - (types[i] == 4), types[i]});
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded volume scan" : "device scan");
        CRecoverScanResult* result = DeepScanDevice(testsupport::FixturePath("lost/wiped.img"), threaded);
        ASSERT_TRUE(result);
        std::vector<Expected> got = RebuiltVolumes(result);
        EXPECT_EQ(Describe(got), Describe(want));
        for (size_t i = 1; i < got.size(); ++i)
            EXPECT_LE(got[i - 1].startSector + got[i - 1].sectors, got[i].startSector) << Describe(got);
        ExpectScanFileKeepsGeometry(result);
        ReleaseWithVolumes(result);
    }
}

// FAT volumes whose boot sectors are all gone: FAT32 with nested folders, FAT16
// with one folder, FAT12 with none. Each starts where its partition did and has
// its type; its length is as far as its FAT can address, which the formatter
// made to fit the partition: at least the partition, never into the next one.
TEST(VolumesRebuilt, FatVolumesWithoutBootSectors) {
    std::vector<std::pair<uint64_t, uint64_t>> mmls = MmlsOf("lost/noboot.img");
    ASSERT_EQ(mmls.size(), 3u);
    CRecoverScanResult* result = DeepScanDevice(testsupport::FixturePath("lost/noboot.img"));
    ASSERT_TRUE(result);
    std::vector<Expected> got = RebuiltVolumes(result);
    const uint32_t types[] = {2, 1, 0};
    ASSERT_EQ(got.size(), 3u) << Describe(got);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(Describe(got));
        EXPECT_EQ(got[i].startSector, mmls[i].first);
        EXPECT_EQ(got[i].type, types[i]);
        EXPECT_GE(got[i].sectors, mmls[i].second);
        uint64_t room = i + 1 < 3 ? mmls[i + 1].first - mmls[i].first : mmls[i].second + 2048;
        EXPECT_LE(got[i].sectors, room);
    }
    ExpectScanFileKeepsGeometry(result);
    ReleaseWithVolumes(result);
}

// A FAT volume whose boot sector alone is gone: a FAT32 one starts where its
// boot sector stood and is as long as its surviving backup says; volume images
// of every FAT width start at 0 (their FATs and FSInfo sector place them) and
// reach to the image's end.
TEST(VolumesRebuilt, FatVolumeFromItsBackupBootSectorOrItsFats) {
    struct Case {
        const char* image;
        uint64_t bootSector;
        Expected volume;
    } cases[] = {
        {"fat/disk-wiped.img", 2048, {2048, 81920, 2}},
        {"fat/fat32.img", 0, {0, 81920, 2}},
        {"fat/fat16.img", 0, {0, 32768, 1}},
        {"fat/fat12.img", 0, {0, 4096, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        std::vector<uint8_t> bytes = testsupport::ReadWholeFile(testsupport::FixturePath(c.image));
        ASSERT_GT(bytes.size(), (c.bootSector + 1) * 512);
        ScratchImage image("no-boot-sector.img", bytes.size());
        image.bytes = bytes;
        std::memset(image.At(c.bootSector * 512), 0, 512);
        CRecoverScanResult* result = DeepScanDevice(image.Write());
        ASSERT_TRUE(result);
        EXPECT_EQ(Describe(RebuiltVolumes(result)), Describe({c.volume}));
        ReleaseWithVolumes(result);
    }
}

// An exFAT volume whose boot region is gone is rebuilt from its up-case table and
// root; its allocation bitmap bounds it, so it ends with the 16 MiB partition
// that held it (at 1 MiB of an 18 MiB disk), not at the disk's end.
TEST(VolumesRebuilt, ExFatVolumeWithoutBootRegionEndsWithItsHeap) {
    if (!testsupport::FixtureExists("exfat/wiped-boot-4096.img")) GTEST_SKIP() << "needs loop devices and FUSE";
    CRecoverScanResult* result = DeepScanDevice(testsupport::FixturePath("exfat/wiped-boot-4096.img"));
    ASSERT_TRUE(result);
    std::vector<Expected> got = RebuiltVolumes(result);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 3u);
    EXPECT_GT(got[0].startSector, 2048u);
    EXPECT_LE(got[0].startSector + got[0].sectors, 2048u + 32768u) << Describe(got);
    EXPECT_GT(got[0].startSector + got[0].sectors, 2048u + 32768u - 64u) << Describe(got);
    ReleaseWithVolumes(result);
}
