/*
 * Pins down the scan file format byte by byte and checks that saved trees load back unchanged. One
 * list of NodeSpec values feeds two independent paths: BuildTree makes live nodes for the engine
 * to save, and GoldenSection spells out the bytes expected for them, so an error shared by saving
 * and loading still shows. A file is a header, then one section per root with a volume descriptor
 * and its node records, then an optional count of unreadable sectors. Other tests cut, cancel or
 * alter such files, and the last one takes real images through scan, save, load and recovery.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "File.h"
#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "KVArchive.h"
#include "varnis/Partition.h"
#include "RecoverImp.h"
#include "ScanFile.h"
#include "TestSupport.h"
#include "filesystems/hfsplus/HFSPlusPartition.h"

using testsupport::ReadWholeFile;
using testsupport::ScratchPath;
using testsupport::WriteWholeFile;

namespace {

// Bytes of a scan file spelled out field by field, independent of the engine's serialisers.
struct Bytes {
    // Integers go in lowest byte first, so u32(0x01020304) appends 04 03 02 01. Each appending
    // method returns the object, so a record can be written as one chain in field order. A tag
    // takes exactly four characters and no terminator, while str stores a length that counts its
    // closing zero: "part1" is the length 6, five characters and a 0.
    std::vector<uint8_t> b;
    Bytes& tag(const char* t) { b.insert(b.end(), t, t + 4); return *this; }
    Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
    Bytes& u16(uint16_t v) { for (int i = 0; i < 2; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
    Bytes& u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
    Bytes& u64(uint64_t v) { for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
    Bytes& str(const std::string& s) {
        u32(uint32_t(s.size() + 1));
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
    Bytes& raw(const void* p, size_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
    size_t size() const { return b.size(); }
};

struct Extent {
    uint64_t start, length;
};

// Plain values from which both a live node and its stored record are made. The length of the name
// is in bytes, so a UTF-16 name of three characters counts 6.
struct NodeSpec {
    std::string name;  // bytes as stored
    bool narrow;
    bool deleted, directory;
    uint64_t size, created, modified, accessed, depth, id, parentId, dataOffset;
    std::vector<Extent> extents;
};

// The node comes back without a volume or a parent, and the caller has to attach or release it.
FileNode* MakeNode(const NodeSpec& s) {
    FileNode* n = new FileNode();
    n->name.narrow = s.narrow ? 1 : 0;
    n->name.Append(s.name.data(), uint32_t(s.name.size()));
    n->deleted = s.deleted;
    n->directory = s.directory;
    n->size = s.size;
    n->created = s.created;
    n->modified = s.modified;
    n->accessed = s.accessed;
    n->depth = s.depth;
    n->id = s.id;
    n->parentId = s.parentId;
    n->dataOffset = s.dataOffset;
    // Pointing at the link to fill next keeps the extents in the order of the spec, also for the
    // first one.
    FileDataList** tail = &n->extents;
    for (const Extent& e : s.extents) {
        *tail = new FileDataList(e.start, e.length);
        tail = &(*tail)->next;
    }
    return n;
}

// Expected stored form of a node. The field order differs from NodeSpec: depth comes after the ids
// and dataOffset. The byte between deleted and directory is written as 1 for each node, and
// ExpectSameNode looks for it in flag after loading. With an empty name and no extents the record
// takes 2 + 1 + 3 + 64 + 4 = 74 bytes.
void NodeRecord(Bytes& out, const NodeSpec& s) {
    out.u16(uint16_t(s.name.size())).u8(s.narrow ? 1 : 0).raw(s.name.data(), s.name.size());
    out.u8(s.deleted).u8(1).u8(s.directory);
    out.u64(s.size).u64(s.created).u64(s.modified).u64(s.accessed);
    out.u64(s.id).u64(s.parentId).u64(s.dataOffset).u64(s.depth);
    out.u32(uint32_t(s.extents.size()));
    for (const Extent& e : s.extents) out.u64(e.start).u64(e.length);
}

// The explicit length of 6 is needed because the name holds zero bytes; without it the string
// would end after the first byte.
const std::string kUtf16Name("\xe9\x00t\x00\xe9\x00", 6);  // "été" in UTF-16LE

// Root "NTFS0"; children a.txt, the deleted UTF-16 "été", a file of three
// extents, directory "sub"; sub holds "inner.bin".
std::vector<NodeSpec> GoldenSpecs(uint64_t idBase) {
    // The position in this list matters, since BuildTree and GoldenSection link entries by index.
    // idBase sets the ids of one root's nodes apart from another's, but the parentId of the root's
    // children stays 5, so with idBase 100 it no longer matches the root's id of 105. These ids
    // are data to be carried through, not what shapes the tree. The extents of frag.dat are out of
    // disk order on purpose and add up to its size of 1636.
    return {
        {"NTFS0", true, false, true, 0, 0, 0, 0, 1, 5 + idBase, 0, 0, {}},
        {"a.txt", true, false, false, 5, 1000, 2000, 3000, 1, 64 + idBase, 5, 8192, {}},
        {kUtf16Name, false, true, false, 700, 1, 2, 3, 2, 65 + idBase, 5, 16384, {}},
        {"frag.dat", true, false, false, 1536 + 100, 4, 5, 6, 7, 66 + idBase, 5, 0,
         {{20480, 512}, {12288, 1024}, {28672, 100}}},
        {"sub", true, false, true, 0, 7, 8, 9, 1, 67 + idBase, 5, 0, {}},
        {"inner.bin", true, false, false, 512, 10, 11, 12, 1, 68 + idBase, 67 + idBase, 24576, {}},
    };
}

// Expects the six entries of GoldenSpecs. Each node gets the same volume, and the root is returned
// as the handle to the whole tree.
FileNode* BuildTree(const std::vector<NodeSpec>& s, Partition* volume) {
    std::vector<FileNode*> n;
    for (const NodeSpec& spec : s) {
        n.push_back(MakeNode(spec));
        n.back()->volume = volume;
    }
    // Entries 1 to 4 become children of the root in list order, and entry 5 goes under entry 4,
    // the directory "sub". The parents table in GoldenSection describes the same shape.
    for (int i = 1; i <= 4; ++i) n[0]->AddChild(n[i]);
    n[4]->AddChild(n[5]);
    return n[0];
}

// Expected stored form of a volume: three 32-bit numbers, of which the third is 0, then path,
// start, length and name.
void Descriptor(Bytes& out, const PartProperty& p) {
    out.u32(p.type).u32(p.kind).u32(0).str(p.path).u64(p.start).u64(p.length).str(p.name);
}

struct SectionOffsets {
    // Counted from the start of the buffer, so with a header in front these are offsets into the
    // whole file. The truncation test uses them to tell how many records survive a cut.
    std::vector<size_t> recordEnds;  // byte offset just past each complete record
};

// One root section, records in the order the file keeps them.
void GoldenSection(Bytes& out, const PartProperty& p, const std::vector<NodeSpec>& s, SectionOffsets* offsets,
                   bool rootOnly = false) {
    out.tag("RCPT");
    Descriptor(out, p);
    // Record ids count up from 0 within a section and are separate from the ids stored in the
    // nodes. A parent is named by its record id, with 0xFFFFFFFF for the root, so inner.bin,
    // record 5, names record 4.
    const uint32_t ids[] = {0, 1, 2, 3, 4, 5};
    const uint32_t parents[] = {0xFFFFFFFFu, 0, 0, 0, 0, 4};
    for (int i = 0; i < 6; ++i) {
        out.tag("RCFL").u32(ids[i]).u32(parents[i]);
        NodeRecord(out, s[i]);
        if (offsets) offsets->recordEnds.push_back(out.size());
        // Stops after the root's record, which is the form a cancelled save leaves.
        if (rootOnly) break;
    }
}

// A scan file held in memory, read as the loader reads a file.
class MemoryFile : public File {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes) : bytes(std::move(bytes)), at(0) {}
    bool IsOpen() override { return true; }
    bool Tell(uint64_t* position) override {
        *position = at;
        return true;
    }
    bool GetSize(uint64_t* size) override {
        *size = bytes.size();
        return true;
    }
    bool Read(void* buffer, uint32_t count, uint32_t* got) override {
        // A request past the end is cut to what is left, and the call then returns false with the
        // short count. With 8 bytes, a position of 5 and a request for 8, it copies 3 and fails.
        // The position thus never passes the size, which keeps the subtraction from wrapping.
        uint32_t n = uint32_t(std::min<uint64_t>(count, bytes.size() - at));
        // At the end of the data there is no element to take the address of, so an empty read must
        // skip the copy.
        if (n) std::memcpy(buffer, &bytes[at], n);
        at += n;
        if (got) *got = n;
        return n == count;
    }
    std::vector<uint8_t> bytes;
    size_t at;
};

class RecordingSink : public IRecoverSink {
public:
    void OnProgress(double percent) override { values.push_back(percent); }
    std::vector<double> values;
};

// Saves through an engine of its own and returns the contents of the file. The result stays with
// the caller.
std::vector<uint8_t> SaveToBytes(CRecoverScanResult* result, const char* cancel = nullptr,
                                 IRecoverSink* sink = nullptr) {
    RecoverImp engine;
    std::string path = ScratchPath("save.scn");
    // Without this, a save that writes nothing could pass off the bytes of an earlier one as its
    // own.
    std::remove(path.c_str());
    engine.SaveScanResult(result, &path, cancel, sink);
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::remove(path.c_str());
    return bytes;
}

// Volumes of a loaded file live on by design (nodes point at them); tests free them.
void ReleaseWithVolumes(CRecoverScanResult* result) {
    if (!result) return;
    // The volumes must be collected while the roots still exist and released after the nodes that
    // point at them. The set makes sure that a volume shared by several roots is released once.
    std::set<Partition*> volumes;
    for (FileNode* root : result->roots)
        if (root) volumes.insert(root->volume);
    result->Release();
    for (Partition* v : volumes)
        if (v) v->Release();
}

// With no result passed in, the loader is expected to make one, which the caller then owns. With
// one passed in, the loaded roots are added to it and the same pointer comes back, so callers may
// ignore the return value.
CRecoverScanResult* LoadBytes(const std::vector<uint8_t>& bytes, IRecoverSink* sink = nullptr,
                              CRecoverScanResult* into = nullptr) {
    RecoverImp engine;
    std::string path = ScratchPath("load.scn");
    WriteWholeFile(path, bytes);
    CRecoverScanResult* result = into;
    EXPECT_TRUE(engine.LoadScanResult(&path, &result, nullptr, sink));
    std::remove(path.c_str());
    return result;
}

// A failed ASSERT leaves this function but not the calling test, so later nodes are still
// compared.
void ExpectSameNode(const FileNode* a, const NodeSpec& s) {
    ASSERT_EQ(a->name.length, s.name.size()) << s.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->name.bytes), a->name.length), s.name);
    EXPECT_EQ(a->name.narrow, s.narrow ? 1 : 0);
    EXPECT_EQ(a->deleted, s.deleted ? 1 : 0);
    EXPECT_EQ(a->flag, 1);
    EXPECT_EQ(a->directory, s.directory ? 1 : 0);
    EXPECT_EQ(a->size, s.size);
    EXPECT_EQ(a->created, s.created);
    EXPECT_EQ(a->modified, s.modified);
    EXPECT_EQ(a->accessed, s.accessed);
    EXPECT_EQ(a->depth, s.depth);
    EXPECT_EQ(a->id, s.id);
    EXPECT_EQ(a->parentId, s.parentId);
    EXPECT_EQ(a->dataOffset, s.dataOffset);
    std::vector<Extent> got;
    for (FileDataList* e = a->extents; e; e = e->next) got.push_back({e->start, e->length});
    // The counts must agree first, because the loop indexes the expected list by the positions of
    // the actual one.
    ASSERT_EQ(got.size(), s.extents.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].start, s.extents[i].start);
        EXPECT_EQ(got[i].length, s.extents[i].length);
    }
}

// Checks links as well as fields: each child must point back to the root and share its volume, and
// inner.bin must be the single child of "sub". Child i corresponds to entry i + 1, since entry 0
// is the root.
void ExpectGoldenTree(FileNode* root, const std::vector<NodeSpec>& s, Partition* volume) {
    ExpectSameNode(root, s[0]);
    std::vector<FileNode*> kids;
    for (FileNode* c = root->firstChild; c; c = c->nextSibling) {
        kids.push_back(c);
        EXPECT_EQ(c->parent, root);
        EXPECT_EQ(c->volume, volume);
    }
    // Guards the fixed indexes used below.
    ASSERT_EQ(kids.size(), 4u);
    for (int i = 0; i < 4; ++i) ExpectSameNode(kids[i], s[i + 1]);
    ASSERT_NE(kids[3]->firstChild, nullptr);
    ExpectSameNode(kids[3]->firstChild, s[5]);
    EXPECT_EQ(kids[3]->firstChild->parent, kids[3]);
    EXPECT_EQ(kids[3]->firstChild->nextSibling, nullptr);
    EXPECT_EQ(root->volume, volume);
}

// A small image whose bytes the volumes read: byte i is i mod 253.
class ScanFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        image = ScratchPath("scanfile_volume.img");
        std::vector<uint8_t> bytes(64 * 1024);
        // As 512 mod 253 is 6, neighbouring sectors start with different values and a read of the
        // wrong one shows.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i % 253);
        WriteWholeFile(image, bytes);
        // The volume covers image bytes 4096 to 36863. The 4 is the file system type, which a
        // loaded volume must report again.
        property = PartProperty("part1", image, 4096, 32768, 4, 0);
        volume = new HFSPlusPartition(property);
    }
    void TearDown() override {
        volume->Release();
        std::remove(image.c_str());
    }
    // Each root gets ids 100 above those of the one before. The nodes point at the fixture's
    // volume, which TearDown releases, so such a result is given back with plain Release and not
    // with ReleaseWithVolumes.
    CRecoverScanResult* GoldenResult(int roots) {
        CRecoverScanResult* r = new CRecoverScanResult(nullptr, nullptr);
        for (int i = 0; i < roots; ++i) r->roots.push_back(BuildTree(GoldenSpecs(i * 100), volume));
        return r;
    }
    // The header holds the number of roots and the number of nodes, 6 for each root. With rootOnly
    // the header still announces all of them, 12 for two roots, although just two records follow.
    std::vector<uint8_t> GoldenBytes(int roots, SectionOffsets* offsets = nullptr, bool rootOnly = false) {
        Bytes b;
        b.tag("RCVY").u32(uint32_t(roots)).u64(6u * roots);
        for (int i = 0; i < roots; ++i) GoldenSection(b, property, GoldenSpecs(i * 100), offsets, rootOnly);
        return b.b;
    }

    std::string image;
    PartProperty property;
    HFSPlusPartition* volume;
};

}  // namespace

TEST_F(ScanFileTest, SavesTheDefinedBytesAndLoadsTheSameTree) {
    CRecoverScanResult* result = GoldenResult(1);
    EXPECT_EQ(SaveToBytes(result), GoldenBytes(1));
    result->Release();

    CRecoverScanResult* loaded = LoadBytes(GoldenBytes(1));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->roots.size(), 1u);
    Partition* v = loaded->roots[0]->volume;
    ASSERT_NE(v, nullptr);
    // The loaded volume must be of the same class as the one saved, not merely have equal
    // properties.
    EXPECT_NE(dynamic_cast<HFSPlusPartition*>(v), nullptr);
    EXPECT_EQ(v->GetFileSystemType(), 4u) << "the stored type stays whatever the class";
    EXPECT_EQ(v->GetProperty()->name, "part1");
    EXPECT_EQ(v->GetProperty()->path, image);
    EXPECT_EQ(v->GetProperty()->start, 4096u);
    EXPECT_EQ(v->GetProperty()->length, 32768u);
    ExpectGoldenTree(loaded->roots[0], GoldenSpecs(0), v);

    // The loaded volume opened its image again: sector 1 is image byte 4096 + 512.
    uint8_t sector[512];
    uint32_t got = 0;
    // The first argument is a sector number within the volume and the third a count in bytes. The
    // expected first byte is 4608 mod 253 = 54.
    ASSERT_TRUE(v->ReadSectors(1, sector, 512, &got));
    EXPECT_EQ(got, 512u);
    EXPECT_EQ(sector[0], uint8_t((4096 + 512) % 253));
    ReleaseWithVolumes(loaded);
}

TEST_F(ScanFileTest, TwoRootsRoundTripByteForByteAndAppendToAResult) {
    CRecoverScanResult* result = GoldenResult(2);
    std::vector<uint8_t> first = SaveToBytes(result);
    result->Release();
    EXPECT_EQ(first, GoldenBytes(2)) << "the second root starts again at record id 0";

    CRecoverScanResult* loaded = LoadBytes(first);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->roots.size(), 2u);
    // Saving what was loaded must reproduce the file, so nothing that the format stores may be
    // lost or reordered on the way in.
    EXPECT_EQ(SaveToBytes(loaded), first);
    ExpectGoldenTree(loaded->roots[1], GoldenSpecs(100), loaded->roots[1]->volume);

    // Loading into a result that already holds roots appends after them.
    FileNode* kept = loaded->roots[0];
    LoadBytes(GoldenBytes(1), nullptr, loaded);
    ASSERT_EQ(loaded->roots.size(), 3u);
    EXPECT_EQ(loaded->roots[0], kept);
    ExpectGoldenTree(loaded->roots[2], GoldenSpecs(0), loaded->roots[2]->volume);
    ReleaseWithVolumes(loaded);
}

// The count of sectors the scans could not read follows the last section as
// "RCUS" and a u64, only when there were any: the file of a sound scan keeps its
// bytes, a loader stops at that tag as at any tag but "RCPT", and a file without
// it reads as 0.
TEST_F(ScanFileTest, UnreadableSectorsFollowTheLastSectionWhenThereAreAny) {
    CRecoverScanResult* result = GoldenResult(2);
    // Larger than 32 bits can hold: a count cut to 32 bits on the way would come back as 7.
    const uint64_t count = (uint64_t(1) << 32) + 7;
    result->unreadableSectors = count;
    std::vector<uint8_t> bytes = SaveToBytes(result);
    Bytes trailed;
    trailed.b = GoldenBytes(2);
    trailed.tag("RCUS").u64(count);
    EXPECT_EQ(bytes, trailed.b);
    const char cancel = 1;
    EXPECT_EQ(SaveToBytes(result, &cancel), GoldenBytes(2, nullptr, true)) << "a cancelled save ends at the roots";
    result->Release();

    struct Case {
        // The three files are one with the full count, one without the tag, and one whose count
        // has 5 of its 8 bytes. The last must load both trees and report 0 rather than a partial
        // number.
        std::vector<uint8_t> file;
        uint64_t count;
    } cases[] = {
        {bytes, count},
        {GoldenBytes(2), 0},
        {std::vector<uint8_t>(bytes.begin(), bytes.end() - 3), 0},  // the count cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.size());
        CRecoverScanResult* loaded = LoadBytes(c.file);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->roots.size(), 2u);
        ExpectGoldenTree(loaded->roots[1], GoldenSpecs(100), loaded->roots[1]->volume);
        EXPECT_EQ(loaded->unreadableSectors, c.count);
        // Loading into a result adds its count to the result's.
        LoadBytes(c.file, nullptr, loaded);
        EXPECT_EQ(loaded->roots.size(), 4u);
        EXPECT_EQ(loaded->unreadableSectors, 2 * c.count);
        ReleaseWithVolumes(loaded);
    }

    // A result of a sound scan is saved as before.
    result = GoldenResult(1);
    EXPECT_EQ(result->unreadableSectors, 0u);
    EXPECT_EQ(SaveToBytes(result), GoldenBytes(1));
    result->Release();
}

TEST_F(ScanFileTest, ChildrenOfANodeNotFlaggedAsDirectoryAreSaved) {
    CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
    std::vector<NodeSpec> s = GoldenSpecs(0);
    // Entry 4 is "sub", which still has inner.bin below it. A save that went by the directory flag
    // would lose that node and give 5 instead of 6.
    s[4].directory = false;
    result->roots.push_back(BuildTree(s, volume));
    CRecoverScanResult* loaded = LoadBytes(SaveToBytes(result));
    result->Release();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->roots.size(), 1u);
    EXPECT_EQ(CountNodes(loaded->roots[0]), 6u);
    ReleaseWithVolumes(loaded);
}

TEST_F(ScanFileTest, CancelledSaveKeepsEveryRootRecordOnly) {
    CRecoverScanResult* result = GoldenResult(2);
    // Set before the save begins, so no children are written, yet each root still gets its section
    // and its own record.
    const char cancel = 1;
    std::vector<uint8_t> bytes = SaveToBytes(result, &cancel);
    result->Release();
    EXPECT_EQ(bytes, GoldenBytes(2, nullptr, true));
    CRecoverScanResult* loaded = LoadBytes(bytes);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->roots.size(), 2u);
    EXPECT_EQ(CountNodes(loaded->roots[1]), 1u);
    ReleaseWithVolumes(loaded);
}

TEST_F(ScanFileTest, EmptyResultsAndForeignFiles) {
    RecoverImp engine;
    std::string path = ScratchPath("empty.scn");
    // Both saves below must create no file, so one left from an earlier run has to go first.
    std::remove(path.c_str());
    CRecoverScanResult* empty = new CRecoverScanResult(nullptr, nullptr);
    engine.SaveScanResult(empty, &path, nullptr, nullptr);
    engine.SaveScanResult(nullptr, &path, nullptr, nullptr);
    FILE* made = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(made, nullptr) << "no file for an empty result";
    if (made) std::fclose(made);
    empty->Release();

    // Not a scan file: true, an empty result that the caller keeps.
    CRecoverScanResult* foreign = LoadBytes({'M', 'Z', 0x90, 0, 'R', 'C', 'V', 'Y'});
    ASSERT_NE(foreign, nullptr);
    EXPECT_TRUE(foreign->roots.empty());
    foreign->Release();
    CRecoverScanResult* nothing = LoadBytes({});
    ASSERT_NE(nothing, nullptr);
    EXPECT_TRUE(nothing->roots.empty());
    nothing->Release();

    // A path that cannot be opened: false, the result left alone.
    std::string missing = ScratchPath("no/such/file.scn");
    CRecoverScanResult* untouched = nullptr;
    EXPECT_FALSE(engine.LoadScanResult(&missing, &untouched, nullptr, nullptr));
    EXPECT_EQ(untouched, nullptr);
}

// Every prefix of the golden file loads exactly the records it holds whole, as
// one consistent tree per root whose record was read; nothing leaks.
TEST_F(ScanFileTest, TruncatedFilesLoadTheWholeRecordsBeforeTheCut) {
    SectionOffsets offsets;
    std::vector<uint8_t> golden = GoldenBytes(2, &offsets);
    // Two roots of six records each.
    ASSERT_EQ(offsets.recordEnds.size(), 12u);
    // The last record ends where the file ends and the cut stays below that, so at most 11 records
    // are whole.
    for (size_t cut = 0; cut < golden.size(); ++cut) {
        MemoryFile prefix(std::vector<uint8_t>(golden.begin(), golden.begin() + cut));
        CRecoverScanResult* loaded = new CRecoverScanResult(nullptr, nullptr);
        {
            // The archive reads from the prefix when given false and would write when given true.
            // The inner scope ends it before the tree is inspected, while the prefix outlives it.
            KVArchive ar(&prefix, false);
            loaded->Serialize(ar);
        }
        uint64_t whole = 0;
        // A record that ends exactly at the cut is still whole, hence the comparison includes
        // equality.
        for (size_t end : offsets.recordEnds)
            if (end <= cut) ++whole;
        uint64_t nodes = 0;
        for (FileNode* root : loaded->roots) {
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->parent, nullptr);
            nodes += CountNodes(root);
            for (FileNode* c = root->firstChild; c; c = c->nextSibling) EXPECT_EQ(c->parent, root);
        }
        EXPECT_EQ(nodes, whole) << "cut at " << cut;
        // No whole record gives no root, even if the section's tag and descriptor were read.
        // Records 1 to 6 belong to the first root and 7 onwards to the second.
        EXPECT_EQ(loaded->roots.size(), size_t(whole == 0 ? 0 : whole <= 6 ? 1 : 2)) << "cut at " << cut;
        ReleaseWithVolumes(loaded);
    }
}

TEST_F(ScanFileTest, RecordsOfUnknownParentsAreDroppedWithinTheirOwnRoot) {
    Bytes b;
    // Announces 5 nodes, the number of records below including the two that will be dropped. The
    // progress values at the end rest on this number.
    b.tag("RCVY").u32(2).u64(5);
    std::vector<NodeSpec> s = GoldenSpecs(0);
    // First root: the root and a directory of record id 3.
    b.tag("RCPT");
    Descriptor(b, property);
    b.tag("RCFL").u32(0).u32(0xFFFFFFFFu);
    NodeRecord(b, s[0]);
    // Record ids need not be consecutive; 3 follows 0 here.
    b.tag("RCFL").u32(3).u32(0);
    NodeRecord(b, s[4]);
    b.tag("RCFL").u32(4).u32(77);  // no record 77
    NodeRecord(b, s[1]);
    // Second root: record id 3 names nothing here, whatever the first section held.
    b.tag("RCPT");
    Descriptor(b, property);
    b.tag("RCFL").u32(0).u32(0xFFFFFFFFu);
    NodeRecord(b, s[0]);
    // Parent 3 existed in the first section. Were the table of record ids kept between sections,
    // this file would be attached to a directory of the other root.
    b.tag("RCFL").u32(1).u32(3);
    NodeRecord(b, s[2]);
    b.tag("XXXX");  // anything else ends the file

    RecordingSink sink;
    CRecoverScanResult* loaded = LoadBytes(b.b, &sink);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->roots.size(), 2u);
    // The root and its directory remain, as the record naming parent 77 is dropped without ending
    // the load.
    EXPECT_EQ(CountNodes(loaded->roots[0]), 2u);
    EXPECT_EQ(CountNodes(loaded->roots[1]), 1u);
    // One report per record, dropped ones included. Each gives the records read before it, so the
    // fifth is 4 of 5, or 80 percent.
    ASSERT_EQ(sink.values.size(), 5u);
    EXPECT_DOUBLE_EQ(sink.values[0], 0.0);
    EXPECT_DOUBLE_EQ(sink.values[4], 80.0);
    ReleaseWithVolumes(loaded);
}

TEST_F(ScanFileTest, ProgressStaysWithinRangeWhateverTheStoredCount) {
    // The true number is 6. A count of 0 would divide by zero in a plain ratio, and a count of 1
    // would reach 500 percent by the sixth record.
    const uint64_t counts[] = {0, 1, 6, 0xFFFFFFFFFFFFFFFFull};
    for (uint64_t count : counts) {
        std::vector<uint8_t> bytes = GoldenBytes(1);
        // The node count lies at byte 8, after the four-byte tag and the four-byte root count,
        // lowest byte first.
        for (int i = 0; i < 8; ++i) bytes[8 + i] = uint8_t(count >> (8 * i));
        RecordingSink sink;
        CRecoverScanResult* loaded = LoadBytes(bytes, &sink);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(CountNodes(loaded->roots.at(0)), 6u);
        ASSERT_EQ(sink.values.size(), 6u);
        for (double v : sink.values) {
            EXPECT_GE(v, 0.0) << count;
            EXPECT_LE(v, 100.0) << count;
        }
        ReleaseWithVolumes(loaded);
    }
    // Saving reports the records written before each directory's children.
    CRecoverScanResult* result = GoldenResult(1);
    RecordingSink sink;
    SaveToBytes(result, nullptr, &sink);
    result->Release();
    // One record, the root, is written before the root's children, and five are written before the
    // child of "sub".
    const std::vector<double> expected = {100.0 / 6, 500.0 / 6};
    ASSERT_EQ(sink.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(sink.values[i], expected[i]);
}

namespace {

// Takes the first `room` bytes, then every write fails.
class FullFile : public File {
public:
    explicit FullFile(size_t room) : room(room) {}
    bool IsOpen() override { return true; }
    bool Write(const void* buffer, uint32_t count, uint32_t* written) override {
        ++calls;
        // Comparing with the space left, rather than adding count to the size, cannot overflow,
        // and kept never outgrows room. With room 100 and 96 bytes kept, a write of 8 stores 4 and
        // returns false.
        uint32_t n = count <= room - kept.size() ? count : uint32_t(room - kept.size());
        kept.insert(kept.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
        if (written) *written = n;
        // Holds the number of the latest call that fell short. It equals calls just when the last
        // write made was such a one.
        if (n < count) failedAt = calls;
        return n == count;
    }
    size_t room;
    std::vector<uint8_t> kept;
    int calls = 0;
    int failedAt = 0;
};

}  // namespace

TEST_F(ScanFileTest, AFailedWriteEndsTheSave) {
    CRecoverScanResult* result = GoldenResult(2);
    // Far less than the two trees need, so the space runs out during the save.
    FullFile file(100);
    KVArchive ar(&file, true);
    result->Serialize(ar);
    EXPECT_TRUE(ar.Failed());
    EXPECT_EQ(file.calls, file.failedAt) << "nothing is written after the failure";
    result->Release();
}

#ifndef _WIN32
// The file size limit turns writes past 2 KiB into failures, as a full disk would.
TEST_F(ScanFileTest, AnIncompleteSaveLeavesNoScanFile) {
    CRecoverScanResult* result = GoldenResult(1);
    // Each extra a.txt record takes 91 bytes with its tag and record ids, so 200 of them need
    // 18200 bytes and pass the limit by a wide margin.
    for (int i = 0; i < 200; ++i) result->roots[0]->AddChild(MakeNode(GoldenSpecs(0)[1]));
    RecoverImp engine;
    std::string path = ScratchPath("full.scn");
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. With the signal ignored, a write beyond the limit
    // returns an error that the engine can handle.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Just the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 2048;
    setrlimit(RLIMIT_FSIZE, &small);
    engine.SaveScanResult(result, &path, nullptr, nullptr);
    // The limit is lifted before the signal handler comes back, and both before the checks, so
    // that nothing written later in the test process is affected.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    result->Release();
}

// Device paths named by a scan file are opened for reading only.
TEST_F(ScanFileTest, LoadedVolumesOpenTheirDevicesReadOnly) {
    CRecoverScanResult* loaded = LoadBytes(GoldenBytes(1));
    ASSERT_NE(loaded, nullptr);
    int found = 0;
    char link[4096];
    char real[4096];
    // The links in /proc show resolved paths, so the image path has to be resolved too before the
    // two can be compared.
    ASSERT_NE(realpath(image.c_str(), real), nullptr);
    for (int fd = 0; fd < 4096; ++fd) {
        std::string proc = "/proc/self/fd/" + std::to_string(fd);
        // readlink adds no terminator, so one byte of the buffer is held back for the zero stored
        // below. Numbers without an open descriptor give -1 and are skipped.
        ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        link[n] = 0;
        if (std::string(link) != real) continue;
        int flags = fcntl(fd, F_GETFL);
        // O_ACCMODE masks out the other status flags. The fixture's own volume lies over the same
        // image, so a descriptor it holds is checked as well.
        EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
        ++found;
    }
    // Without at least one match the loop would have proved nothing.
    EXPECT_GE(found, 1);
    ReleaseWithVolumes(loaded);
}
#endif

TEST(ScanFileRecords, StoresAndLoadsTheirFields) {
    std::string path = ScratchPath("records.bin");
    WindowsFile* f = OpenWindowsFile(path, true);
    ASSERT_NE(f, nullptr);
    {
        KVArchive ar(f, true);
        // The records write their fields without the four-byte tag in front: 4 + 8 bytes for this
        // one, then two 32-bit record ids and the node.
        RCVY(3, 0x0102030405060708ull).Serialize(ar);
        FileNode node;
        RCFL(9, 4, &node).Serialize(ar);
    }
    f->Release();
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    ASSERT_EQ(bytes.size(), 12u + 8 + kMinNodeRecordBytes);
    // Each check reads the lowest byte of a number, which is stored first: byte 4 is the 08 of
    // 0x0102030405060708, and byte 16 is the parent's record id.
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[4], 8);
    EXPECT_EQ(bytes[12], 9);
    EXPECT_EQ(bytes[16], 4);
    f = OpenWindowsFile(path, false, true);
    ASSERT_NE(f, nullptr);
    {
        KVArchive ar(f, false);
        RCVY header;
        header.Serialize(ar);
        EXPECT_EQ(header.rootCount, 3u);
        EXPECT_EQ(header.nodeCount, 0x0102030405060708ull);
        RCFL record;
        record.Serialize(ar);
        EXPECT_EQ(record.id, 9u);
        EXPECT_EQ(record.parentId, 4u);
        ASSERT_NE(record.node, nullptr);
        EXPECT_EQ(record.node->flag, 1);
        // Loading the record created this node, and since no tree took it over, it is released
        // here.
        record.node->Release();
    }
    f->Release();
    std::remove(path.c_str());
}

namespace {

// Compares two live nodes, where ExpectSameNode compares one with a spec. Parent, child and volume
// links are left to the caller.
void ExpectSameFields(const FileNode* a, const FileNode* b) {
    ASSERT_EQ(a->name.length, b->name.length);
    // An empty name may have no buffer, and memcmp must not be given a null pointer even for zero
    // bytes.
    if (a->name.length) {
        EXPECT_EQ(std::memcmp(a->name.bytes, b->name.bytes, a->name.length), 0);
    }
    EXPECT_EQ(a->name.narrow, b->name.narrow);
    EXPECT_EQ(a->deleted, b->deleted);
    EXPECT_EQ(a->directory, b->directory);
    EXPECT_EQ(a->size, b->size);
    EXPECT_EQ(a->created, b->created);
    EXPECT_EQ(a->modified, b->modified);
    EXPECT_EQ(a->accessed, b->accessed);
    EXPECT_EQ(a->depth, b->depth);
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(a->parentId, b->parentId);
    EXPECT_EQ(a->dataOffset, b->dataOffset);
    const FileDataList* x = a->extents;
    const FileDataList* y = b->extents;
    for (; x && y; x = x->next, y = y->next) {
        EXPECT_EQ(x->start, y->start);
        EXPECT_EQ(x->length, y->length);
    }
    // The loop stops at the end of the shorter list, so both must be used up for the lists to
    // match.
    EXPECT_TRUE(x == nullptr && y == nullptr) << "extent counts differ";
}

std::vector<uint8_t> Recovered(IRecover& engine, FileNode* node) {
    std::string out = ScratchPath("recovered.bin");
    std::remove(out.c_str());
    engine.RecoverFile(node, &out, nullptr, nullptr);
    std::vector<uint8_t> bytes = ReadWholeFile(out);
    std::remove(out.c_str());
    return bytes;
}

// A file's bytes as the engine reads them for a preview, whole.
std::vector<uint8_t> FileBytes(IRecover& engine, FileNode* node) {
    // The buffer starts as zeros, so bytes that the engine leaves alone past the last extent
    // compare equal between two reads. The size has to fit in 32 bits, as the whole file is read
    // in one call.
    std::vector<uint8_t> bytes(size_t(node->size));
    // An empty file is not asked for, as an offset equal to the file size is refused.
    if (!bytes.empty()) {
        EXPECT_TRUE(engine.ReadFileData(node, 0, bytes.data(), uint32_t(bytes.size())));
    }
    return bytes;
}

}  // namespace

// Trees listed by real readers from images made by mkntfs and genisoimage: saved, loaded,
// the same nodes in the same places, and every file recovers with the same bytes.
TEST(ScanFileRealScan, QuickScannedDiscsRoundTripAndRecover) {
    const char* images[] = {"ntfs/tree.img", "disc/plain.iso", "disc/udf.iso"};
    for (const char* image : images) {
        SCOPED_TRACE(image);
        std::string path = testsupport::FixturePath(image);
        RecoverImp engine;
        Partition* volume = engine.OpenPartition(&path);
        ASSERT_NE(volume, nullptr);
        CRecoverScanResult* scanned = nullptr;
        ASSERT_TRUE(engine.Scan(volume, &scanned, nullptr, nullptr));
        ASSERT_EQ(scanned->roots.size(), 1u);
        CRecoverScanResult* loaded = LoadBytes(SaveToBytes(scanned));
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->roots.size(), 1u);
        EXPECT_EQ(loaded->roots[0]->volume->GetFileSystemType(), volume->GetFileSystemType());

        // Pairs of nodes that should correspond, taken level by level from the two roots. Children
        // are pushed while the loop runs, which may move the vector's storage, so the loop uses an
        // index and copies both pointers out first.
        std::vector<std::pair<FileNode*, FileNode*>> queue = {{scanned->roots[0], loaded->roots[0]}};
        size_t files = 0;
        bool sawReadme = false;
        for (size_t i = 0; i < queue.size(); ++i) {
            FileNode* a = queue[i].first;
            FileNode* b = queue[i].second;
            ExpectSameFields(a, b);
            if (!a->directory) {
                ++files;
                std::vector<uint8_t> want = FileBytes(engine, a);
                EXPECT_TRUE(FileBytes(engine, b) == want) << "file " << files;
                std::string name(reinterpret_cast<const char*>(a->name.bytes), a->name.length);
                // Matches the start of the name, so that a disc name with a version suffix such as
                // "README.TXT;1" is found too.
                if (name.rfind("README.TXT", 0) == 0) {
                    sawReadme = true;
                    EXPECT_TRUE(Recovered(engine, b) == ReadWholeFile(testsupport::FixturePath("disc/src/README.TXT")));
                }
            }
            FileNode* cb = b->firstChild;
            // Both child lists advance together. The check for null stops the test before a
            // shorter loaded list is followed past its end, and the check after the loop catches a
            // longer one.
            for (FileNode* ca = a->firstChild; ca; ca = ca->nextSibling, cb = cb->nextSibling) {
                ASSERT_NE(cb, nullptr);
                EXPECT_EQ(cb->parent, b);
                queue.push_back({ca, cb});
            }
            EXPECT_EQ(cb, nullptr);
        }
        // Keeps the comparison from passing on a nearly empty tree.
        EXPECT_GT(files, 90u);
        // The file has to turn up on both disc images and must not be matched on the NTFS one.
        EXPECT_EQ(sawReadme, std::string(image).rfind("disc/", 0) == 0);
        // The scanned nodes point at the volume opened above, so it is released last. The loaded
        // tree has volumes of its own, which go with it.
        scanned->Release();
        ReleaseWithVolumes(loaded);
        volume->Release();
    }
}
