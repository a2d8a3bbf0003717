// Recognisers sized by a header field, and the fixed-size ones, over samples
// made by Debian's tools and over hand-built header sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "CarvingSupport.h"
#include "TestSupport.h"
#include "carving/RawFile.h"

using namespace carving;

namespace {

class CarvingSized : public ::testing::Test {
protected:
    // The tests here may point the global CurrentSink at a sink on their own stack, so it is
    // cleared on both sides of a test to keep a dead object from being called.
    void SetUp() override { CurrentSink = nullptr; }
    void TearDown() override { CurrentSink = nullptr; }
};

std::vector<Placed> Layout() { return ReadPlaced("carving-sized/layout.txt"); }

// Finds the folder by the type's table name, then the file by its exact start offset. An unknown
// type or an absent folder leaves folder null, which Children turns into an empty list, so the
// result is null in those cases too.
FileNode* FileAt(FileNode* root, int32_t type, uint64_t offset) {
    const RawTypeInfo* info = FindRawType(type);
    FileNode* folder = info ? Child(root, info->folder) : nullptr;
    for (FileNode* f : Children(folder))
        if (f->dataOffset == offset) return f;
    return nullptr;
}

}  // namespace

TEST_F(CarvingSized, EverySampleIsCarvedWithTheSizeItsRuleGives) {
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("carving-sized/image.img"));
    std::vector<Placed> layout = Layout();
    ASSERT_GE(layout.size(), 16u);
    const uint64_t maximum = 1 << 20;
    RawTypeSettings settings;
    // Types that occur twice in the layout simply overwrite the same entry, and all types share
    // one maximum, so the expected size below depends on the offset alone.
    for (const Placed& p : layout) settings[p.type] = RawTypeSetting{true, maximum};
    MemoryVolume volume(image);
    CRecoverScanResult result(nullptr, nullptr);
    ASSERT_TRUE(Carve(&volume, image, settings, &result));
    ASSERT_EQ(result.roots.size(), 1u);
    // Types whose length comes from the file itself are carved byte-exact; the
    // others take the maximum, cut at the volume's end.
    const std::vector<std::string> exact = {"picture.bmp", "icon.ico", "movie.swf", "tone.wav", "archive.7z",
                                            "help.chm",    "disc.iso", "tune.mid",  "tone.ogg"};
    for (const Placed& p : layout) {
        SCOPED_TRACE(p.name);
        FileNode* f = FileAt(result.roots[0], p.type, p.offset);
        ASSERT_NE(f, nullptr);
        if (std::find(exact.begin(), exact.end(), p.name) != exact.end()) {
            EXPECT_EQ(f->size, p.size);
            // The layout's offset and size must lie inside the image, since the iterators are not
            // checked.
            std::vector<uint8_t> want(image.begin() + p.offset, image.begin() + p.offset + p.size);
            // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files.
            EXPECT_TRUE(CarvedBytes(f) == want);
        } else if (p.name == "archive.tar") {
            // Every member header of a tar archive is a hit: the first file ends at the
            // second member's header (512 bytes of header and 3000 of data, in blocks).
            EXPECT_EQ(f->size, 3584u);
        } else {
            // A sample that starts less than 1 MiB before the end of the image gets just the
            // remaining bytes.
            EXPECT_EQ(f->size, std::min<uint64_t>(maximum, image.size() - p.offset));
        }
    }
}

