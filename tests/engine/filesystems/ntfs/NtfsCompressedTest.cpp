// NTFS compressed files, made by ntfs-3g -o compression in a compressed folder:
// recovered, read at any offset, kept through a scan file and rebuilt by the
// deep scan with the bytes The Sleuth Kit's icat gives; a damaged unit is read
// as far as it decodes and the read says it is not whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "NtfsSupport.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "ScanHelpers.h"
#include "filesystems/FileSystems.h"
#include "filesystems/ntfs/Lznt1.h"

using namespace ntfstest;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A chunk header: compressed or stored, for `length` bytes of chunk data.
std::vector<uint8_t> Chunk(bool compressed, const std::vector<uint8_t>& data) {
    // Bit 15 marks compression, bits 12 to 14 hold the signature 3, and the low 12 bits hold the
    // length minus one. Four bytes of compressed data give 0xB003, stored as 03 B0. The data must
    // be 1 to 4096 bytes long: an empty vector would wrap to 0xFFFF, and 4097 bytes would spill
    // into the signature bits.
    uint16_t header = static_cast<uint16_t>((compressed ? 0xB000 : 0x3000) | (data.size() - 1));
    std::vector<uint8_t> out{static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Twenty literals "abcdefghijklmnopqrst", then a reference 20 back of 5 bytes:
// past position 16 the distance takes 5 bits and the length 11.
std::vector<uint8_t> FarReference() {
    // A flag byte precedes each group of up to eight tokens, its lowest bit belonging to the first
    // token; a clear bit means a literal.
    std::vector<uint8_t> data{0x00};
    for (char c = 'a'; c < 'i'; ++c) data.push_back(static_cast<uint8_t>(c));
    data.push_back(0x00);
    for (char c = 'i'; c < 'q'; ++c) data.push_back(static_cast<uint8_t>(c));
    // Bit 4 is set: after the four literals q to t, the fifth token is the reference.
    data.push_back(0x10);
    for (char c = 'q'; c < 'u'; ++c) data.push_back(static_cast<uint8_t>(c));
    // The distance is stored minus 1 and the length minus 3, so 20 back for 5 bytes becomes 19 and
    // 2, or 0x9802. Read with the 4-bit distance of earlier positions, the same token would mean
    // something else.
    uint16_t token = static_cast<uint16_t>((19u << 11) | 2u);
    data.push_back(static_cast<uint8_t>(token));
    data.push_back(static_cast<uint8_t>(token >> 8));
    return data;
}

// Opens each image once and keeps the partition for the rest of the run, so callers must not
// release it. After a failed open the entry stays null and the next call tries again.
Partition* OpenImage(const std::string& relative) {
    static std::map<std::string, Partition*> volumes;
    // A reference into the map, so that CreatePartition fills the cached entry itself.
    Partition*& volume = volumes[relative];
    if (!volume) {
        std::string path = testsupport::FixturePath(relative);
        uint64_t size = testsupport::ReadWholeFile(path).size();
        PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, size, 4, 0), &volume);
    }
    return volume;
}

// Maps paths to nodes. The nodes still belong to the scan result, so a pointer taken from a
// temporary listing is good as long as that result lives; a path that was not found gives null
// through operator[].
std::map<std::string, FileNode*> Listing(FileNode* root) {
    std::map<std::string, FileNode*> out;
    Walk(root, "", &out);
    return out;
}

