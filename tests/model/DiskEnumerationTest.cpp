// The program's own disk list over disks of the test's own: partition-table
// walks on synthetic sectors and the matching of lettered volumes to disks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "model/DiskEnumeration.h"
#include "model/ScanSourceItem.h"

namespace {

// Answers DiskSystem from maps the test fills. A path missing from disks gets device number -1 and
// failed reads, while a sector missing from a known disk reads as 512 zero bytes, so a test writes
// just the sectors that matter to it.
class FakeDisks : public DiskSystem {
public:
    struct Disk {
        int32_t number = -1;
        std::map<uint64_t, std::vector<uint8_t>> sectors;  // by byte offset
        // Byte offsets whose reads fail. ReadSector checks them before it looks at sectors, so a
        // failing offset fails even when it has content.
        std::vector<uint64_t> failingOffsets;
    };
    std::map<std::wstring, Disk> disks;
    std::map<std::wstring, std::wstring> names;
    // Extents are pairs of device number and byte offset on that disk. An empty list makes
    // VolumeExtents succeed with nothing, which differs from a missing letter, where it fails.
    std::map<wchar_t, std::vector<std::pair<int32_t, uint64_t>>> letters;
    // Failed reads count too, so a walk that loops shows up here whatever its reads return.
    int reads = 0;