namespace {

// One type with a header that must give a file and a near miss that must not. Offsets count from
// the start of the header sector, and bytes that are not listed stay zero, which matters for rules
// that test a field for zero.
struct Gate {
    int32_t type;
    std::vector<std::pair<size_t, std::string>> positive;  // (offset, bytes) laid into a zero sector
    std::vector<std::pair<size_t, std::string>> negative;
};

// Builds a string that may hold zero bytes and values above 127. A plain literal would end at its
// first zero when converted, so binary fields go through here or are given an explicit length.
std::string B(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Lays the fields into sector 1 of a four-sector zero image, carves it with one type enabled and
// counts the files over all folders. Field order does not matter, but an offset plus length must
// stay within the three sectors from there on, as the copy is unchecked.
size_t FilesFound(int32_t type, const std::vector<std::pair<size_t, std::string>>& fields) {
    std::vector<uint8_t> image(4 * 512, 0);
    for (const auto& f : fields) std::memcpy(image.data() + 512 + f.first, f.second.data(), f.second.size());
    if (type == RawIso) {
        // An image's descriptor lies 64 sectors into it.
        std::vector<uint8_t> disc(70 * 512, 0);
        // Just one sector moves over, so the ISO fields must fit in 512 bytes. The file then
        // begins at sector 0 of the 70, with the descriptor in sector 64.
        std::memcpy(disc.data() + 64 * 512, image.data() + 512, 512);
        image.swap(disc);
    }
    // Built after the swap because the volume holds its own copy of the bytes.
    MemoryVolume volume(image);
    CRecoverScanResult result(nullptr, nullptr);
    Carve(&volume, image, Enable({{type, 1 << 20}}), &result);
    // A scan without files adds no root, so roots[0] may not be touched before this check.
    if (result.roots.empty()) return 0;
    size_t n = 0;
    for (FileNode* folder : Children(result.roots[0])) n += Children(folder).size();
    return n;
}

}  // namespace

TEST_F(CarvingSized, HeaderGatesOnePositiveAndOneNegativeEach) {
    // The number 100 as a little-endian 32-bit field, a plausible length that lies well inside the
    // small image.
    const std::string le100 = B({100, 0, 0, 0});
    // A negative header usually differs from the positive one in a single field, so a failure
    // points at one gate. For BMP that is the width: 0x40, 0x0D, 0x03, 0 reads as 0x00030D40,
    // which is 200 000.
    const Gate gates[] = {
        {RawBmp, {{0, "BM"}, {2, le100}, {28, B({24, 0})}, {18, B({10, 0, 0, 0})}, {22, B({10, 0, 0, 0})}},
         {{0, "BM"}, {2, le100}, {28, B({24, 0})}, {18, B({0x40, 0x0D, 0x03, 0})}}},  // width 200 000
        {RawIco, {{0, B({0, 0, 1, 0, 1, 0})}, {14, B({0xE8, 2, 0, 0})}, {18, B({22, 0, 0, 0})}},
         {{0, B({0, 0, 1, 0, 2, 0})}}},  // two images
        {RawMrw, {{0, B({0, 'M', 'R', 'M'})}, {8, B({0, 'P', 'R', 'D'})}}, {{0, B({0, 'M', 'R', 'M'})}}},
        {RawSwf, {{0, "FWS"}, {3, B({10})}, {4, le100}}, {{0, "FWX"}}},
        {RawSwc, {{0, "CWS"}, {3, B({10})}, {4, le100}, {8, B({0x78})}}, {{0, "CWX"}}},
        {RawWav, {{0, "RIFF"}, {4, le100}, {8, "WAVE"}}, {{0, "RIFF"}, {8, "AVI "}}},
        {RawPst, {{0, "!BDN"}, {10, B({23, 0})}, {0xB8, le100}}, {{0, "!BDX"}}},
        {Raw7z, {{0, B({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C})}, {12, le100}}, {{0, B({'7', 'z', 0xBC, 0xAF, 0x27, 0x1D})}}},
        {RawChm, {{0, B({'I', 'T', 'S', 'F', 3, 0, 0, 0, 0x60, 0, 0, 0, 1, 0, 0, 0})}, {0x68, le100}},
         {{0, B({'I', 'T', 'S', 'F', 2, 0, 0, 0, 0x60, 0, 0, 0, 1, 0, 0, 0})}}},
        {RawOgg, {{0, "OggS"}, {5, B({2})}, {26, B({1})}, {27, B({30})}}, {{0, "OggS"}, {26, B({1})}}},  // no BOS flag
        {RawMid, {{0, "MThd"}, {4, B({0, 0, 0, 6})}}, {{0, "MTrk"}}},
        {RawIso, {{0, B({1, 'C', 'D', '0', '0', '1'})}, {80, B({10, 0, 0, 0})}, {128, B({0, 8})}},
         {{0, B({2, 'C', 'D', '0', '0', '1'})}}},
        {RawCrw, {{0, "II"}, {6, "HEAPCCDR"}}, {{0, "XX"}, {6, "HEAPCCDR"}}},
        {RawOrf, {{0, B({'I', 'I', 'R', 'O', 8, 0, 0, 0})}}, {{0, B({'I', 'I', 'R', 'O', 9, 0, 0, 0})}}},
        {RawRaf, {{0, "FUJIFILMCCD-RAW "}}, {{0, "FUJIFILMCCD-RAX "}}},
        {RawWmf, {{0, B({0xD7, 0xCD, 0xC6, 0x9A, 0, 0})}}, {{0, B({0xD7, 0xCD, 0xC6, 0x9A, 0, 0})}, {16, B({1})}}},
        {RawExraf, {{25, "ARECOYK"}}, {{25, "ARECOYX"}}},
        {RawPsd, {{0, B({'8', 'B', 'P', 'S', 0, 1})}}, {{0, B({'8', 'B', 'P', 'S', 0, 2})}}},
        {RawAvi, {{0, "RIFF"}, {8, "AVI "}}, {{0, "RIFF"}, {8, "WAVE"}}},
        {RawMkv, {{0, B({0x1A, 0x45, 0xDF, 0xA3})}}, {{0, B({0x1A, 0x45, 0xDF, 0xA4})}}},
        {RawFlv, {{0, B({'F', 'L', 'V', 1, 5})}}, {{0, B({'F', 'L', 'V', 1, 4})}}},  // audio only
        {RawRm, {{0, B({'.', 'R', 'M', 'F', 0, 0, 0, 0x12, 0})}}, {{0, B({'.', 'R', 'M', 'F', 0, 0, 0, 0x12, 1})}}},
        {RawAif, {{0, "FORM"}, {8, "AIFC"}}, {{0, "FORM"}, {8, "ILBM"}}},
        {RawApe, {{0, "MAC "}, {4, B({0x96, 0x0F})}}, {{0, "MAC "}, {4, B({0x70, 0x17})}}},  // 3990 / 6000
        {RawMdf, {{0, B({1, 0x0F, 0, 0})}, {22, B({1, 0, 0x63})}}, {{0, B({1, 0x0F, 0, 0})}, {22, B({1, 0, 0x64})}}},
        {RawMdb, {{0, std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20)}},
         {{0, std::string("\x00\x01\x00\x00Standard XYZ DB\x00", 20)}}},
        {RawSql, {{0, "SQLite format 3"}}, {{0, "SQLite format 2"}}},
        {RawA, {{0, "!<arch>\n"}}, {{0, "!<arch>\r"}}},
        {RawTar, {{257, std::string("ustar  \x00", 8)}}, {{0, std::string("ustar\x00", 6)}}},
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(FindRawType(g.type)->extension);
        EXPECT_EQ(FilesFound(g.type, g.positive), 1u);
        // Zero also covers the case where no tree was built at all.
        EXPECT_EQ(FilesFound(g.type, g.negative), 0u);
    }
}