// Every data stream of the reference: its node has the reference's size and, where the
// reference holds the file's bytes, those bytes. Returns how many files were compared.
int ExpectReferenceBytes(IRecover* engine, FileNode* root, const std::string& reference) {
    std::map<std::string, FileNode*> listed = Listing(root);
    int compared = 0;
    for (const RefLine& line : ReadRef(reference)) {
        // Paths beginning with $, such as NTFS metadata files, are left out of the comparison.
        if (line.path.compare(0, 1, "$") == 0) continue;
        // Deleted files are listed under their path with a tab and an asterisk, which keeps them
        // apart from a live file of the same path.
        std::string key = line.path + (line.deleted ? "\t*" : "");
        if (!listed.count(key)) {
            ADD_FAILURE() << key << " not listed";
            continue;
        }
        FileNode* node = listed[key];
        EXPECT_EQ(node->size, line.size) << key;
        // For a file whose bytes the reference does not hold, the size is the one thing compared,
        // and it does not add to the count.
        if (!line.intact) continue;
        EXPECT_EQ(Fnv(NodeBytes(engine, node)), line.hash) << key;
        ++compared;
    }
    return compared;
}

// Lists an image's files into `result`, which owns the nodes and must outlive the returned root.
// Gives null when the volume cannot be opened or when the scan did not yield exactly one root.
FileNode* QuickScan(const std::string& image, CRecoverScanResult* result) {
    Partition* volume = OpenImage(image);
    if (!volume) return nullptr;
    // The found-file filter asks the current sink: no earlier test's.
    CurrentSink = nullptr;
    RunNtfsParser(volume, nullptr, nullptr, result);
    return result->roots.size() == 1 ? result->roots[0] : nullptr;
}

}  // namespace

TEST(Lznt1, DecodesEveryKindOfChunkAndStopsAtDamage) {
    std::vector<uint8_t> stored(4096);
    // 13 is odd, so the 256 byte values appear before the pattern repeats. Position 4095 holds
    // 243, which cannot be mistaken for zero padding.
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i * 13);
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        // The space the decoder is told it has. It may end the output in the middle of a chunk, as
        // the case with 100 bytes does.
        size_t outLength;
        // The expected return value: false for damage, true also when the input or the output
        // simply runs out.
        bool sound;
        // A sound chunk counts as 4096 bytes, padded with zeros, if the output has room. A damaged
        // one counts just the bytes decoded before the damage.
        size_t produced;
        std::vector<std::pair<size_t, std::string>> expected;  // bytes at positions of the output
    };
    // In the overlapping case flag 0x04 makes the third token a reference. Token 0x1003 at
    // position 2 splits into 4 bits of distance and 12 of length: 2 back for 6 bytes, so "ab"
    // grows to "abababab" while it is being copied. In the damaged cases 0x1000 reaches 2 back
    // from position 1, 0x0FFF asks for 4098 bytes where 4095 are left, and header 0xB009 promises
    // 10 bytes of which 3 follow.
    std::vector<Case> cases = {
        {"literals, padded to the chunk", Chunk(true, Join({{0x00}, Bytes("abc")})), 8192, true, 4096,
         {{0, std::string("abc\0\0", 5)}}},
        {"an overlapping reference", Chunk(true, Join({{0x04}, Bytes("ab"), {0x03, 0x10}})), 4096, true, 4096,
         {{0, std::string("abababab\0", 9)}}},
        {"a reference past position 16", Chunk(true, FarReference()), 4096, true, 4096,
         {{0, "abcdefghijklmnopqrstabcde"}}},
        {"a stored chunk, then a compressed one",
         Join({Chunk(false, stored), Chunk(true, Join({{0x00}, Bytes("xyz")}))}), 16384, true, 8192,
         {{4095, std::string(1, static_cast<char>(stored[4095]))}, {4096, "xyz"}}},
        {"a short chunk, then the next chunk's 4096 bytes",
         Join({Chunk(true, Join({{0x00}, Bytes("abc")})), Chunk(true, Join({{0x00}, Bytes("def")}))}), 8192, true,
         8192, {{0, "abc"}, {4096, "def"}}},
        {"a zero header ends the stream", Join({Chunk(true, Join({{0x00}, Bytes("abc")})), {0, 0}, Bytes("junk")}),
         8192, true, 4096, {}},
        {"the output ends first", Join({Chunk(false, stored), Chunk(false, stored)}), 100, true, 100, {}},
        {"a header without the signature", Join({{0xFF, 0xFF}, Bytes("abc")}), 4096, false, 0, {}},
        {"a reference before the chunk's start", Chunk(true, Join({{0x02}, Bytes("a"), {0x00, 0x10}})), 4096, false,
         1, {{0, "a"}}},
        {"a reference as the first token", Chunk(true, Join({{0x01}, {0x00, 0x00}})), 4096, false, 0, {}},
        {"a reference past the chunk's end", Chunk(true, Join({{0x02}, Bytes("a"), {0xFF, 0x0F}})), 4096, false, 1,
         {{0, "a"}}},
        {"a reference cut off", Chunk(true, Join({{0x02}, Bytes("a"), {0x00}})), 4096, false, 1, {{0, "a"}}},
        {"a chunk cut short", std::vector<uint8_t>{0x09, 0xB0, 0x00, 'a', 'b'}, 4096, false, 2, {{0, "ab"}}},
        {"damage in the second chunk", Join({Chunk(true, Join({{0x00}, Bytes("abc")})), {0x00, 0x00 + 0x70}}), 8192,
         false, 4096, {{0, "abc"}}},
        {"no input", {}, 4096, true, 0, {}},
    };
    for (const Case& c : cases) {
        // The 16 extra bytes lie beyond the length the decoder is given, so the 0xEE check below
        // also catches a write past the end of the output.
        std::vector<uint8_t> out(c.outLength + 16, 0xEE);
        // A value no case expects, so a decoder that leaves it unset fails even with empty input.
        size_t produced = 12345;
        EXPECT_EQ(Lznt1Decompress(c.in.data(), c.in.size(), out.data(), c.outLength, &produced), c.sound) << c.what;
        EXPECT_EQ(produced, c.produced) << c.what;
        for (const auto& e : c.expected)
            EXPECT_EQ(std::string(out.begin() + e.first, out.begin() + e.first + e.second.size()), e.second) << c.what;
        // Nothing is written past the bytes produced.
        for (size_t i = produced; i < out.size(); ++i) {
            if (out[i] != 0xEE) {
                ADD_FAILURE() << c.what << ": byte " << i << " written";
                break;
            }
        }
    }
}

