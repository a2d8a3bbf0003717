/*
 * Checks the byte format of KVArchive and the Serialize methods of FileNode and PartProperty by
 * writing objects to a scratch file and reading them back. Stored runs a callback against a
 * writing archive and returns the bytes; Loaded puts given bytes in a file and runs a callback
 * against a reading archive. The same Serialize call works in both directions, the archive's
 * constructor flag deciding which. Because the bytes sit in a vector between the two steps, tests
 * can also measure, cut or forge them before loading.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "File.h"
#include "varnis/FileNode.h"
#include "KVArchive.h"
#include "varnis/PartProperty.h"
#include "TestSupport.h"

using testsupport::ReadWholeFile;
using testsupport::ScratchPath;
using testsupport::WriteWholeFile;

namespace {

// Returns a value, so it can use only EXPECT here: the ASSERT macros expand to a plain return and
// would not compile.
template <typename Store>
std::vector<uint8_t> Stored(Store store) {
    std::string path = ScratchPath("archive_store.bin");
    WindowsFile* f = OpenWindowsFile(path, true);
    EXPECT_NE(f, nullptr);
    {
        // The inner scope destroys the archive before the file it was given is released and before
        // the bytes are read back.
        KVArchive ar(f, true);
        store(ar);
    }
    f->Release();
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::remove(path.c_str());
    return bytes;
}

// Loads from the given bytes; the archive is handed to load while the file is open.
template <typename Load>
void Loaded(const std::vector<uint8_t>& bytes, Load load) {
    std::string path = ScratchPath("archive_load.bin");
    WriteWholeFile(path, bytes);
    WindowsFile* f = OpenWindowsFile(path, false, true);
    ASSERT_NE(f, nullptr);
    {
        KVArchive ar(f, false);
        load(ar);
    }
    f->Release();
    std::remove(path.c_str());
}

FileNode* NodeWithExtents() {
    FileNode* n = new FileNode();
    n->name.narrow = 0;
    // The explicit length of 6 is needed because the text contains NUL bytes; "abc" in UTF-16
    // takes two bytes a character, and name.length counts bytes.
    n->name.Append("a\0b\0c\0", 6);
    n->deleted = 1;
    // Equals the sum of the extent lengths below: 4096 + 8192 + 5 = 12293.
    n->size = 12288 + 5;
    n->created = 1;
    n->modified = 2;
    n->accessed = 3;
    // Eight different bytes, so a swapped byte order or a neighbouring field read in its place
    // would show.
    n->depth = 0x1122334455667788ull;
    n->id = 42;
    n->parentId = 5;
    n->dataOffset = 0;
    // Points at the link to fill next: first the node's extents field, then the next field of the
    // extent just added, which keeps the list in array order.
    FileDataList** tail = &n->extents;
    // The last start is 2^32, which is lost if an offset passes through 32 bits.
    const uint64_t starts[] = {4096, 1 << 20, 0x100000000ull};
    const uint64_t lengths[] = {4096, 8192, 5};
    for (int i = 0; i < 3; ++i) {
        *tail = new FileDataList(starts[i], lengths[i]);
        tail = &(*tail)->next;
    }
    return n;
}

}  // namespace

TEST(Archive, IntegersAreLittleEndianAndStringsCarryLengthAndNul) {
    std::vector<uint8_t> bytes = Stored([](KVArchive& ar) {
        ar.PutU8(uint8_t(0x01)).PutU16(uint16_t(0x0302)).PutU32(uint32_t(0x07060504)).PutU64(uint64_t(0x0F0E0D0C0B0A0908ull));
        ar.WriteString("ab");
        ar.WriteString("");
        ar.WriteText("z");
    });
    // The stored length counts the NUL, so "ab" has length 3 and the empty string length 1.
    // WriteText writes no length, just the characters and the NUL.
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                           3, 0, 0, 0, 'a', 'b', 0,
                                           1, 0, 0, 0, 0,
                                           'z', 0};
    EXPECT_EQ(bytes, expected);

    Loaded(bytes, [](KVArchive& ar) {
        uint8_t a = 0;
        uint16_t b = 0;
        uint32_t c = 0;
        uint64_t d = 0;
        // s2 starts non-empty so that reading the empty string has to clear it.
        std::string s1, s2 = "x";
        ar.GetU8(&a).GetU16(&b).GetU32(&c).GetU64(&d);
        ar.ReadString(&s1);
        ar.ReadString(&s2);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 0x0302);
        EXPECT_EQ(c, 0x07060504u);
        EXPECT_EQ(d, 0x0F0E0D0C0B0A0908ull);
        EXPECT_EQ(s1, "ab");
        EXPECT_EQ(s2, "");
        EXPECT_FALSE(ar.Failed());
    });
}

TEST(Archive, NodeWithExtentsRoundTrips) {
    FileNode* original = NodeWithExtents();
    std::vector<uint8_t> bytes = Stored([&](KVArchive& ar) { original->Serialize(ar); });
    // name length, narrow flag, name, three flags, eight u64, extent count, three extents
    EXPECT_EQ(bytes.size(), 2u + 1 + 6 + 3 + 8 * 8 + 4 + 3 * 16);
    EXPECT_EQ(bytes[0], 6);
    EXPECT_EQ(bytes[2], 0) << "UTF-16 name";
    // Depth is stored after the data offset.
    const size_t depthAt = 2 + 1 + 6 + 3 + 7 * 8;
    // Offset 68 holds the low byte of 0x1122334455667788, which comes first in little-endian
    // order.
    EXPECT_EQ(bytes[depthAt], 0x88);

    Loaded(bytes, [&](KVArchive& ar) {
        FileNode loaded;
        loaded.Serialize(ar);
        EXPECT_FALSE(ar.Failed());
        ASSERT_EQ(loaded.name.length, 6);
        EXPECT_EQ(std::memcmp(loaded.name.bytes, original->name.bytes, 6), 0);
        EXPECT_EQ(loaded.name.narrow, 0);
        EXPECT_EQ(loaded.deleted, 1);
        EXPECT_EQ(loaded.size, original->size);
        EXPECT_EQ(loaded.depth, original->depth);
        EXPECT_EQ(loaded.id, 42u);
        EXPECT_EQ(loaded.parentId, 5u);
        ASSERT_NE(loaded.extents, nullptr);
        // The loop below steps through both lists together and tests only the loaded one for its
        // end, so the counts must agree first.
        ASSERT_EQ(loaded.extents->GetCount(), 3);
        FileDataList* a = original->extents;
        for (FileDataList* b = loaded.extents; b; b = b->next, a = a->next) {
            EXPECT_EQ(a->start, b->start);
            EXPECT_EQ(a->length, b->length);
        }
    });
    // Released only now because the load callback compares against it. A failed ASSERT in the
    // callback leaves just the callback, so this line still runs.
    original->Release();
}

TEST(Archive, DescriptorRoundTrips) {
    PartProperty p("part1", "\\\\.\\PhysicalDrive1", 1048576, 2097152, 4, 0);
    std::vector<uint8_t> bytes = Stored([&](KVArchive& ar) { p.Serialize(ar); });
    // The path takes its length prefix of 4, its characters and a NUL: 18 characters make 23
    // bytes, and the whole descriptor 61.
    EXPECT_EQ(bytes.size(), 12u + 4 + p.path.size() + 1 + 16 + 4 + 6);

    PartProperty dyn;
    dyn.kind = 2;
    dyn.dynamic.disks["{b}"] = "disk2.img";
    dyn.dynamic.disks["{a}"] = "disk1.img";
    dyn.dynamic.volume.name = "Volume1";
    dyn.dynamic.volume.layout = 1;
    PartionComponent c;
    c.diskId = "{a}";
    c.size = 100;
    dyn.dynamic.volume.components.push_back(c);
    // push_back copies, so c can be reused; both components have size 100 and differ in diskId
    // alone.
    c.diskId = "{b}";
    dyn.dynamic.volume.components.push_back(c);
    std::vector<uint8_t> dynBytes = Stored([&](KVArchive& ar) { dyn.Serialize(ar); });

    Loaded(bytes, [&](KVArchive& ar) {
        PartProperty q;
        q.Serialize(ar);
        EXPECT_EQ(q.path, p.path);
        EXPECT_EQ(q.start, p.start);
        EXPECT_EQ(q.length, p.length);
        EXPECT_EQ(q.type, 4u);
        EXPECT_EQ(q.name, "part1");
        EXPECT_TRUE(q.dynamic.disks.empty());
    });
    Loaded(dynBytes, [&](KVArchive& ar) {
        PartProperty q;
        q.Serialize(ar);
        EXPECT_EQ(q.dynamic.disks, dyn.dynamic.disks);
        ASSERT_EQ(q.dynamic.volume.components.size(), 2u);
        EXPECT_EQ(q.dynamic.volume.components[1].diskId, "{b}");
        EXPECT_EQ(q.dynamic.volume.name, "Volume1");
    });
}

// Every prefix of a valid stream, and the stream with absurd counts, loads
// without reading past its end and reports the failure.
TEST(Archive, TruncatedOrCorruptStreamsFailCleanly) {
    FileNode* original = NodeWithExtents();
    std::vector<uint8_t> bytes = Stored([&](KVArchive& ar) {
        original->Serialize(ar);
        // The node ends at byte 128 and this string adds 4 + 12 bytes. Cuts from 128 to 143
        // therefore load the node whole and must fail in ReadString, while shorter cuts must leave
        // the failure set after the string read too.
        ar.WriteString("tail string");
    });
    original->Release();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + cut);
        Loaded(prefix, [&](KVArchive& ar) {
            FileNode n;
            n.Serialize(ar);
            std::string s;
            ar.ReadString(&s);
            EXPECT_TRUE(ar.Failed()) << "cut at " << cut;
        });
    }
    // An extent count of 0xFFFFFFFF and a string length of 0xFFFFFFFF.
    std::vector<uint8_t> hostile = {0, 0, 1, 0, 0, 0};
    // So far an empty name, the narrow flag and three zero flags; now eight zero u64 fields, which
    // puts the extent count right at the end with no extent behind it.
    hostile.resize(hostile.size() + 8 * 8, 0);
    hostile.insert(hostile.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    Loaded(hostile, [](KVArchive& ar) {
        FileNode n;
        n.Serialize(ar);
        EXPECT_TRUE(ar.Failed());
        EXPECT_EQ(n.extents, nullptr);
    });
    Loaded({0xFF, 0xFF, 0xFF, 0xFF, 'a'}, [](KVArchive& ar) {
        std::string s = "kept";
        ar.ReadString(&s);
        EXPECT_TRUE(ar.Failed());
        // A failed read leaves the caller's string as it was.
        EXPECT_EQ(s, "kept");
    });
}