namespace {

// Refuses the first file it is asked about, keeps the rest.
struct RefuseFirst : IRecoverSink {
    int asked = 0;
    // The counter rises before the comparison: the first call sees 1 > 1 and refuses, the second
    // sees 2 > 1 and keeps.
    bool Filter(FileNode*) override { return ++asked > 1; }
};

}  // namespace

TEST_F(CarvingSized, FilesFilteredAtTheHitAreNumberedWithoutGaps) {
    struct Case {
        int32_t type;
        std::string header;
    } cases[] = {
        {RawIco, B({0, 0, 1, 0, 1, 0})},
        {RawMid, B({'M', 'T', 'h', 'd', 0, 0, 0, 6})},
        {RawIso, B({1, 'C', 'D', '0', '0', '1'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FindRawType(c.type)->extension);
        std::vector<uint8_t> image(300 * 512, 0);
        // The first hit lies beyond sector 64 because an ISO descriptor belongs to a file that
        // starts 64 sectors earlier, here at sector 6.
        for (uint64_t s : {70, 140, 210}) std::memcpy(image.data() + s * 512, c.header.data(), c.header.size());
        MemoryVolume volume(image);
        RefuseFirst sink;
        CurrentSink = &sink;
        CRecoverScanResult result(nullptr, nullptr);
        RawTypeSettings settings = Enable({{c.type, 1 << 20}});
        // Driven by hand instead of through Carve, which passes no sink to the scan and gives no
        // chance to look at the counter between the feed and the build.
        RawDeepScan scan(&settings, &volume, nullptr, &sink);
        EXPECT_EQ(sink.asked, 0);
        for (uint64_t s = 0; s < 300; ++s) scan.ParseSector(s, image.data() + s * 512);
        // All three hits were put to the sink before BuildResult runs, so for these types the
        // refusal happens while sectors are being fed.
        EXPECT_EQ(sink.asked, 3) << "asked during the feed";
        scan.BuildResult(&result, nullptr, nullptr);
        // Cleared before the assertions, since a failing ASSERT leaves the function and the sink
        // is local to this loop pass.
        CurrentSink = nullptr;
        ASSERT_EQ(result.roots.size(), 1u);
        // With a single type enabled, the first folder is the one that holds the files.
        std::vector<FileNode*> files = Children(Children(result.roots[0])[0]);
        ASSERT_EQ(files.size(), 2u);
        // The hit at sector 70 was refused before it took a number, so the hits at 140 and 210
        // become 1 and 2. JPEG files behave differently: there a refused hit leaves a gap in the
        // numbers.
        EXPECT_EQ(NameOf(files[0]), std::string("RawFile1.") + FindRawType(c.type)->extension);
        EXPECT_EQ(NameOf(files[1]), std::string("RawFile2.") + FindRawType(c.type)->extension);
    }
}