// The parameter pairs an image's name with its expected compression unit in bytes: 16 clusters of
// 4096 make 65536, 16 of 1024 make 16384.
class NtfsCompressedVolume : public ::testing::TestWithParam<std::pair<const char*, uint32_t>> {};

TEST_P(NtfsCompressedVolume, QuickScanRecoversTheBytesIcatGives) {
    const std::string image = std::string("ntfs/") + GetParam().first;
    ASSERT_TRUE(testsupport::FixtureExists(image + ".img"));
    CRecoverScanResult result(nullptr, nullptr);
    FileNode* root = QuickScan(image + ".img", &result);
    ASSERT_NE(root, nullptr);
    std::map<std::string, FileNode*> listed = Listing(root);
    ASSERT_TRUE(listed.count("packed/text.txt") && listed.count("packed/sub/nested.txt") && listed.count("plain.txt"));
    // The folder's files keep 16 clusters a unit; the file outside it and the resident one keep none.
    EXPECT_EQ(CompressionUnitOf(listed["packed/text.txt"]), GetParam().second);
    EXPECT_EQ(CompressionUnitOf(listed["packed/sub/nested.txt"]), GetParam().second);
    EXPECT_EQ(CompressionUnitOf(listed["plain.txt"]), 0u);
    EXPECT_EQ(CompressionUnitOf(listed["packed/small.txt"]), 0u);
    EXPECT_EQ(listed["packed/text.txt"]->flag & 1, 1);
    RecoverImp engine;
    // The minimum count keeps the test from passing when the reference is empty or hardly a file
    // in it could be compared.
    EXPECT_GE(ExpectReferenceBytes(&engine, root, image + ".ref"), 10);
}