    bool ListDiskInterfaces(std::map<std::wstring, std::wstring>* out) override {
        *out = names;
        return true;
    }
    // The count() test comes first because disks[path] on an unknown path would add that path to
    // the map.
    int32_t DeviceNumber(const std::wstring& path) override { return disks.count(path) ? disks[path].number : -1; }
    uint64_t GeometrySectors(const std::wstring&) override { return 2048; }
    uint8_t RemovableMedia(int32_t) override { return 0; }
    bool FixedAndRemovableLetters(std::vector<wchar_t>* out) override {
        for (auto& l : letters) out->push_back(l.first);
        return true;
    }
    bool ReadSector(const std::wstring& path, uint64_t offset, uint8_t* sector) override {
        ++reads;
        auto d = disks.find(path);
        if (d == disks.end()) return false;
        for (uint64_t f : d->second.failingOffsets)
            if (f == offset) return false;
        // A stored sector must hold at least 512 bytes, as Sector() makes it, since that many are
        // copied without looking at the vector's size.
        auto s = d->second.sectors.find(offset);
        if (s == d->second.sectors.end()) std::memset(sector, 0, 512);
        else std::memcpy(sector, s->second.data(), 512);
        return true;
    }
    bool VolumeExtents(wchar_t letter, std::vector<std::pair<int32_t, uint64_t>>* out) override {
        auto l = letters.find(letter);
        if (l == letters.end()) return false;
        *out = l->second;
        return true;
    }
};

// Writes one 16-byte slot of the table at byte 446: the type at +4, the first sector at +8 and the
// count at +12, low byte first. 2048 (0x800) becomes 00 08 00 00. index must be 0 to 3; slot 3
// ends at byte 510. Bytes 510 and 511 stay zero, so the expected results hold for a walk that does
// not ask for the 55 AA signature.
void PutEntry(std::vector<uint8_t>* sector, int index, uint8_t type, uint32_t first, uint32_t count) {
    uint8_t* e = sector->data() + 446 + 16 * index;
    e[4] = type;
    for (int i = 0; i < 4; ++i) {
        e[8 + i] = static_cast<uint8_t>(first >> (8 * i));
        e[12 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
}

std::vector<uint8_t> Sector() { return std::vector<uint8_t>(512, 0); }

}  // namespace

TEST(DiskEnumeration, PartitionTableWalks) {
    // One disk and what the walk must give for it: the result in ok, and the absolute first
    // sectors in the order they are found, also when ok is false.
    struct Case {
        const char* what;
        std::map<uint64_t, std::vector<uint8_t>> sectors;
        std::vector<uint64_t> failing;
        bool ok;
        std::vector<uint32_t> firstSectors;
    };
    std::vector<Case> cases;
    {
        Case c{"primary entries; empty first sectors and dynamic-disk entries are skipped", {}, {}, true, {}};
        auto mbr = Sector();
        PutEntry(&mbr, 0, 0x07, 2048, 1000);
        // Slot 1 goes for its type 0x42 and slot 2 for its first sector 0, which leaves 2048 and
        // 9000.
        PutEntry(&mbr, 1, 0x42, 4096, 1000);
        PutEntry(&mbr, 2, 0x0B, 0, 10);
        PutEntry(&mbr, 3, 0x00, 9000, 10);  // type 0 is still appended
        c.sectors[0] = mbr;
        c.firstSectors = {2048, 9000};
        cases.push_back(c);
    }
    {
        Case c{"a chain of logical partitions relative to the extended start", {}, {}, true, {}};
        auto mbr = Sector();
        PutEntry(&mbr, 0, 0x07, 63, 100);
        // The extended partition starts at sector 1000, so its first record is read at byte 1000 *
        // 512 and the entry itself is not listed.
        PutEntry(&mbr, 1, 0x05, 1000, 5000);
        c.sectors[0] = mbr;
        auto ebr1 = Sector();
        // A logical partition counts from the record that holds it: 1000 + 63 = 1063 here, and
        // 2000 + 63 = 2063 in the next record.
        PutEntry(&ebr1, 0, 0x07, 63, 500);
        // The link counts from the extended start: 1000 + 1000 = sector 2000.
        PutEntry(&ebr1, 1, 0x05, 1000, 600);
        c.sectors[1000 * 512] = ebr1;
        auto ebr2 = Sector();
        PutEntry(&ebr2, 0, 0x0B, 63, 500);
        c.sectors[2000 * 512] = ebr2;
        c.firstSectors = {63, 1063, 2063};
        cases.push_back(c);
    }
    {
        Case c{"a chain that links back to itself ends, keeping what it found", {}, {}, true, {}};
        auto mbr = Sector();
        PutEntry(&mbr, 0, 0x0F, 1000, 5000);
        c.sectors[0] = mbr;
        auto ebr = Sector();
        PutEntry(&ebr, 0, 0x07, 63, 500);
        PutEntry(&ebr, 1, 0x05, 0, 600);  // relative 0: the chain would stop; make it point at itself instead
        // Overwrites slot 1, so this is the link that counts. It leads to sector 1000 + 1000 =
        // 2000, the second record, whose own link gives 2000 again. The walk must notice that
        // repeat and list 2063 once.
        PutEntry(&ebr, 1, 0x05, 1000, 600);
        c.sectors[1000 * 512] = ebr;
        auto ebr2 = Sector();
        PutEntry(&ebr2, 0, 0x07, 63, 10);
        PutEntry(&ebr2, 1, 0x05, 1000, 600);  // back to the record at extended + 1000
        c.sectors[2000 * 512] = ebr2;
        c.firstSectors = {1063, 2063};
        cases.push_back(c);
    }
    {
        Case c{"a failing read in the chain fails the walk; entries so far stay", {}, {3000ull * 512}, false, {}};
        auto mbr = Sector();
        PutEntry(&mbr, 0, 0x07, 63, 100);
        // Sector 3000 is where the chain's first record would be, and that read fails after entry
        // 63 was already stored.
        PutEntry(&mbr, 1, 0x0F, 3000, 100);
        c.sectors[0] = mbr;
        c.firstSectors = {63};
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        // A new fake for each case starts reads at 0, so the bound of 20 below applies to one
        // walk.
        FakeDisks fake;
        fake.disks[L"disk"].sectors = c.sectors;
        fake.disks[L"disk"].failingOffsets = c.failing;
        std::vector<MbrPartitionEntry> entries;
        EXPECT_EQ(ReadPartitionTable(L"disk", &entries, fake), c.ok) << c.what;
        std::vector<uint32_t> firsts;
        for (const auto& e : entries) firsts.push_back(e.firstSector);
        EXPECT_EQ(firsts, c.firstSectors) << c.what;
        EXPECT_LT(fake.reads, 20) << c.what;
    }
    FakeDisks missing;
    std::vector<MbrPartitionEntry> none;
    // Without a disk under this path the very first read fails, so there is no table to walk.
    EXPECT_FALSE(ReadPartitionTable(L"nothing", &none, missing));
}

// A letter belongs to a partition when its single extent has the disk's number and starts at the
// partition's first byte. C: starts at 2048 * 512 = 1048576 on disk 0, which is slot 0; D: is slot
// 1 in the same way.
TEST(DiskEnumeration, VolumesAreMatchedByTheirOneExtent) {
    FakeDisks fake;
    auto mbr = Sector();
    PutEntry(&mbr, 0, 0x07, 2048, 1000);
    PutEntry(&mbr, 1, 0x0C, 4096, 1000);
    fake.disks[L"\\\\?\\disk0"].number = 0;
    fake.disks[L"\\\\?\\disk0"].sectors[0] = mbr;
    // No sectors are set, so its table reads as zeros, every slot has first sector 0, and G: finds
    // no partition there to match.
    fake.disks[L"\\\\?\\disk1"].number = 1;
    // Entered in reverse on purpose of the check below: the map sorts by path, so disk0 comes out
    // first.
    fake.names[L"\\\\?\\disk1"] = L"Second";
    fake.names[L"\\\\?\\disk0"] = L"First";
    fake.letters[L'C'] = {{0, 2048ull * 512}};
    fake.letters[L'D'] = {{0, 4096ull * 512}};
    fake.letters[L'E'] = {};                                 // success with no extent, as Wine answers
    // The first extent alone would match C:'s partition; the second one is what rules the letter
    // out.
    fake.letters[L'F'] = {{0, 2048ull * 512}, {1, 0}};      // spans two disks
    fake.letters[L'G'] = {{1, 2048ull * 512}};              // on another disk
    std::vector<DiskInfo> disks;
    ASSERT_TRUE(EnumerateDisks(&disks, fake));
    // The checks below index into disks, so a wrong count has to stop the test here.
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].friendlyName, L"First") << "disks in path order";
    ASSERT_EQ(disks[0].volumes.size(), 2u);
    EXPECT_EQ(disks[0].volumes[0].driveLetter, L'C');
    EXPECT_EQ(disks[0].volumes[1].driveLetter, L'D');
    EXPECT_EQ(disks[0].volumes[1].entry.type, 0x0C);
    EXPECT_TRUE(disks[1].volumes.empty()) << "an unreadable disk is listed without volumes";
    EXPECT_EQ(disks[1].deviceNumber, 1);
}

TEST(ScanSourceItems, DefaultsAndOwnership) {
    ScanSourceItem* disk = new ScanSourceItem(SourceKindDisk);
    EXPECT_EQ(disk->volume.volumeSource, VolumeSourceNone);
    EXPECT_EQ(disk->volume.partition, nullptr);
    EXPECT_EQ(disk->volume.sizeInBytes, 0u);
    ScanSourceItem* volume = new ScanSourceItem(SourceKindVolume);
    volume->volume.volumeSource = VolumeSourceLetter;
    volume->volume.driveLetter = L'C';
    // From here the disk owns the volume, so the test deletes the disk alone.
    disk->disk.diskVolumes.push_back(volume);
    EXPECT_EQ(disk->Children().size(), 1u);
    ScanSourceItem set(SourceKindDiskSet);
    set.diskSet.memberImagePaths.push_back(L"a.img");
    EXPECT_TRUE(set.diskSet.memberDiskNumbers.empty());
    EXPECT_TRUE(set.Children().empty());
    delete disk;  // its children go with it
}
