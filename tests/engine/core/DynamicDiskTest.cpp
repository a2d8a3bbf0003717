/*
 * Checks the reading of LDM dynamic disks in three stages: the database on a single member disk,
 * the building of volumes from several disks, and the mapping of volume sectors to disk sectors.
 * LDMAnalyser output is compared with text listings beside the fixture images, or with exact
 * stdout messages when a record has been altered. PartitionManager then turns lists of image paths
 * into Partition objects, whose reads must match one flat image. Small synthetic disks with
 * numbered sectors pin down the address arithmetic, and RecoverImp runs scans, file reads and
 * save/load over the results. Partitions handed out here are reference objects the test must
 * release.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "File.h"
#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "LDMAnalyser.h"
#include "MultiDiskRead.h"
#include "varnis/Partition.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "TestSupport.h"
#include "filesystems/hfsplus/HFSPlusPartition.h"

using testsupport::FixturePath;
using testsupport::ReadWholeFile;
using testsupport::ScratchPath;
using testsupport::WriteWholeFile;

namespace {

// Splits a text file into lines of whitespace-separated words. Blank lines are dropped, so callers
// may read w[0] of each row without a size check.
std::vector<std::vector<std::string>> Lines(const std::string& path) {
    std::vector<std::vector<std::string>> out;
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word) w.push_back(word);
        if (!w.empty()) out.push_back(w);
    }
    return out;
}

// The generated sets: name → disk image paths in the generator's order.
std::map<std::string, std::vector<std::string>> Sets() {
    std::map<std::string, std::vector<std::string>> sets;
    // The second word of a row is skipped and image names start at the third. A row with fewer
    // than three words therefore creates no set at all.
    for (const auto& w : Lines(FixturePath("dynamic/sets.txt")))
        for (size_t i = 2; i < w.size(); ++i) sets[w[0]].push_back(FixturePath("dynamic/" + w[i]));
    return sets;
}

// Returns the word after the first word equal to key, so rows read as "key value" pairs in any
// order. Writing the bound as i + 1 < size keeps a key in last place from reading past the end and
// also copes with an empty row; both give an empty string.
std::string Field(const std::vector<std::string>& w, const std::string& key) {
    for (size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == key) return w[i + 1];
    return std::string();
}

// Base 0 lets the listings mix notations: "0x10" gives 16 and "16" gives 16, but a leading 0 means
// octal. A missing key reaches stoull as an empty string, which throws and fails the test instead
// of passing as 0.
uint64_t Number(const std::vector<std::string>& w, const std::string& key) {
    return std::stoull(Field(w, key), nullptr, 0);
}

// Reads the database of one disk image by itself, with no other members at hand. A file that won't
// open records a failure and gives an empty list, so the calling test carries on.
std::vector<LDMDiskPartion> Analyse(const std::string& path, std::string* diskId = nullptr) {
    WindowsFile* f = OpenWindowsFile(path, false);
    EXPECT_NE(f, nullptr) << path;
    if (!f) return {};
    std::vector<LDMDiskPartion> volumes;
    {
        // The inner block ends the analyser's life before the file it was given is released, so it
        // can't be left holding a dead pointer.
        LDMAnalyser a(f);
        volumes = a.GetVolumes();
        if (diskId) *diskId = a.GetDiskId();
    }
    f->Release();
    return volumes;
}

// Returns what the analysis wrote to stdout, which is how the reader reports rejected disks and
// records. GoogleTest allows one stdout capture at a time, so don't call this, or Assemble, while
// another capture is open.
std::string Printed(const std::string& path, std::vector<LDMDiskPartion>* volumes = nullptr) {
    testing::internal::CaptureStdout();
    std::vector<LDMDiskPartion> v = Analyse(path);
    if (volumes) *volumes = v;
    return testing::internal::GetCapturedStdout();
}

// Drops the caller's reference to each partition and empties the list, so the same vector can be
// filled again without stale pointers.
void ReleaseAll(std::vector<Partition*>* list) {
    for (Partition* p : *list) p->Release();
    list->clear();
}

// Builds volumes from the given images and throws away whatever is printed meanwhile. The caller
// owns the returned partitions and hands them to ReleaseAll. The bool is passed on separately
// because success with an empty list is a valid outcome.
std::vector<Partition*> Assemble(const std::vector<std::string>& paths, bool* result = nullptr) {
    std::vector<Partition*> list;
    testing::internal::CaptureStdout();
    bool ok = PartitionManager::Instance()->AssembleDynamicVolumes(paths, &list);
    testing::internal::GetCapturedStdout();
    if (result) *result = ok;
    return list;
}

// A copy of a fixture disk with some bytes changed.
class PatchedDisk {
public:
    // Loads the whole fixture into memory. Changes made to bytes reach the scratch file only
    // through Write, so patch first, write next and analyse path last.
    PatchedDisk(const std::string& fixture, const std::string& name)
        : path(ScratchPath(name)), bytes(ReadWholeFile(FixturePath(fixture))) {}
    ~PatchedDisk() { std::remove(path.c_str()); }
    // Sector where the last 2048 sectors (1 MiB) of the image begin. The image must be at least
    // that large, or the unsigned subtraction wraps.
    uint64_t ConfigStart() const { return bytes.size() / 512 - 2048; }
    // The first VBLK record of the given type byte.
    uint8_t* Record(uint8_t type) {
        // Records start at sector 18 of the area, one after the VMDB sector, and are 128 bytes
        // long, four to a sector. The result points into bytes, so an edit through it is picked up
        // by Write. Null means no record has that type.
        for (uint64_t at = (ConfigStart() + 18) * 512; at + 128 <= bytes.size(); at += 128)
            if (std::memcmp(&bytes[at], "VBLK", 4) == 0 && bytes[at + 0x13] == type) return &bytes[at];
        return nullptr;
    }
    // Sparse: the disks are mostly zeros, and only their databases matter here.
    void Write() {
        FILE* f = std::fopen(path.c_str(), "wb");
        // A fatal assertion in a helper leaves only the helper; the calling test continues.
        ASSERT_NE(f, nullptr);
        for (size_t at = 0; at < bytes.size(); at += 4096) {
            size_t n = std::min<size_t>(4096, bytes.size() - at);
            static const uint8_t zeros[4096] = {};
            bool zero = std::memcmp(&bytes[at], zeros, n) == 0;
            // Zero blocks are skipped and become holes through the later seek. The last block is
            // written even when it is zero, because otherwise the file would come out short and
            // positions counted from its end would shift.
            if (zero && at + n < bytes.size()) continue;
            std::fseek(f, long(at), SEEK_SET);
            std::fwrite(&bytes[at], 1, n, f);
        }
        std::fclose(f);
    }
    std::string path;
    std::vector<uint8_t> bytes;
};

}  // namespace

// The database reader gives for every member disk exactly what the generator laid
// out, and Debian's ldmtool reads the same layout from the same disks.
TEST(LdmDatabase, ReadsEveryGeneratedLayoutAsLdmtoolDoes) {
    auto layout = Lines(FixturePath("dynamic/layout.txt"));
    auto ldmtool = Lines(FixturePath("dynamic/ldmtool.txt"));
    ASSERT_FALSE(layout.empty());
    ASSERT_FALSE(ldmtool.empty());
    std::map<std::string, std::map<std::string, std::string>> guidOf;  // set → disk name → GUID
    for (const auto& w : layout)
        if (w[0] == "disk") guidOf[w[1]][w[2]] = w[3];
    for (const auto& set : Sets()) {
        SCOPED_TRACE(set.first);
        // Expected volumes of this set, in object-id order.
        std::vector<std::vector<std::string>> vols;
        std::vector<std::vector<std::vector<std::string>>> comps;
        for (const auto& w : layout) {
            // In each listing the first word is the kind of row and the second the set it belongs
            // to.
            if (w[1] != set.first) continue;
            if (w[0] == "volume") {
                vols.push_back(w);
                comps.push_back({});
            }
            // A component is filed under the volume row most recently seen, so the layout listing
            // has to put each volume before its components.
            if (w[0] == "component") comps.back().push_back(w);
        }
        ASSERT_FALSE(vols.empty());

        // ldmtool's view of the same disks agrees with the generator's.
        size_t v = 0, c = 0;
        for (const auto& w : ldmtool) {
            if (w[1] != set.first) continue;
            if (w[0] == "disk") {
                EXPECT_EQ(guidOf[set.first][w[2]], w[3]);
            }
            if (w[0] == "volume") {
                // Volumes are matched by position, not by name; this stops a surplus ldmtool
                // volume from indexing past the expected ones.
                ASSERT_LT(v, vols.size());
                EXPECT_EQ(w[2], vols[v][2]);
                EXPECT_EQ(Field(w, "size"), Field(vols[v], "size"));
                EXPECT_EQ(Field(w, "chunk"), Field(vols[v], "stripe"));
                std::string kind = Field(vols[v], "kind");
                // ldmtool spells this one type in capitals; the other kinds are spelled alike in
                // both listings.
                EXPECT_EQ(Field(w, "type"), kind == "raid5" ? "RAID5" : kind);
                // From here v is one past the current volume, which is why the partition rows
                // below look at comps[v - 1]. Resetting c restarts the component count for the new
                // volume.
                ++v;
                c = 0;
            }
            if (w[0] == "partition") {
                ASSERT_LT(c, comps[v - 1].size());
                const auto& want = comps[v - 1][c++];
                EXPECT_EQ(w[3], want[3]);
                EXPECT_EQ(Field(w, "start"), Field(want, "start"));
                EXPECT_EQ(Field(w, "size"), Field(want, "size"));
                EXPECT_EQ(Field(w, "disk"), Field(want, "disk"));
            }
        }
        EXPECT_EQ(v, vols.size());

        // Each member carries the database of the whole group, so every disk taken alone must
        // describe all the volumes of its set, including extents that lie on other disks.
        for (const std::string& disk : set.second) {
            SCOPED_TRACE(disk);
            std::string diskId;
            std::vector<LDMDiskPartion> got = Analyse(disk, &diskId);
            bool known = false;
            // The disk's own id only has to be one of the set's GUIDs, since the image path
            // doesn't say which named disk it is.
            for (const auto& g : guidOf[set.first]) known |= g.second == diskId;
            EXPECT_TRUE(known) << diskId;
            ASSERT_EQ(got.size(), vols.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].name, Field(vols[i], "text"));
                EXPECT_EQ(got[i].size, Number(vols[i], "size"));
                EXPECT_EQ(got[i].partitionType, Number(vols[i], "type"));
                EXPECT_EQ(got[i].layout, Number(vols[i], "layout"));
                EXPECT_EQ(got[i].stripeSize, Number(vols[i], "stripe"));
                EXPECT_EQ(got[i].columns, Number(vols[i], "columns"));
                ASSERT_EQ(got[i].components.size(), comps[i].size());
                for (size_t j = 0; j < comps[i].size(); ++j) {
                    const PartionComponent& pc = got[i].components[j];
                    const auto& want = comps[i][j];
                    EXPECT_EQ(pc.volumeOffset, Number(want, "offset"));
                    EXPECT_EQ(pc.size, Number(want, "size"));
                    EXPECT_EQ(pc.diskName, Field(want, "disk"));
                    // The listing gives a component's disk by name, and guidOf turns that into the
                    // GUID. This checks that the reader followed the link from partition record to
                    // disk record, and not just the extent's numbers.
                    EXPECT_EQ(pc.diskId, guidOf[set.first][Field(want, "disk")]);
                    EXPECT_EQ(pc.diskObjectId, Number(want, "object"));
                    EXPECT_EQ(pc.diskStart, Number(want, "start"));
                }
            }
        }
    }
}

TEST(LdmDatabase, MessagesForBasicDisksShortFilesAndInvalidIds) {
    std::vector<LDMDiskPartion> volumes;
    // A failed stage prints two lines, first the cause and then the stage that gave up. This image
    // holds the plain volume, with no LDM structures.
    EXPECT_EQ(Printed(FixturePath("dynamic/volume.img"), &volumes), "is not ldm disk\nAnalyse privatehead fail\n");
    EXPECT_TRUE(volumes.empty());

    std::string tiny = ScratchPath("ldm_tiny.img");
    // The private head is read at sector 6, byte 3072, so a file of 3000 bytes ends before it.
    // That gives a read failure, not the "is not ldm disk" of a complete but foreign sector.
    WriteWholeFile(tiny, std::vector<uint8_t>(3000, 0));
    EXPECT_EQ(Printed(tiny), "read private head data fail\nAnalyse privatehead fail\n");
    std::remove(tiny.c_str());

    PatchedDisk noVmdb("dynamic/simple-1.img", "ldm_novmdb.img");
    // Sector 17 of the configuration area carries the VMDB signature. The private head stays
    // intact, so the analysis gets one stage further before it stops.
    std::memcpy(&noVmdb.bytes[(noVmdb.ConfigStart() + 17) * 512], "XXXX", 4);
    noVmdb.Write();
    EXPECT_EQ(Printed(noVmdb.path), "is not ldm disk\nAnalyse vmdb fail\n");

    // Each case alters the object id's length byte at 0x18 of one record. Both a length of 0 and
    // lengths above 8 must be refused.
    struct Case {
        uint8_t type;
        uint8_t idLength;
        const char* message;
    } cases[] = {{0x51, 9, "invalid volume id\n"},
                 {0x51, 0, "invalid volume id\n"},
                 {0x33, 9, "invalid partition id\n"},
                 {0x32, 0, "invalid component id\n"},
                 {0x34, 12, "invalid disk id\n"}};
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage to a single record; the destructor removes
        // the scratch file before the next case reuses its name.
        PatchedDisk d("dynamic/simple-1.img", "ldm_badid.img");
        uint8_t* r = d.Record(c.type);
        ASSERT_NE(r, nullptr);
        r[0x18] = c.idLength;
        d.Write();
        // The exact comparison also shows that the analysis went on after the bad record: one
        // message, and no "Analyse ... fail" line.
        EXPECT_EQ(Printed(d.path, &volumes), c.message);
        // The skipped record takes the volume, or its only extent, with it.
        EXPECT_TRUE(volumes.empty() || volumes[0].components.empty()) << c.message;
    }
}

// Counted lengths that run past the 128-byte record skip the record; records
// outside the configuration area and continuation entries are not read.
TEST(LdmDatabase, HostileRecordsAreSkipped) {
    // The generated ids are one byte long at 0x19, so 0x1A holds the next length and its text
    // starts at 0x1B, or 27. A length of 120 would end at 147, past 128. A length of 100 ends at
    // 127, just inside, so there it is the fields after the name that no longer fit.
    struct Case {
        uint8_t type;
        uint32_t at;  // offset of a length byte in the generated record
        uint8_t value;
        const char* message;
    } cases[] = {
        {0x51, 0x19 + 1, 120, "invalid volume record\n"},   // name length
        {0x51, 0x19 + 1, 255, "invalid volume record\n"},
        {0x33, 0x19 + 1, 100, "invalid partition record\n"},
        {0x32, 0x19 + 1, 110, "invalid component record\n"},
        {0x34, 0x19 + 1, 200, "invalid disk record\n"},
    };
    for (const Case& c : cases) {
        PatchedDisk d("dynamic/simple-1.img", "ldm_hostile.img");
        uint8_t* r = d.Record(c.type);
        ASSERT_NE(r, nullptr);
        r[c.at] = c.value;
        d.Write();
        std::vector<LDMDiskPartion> volumes;
        EXPECT_EQ(Printed(d.path, &volumes), c.message);
        EXPECT_TRUE(volumes.empty() || volumes[0].components.empty()) << c.message;
    }

    // Every byte of every record, at its largest: decoders stay inside their 128 bytes.
    uint8_t full[128];
    std::memset(full, 0xFF, sizeof full);
    // The loop number just picks one of the four decoders; it isn't a record type byte.
    for (int type = 0; type < 4; ++type) {
        // With an 8-byte id the next length byte moves to 0x21 and is 0xFF. Text from 34 on would
        // end at 289, so each decoder has to refuse it before copying.
        full[0x18] = 8;
        testing::internal::CaptureStdout();
        LdmDiskRecord disk;
        LdmVolumeRecord volume;
        LdmPartitionRecord partition;
        LdmComponentRecord component;
        bool decoded = type == 0   ? LDMAnalyser::DecodeDiskRecord(full, &disk)
                       : type == 1 ? LDMAnalyser::DecodeVolumeRecord(full, &volume)
                       : type == 2 ? LDMAnalyser::DecodePartitionRecord(full, &partition)
                                   : LDMAnalyser::DecodeComponentRecord(full, &component);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(decoded) << type;
    }

    // A configuration area that ends after the first VBLK sector: the partition
    // records beyond it are not read, so the volume has no extents.
    PatchedDisk shortConfig("dynamic/simple-1.img", "ldm_shortconfig.img");
    // The size of the configuration area is an 8-byte big-endian count in the private head, so its
    // low byte is size[7]. Nineteen sectors are numbers 0 to 18, which leaves just the first
    // record sector and its four records.
    uint8_t* size = &shortConfig.bytes[6 * 512 + 0x133];
    std::memset(size, 0, 8);
    size[7] = 19;
    shortConfig.Write();
    std::vector<LDMDiskPartion> volumes;
    EXPECT_EQ(Printed(shortConfig.path, &volumes), "");
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_TRUE(volumes[0].components.empty());
    // Such a volume is not made: there is nothing to read it from.
    bool ok = false;
    // The disk's database was read, so the call succeeds although no volume came of it. The false
    // result is checked further down with a list that has no dynamic disk.
    std::vector<Partition*> list = Assemble({shortConfig.path}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(list.empty());

    // The walk ends at the first sector that is not a VBLK sector: a copy of the
    // volume record's sector after a blank one is not read.
    PatchedDisk gap("dynamic/simple-1.img", "ldm_gap.img");
    uint8_t* volumeRecord = gap.Record(0x51);
    ASSERT_NE(volumeRecord, nullptr);
    // Rounds the record's offset down to its sector, so that the copy below keeps all four records
    // in their places.
    size_t sector = size_t(volumeRecord - gap.bytes.data()) / 512 * 512;
    size_t end = sector;
    while (std::memcmp(&gap.bytes[end], "VBLK", 4) == 0) end += 512;
    // The sector at end is left alone to act as the gap, and the copy goes right behind it. The id
    // is changed next so that, if the copy were read, it would count as a second volume and break
    // the size check.
    std::memcpy(&gap.bytes[end + 512], &gap.bytes[sector], 512);
    gap.bytes[end + 512 + (volumeRecord - gap.bytes.data()) % 512 + 0x19] = 0x77;  // another object id
    gap.Write();
    EXPECT_EQ(Printed(gap.path, &volumes), "");
    EXPECT_EQ(volumes.size(), 1u);

    // A continuation entry (entry 1 of a record spread over two VBLKs) is data, not a record.
    PatchedDisk continued("dynamic/simple-1.img", "ldm_continued.img");
    uint8_t* part = continued.Record(0x33);
    ASSERT_NE(part, nullptr);
    // Low bytes of the big-endian entry number and entry count, making the record say "entry 1 of
    // 2". Without its partition record the component has no extent, yet nothing is printed.
    part[0x0D] = 1;
    part[0x0F] = 2;
    continued.Write();
    EXPECT_EQ(Printed(continued.path, &volumes), "");
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_TRUE(volumes[0].components.empty());
}

TEST(DynamicAssembly, MembersInEitherOrderGiveTheSameVolumes) {
    auto sets = Sets();
    auto layout = Lines(FixturePath("dynamic/layout.txt"));
    // Number of volumes each set must yield; the spanned set also holds a simple volume.
    const std::map<std::string, size_t> made = {
        {"simple", 1}, {"spanned", 2}, {"mirrored", 1}, {"striped", 1}, {"raid5", 1}};
    for (const auto& set : sets) {
        SCOPED_TRACE(set.first);
        std::vector<std::string> reversed(set.second.rbegin(), set.second.rend());
        // A disk of another group among them changes nothing.
        std::vector<std::string> withStranger = reversed;
        // The stranger goes second, so the first path still belongs to the set under test. In sets
        // of several disks it also stands between members, and those after it must still be found.
        withStranger.insert(withStranger.begin() + 1,
                            set.first == "simple" ? sets["raid5"][0] : sets["simple"][0]);
        std::vector<std::vector<Partition*>> runs = {Assemble(set.second), Assemble(reversed),
                                                     Assemble(withStranger)};
        for (auto& run : runs) {
            ASSERT_EQ(run.size(), made.at(set.first));
            for (size_t i = 0; i < run.size(); ++i) {
                PartProperty* p = run[i]->GetProperty();
                // A volume with file system type 4 is expected as an HFSPlusPartition object here.
                EXPECT_NE(dynamic_cast<HFSPlusPartition*>(run[i]), nullptr);
                EXPECT_EQ(p->name, "part" + std::to_string(i + 1));
                EXPECT_EQ(p->kind, 2u);
                EXPECT_EQ(p->type, 4u);
                EXPECT_EQ(run[i]->GetFileSystemType(), 4u);
                EXPECT_EQ(p->start, 0u);
                // The database counts sectors while PartProperty counts bytes. A dynamic volume
                // starts at 0 and has an empty path, because its images are listed in
                // dynamic.disks instead.
                EXPECT_EQ(p->length, p->dynamic.volume.size * 512);
                EXPECT_TRUE(p->path.empty());
                for (const PartionComponent& c : p->dynamic.volume.components) {
                    // Must come before the lookup below: operator[] on a missing id would insert
                    // an empty path into the partition's own property.
                    ASSERT_TRUE(p->dynamic.disks.count(c.diskId));
                    const std::string& member = p->dynamic.disks[c.diskId];
                    EXPECT_NE(std::find(set.second.begin(), set.second.end(), member), set.second.end());
                }
            }
            ASSERT_FALSE(run.empty());
            EXPECT_EQ(run[0]->GetProperty()->dynamic.volume.name, runs[0][0]->GetProperty()->dynamic.volume.name);
            EXPECT_EQ(run[0]->GetProperty()->dynamic.volume.components.size(),
                      runs[0][0]->GetProperty()->dynamic.volume.components.size());
        }
        // Released in a loop of its own because each pass above still compares against runs[0][0].
        for (auto& run : runs) ReleaseAll(&run);
    }
}

TEST(DynamicAssembly, MissingMembersAndBasicDisks) {
    auto sets = Sets();
    // Only the first disk of the spanned set: the spanned volume needs the second
    // and is not made; the simple volume after it becomes part1.
    std::vector<Partition*> list = Assemble({sets["spanned"][0]});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->GetProperty()->name, "part1");
    EXPECT_EQ(list[0]->GetProperty()->dynamic.volume.size, 2048u);
    ReleaseAll(&list);

    bool ok = true;
    list = Assemble({FixturePath("dynamic/volume.img"), ScratchPath("no-such-disk.img")}, &ok);
    // Neither path gives a dynamic disk, one being basic and the other not there, so the call
    // reports failure and not just an empty list.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(list.empty());

    RecoverImp engine;
    std::vector<std::string> basic = {FixturePath("dynamic/volume.img")};
    // A non-null start value shows that the engine really writes null when it finds no volumes. It
    // is never dereferenced.
    VPartition* out = reinterpret_cast<VPartition*>(1);
    testing::internal::CaptureStdout();
    // Unlike AssembleDynamicVolumes, the engine call counts "no dynamic disks" as success; a null
    // result is the sign of it.
    EXPECT_TRUE(engine.EnumDynamicVolumes(&basic, &out));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(engine.EnumDynamicVolumes(&sets["raid5"], &out));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->partitions.size(), 1u);
    // The container and the partitions in it are released separately, partitions first while the
    // list can still be read.
    for (Partition* p : out->partitions) p->Release();
    out->Release();
}

namespace {

// Takes positions in sectors but passes the length to ReadSectors in bytes, and got comes back in
// bytes. The 0xEE fill makes sectors that the read left untouched stand out in a comparison.
std::vector<uint8_t> ReadVolume(Partition* v, uint64_t firstSector, uint32_t sectors, bool* ok, uint32_t* got) {
    std::vector<uint8_t> buffer(sectors * 512u, 0xEE);
    *ok = v->ReadSectors(firstSector, buffer.data(), sectors * 512u, got);
    return buffer;
}

}  // namespace

// Every layout reads back the flat volume byte for byte, in reads of every
// shape: whole stripe units, odd sector counts, and across every spanned boundary.
TEST(DynamicRead, AssembledVolumesEqualTheFlatImage) {
    std::vector<uint8_t> flat = ReadWholeFile(FixturePath("dynamic/volume.img"));
    ASSERT_EQ(flat.size(), 16384u * 512);
    for (const auto& set : Sets()) {
        SCOPED_TRACE(set.first);
        std::vector<Partition*> list = Assemble(set.second);
        ASSERT_FALSE(list.empty());
        Partition* v = list[0];
        const uint32_t shapes[] = {2048, 7, 129, 1};
        for (uint32_t step : shapes) {
            for (uint64_t s = 0; s < 16384; s += step) {
                // Cuts the last read to the volume's end. Steps of 7 leave 4 sectors from 16380
                // on, and steps of 129 leave 1 at 16383.
                uint32_t n = uint32_t(std::min<uint64_t>(step, 16384 - s));
                bool ok = false;
                uint32_t got = 0;
                std::vector<uint8_t> bytes = ReadVolume(v, s, n, &ok, &got);
                ASSERT_TRUE(ok) << "sector " << s << " step " << step;
                ASSERT_EQ(got, n * 512);
                ASSERT_EQ(std::memcmp(bytes.data(), &flat[s * 512], n * 512), 0) << "sector " << s << " step " << step;
                // Sectors 0 to 64 are read one by one; after that the jump of 61 plus the loop's
                // own 1 gives 126, 188 and so on. A stride of 62 hits varying places within
                // 128-sector units.
                if (step == 1 && s >= 64) s += 61;  // single sectors: a sample is enough
            }
        }
        // One read over both spanned boundaries (sectors 8192 and 8320) and the whole volume at once.
        const std::pair<uint64_t, uint32_t> spans[] = {{8190, 200}, {8000, 400}, {0, 16384}};
        for (const auto& span : spans) {
            bool ok = false;
            uint32_t got = 0;
            std::vector<uint8_t> bytes = ReadVolume(v, span.first, span.second, &ok, &got);
            EXPECT_TRUE(ok);
            EXPECT_EQ(got, span.second * 512);
            EXPECT_EQ(std::memcmp(bytes.data(), &flat[span.first * 512], span.second * 512), 0) << span.first;
        }
        // Past the last extent there is nothing: the read fails and counts only what the volume holds.
        bool ok = true;
        uint32_t got = 0;
        // Sectors 16380 to 16387 are asked for and the volume ends after 16383, so 4 of the 8 can
        // be delivered.
        ReadVolume(v, 16380, 8, &ok, &got);
        EXPECT_FALSE(ok);
        EXPECT_EQ(got, 4u * 512);
        ReleaseAll(&list);
    }
}

TEST(DynamicRead, QuickScanListsTheNtfsTreeOfEveryLayout) {
    RecoverImp engine;
    std::string flatPath = FixturePath("dynamic/volume.img");
    Partition* flat = engine.OpenPartition(&flatPath);
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(flat->GetFileSystemType(), 4u);
    CRecoverScanResult* want = nullptr;
    ASSERT_TRUE(engine.Scan(flat, &want, nullptr, nullptr));
    // The scan of the flat image is the reference for every layout. The lower bound keeps two
    // nearly empty trees from passing as equal.
    const uint64_t nodes = CountNodes(want->roots[0]);
    EXPECT_GT(nodes, 20u);
    for (const auto& set : Sets()) {
        SCOPED_TRACE(set.first);
        std::vector<Partition*> list = Assemble(set.second);
        ASSERT_FALSE(list.empty());
        CRecoverScanResult* got = nullptr;
        ASSERT_TRUE(engine.Scan(list[0], &got, nullptr, nullptr));
        ASSERT_EQ(got->roots.size(), 1u);
        EXPECT_EQ(CountNodes(got->roots[0]), nodes);
        // Every file recovers with the bytes of the flat volume's copy.
        std::vector<std::pair<FileNode*, FileNode*>> queue = {{want->roots[0], got->roots[0]}};
        size_t files = 0;
        // The queue grows while it is walked, so the loop uses an index, and both pointers are
        // copied out before push_back can move the storage.
        for (size_t i = 0; i < queue.size(); ++i) {
            FileNode* a = queue[i].first;
            FileNode* b = queue[i].second;
            ASSERT_EQ(a->name.length, b->name.length);
            if (!a->directory) {
                std::vector<uint8_t> expected(size_t(a->size)), read(size_t(b->size));
                ASSERT_EQ(expected.size(), read.size());
                // Empty files are compared by size alone, with no read of zero bytes.
                if (!expected.empty()) {
                    EXPECT_TRUE(engine.ReadFileData(a, 0, expected.data(), uint32_t(expected.size())));
                    EXPECT_TRUE(engine.ReadFileData(b, 0, read.data(), uint32_t(read.size())));
                }
                EXPECT_TRUE(read == expected) << "file " << files;
                ++files;
            }
            FileNode* cb = b->firstChild;
            // Children are paired by position, so both scans must list siblings in the same order.
            // The loop stops at the shorter list; the node counts compared above catch a
            // difference in total.
            for (FileNode* ca = a->firstChild; ca && cb; ca = ca->nextSibling, cb = cb->nextSibling)
                queue.push_back({ca, cb});
        }
        EXPECT_GT(files, 20u);

        // Saved and loaded again, the tree's volume opens the member disks anew and reads the same bytes.
        std::string scan = ScratchPath("dynamic.scn");
        engine.SaveScanResult(got, &scan, nullptr, nullptr);
        CRecoverScanResult* loaded = nullptr;
        ASSERT_TRUE(engine.LoadScanResult(&scan, &loaded, nullptr, nullptr));
        // Removing the scan file before reading on shows that file contents come from the member
        // disks.
        std::remove(scan.c_str());
        ASSERT_EQ(loaded->roots.size(), 1u);
        Partition* reopened = loaded->roots[0]->volume;
        // The loaded tree must have a volume object of its own, not the one still open from
        // assembly. The equal disks map is what lets it find the same images.
        ASSERT_NE(reopened, list[0]);
        EXPECT_EQ(reopened->GetProperty()->kind, 2u);
        EXPECT_EQ(reopened->GetProperty()->dynamic.disks, list[0]->GetProperty()->dynamic.disks);
        std::vector<std::pair<FileNode*, FileNode*>> pairs = {{got->roots[0], loaded->roots[0]}};
        for (size_t i = 0; i < pairs.size(); ++i) {
            FileNode* a = pairs[i].first;
            FileNode* b = pairs[i].second;
            if (!a->directory && a->size) {
                std::vector<uint8_t> x(size_t(a->size)), y(size_t(b->size));
                ASSERT_EQ(x.size(), y.size());
                // The same read was already checked against the flat volume above, so only the
                // reloaded side is tested for success.
                engine.ReadFileData(a, 0, x.data(), uint32_t(x.size()));
                EXPECT_TRUE(engine.ReadFileData(b, 0, y.data(), uint32_t(y.size())));
                EXPECT_TRUE(x == y);
            }
            FileNode* cb = b->firstChild;
            for (FileNode* ca = a->firstChild; ca && cb; ca = ca->nextSibling, cb = cb->nextSibling)
                pairs.push_back({ca, cb});
        }
        // Results are released before the volumes their nodes refer to, here and at the end of the
        // test. The reopened pointer was taken earlier because the roots can't be used once loaded
        // is gone.
        loaded->Release();
        reopened->Release();
        got->Release();
        ReleaseAll(&list);
    }
    want->Release();
    flat->Release();
}

namespace {

// Member disks whose every sector names its disk and sector number, so a read
// shows where each of its sectors came from.
class MarkedDisks {
public:
    MarkedDisks(int count, uint32_t sectors) {
        for (int d = 0; d < count; ++d) {
            std::vector<uint8_t> bytes(size_t(sectors) * 512);
            for (uint32_t s = 0; s < sectors; ++s)
                for (int i = 0; i < 512; i += 8) {
                    // Disk index plus one sits above bit 48 and the sector number below it: sector
                    // 63 of disk 1 becomes 0x000200000000003F. Adding one keeps a zero-filled
                    // sector from passing for disk 0; Origins would report it as disk -1.
                    uint64_t mark = (uint64_t(d + 1) << 48) | s;
                    std::memcpy(&bytes[size_t(s) * 512 + i], &mark, 8);
                }
            paths.push_back(ScratchPath("marked" + std::to_string(d) + ".img"));
            WriteWholeFile(paths.back(), bytes);
        }
    }
    ~MarkedDisks() {
        for (const std::string& p : paths) std::remove(p.c_str());
    }
    // A dynamic volume over these disks with the given extents {volume offset, size, disk, disk start}.
    CommonPartition* Volume(uint32_t layout, uint64_t stripe, const std::vector<std::vector<uint64_t>>& extents) {
        // Disk ids are made from the index, so extents on the same disk share one entry in the
        // disks map. In these tests layout 1 is striped, 2 spanned and 3 RAID-5. The caller owns
        // the returned partition and must release it.
        LDMPartProperty dyn;
        dyn.volume.layout = layout;
        dyn.volume.stripeSize = stripe;
        uint64_t size = 0;
        for (const auto& e : extents) {
            PartionComponent c;
            c.volumeOffset = e[0];
            c.size = e[1];
            c.diskId = "disk" + std::to_string(e[2]);
            c.diskStart = e[3];
            dyn.volume.components.push_back(c);
            dyn.disks[c.diskId] = paths[e[2]];
            size += e[1];
        }
        dyn.volume.size = size;
        return new CommonPartition(PartProperty("part1", dyn, 0, size * 512, 4, 2));
    }
    // (disk index, disk sector) of each 512-byte sector of a buffer.
    static std::vector<std::pair<int, uint64_t>> Origins(const std::vector<uint8_t>& buffer) {
        std::vector<std::pair<int, uint64_t>> out;
        for (size_t at = 0; at < buffer.size(); at += 512) {
            uint64_t mark;
            std::memcpy(&mark, &buffer[at], 8);
            out.push_back({int(mark >> 48) - 1, mark & 0xFFFFFFFFFFFFull});
        }
        return out;
    }
    std::vector<std::string> paths;
};

// Extent starts count from this sector, not from the start of the disk: an extent start of 2048
// lies at disk sector 2111.
const uint64_t kData = kDynamicDataStart / 512;  // sector 63

}  // namespace

TEST(DynamicRead, WorkedSpannedStripedAndRaid5Numbers) {
    // The highest sector named below is 63 + 2048 + 999 = 3110, so 4096 sectors per disk are
    // enough.
    MarkedDisks disks(3, 4096);
    bool ok = false;
    uint32_t got = 0;

    // Spanned {0, 1000 sectors, disk start 2048} and {1000, 500, disk start 64}.
    CommonPartition* span = disks.Volume(2, 0, {{0, 1000, 0, 2048}, {1000, 500, 1, 64}});
    // Volume sector 1020 is 20 sectors into the second extent, so it comes from sector 63 + 64 +
    // 20 = 147 of disk 1.
    auto origins = MarkedDisks::Origins(ReadVolume(span, 1020, 8, &ok, &got));
    EXPECT_TRUE(ok);
    EXPECT_EQ(origins[0], std::make_pair(1, kData + 64 + 20));
    // Covers sectors 996 to 1003: four from the end of the first extent and four from the start of
    // the second.
    origins = MarkedDisks::Origins(ReadVolume(span, 996, 8, &ok, &got));
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, 4096u);
    EXPECT_EQ(origins[0], std::make_pair(0, kData + 2048 + 996));
    EXPECT_EQ(origins[3], std::make_pair(0, kData + 2048 + 999));
    EXPECT_EQ(origins[4], std::make_pair(1, kData + 64));
    span->Release();

    // Three extents: one read crosses both boundaries, each piece from its own disk.
    CommonPartition* three = disks.Volume(2, 0, {{0, 100, 2, 10}, {100, 4, 0, 500}, {104, 50, 1, 7}});
    // Sectors 98 to 107 take 2 from disk 2, all 4 of the middle extent and 4 from disk 1. The
    // middle extent is shorter than the read, so splitting it in two would not be enough.
    origins = MarkedDisks::Origins(ReadVolume(three, 98, 10, &ok, &got));
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, 10u * 512);
    const std::vector<std::pair<int, uint64_t>> crossing = {
        {2, kData + 108}, {2, kData + 109}, {0, kData + 500}, {0, kData + 501}, {0, kData + 502},
        {0, kData + 503}, {1, kData + 7},   {1, kData + 8},   {1, kData + 9},   {1, kData + 10}};
    EXPECT_EQ(origins, crossing);
    three->Release();

    // Striped over two disks, 128-sector units: volume byte 65536 is disk 1 row 0,
    // 131072 disk 0 row 1; 64 KiB at byte 32768 is half of each first unit.
    CommonPartition* stripe = disks.Volume(1, 128, {{0, 1024, 0, 0}, {0, 1024, 1, 0}});
    EXPECT_EQ(MarkedDisks::Origins(ReadVolume(stripe, 128, 1, &ok, &got))[0], std::make_pair(1, kData));
    // Sector 256 opens unit 2. Over two disks that is disk 0, row 1, hence 128 sectors into its
    // data.
    EXPECT_EQ(MarkedDisks::Origins(ReadVolume(stripe, 256, 1, &ok, &got))[0], std::make_pair(0, kData + 128));
    origins = MarkedDisks::Origins(ReadVolume(stripe, 64, 128, &ok, &got));
    EXPECT_TRUE(ok);
    EXPECT_EQ(origins[0], std::make_pair(0, kData + 64));
    EXPECT_EQ(origins[63], std::make_pair(0, kData + 127));
    EXPECT_EQ(origins[64], std::make_pair(1, kData));
    stripe->Release();

    // RAID-5 over three disks: parity on disk 2, 1, 0 in rows 0, 1, 2; data
    // starts on the disk after the parity disk.
    struct Row {
        uint64_t row;
        uint32_t first, second;
    } rows[] = {{0, 0, 1}, {1, 2, 0}, {2, 1, 2}, {3, 0, 1}};
    // Each row holds two data units, so row r starts at volume byte r * 2 * 65536. In row 1 parity
    // is on disk 1, which puts the data on disk 2 and then, wrapping round, on disk 0. Row 3
    // repeats row 0.
    for (const Row& r : rows) {
        uint64_t row = 0, within = 0;
        uint32_t disk = 0;
        Raid5Layout(r.row * 2 * 65536, 3, 65536, &row, &disk, &within);
        EXPECT_EQ(row, r.row);
        EXPECT_EQ(disk, r.first);
        EXPECT_EQ(within, 0u);
        Raid5Layout(r.row * 2 * 65536 + 65536 + 700, 3, 65536, &row, &disk, &within);
        EXPECT_EQ(disk, r.second);
        EXPECT_EQ(within, 700u);
    }
    CommonPartition* raid = disks.Volume(3, 128, {{0, 1024, 0, 0}, {0, 1024, 1, 0}, {0, 1024, 2, 0}});
    // Starts 120 sectors into unit 2, so 8 sectors finish that unit and the other 8 open the next
    // one on another disk.
    origins = MarkedDisks::Origins(ReadVolume(raid, 2 * 128 + 120, 16, &ok, &got));
    EXPECT_TRUE(ok);
    EXPECT_EQ(origins[0], std::make_pair(2, kData + 128 + 120));  // row 1, first data unit on disk 2
    EXPECT_EQ(origins[8], std::make_pair(0, kData + 128));        // row 1, second data unit on disk 0
    raid->Release();

    // No extents, a missing member, a stripe unit of 0: no bytes, no success.
    CommonPartition* empty = disks.Volume(2, 0, {});
    // ok and got still hold the RAID-5 read's success and byte count, so the call has to overwrite
    // both to pass.
    ReadVolume(empty, 0, 1, &ok, &got);
    EXPECT_FALSE(ok);
    EXPECT_EQ(got, 0u);
    empty->Release();
    CommonPartition* missing = disks.Volume(2, 0, {{0, 100, 0, 0}});
    // Stands in for an absent member. The file is released first so it isn't leaked, and the entry
    // is then set to null so the volume doesn't release it a second time.
    missing->diskFiles["disk0"]->Release();
    missing->diskFiles["disk0"] = nullptr;
    ReadVolume(missing, 0, 1, &ok, &got);
    EXPECT_FALSE(ok);
    missing->Release();
    CommonPartition* noUnit = disks.Volume(1, 0, {{0, 100, 0, 0}, {0, 100, 1, 0}});
    ReadVolume(noUnit, 0, 1, &ok, &got);
    EXPECT_FALSE(ok);
    noUnit->Release();
}

#ifndef _WIN32
// Positions past 4 GiB on a member: volume byte 10 GiB of a two-disk stripe
// with 64 KiB units lies 5 GiB into disk 0's data area.
TEST(DynamicRead, StripedPositionsPastFourGiB) {
    std::string a = ScratchPath("big0.img"), b = ScratchPath("big1.img");
    // 10 GiB is 163840 units of 64 KiB. The even number means disk 0, and row 81920 times 64 KiB
    // is 5 GiB. An offset cut to 32 bits would land at 1 GiB instead.
    const uint64_t at = kDynamicDataStart + (5ull << 30);
    {
        WindowsFile* f = OpenWindowsFile(a, true);
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> sector(512, 0x5A);
        uint32_t written = 0;
        // Seeking past the end and writing one sector leaves a hole before it, so the file takes
        // little room where the file system supports sparse files.
        f->Seek(at);
        f->Write(sector.data(), 512, &written);
        f->Release();
        // The one sector read below lies on disk 0, so an empty file will do for disk 1.
        WriteWholeFile(b, {});
    }
    LDMPartProperty dyn;
    dyn.volume.layout = 1;
    dyn.volume.stripeSize = 128;
    PartionComponent c;
    // 2 to the power of 21 sectors make 1 GiB, so each member gives 6 GiB and the volume 12 GiB.
    c.size = 6ull << 21;
    c.diskId = "a";
    dyn.volume.components.push_back(c);
    c.diskId = "b";
    dyn.volume.components.push_back(c);
    dyn.disks["a"] = a;
    dyn.disks["b"] = b;
    CommonPartition v(PartProperty("part1", dyn, 0, 12ull << 30, 4, 2));
    std::vector<uint8_t> buffer(512, 0);
    uint32_t got = 0;
    EXPECT_TRUE(v.ReadSectors((10ull << 30) / 512, buffer.data(), 512, &got));
    // The buffer starts as zeros, and so does any hole in the file, so 0x5A can come only from the
    // sector written above.
    EXPECT_EQ(buffer[0], 0x5A);
    // The volume is a local object and is still alive at this point; POSIX systems allow a file to
    // be unlinked while it is open.
    std::remove(a.c_str());
    std::remove(b.c_str());
}
#endif