INSTANTIATE_TEST_SUITE_P(Clusters, NtfsCompressedVolume,
                         ::testing::Values(std::make_pair("compressed", 65536u), std::make_pair("compressed-1k", 16384u)),
                         [](const ::testing::TestParamInfo<std::pair<const char*, uint32_t>>& info) {
                             // GoogleTest takes letters, digits and underscores in these names, so
                             // the image name with its dash could not serve as one.
                             return info.param.second == 65536u ? std::string("FourKiBClusters")
                                                                : std::string("OneKiBClusters");
                         });

TEST(NtfsCompressed, ReadsAtAnyOffsetGiveTheFileBytes) {
    CRecoverScanResult result(nullptr, nullptr);
    FileNode* root = QuickScan("ntfs/compressed.img", &result);
    ASSERT_NE(root, nullptr);
    std::map<std::string, FileNode*> listed = Listing(root);
    RecoverImp engine;
    // The offsets are multiples of 512, which is why 70000 is rounded down to 69632; the lengths
    // need not be. The read of 8192 at 61440 takes 4096 bytes on either side of the unit border at
    // 65536. The one of 196608 at 130560 begins in the last sector of unit 1 and ends in unit 4.
    struct Read {
        uint64_t offset;
        uint32_t length;
    };
    // Inside a unit, across units, over hole units, within the last, shorter unit, one sector.
    const Read reads[] = {{0, 65536},     {512, 1000},     {61440, 8192},  {65536 * 2 - 512, 65536 * 3},
                          {65536, 512},   {70000 / 512 * 512, 200000}, {327680, 17320}, {4096, 4096}};
    for (const char* name : {"packed/text.txt", "packed/mixed.bin", "packed/frag-b.bin", "packed/large.txt"}) {
        ASSERT_TRUE(listed.count(name)) << name;
        FileNode* node = listed[name];
        // The file read from start to end is the yardstick for the partial reads; its own bytes
        // are checked against the reference in the quick scan test.
        std::vector<uint8_t> whole = NodeBytes(&engine, node);
        ASSERT_EQ(whole.size(), node->size) << name;
        for (const Read& r : reads) {
            if (r.offset >= node->size) continue;
            std::vector<uint8_t> buffer(r.length, 0xEE);
            EXPECT_TRUE(engine.ReadFileData(node, r.offset, buffer.data(), r.length)) << name << " " << r.offset;
            // A read may reach past the end of the file and must still succeed, but just the bytes
            // up to the file's size are compared.
            size_t n = static_cast<size_t>(std::min<uint64_t>(r.length, node->size - r.offset));
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, whole.begin() + r.offset))
                << name << " at " << r.offset << " for " << r.length;
        }
    }
}

TEST(NtfsCompressed, AScanFileKeepsWhatTheReadsNeed) {
    RecoverImp engine;
    CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
    ASSERT_NE(QuickScan("ntfs/compressed.img", result), nullptr);
    std::string path = testsupport::ScratchPath("compressed.scn");
    engine.SaveScanResult(result, &path, nullptr, nullptr);
    CRecoverScanResult* loaded = nullptr;
    ASSERT_TRUE(engine.LoadScanResult(&path, &loaded, nullptr, nullptr));
    // Deleted before any node is read, so the checks below rest on what was loaded into memory and
    // on the image.
    std::remove(path.c_str());
    ASSERT_EQ(loaded->roots.size(), 1u);
    FileNode* before = Listing(result->roots[0])["packed/mixed.bin"];
    FileNode* after = Listing(loaded->roots[0])["packed/mixed.bin"];
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->flag, before->flag);
    ASSERT_NE(after->extents, nullptr);
    EXPECT_EQ(after->extents->GetCount(), before->extents->GetCount());
    // The loaded volume is not an NTFS one: the node alone says how its bytes are read.
    EXPECT_GE(ExpectReferenceBytes(&engine, loaded->roots[0], "ntfs/compressed.ref"), 10);
    // Fetched before the release, because the root node that holds the pointer goes with the
    // result. The loaded result brought its own volume, which is released here, unlike the cached
    // one behind `result`.
    Partition* volume = loaded->roots[0]->volume;
    loaded->Release();
    volume->Release();
    result->Release();
}

