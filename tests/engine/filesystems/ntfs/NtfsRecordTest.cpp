/*
 * Checks the NTFS reader against records and small volume images built byte by byte in the tests,
 * so the expected values can be worked out from the bytes. RecordBuilder appends attributes at a
 * moving position and OnDisk returns a stamped copy, which a test may damage before handing it to
 * NTFSFileRecord. Parse comes before the calls that look up names, runs or data. Two further tests
 * lay such records into an image, write it to a scratch file and open it through PartitionManager
 * to ask for free space or a file listing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "PartitionManager.h"
#include "TestSupport.h"
#include "filesystems/ntfs/NTFSFileRecord.h"
#include "filesystems/FileSystems.h"
#include "filesystems/ntfs/NtfsPartition.h"

namespace {

// Bytes go out one at a time, low byte first, so the result depends neither on the host's byte
// order nor on the alignment of p: Put16(p, 0x1234) stores 34 12.
void Put16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF, p[1] = v >> 8; }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i)); }
void Put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i)); }
// Where the record's second attribute begins.
uint8_t* Second(std::vector<uint8_t>& r) { return &r[0x38 + (r[0x3C] | (r[0x3D] << 8))]; }

// A 1024-byte record as a file system writes it: attributes appended in order,
// then the update sequence number stamped over the end of each 512-byte half.
class RecordBuilder {
public:
    // The update sequence array sits at 0x30 with 3 entries, the number itself and one saved word
    // for each 512-byte half. It ends at 0x35, so the first attribute goes to the next multiple of
    // eight, 0x38, where position also starts.
    explicit RecordBuilder(uint32_t number, uint16_t flags = 1) : bytes(1024, 0), position(0x38) {
        std::memcpy(bytes.data(), "FILE", 4);
        Put16(&bytes[4], 0x30);
        Put16(&bytes[6], 3);
        Put16(&bytes[0x14], 0x38);
        Put16(&bytes[0x16], flags);
        Put32(&bytes[0x2C], number);
    }
    // A resident attribute with the value at offset 0x18.
    RecordBuilder& Resident(uint32_t type, const std::vector<uint8_t>& value) {
        // Header plus value, rounded up to a multiple of eight. A five-letter name has a value of
        // 0x42 + 10 = 76 bytes, so 24 + 76 = 100 becomes 104.
        uint32_t length = (0x18 + static_cast<uint32_t>(value.size()) + 7) & ~7u;
        uint8_t* h = &bytes[position];
        Put32(h, type);
        Put32(h + 4, length);
        Put32(h + 0x10, static_cast<uint32_t>(value.size()));
        Put16(h + 0x14, 0x18);
        std::memcpy(h + 0x18, value.data(), value.size());
        position += length;
        return End();
    }
    // An attribute whose data lies in clusters, described by the run list in pairs. lastVcn is
    // inclusive, so 24 clusters give 23. The first VCN at 0x10 stays zero; a piece that starts
    // later must have it patched in afterwards.
    RecordBuilder& NonResident(uint32_t type, const std::vector<uint8_t>& pairs, uint64_t lastVcn,
                               uint64_t allocated, uint64_t size, uint64_t initialized) {
        // The extra 1 reserves the zero byte that ends a run list; the buffer is zero-filled, so
        // it needs no write. Seven bytes of pairs give 64 + 7 + 1 = 72, already a multiple of
        // eight.
        uint32_t length = (0x40 + static_cast<uint32_t>(pairs.size()) + 1 + 7) & ~7u;
        uint8_t* h = &bytes[position];
        Put32(h, type);
        Put32(h + 4, length);
        h[8] = 1;
        Put64(h + 0x18, lastVcn);
        Put16(h + 0x20, 0x40);
        Put64(h + 0x28, allocated);
        Put64(h + 0x30, size);
        Put64(h + 0x38, initialized);
        std::memcpy(h + 0x40, pairs.data(), pairs.size());
        position += length;
        return End();
    }
    RecordBuilder& Name(const std::string& name, uint64_t parent, uint8_t space = 1) {
        std::vector<uint8_t> v(0x42 + 2 * name.size(), 0);
        // The low 48 bits hold the parent's record number and the top 16 its sequence number, so a
        // reader has to mask off the 3 to get the parent back.
        Put64(&v[0], parent | (uint64_t(3) << 48));
        // The length counts UTF-16 units, not bytes, and has one byte to fit in, so names stay at
        // 255 characters or fewer. The loop below fills just the low byte of each unit, which is
        // enough for ASCII.
        v[0x40] = static_cast<uint8_t>(name.size());
        v[0x41] = space;
        for (size_t i = 0; i < name.size(); ++i) v[0x42 + 2 * i] = static_cast<uint8_t>(name[i]);
        return Resident(0x30, v);
    }
    // Writes the end marker without moving position, so the next attribute overwrites it and the
    // record is well ended after any number of appends. Attributes and marker together must fit in
    // the 1024 bytes, as position is not checked.
    RecordBuilder& End() {
        Put32(&bytes[position], 0xFFFFFFFF);
        return *this;
    }
    // Works on a copy, so the builder keeps its unstamped bytes and can be extended or written out
    // again.
    std::vector<uint8_t> OnDisk(uint16_t usn = 0x0007) const {
        std::vector<uint8_t> disk = bytes;
        Put16(&disk[0x30], usn);
        for (int half = 0; half < 2; ++half) {
            // The real bytes at 510 and 1022 must be saved at 0x32 and 0x34 before the stamp
            // covers them; the other way round they would be lost and no reader could restore
            // them.
            std::memcpy(&disk[0x32 + 2 * half], &disk[510 + 512 * half], 2);
            Put16(&disk[510 + 512 * half], usn);
        }
        return disk;
    }

    std::vector<uint8_t> bytes;
    uint32_t position;
};

// GetFileName returns a size in bytes that includes the closing zero unit, which is why the loop
// stops while i + 2 is still below n. Keeping one byte per unit makes this fit for ASCII names
// only.
std::string NameOf(NTFSFileRecord& record) {
    uint8_t buffer[600];
    uint32_t n = record.GetFileName(buffer, sizeof buffer);
    std::string out;
    for (uint32_t i = 0; i + 2 < n; i += 2) out += static_cast<char>(buffer[i]);
    return out;
}

// The position of the walk is kept by the record, not by the caller, so two walks over one record
// must not be interleaved.
uint32_t CountAttributes(NTFSFileRecord& record, uint32_t type) {
    uint32_t n = 0;
    for (AttrBase* a = record.GetFirstAttribute(type); a; a = record.GetNextAttribute(type)) ++n;
    return n;
}

}  // namespace

TEST(NtfsRecord, ParseStopsWhereTheRecordSaysSo) {
    struct Case {
        const char* what;
        // A plain function pointer, so the damage lambdas can capture nothing and work only on the
        // bytes passed in. They run on the stamped copy.
        void (*damage)(std::vector<uint8_t>&);
        bool parses;
        uint32_t names;
    } cases[] = {
        {"intact", [](std::vector<uint8_t>&) {}, true, 2},
        {"first attribute past the record", [](std::vector<uint8_t>& r) { Put16(&r[0x14], 1030); }, false, 0},
        {"second attribute runs past the end",
         [](std::vector<uint8_t>& r) { Put32(Second(r) + 4, 2000); }, true, 1},
        {"unknown type after the first", [](std::vector<uint8_t>& r) { Put32(Second(r), 0x1000); }, false, 1},
        {"zero length", [](std::vector<uint8_t>& r) { Put32(&r[0x38 + 4], 0); }, false, 0},
        {"not a record", [](std::vector<uint8_t>& r) { r[0] = 'B'; }, false, 0},
    };
    // A failed Parse does not mean an empty record: attributes accepted before the bad one remain
    // countable, as in the unknown type case, which fails with one name. A second attribute that
    // is too long, by contrast, just ends the list and Parse still succeeds.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = RecordBuilder(40).Name("first-name.txt", 5).Name("second.txt", 5).OnDisk();
        c.damage(bytes);
        NTFSFileRecord record(bytes.data());
        EXPECT_EQ(record.Parse(NtfsReaderMask), c.parses) << c.what;
        EXPECT_EQ(CountAttributes(record, 0x30), c.names) << c.what;
    }
}

TEST(NtfsRecord, BestNameAndItsOwnParent) {
    // A DOS name and its Win32 twin: the Win32 one, with its length plus the zero unit.
    std::vector<uint8_t> pair =
        RecordBuilder(41).Name("LONGFI~1.TXT", 5, 2).Name("Long file name.txt", 5, 1).OnDisk();
    NTFSFileRecord twins(pair.data());
    ASSERT_TRUE(twins.Parse(NtfsReaderMask));
    EXPECT_EQ(NameOf(twins), "Long file name.txt");
    // 18 characters and the zero unit, so the length is in units here, while GetFileName counts
    // bytes.
    EXPECT_EQ(twins.GetFileNameLength(), 19u);

    // Hard links in two folders: the parent is the one of the name that is shown.
    std::vector<uint8_t> links = RecordBuilder(42).Name("longer-link.txt", 70).Name("b.txt", 71).OnDisk();
    NTFSFileRecord linked(links.data());
    ASSERT_TRUE(linked.Parse(NtfsReaderMask));
    EXPECT_EQ(NameOf(linked), "longer-link.txt");
    // The longer name wins although both are in the same name space, and the parent must come from
    // that same attribute. The result is the bare record number, without the sequence number that
    // Name put in the top bits.
    EXPECT_EQ(linked.GetParentReference(), 70u);

    // Only DOS names: no usable name.
    std::vector<uint8_t> dos = RecordBuilder(43).Name("A~1.TXT", 5, 2).OnDisk();
    NTFSFileRecord dosOnly(dos.data());
    ASSERT_TRUE(dosOnly.Parse(NtfsReaderMask));
    EXPECT_EQ(dosOnly.GetFileNameLength(), 0u);

    // A name length beyond its value is held to the value.
    std::vector<uint8_t> longName = RecordBuilder(44).Name("abc", 5).OnDisk();
    // Attribute start, value offset, then the length byte inside the value. The name now claims
    // 200 units, but its value of 0x42 + 6 bytes holds 3, so 3 plus the zero unit is the most that
    // may be reported.
    longName[0x38 + 0x18 + 0x40] = 200;
    NTFSFileRecord bounded(longName.data());
    ASSERT_TRUE(bounded.Parse(NtfsReaderMask));
    EXPECT_LE(bounded.GetFileNameLength(), 4u);
}

TEST(NtfsRecord, RunListsDecodeAndStopAtBadPairs) {
    // The low half of a pair's first byte gives the number of length bytes, the high half the
    // number of offset bytes, and offsets are signed steps from the previous run. In the first
    // case 0x21 gives length 0x10 and offset 0x0100, so 16 clusters at 256; then 0x11 gives 8
    // clusters at 256 - 16 = 240. A limit of 0 sets no bound on the clusters.
    struct Case {
        const char* what;
        std::vector<uint8_t> pairs;
        uint64_t limit;
        std::vector<std::pair<uint64_t, uint64_t>> extents;
    } cases[] = {
        {"two pairs", {0x21, 0x10, 0x00, 0x01, 0x11, 0x08, 0xF0}, 0, {{256, 16}, {240, 8}}},
        {"a pair without offset bytes is a hole", {0x21, 0x10, 0x00, 0x01, 0x01, 0x02, 0x11, 0x04, 0x20}, 1000,
         {{256, 16}, {NtfsHoleCluster, 2}, {288, 4}}},
        {"nine length bytes end the list", {0x21, 0x10, 0x00, 0x01, 0x19, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, {{256, 16}}},
        {"a negative cluster ends the list", {0x21, 0x10, 0x00, 0x01, 0x21, 0x08, 0x00, 0xF0}, 0, {{256, 16}}},
        {"runs past the volume are cut", {0x21, 0x10, 0x00, 0x01, 0x21, 0x08, 0x00, 0x10}, 1000, {{256, 16}}},
        {"a huge length ends the list", {0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01}, 1000, {}},
    };
    // A hole does not move the base for the next offset: after 256 and a hole, a step of 0x20
    // leads to 288. The negative case steps by 0xF000, or -4096, to -3840, and the cut one by
    // 0x1000 to 4352, above the limit of 1000. Runs decoded before a bad pair are kept.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = RecordBuilder(50).NonResident(0x80, c.pairs, 23, 24 * 4096, 1000, 1000).OnDisk();
        NTFSFileRecord record(bytes.data());
        ASSERT_TRUE(record.Parse(NtfsReaderMask)) << c.what;
        FileDataList* list = record.GetDataRuns(c.limit);
        std::vector<std::pair<uint64_t, uint64_t>> got;
        for (FileDataList* e = list; e; e = e->next) got.push_back({e->start, e->length});
        EXPECT_EQ(got, c.extents) << c.what;
        // The caller owns the chain and frees it. Where no run is expected, list is null here.
        FileDataList::DeleteChain(&list);
    }
    // A data size above the allocated size reports the initialized size.
    std::vector<uint8_t> odd = RecordBuilder(51).NonResident(0x80, {0x11, 0x01, 0x10}, 0, 4096, 9999, 300).OnDisk();
    NTFSFileRecord record(odd.data());
    ASSERT_TRUE(record.Parse(NtfsReaderMask));
    EXPECT_EQ(record.GetDataSize(), 300u);
    EXPECT_FALSE(record.IsDataResident());
}

TEST(NtfsRecord, FixupsRestoreTheSectorEnds) {
    // The 600 bytes start at 184 (0x38, 104 for the name attribute, 0x18 for the header), so they
    // cross the stamped bytes at 510. The comparison can only succeed if the saved word was put
    // back; the two assertions on offset keep that true if the layout changes.
    std::vector<uint8_t> value(600);
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 13 + 1);
    RecordBuilder builder(60);
    builder.Name("r.bin", 5).Resident(0x80, value);
    std::vector<uint8_t> disk = builder.OnDisk();
    NTFSFileRecord record(disk.data());
    ASSERT_TRUE(record.Parse(NtfsReaderMask));
    ASSERT_TRUE(record.IsDataResident());
    uint32_t offset = record.GetResidentDataOffset();
    ASSERT_LT(offset, 510u);
    ASSERT_GT(offset + value.size(), 510u);
    EXPECT_EQ(std::memcmp(record.GetBytes() + offset, value.data(), value.size()), 0);
    EXPECT_TRUE(record.IsHalfFixed(0));
    EXPECT_EQ(record.GetFixupSource(0), 0x32u);

    // A torn half (its end does not hold the sequence number) stays as read.
    disk[510] ^= 0xFF;
    // This record is built from the same buffer, so the first one must have left its stamps in
    // place: half 1 counts as fixed only while the number still stands at 1022. No Parse is needed
    // to ask about the halves.
    NTFSFileRecord torn(disk.data());
    EXPECT_FALSE(torn.IsHalfFixed(0));
    EXPECT_TRUE(torn.IsHalfFixed(1));
}

TEST(NtfsVolume, BootSectorFields) {
    // mftCluster is given in clusters but mftStart comes back in sectors: 786432 * 8 = 6291456.
    // For 0xF5, which is -11 as a signed byte, a cluster has 2^11 = 2048 sectors, or 1 MiB. In the
    // last row the low half of the count is 0x10, hence 16 sectors.
    struct Case {
        uint8_t perCluster;
        uint64_t mftCluster;
        uint64_t totalSectors;
        uint32_t clusterSize;
        uint64_t mftStart;
        uint64_t totalBytes;
    } cases[] = {
        {8, 786432, 1000000, 4096, 6291456, 512000000},
        {1, 4, 2048, 512, 4, 1048576},
        {0x80, 2, 4096, 65536, 256, 2097152},
        // Above 64 KiB the byte is a negative power of two: 0xF8 is 2^8 sectors.
        {0xF8, 3, 8192, 131072, 768, 4194304},
        {0xF5, 1, 8192, 1048576, 2048, 4194304},
        // Only the low half of the sector count is read.
        {8, 4, 0x100000010ull, 4096, 32, 16 * 512},
    };
    for (const Case& c : cases) {
        uint8_t sector[512] = {0};
        sector[13] = c.perCluster;
        Put64(sector + 40, c.totalSectors);
        Put64(sector + 48, c.mftCluster);
        uint64_t mftStart = 0, totalBytes = 0;
        uint32_t clusterSize = 0;
        ASSERT_TRUE(ParseNtfsBootSector(sector, &mftStart, &clusterSize, &totalBytes));
        EXPECT_EQ(clusterSize, c.clusterSize) << int(c.perCluster);
        EXPECT_EQ(mftStart, c.mftStart) << int(c.perCluster);
        EXPECT_EQ(totalBytes, c.totalBytes) << int(c.perCluster);
    }
    // A null sector is refused before the output pointers, also null here, are written through.
    EXPECT_FALSE(ParseNtfsBootSector(nullptr, nullptr, nullptr, nullptr));
}

TEST(NtfsVolume, FreeSpaceStopsAtTheLastCluster) {
    // 64 clusters of 4 KiB, 40 of them in the volume; $MFT at cluster 1, $Bitmap's data at cluster 10.
    std::vector<uint8_t> image(64 * 4096, 0);
    image[13] = 8;
    Put64(&image[40], 40 * 8);
    Put64(&image[48], 1);
    std::vector<uint8_t> bitmapRecord =
        RecordBuilder(6).Name("$Bitmap", 5).NonResident(0x80, {0x11, 0x01, 0x0A}, 0, 4096, 5, 5).OnDisk();
    // Cluster 1 is sector 8, and record 6 lies 6 * 2 = 12 sectors into the table.
    std::memcpy(&image[(8 + 12) * 512], bitmapRecord.data(), 1024);
    // Clusters 0-3 and 8-39 in use; the bitmap's other bits lie past the volume.
    image[10 * 4096] = 0x0F;
    for (int i = 1; i <= 4; ++i) image[10 * 4096 + i] = 0xFF;
    std::string path = testsupport::ScratchPath("ntfs_bitmap.img");
    testsupport::WriteWholeFile(path, image);
    static Partition* volume = nullptr;
    ASSERT_TRUE(PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, image.size(), 4, 0),
                                                              &volume));
    SectionDatas* free = nullptr;
    EXPECT_TRUE(volume->GetFreeSections(&free, nullptr, nullptr));
    ASSERT_NE(free, nullptr);
    ASSERT_EQ(free->extents.size(), 1u);
    // Extents are in sectors: the one free range, clusters 4-7, becomes sectors 32 to 63. Clusters
    // 40-63 have clear bits too, but lie past the volume's 320 sectors and must not appear.
    EXPECT_EQ(free->extents[0].first, 32u);
    EXPECT_EQ(free->extents[0].count, 32u);
    EXPECT_EQ(free->total, 32u);
    free->Release();

    // Without a $Bitmap record nothing tells what is free: the whole volume is listed.
    image[(8 + 12) * 512] = 0;
    testsupport::WriteWholeFile(path, image);
    free = nullptr;
    EXPECT_TRUE(volume->GetFreeSections(&free, nullptr, nullptr));
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->total, image.size() / 512);
    free->Release();
    std::remove(path.c_str());
}

// A table whose runs go on in an extension record: the records in its second
// piece are listed too.
TEST(NtfsQuickScan, TableInExtensionRecordsIsReadWhole) {
    const uint32_t cluster = 4096;
    std::vector<uint8_t> image(64 * cluster, 0);
    image[13] = 8;
    Put64(&image[40], 64 * 8);
    Put64(&image[48], 4);
    // Takes a byte offset within the table, so record n goes to n * 1024. Record 40 is at byte
    // 40960, VCN 10, and so lands in cluster 42.
    auto place = [&](uint64_t vcnByte, const std::vector<uint8_t>& record) {
        // VCN 0-7 at clusters 4-11, VCN 8-11 at clusters 40-43.
        uint64_t vcn = vcnByte / cluster;
        uint64_t lcn = vcn < 8 ? 4 + vcn : 40 + (vcn - 8);
        std::memcpy(&image[lcn * cluster + vcnByte % cluster], record.data(), 1024);
    };
    // $ATTRIBUTE_LIST: $DATA from VCN 0 in record 0, from VCN 8 in record 16.
    std::vector<uint8_t> list(64, 0);
    // Each entry is 32 bytes: type, entry length, name offset 0x1A with no name, first VCN of the
    // piece, and the record holding it with sequence number 1 in the top bits.
    for (int i = 0; i < 2; ++i) {
        uint8_t* e = &list[32 * i];
        Put32(e, 0x80);
        Put16(e + 4, 32);
        e[7] = 0x1A;
        Put64(e + 8, i ? 8 : 0);
        Put64(e + 0x10, (i ? 16 : 0) | (uint64_t(1) << 48));
    }
    // This piece maps VCN 0-7 only, while its sizes cover all 12 clusters. It holds records 0-31,
    // so extension record 16 can be reached before the rest of the table is known.
    place(0, RecordBuilder(0).Name("$MFT", 5).Resident(0x20, list)
                 .NonResident(0x80, {0x11, 0x08, 0x04}, 7, 12 * cluster, 12 * cluster, 12 * cluster).OnDisk());
    RecordBuilder extension(16);
    // The reference to the base record, here record 0 with sequence number 1, marks this as an
    // extension. It has no name of its own and is not among the expected files.
    Put64(&extension.bytes[0x20], uint64_t(1) << 48);
    extension.NonResident(0x80, {0x11, 0x04, 0x28}, 11, 0, 0, 0);
    std::vector<uint8_t> extensionBytes = extension.OnDisk();
    // Sets the first VCN of the piece to 8, which NonResident leaves at zero. Patching after
    // OnDisk works because this offset is not under a stamp.
    Put64(&extensionBytes[0x38 + 0x10], 8);
    place(16 * 1024, extensionBytes);
    place(20 * 1024, RecordBuilder(20).Name("near.txt", 5).Resident(0x80, {'n'}).OnDisk());
    place(40 * 1024, RecordBuilder(40).Name("far.txt", 5).Resident(0x80, {'f'}).OnDisk());

    std::string path = testsupport::ScratchPath("ntfs_mftlist.img");
    testsupport::WriteWholeFile(path, image);
    static Partition* volume = nullptr;
    ASSERT_TRUE(PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, image.size(), 4, 0),
                                                              &volume));
    CRecoverScanResult result(nullptr, nullptr);
    RunNtfsParser(volume, nullptr, nullptr, &result);
    std::remove(path.c_str());
    ASSERT_EQ(result.roots.size(), 1u);
    std::set<std::string> names;
    for (FileNode* c = result.roots[0]->firstChild; c; c = c->nextSibling) {
        std::string n;
        for (uint32_t i = 0; i + 2 < c->name.length; i += 2) n += static_cast<char>(c->name.bytes[i]);
        names.insert(n);
    }
    // far.txt is record 40, beyond the 32 records of the first piece, so it shows up only if the
    // second run list was followed.
    EXPECT_EQ(names, (std::set<std::string>{"$MFT", "near.txt", "far.txt"}));
}