TEST(NtfsCompressed, TheDeepScanRebuildsTheCompressedFiles) {
    std::string path = testsupport::FixturePath("ntfs/compressed.img");
    ASSERT_TRUE(testsupport::FixtureExists("ntfs/compressed.img"));
    // Type 4 is the NTFS type that OpenImage uses too, and it is the one file system searched for.
    FileSystemTypeSet types{4};
    RawTypeSettings raw;
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    ASSERT_TRUE(engine.AdvanceScanDevice(&path, &result, ScanModeFileSystems, &types, &raw, nullptr, nullptr));
    ASSERT_EQ(result->roots.size(), 1u);
    // The compression unit must survive the rebuild: without it the clusters' packed bytes could
    // not be told from plain data.
    EXPECT_EQ(CompressionUnitOf(Listing(result->roots[0])["packed/text.txt"]), 65536u);
    EXPECT_GE(ExpectReferenceBytes(&engine, result->roots[0], "ntfs/compressed.ref"), 10);
    result->Release();
}

TEST(NtfsCompressed, ADamagedUnitIsReadAsFarAsItDecodesAndReported) {
    ASSERT_TRUE(testsupport::FixtureExists("ntfs/compressed-damaged.img"));
    std::vector<uint8_t> info = testsupport::ReadWholeFile(testsupport::FixturePath("ntfs/compressed-damaged.info"));
    std::istringstream fields(std::string(info.begin(), info.end()));
    // The info file gives the index of the damaged unit, the unit size in bytes and how many bytes
    // of that unit still decode.
    uint64_t damaged = 0, unit = 0, sound = 0;
    fields >> damaged >> unit >> sound;
    // Stops here if the fields could not be read: with a unit of 0 the loop below would not
    // advance.
    ASSERT_EQ(unit, 65536u);

    RecoverImp engine;
    CRecoverScanResult intactResult(nullptr, nullptr), damagedResult(nullptr, nullptr);
    FileNode* intact = Listing(QuickScan("ntfs/compressed.img", &intactResult))["packed/text.txt"];
    FileNode* node = Listing(QuickScan("ntfs/compressed-damaged.img", &damagedResult))["packed/text.txt"];
    ASSERT_TRUE(intact && node);
    std::vector<uint8_t> expected = NodeBytes(&engine, intact);
    // The damage lies in the file's data and not in its record, so the size is unchanged.
    ASSERT_EQ(expected.size(), node->size);
    // The bytes after the damage are not the file's: they are left as zeros.
    uint64_t lostFrom = damaged * unit + sound, lostTo = (damaged + 1) * unit;
    std::fill(expected.begin() + lostFrom, expected.begin() + lostTo, 0);

    for (uint64_t first = 0; first < node->size; first += unit) {
        std::vector<uint8_t> buffer(unit, 0xEE);
        bool whole = engine.ReadFileData(node, first, buffer.data(), static_cast<uint32_t>(unit));
        // Damage in one unit must not spoil the reads of its neighbours: false is expected for the
        // damaged unit alone, and the shorter last unit counts as whole.
        EXPECT_EQ(whole, first != damaged * unit) << "unit at " << first;
        size_t n = static_cast<size_t>(std::min<uint64_t>(unit, node->size - first));
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, expected.begin() + first)) << "unit at " << first;
    }
    // What decoded before the damage reads as whole on its own.
    std::vector<uint8_t> head(sound);
    EXPECT_TRUE(engine.ReadFileData(node, damaged * unit, head.data(), static_cast<uint32_t>(sound)));
    EXPECT_TRUE(std::equal(head.begin(), head.end(), expected.begin() + damaged * unit));
    // Reading the whole file must go on past the damaged unit and return full length, with zeros
    // in the gap.
    EXPECT_EQ(NodeBytes(&engine, node), expected);
}
