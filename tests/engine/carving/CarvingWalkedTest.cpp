// TIFF and camera raw, OLE2 compound documents and MP3: recognisers that walk a
// file's own structure after the scan. Samples made by Debian's tools and the
// committed LibreOffice documents, plus hand-built files for the damaged shapes.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "CarvingSupport.h"
#include "TestSupport.h"
#include "carving/RawFile.h"

using namespace carving;

namespace {

const uint64_t MiB = 1024 * 1024;

// CurrentSink is shared by the whole test program, so it is cleared on both sides of a test: one
// left by an earlier suite is not seen here, and none set during these tests outlives them.
class CarvingWalked : public ::testing::Test {
protected:
    void SetUp() override { CurrentSink = nullptr; }
    void TearDown() override { CurrentSink = nullptr; }
};

std::vector<Placed> Layout() { return ReadPlaced("carving-walked/layout.txt"); }

// The same limit goes to all eleven types. A test that needs different limits builds its settings
// with Enable or changes single entries afterwards.
RawTypeSettings AllWalkedTypes(uint64_t maximum) {
    RawTypeSettings settings;
    for (int32_t id : {RawTif, RawNef, RawPef, RawDcr, RawSr2, RawDng, RawCr2, RawMp3, RawDoc, RawXls, RawPpt})
        settings[id] = RawTypeSetting{true, maximum};
    return settings;
}

// Looks in the folder that belongs to the type, then compares offsets, so a file carved at the
// right place but under the wrong type counts as missing. The type must be one that FindRawType
// knows, since its result is dereferenced at once. Returns null when the root is null or no file
// matches.
FileNode* FileAt(const FileNode* root, int32_t type, uint64_t offset) {
    FileNode* folder = root ? Child(root, FindRawType(type)->folder) : nullptr;
    for (FileNode* f : Children(folder))
        if (f->dataOffset == offset) return f;
    return nullptr;
}

// Overwrites in place and grows the image with zeros when the bytes reach past its end; it never
// shrinks it. Growth may move the storage, so iterators into the image do not survive a call.
void Put(std::vector<uint8_t>& image, uint64_t at, const std::string& bytes) {
    if (image.size() < at + bytes.size()) image.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + at);
}

// The value 0x0102 is stored as 02 01 by default and as 01 02 when le is false.
void PutU16(std::vector<uint8_t>& image, uint64_t at, uint16_t v, bool le = true) {
    std::string b(2, 0);
    b[le ? 0 : 1] = static_cast<char>(v & 0xFF);
    b[le ? 1 : 0] = static_cast<char>(v >> 8);
    Put(image, at, b);
}

// Byte k of the value, counted from the lowest, goes to position k, or to 3 - k in big-endian
// order.
void PutU32(std::vector<uint8_t>& image, uint64_t at, uint32_t v, bool le = true) {
    std::string b(4, 0);
    for (int k = 0; k < 4; ++k) b[le ? k : 3 - k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    Put(image, at, b);
}

}  // namespace

// ---- The sample corpus ----

TEST_F(CarvingWalked, CorpusEverySampleIsCarvedByteExactInItsTypeFolder) {
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("carving-walked/image.img"));
    std::vector<Placed> layout = Layout();
    // Guards the loop below: with a layout that came back empty it would check nothing and still
    // pass.
    ASSERT_GE(layout.size(), 19u);
    MemoryVolume volume(image);
    CRecoverScanResult result(nullptr, nullptr);
    ASSERT_TRUE(Carve(&volume, image, AllWalkedTypes(64 * MiB), &result));
    ASSERT_EQ(result.roots.size(), 1u);
    // The document folders come first (the first creation step), then MP3, then TIFF's in sub-type order.
    std::vector<std::string> folders = ChildNames(result.roots[0]);
    // Comparing whole vectors checks the order of the folders as well as their presence, and an
    // extra folder fails too.
    EXPECT_EQ(folders, (std::vector<std::string>{"DOC Files", "XLS Files", "PPT Files", "MP3 Files", "tif Files",
                                                 "nef Files", "pef Files", "dcr Files", "sr2 Files", "dng Files",
                                                 "cr2 Files"}));
    for (const Placed& p : layout) {
        SCOPED_TRACE(p.name);
        FileNode* f = FileAt(result.roots[0], p.type, p.offset);
        ASSERT_NE(f, nullptr) << Describe(Flatten(result.roots[0]));
        EXPECT_EQ(f->size, p.size);
        // The layout's offset and size cut the expected bytes straight from the image, so content
        // is checked and not just length.
        std::vector<uint8_t> want(image.begin() + p.offset, image.begin() + p.offset + p.size);
        EXPECT_TRUE(CarvedBytes(f) == want);
    }
}

TEST_F(CarvingWalked, CorpusBothDeepScanDriversGiveTheSameTreeAndRecoverEverySample) {
    std::string imagePath = testsupport::FixturePath("carving-walked/image.img");
    std::vector<uint8_t> image = testsupport::ReadWholeFile(imagePath);
    BothDrivers scans(imagePath, AllWalkedTypes(64 * MiB));
    ASSERT_TRUE(scans.Ran());
    IRecover* engine = scans.engine;
    CRecoverScanResult* device = scans.device;
    CRecoverScanResult* threaded = scans.threaded;
    // The trees are compared as text, so a difference shows up in the failure message as readable
    // lines.
    EXPECT_EQ(Describe(Flatten(device->roots[0])), Describe(Flatten(threaded->roots[0])));

    std::string output = testsupport::ScratchPath("carved17.bin");
    for (const Placed& p : Layout()) {
        SCOPED_TRACE(p.name);
        FileNode* f = FileAt(threaded->roots[0], p.type, p.offset);
        ASSERT_NE(f, nullptr);
        // Every sample is written to the same path. Because the whole output is compared with the
        // sample, bytes left over from a longer earlier one would fail the test.
        engine->RecoverFile(f, &output, nullptr, nullptr);
        std::vector<uint8_t> want(image.begin() + p.offset, image.begin() + p.offset + p.size);
        EXPECT_TRUE(testsupport::ReadWholeFile(output) == want);
    }
    std::remove(output.c_str());
}

TEST_F(CarvingWalked, CorpusSubtypeFollowsWhatIsEnabledAndItsOwnMaximum) {
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("carving-walked/image.img"));
    std::vector<Placed> layout = Layout();
    // Only nef and cr2 enabled, cr2's maximum below the CR2 sample's size: the
    // Nikon file is a nef, nothing else is carved (a Nikon file never falls back to tif).
    uint64_t cr2Size = 0;
    for (const Placed& p : layout)
        if (p.type == RawCr2) cr2Size = p.size;
    // Without a CR2 sample cr2Size would stay 0, and cr2Size - 1 below would wrap to the largest
    // 64-bit value, turning the tight limit into none.
    ASSERT_GT(cr2Size, 0u);
    // One byte under the sample's size here and exactly the size further down: together the two
    // runs pin the limit as inclusive.
    RawTypeSettings settings = Enable({{RawNef, 64 * MiB}, {RawCr2, cr2Size - 1}});
    std::vector<Carved> all = CarveImage(image, settings);
    ASSERT_EQ(all.size(), 1u) << Describe(all);
    EXPECT_EQ(all[0].folder, "nef Files");
    EXPECT_EQ(all[0].name, "RawFile1.nef");
    settings[RawCr2].maxSize = cr2Size;
    all = CarveImage(image, settings);
    ASSERT_EQ(all.size(), 2u) << Describe(all);
    EXPECT_EQ(all[1].folder, "cr2 Files");
    EXPECT_EQ(all[1].size, cr2Size);

    // A workbook is reported only when xls is enabled; the maximum is doc's for all three.
    all = CarveImage(image, Enable({{RawDoc, 64 * MiB}, {RawPpt, 64 * MiB}}));
    ASSERT_EQ(all.size(), 2u) << Describe(all);
    EXPECT_EQ(all[0].name, "RawFile1.doc");
    EXPECT_EQ(all[1].name, "RawFile1.ppt");
    RawTypeSettings onlyXls;
    onlyXls[RawXls] = RawTypeSetting{true, 64 * MiB};
    EXPECT_TRUE(CarveImage(image, onlyXls).empty()) << "the maximum of doc, absent, is 0";
    // The doc entry is disabled but carries a maximum. That is enough for the workbook to be
    // carved, so the limit is taken from doc whether or not doc itself is enabled.
    onlyXls[RawDoc] = RawTypeSetting{false, 64 * MiB};
    all = CarveImage(image, onlyXls);
    ASSERT_EQ(all.size(), 1u) << Describe(all);
    EXPECT_EQ(all[0].folder, "XLS Files");
}

// ---- MP3: tags and frames ----

namespace {

// An MPEG audio frame of the given header bytes, its body filled up to length.
std::string Frame(uint8_t b1, uint8_t b2, size_t length) {
    // The filler byte 0x55 cannot be taken for the 0xFF that starts a frame header, so a walk that
    // lands inside a body finds no frame there. The length must be at least 4, since four header
    // bytes are written without a check.
    std::string f(length, '\x55');
    f[0] = '\xFF';
    f[1] = static_cast<char>(b1);
    f[2] = static_cast<char>(b2);
    f[3] = '\x44';
    return f;
}

// Builds a tag of 10 + size bytes. The size field excludes the 10-byte header and is stored as
// four groups of 7 bits, highest first: 1000 is 7 * 128 + 104, so the bytes are 00 00 07 68. Sizes
// from 2^28 up do not fit.
std::string Id3v2(uint32_t size) {
    std::string t = "ID3";
    // The explicit length of 3 is needed because the literal contains zero bytes, at which a plain
    // C string would end.
    t += std::string("\x04\x00\x00", 3);
    t += static_cast<char>((size >> 21) & 0x7F);
    t += static_cast<char>((size >> 14) & 0x7F);
    t += static_cast<char>((size >> 7) & 0x7F);
    t += static_cast<char>(size & 0x7F);
    return t + std::string(size, '\x11');
}

// An ID3v1 tag is 128 bytes long: the three letters and 125 more.
std::string Id3v1() { return "TAG" + std::string(125, 'v'); }

// Places the file at sector 1 behind an empty sector, rounds the image up to whole sectors and
// appends the tail of zeros. A 417-byte file ends at 929, is rounded to 1024 and gives an image of
// 5120 bytes with the default tail.
std::vector<Carved> CarveMp3(const std::string& file, uint64_t maximum = 64 * MiB, size_t tail = 8 * 512) {
    std::vector<uint8_t> image(512, 0);
    Put(image, 512, file);
    image.resize((image.size() + 511) / 512 * 512 + tail, 0);
    return CarveImage(image, Enable({{RawMp3, maximum}}));
}

}  // namespace

TEST_F(CarvingWalked, Mp3FrameLengthsFollowVersionLayerBitrateAndPadding) {
    // Second header byte: sync, version, layer, no CRC; third: bitrate, rate, padding.
    struct Case {
        const char* what;
        uint8_t b1, b2;
        size_t length;
    } cases[] = {
        {"MPEG-1 Layer III 128 kbit/s 44.1 kHz", 0xFB, 0x90, 417},
        {"the same with padding", 0xFB, 0x92, 418},
        {"MPEG-2 Layer III 64 kbit/s 22.05 kHz", 0xF3, 0x80, 208},
        {"MPEG-1 Layer I 32 kbit/s 44.1 kHz, padding", 0xFF, 0x12, 36},
        {"MPEG-1 Layer II 384 kbit/s 32 kHz, padding (the longest Layer II)", 0xFD, 0xEA, 1729},
        {"MPEG-2.5 Layer III 160 kbit/s 8 kHz (the longest MPEG-2.5)", 0xE3, 0xE8, 1440},
        {"MPEG-1 Layer I 448 kbit/s 32 kHz, padding", 0xFF, 0xEA, 676},
        {"MPEG-2 Layer I 256 kbit/s 16 kHz, padding", 0xF7, 0xEA, 772},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = Id3v2(1000);
        // Five frames in a row make a wrong length visible: the walk would miss the next header
        // and never reach the closing tag.
        for (int k = 0; k < 5; ++k) file += Frame(c.b1, c.b2, c.length);
        file += Id3v1();
        std::vector<Carved> all = CarveMp3(file);
        ASSERT_EQ(all.size(), 1u);
        // For the first case this is 10 + 1000 + 5 * 417 + 128 = 3223 bytes.
        EXPECT_EQ(all[0].size, 10 + 1000 + 5 * c.length + 128);
    }
}

TEST_F(CarvingWalked, Mp3WalkEndsWhereTheFramesEnd) {
    const std::string frame = Frame(0xFB, 0x90, 417);
    struct Case {
        const char* what;
        // In the APE case the size field 0x40 stands for the 64 bytes after the 32-byte tag
        // header. The walk has to skip 96 bytes in all to land on the ID3v1 tag, which then
        // belongs to the file too.
        std::string file;
        // In the sample-rate case the third byte 0x9C carries the two rate bits 11, a reserved
        // value. In the version case the second byte 0xEB carries the version bits 01, reserved as
        // well. Neither gives a frame length, so the walk has nowhere to go on to.
        std::string after;  // bytes that follow the file, not part of it
    } cases[] = {
        {"zeros after the last frame", Id3v2(20) + frame + frame, std::string(8, '\0')},
        {"a header with sample-rate index 3", Id3v2(20) + frame, std::string("\xFF\xFB\x9C\x00", 4)},
        {"a header of version 01", Id3v2(20) + frame, std::string("\xFF\xEB\x90\x00", 4)},
        {"a free-format header (bitrate index 0)", Id3v2(20) + frame, std::string("\xFF\xFB\x00\x00", 4)},
        {"an APE tag name that breaks off", Id3v2(20) + frame, "APETAGEY"},
        {"an APE tag with header, then an ID3v1 tag",
         Id3v2(20) + frame + "APETAGEX" + std::string("\xD0\x07\x00\x00\x40\x00\x00\x00", 8) + std::string(16, '\0') +
             std::string(64, 'a') + Id3v1(),
         std::string(4, '\0')},
        {"a second ID3v2 tag between frames", Id3v2(20) + frame + Id3v2(300) + frame, std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Carved> all = CarveMp3(c.file + c.after);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].size, c.file.size());
    }
    // A free-format header with padding is a frame of one byte: the walk goes on
    // at the header's second byte, which is no header, and the file ends there.
    std::string padded = Id3v2(20) + frame + std::string("\xFF\xFB\x02\x00", 4);
    std::vector<Carved> all = CarveMp3(padded + std::string(8, '\0'));
    ASSERT_EQ(all.size(), 1u);
    // The sum is 30 + 417 + 1 = 448: the bitrate part of the length is 0 and the padding byte
    // alone remains.
    EXPECT_EQ(all[0].size, Id3v2(20).size() + frame.size() + 1);
}

TEST_F(CarvingWalked, Mp3TagSizeAcrossASectorBoundaryAndTheNextHit) {
    // The second tag begins at byte 504: its size field (tag offsets 6 to 9) lies across the sector's end.
    std::string first = Id3v2(494);
    // 700 is 5 * 128 + 60, so the size bytes are 00 00 05 3C. The first two lie at the end of one
    // sector and the two that carry the value at the start of the next; a walk that saw just the
    // first sector would read a size of 0.
    std::string tag = Id3v2(700);
    std::vector<uint8_t> image(4096, 0);
    Put(image, 512, first + tag + Frame(0xFB, 0x90, 417) + Id3v1());
    std::vector<Carved> all = CarveImage(image, Enable({{RawMp3, 64 * MiB}}));
    ASSERT_EQ(all.size(), 1u);
    // The total is 504 + 710 + 417 + 128 = 1759 bytes.
    EXPECT_EQ(all[0].size, first.size() + tag.size() + 417 + 128);

    // Two files in consecutive sectors: the walk of the first may run through
    // the second's first sector, and does when nothing lies between them.
    const std::string second = Id3v2(20) + Frame(0xFB, 0x90, 417) + Id3v1();
    // The gap is the number of zero bytes between the end of the first file and the sector where
    // the second begins.
    for (size_t gap : {65, 0}) {
        SCOPED_TRACE(gap);
        // What the gap takes away, the tag gains, so the first part fills exactly one sector both
        // times: 30 + 417 + 65 zeros, or 95 + 417 and no zeros.
        std::string one = Id3v2(20 + static_cast<uint32_t>(65 - gap)) + Frame(0xFB, 0x90, 417) + std::string(gap, '\0');
        ASSERT_EQ(one.size(), 512u);
        std::vector<uint8_t> two(4096, 0);
        Put(two, 512, one + second);
        all = CarveImage(two, Enable({{RawMp3, 64 * MiB}}));
        ASSERT_EQ(all.size(), 2u);
        // With the gap the first file stops at 447 bytes. Without it the walk meets the second
        // file's tag right behind the frame and runs on to its end, 512 + 575 = 1087 bytes.
        EXPECT_EQ(all[0].size, gap ? 512 - gap : 512 + second.size());
        EXPECT_EQ(all[1].offset, 1024u);
        // The second file is reported in full in both cases, even when the first already covers
        // the same bytes.
        EXPECT_EQ(all[1].size, second.size());
    }
}

TEST_F(CarvingWalked, Mp3OverItsMaximumGivesNoFileAndKeepsTheNumbersOfTheOthers) {
    std::vector<uint8_t> image(8 * 512, 0);
    Put(image, 512, Id3v2(20) + Frame(0xFB, 0x90, 417) + Id3v1());
    // 10 + 2000 + 128 = 2138 bytes, over the limit of 1000 set below. It reaches from 1536 to
    // 3674, so the third file at 2560 lies inside this tag's body and must still be found as a hit
    // of its own.
    Put(image, 1536, Id3v2(2000) + Id3v1());
    Put(image, 5 * 512, Id3v2(20) + Id3v1());
    std::vector<Carved> all = CarveImage(image, Enable({{RawMp3, 1000}}));
    ASSERT_EQ(all.size(), 2u) << Describe(all);
    EXPECT_EQ(all[0].name, "RawFile1.mp3");
    // The number 2 is used up by the file that was dropped. Closing the gap would rename the files
    // that follow.
    EXPECT_EQ(all[1].name, "RawFile3.mp3");
    EXPECT_EQ(all[1].size, 30u + 128);
}

// ---- TIFF: directory walks over hand-built files ----

namespace {

// One 12-byte directory entry. The value field holds either the value itself, when it fits in four
// bytes, or its offset from the start of the TIFF. Ifd writes it as a little-endian 32-bit number,
// so a single SHORT ends up in the first two bytes, where it belongs.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// A little-endian TIFF header at file offset 0 of the image's sector 1, IFD0 at 8.
const uint64_t tiffAt = 512;

// Writes the four bytes that give byte order and magic number, then 8 as the offset of IFD0. The
// offset is little-endian whatever order is passed.
void TiffHeader(std::vector<uint8_t>& image, const std::string& order = std::string("II*\0", 4)) {
    Put(image, tiffAt, order);
    PutU32(image, tiffAt + 4, 8);
}

// Writes a directory of 2 + 12 * n + 4 bytes: the count, the entries as given and the offset of
// the next directory, 0 for none. All offsets are relative to the TIFF, and tiffAt is added here
// and not by the caller. Nothing checks for overlap, so callers must space directories and values
// themselves: four entries at 8 end at 62.
void Ifd(std::vector<uint8_t>& image, uint32_t at, const std::vector<Entry>& entries, uint32_t next) {
    PutU16(image, tiffAt + at, static_cast<uint16_t>(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        uint64_t e = tiffAt + at + 2 + 12 * k;
        PutU16(image, e, entries[k].tag);
        PutU16(image, e + 2, entries[k].type);
        PutU32(image, e + 4, entries[k].count);
        PutU32(image, e + 8, entries[k].value);
    }
    PutU32(image, tiffAt + at + 2 + 12 * entries.size(), next);
}

// Takes the image by value, so the padding does not reach the caller's copy and a test can alter
// that copy and carve it again. Besides tif it enables just nef and cr2, which limits the folders
// a case can expect.
std::vector<Carved> CarveTiff(std::vector<uint8_t> image, uint64_t maximum = 64 * MiB) {
    image.resize((image.size() + 511) / 512 * 512 + 1024, 0);
    return CarveImage(image, Enable({{RawTif, maximum}, {RawNef, maximum}, {RawCr2, maximum}}));
}

}  // namespace

TEST_F(CarvingWalked, TiffExtentCoversStripsThumbnailsAndOutOfLineValues) {
    std::vector<uint8_t> image(tiffAt, 0);
    TiffHeader(image);
    // IFD0: three strips through arrays, a 20-byte out-of-line value; IFD1 a JPEG thumbnail.
    Ifd(image, 8, {{256, 3, 1, 8}, {273, 4, 3, 200}, {279, 3, 3, 220}, {305, 2, 20, 240}}, 100);
    Ifd(image, 100, {{513, 4, 1, 9000}, {514, 4, 1, 500}}, 0);
    for (uint32_t k = 0; k < 3; ++k) {
        PutU32(image, tiffAt + 200 + 4 * k, 1000 + 3000 * k);  // offsets 1000, 4000, 7000
        // The strip offsets are LONGs and the byte counts SHORTs, so the two arrays advance by 4
        // and by 2 bytes. The strips end at 1100, 4200 and 7300.
        PutU16(image, tiffAt + 220 + 2 * k, static_cast<uint16_t>(100 * (k + 1)));
    }
    // Makes the image longer than the expected 9500 bytes, so that the size comes from the
    // directories and not from the end of the data.
    image.resize(tiffAt + 10000, 0);
    std::vector<Carved> all = CarveTiff(image);
    ASSERT_EQ(all.size(), 1u) << Describe(all);
    EXPECT_EQ(all[0].folder, "tif Files");
    EXPECT_EQ(all[0].size, 9500u) << "the thumbnail of IFD1 ends last";
    // Without the thumbnail the last strip ends the file: 7000 + 300, not the two array pointers.
    Ifd(image, 100, {{256, 3, 1, 8}}, 0);
    // IFD1 now has a single entry and no thumbnail, although the bytes of the old second entry are
    // partly still there behind it.
    all = CarveTiff(image);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].size, 7300u);
    // A big-endian file's single SHORT values lie in the first two bytes of the value field.
    std::vector<uint8_t> motorola(tiffAt, 0);
    Put(motorola, tiffAt, std::string("MM\0*\0\0\0\x08", 8));
    PutU16(motorola, tiffAt + 8, 2, false);
    for (int k = 0; k < 2; ++k) {
        uint64_t e = tiffAt + 10 + 12 * k;
        PutU16(motorola, e, k == 0 ? 273 : 279, false);
        PutU16(motorola, e + 2, 3, false);
        PutU32(motorola, e + 4, 1, false);
        // The two bytes after the SHORT stay zero. Read as one 32-bit number the field would give
        // 600 * 65536 instead of 600, and the strip would not end at 600 + 250 = 850.
        PutU16(motorola, e + 8, k == 0 ? 600 : 250, false);
    }
    // The zeros added here also serve as the next-directory offset, which this hand-written IFD
    // does not set.
    motorola.resize(tiffAt + 1024, 0);
    all = CarveTiff(motorola);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].size, 850u);
}

TEST_F(CarvingWalked, TiffSubtypeComesFromTheCanonMarkerOrTheMakerNote) {
    struct Case {
        // At most 40 characters, because the note is padded to 40 below. The first note needs an
        // explicit length for its embedded zero byte.
        std::string note;
        bool canon;
        const char* folder;
    } cases[] = {
        {std::string("Nikon\0\x02", 7), false, "nef Files"},
        {"NIKON CORPORATION", false, "nef Files"},
        {"PENTAX xyz", false, "tif Files"},
        {"Nikon", true, "cr2 Files"},
        {"", false, "tif Files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<uint8_t> image(tiffAt, 0);
        TiffHeader(image);
        if (c.canon) {
            // The marker takes up bytes 8 to 11, so IFD0 moves to 16. The maker note still reads
            // Nikon in this case, which shows that the Canon marker is the stronger sign.
            PutU32(image, tiffAt + 4, 16);
            Put(image, tiffAt + 8, std::string("CR\x02\x00", 4));
            Ifd(image, 16, {{37500, 7, 40, 300}}, 0);
        } else {
            // Without the marker the note is reached the usual way, from IFD0 through the Exif
            // pointer (tag 34665) to tag 37500 in the directory at 100.
            Ifd(image, 8, {{34665, 4, 1, 100}}, 0);
            Ifd(image, 100, {{37500, 7, 40, 300}}, 0);
        }
        Put(image, tiffAt + 300, c.note + std::string(40 - c.note.size(), '\0'));
        std::vector<Carved> all = CarveTiff(image);
        ASSERT_EQ(all.size(), 1u) << Describe(all);
        EXPECT_EQ(all[0].folder, c.folder);
        // The note is the last thing in the file: 300 + 40 = 340.
        EXPECT_EQ(all[0].size, 340u);
    }
}

TEST_F(CarvingWalked, TiffHeadersThatAreNoFile) {
    struct Case {
        const char* what;
        std::string header;
    } cases[] = {
        {"a CRW file", std::string("II\x1a\0\0\0HEAPCCDR", 14)},
        {"no magic number and no maker note", std::string("IIxx\x08\0\0\0", 8)},
        {"IFD0 at 0", std::string("II*\0\0\0\0\0", 8)},
        {"IFD0 past the maximum", std::string("II*\0\0\0\0\x10", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image(tiffAt, 0);
        // A well-formed directory is written at 8 first, so the three 8-byte headers are turned
        // down for what they say themselves. The CRW header is 14 bytes long and covers the start
        // of that directory.
        Ifd(image, 8, {{256, 3, 1, 8}}, 0);
        Put(image, tiffAt, c.header);
        // The last header puts IFD0 at 0x10000000, which is 256 MiB and so beyond the 16 MiB
        // allowed here.
        EXPECT_TRUE(CarveTiff(image, 16 * MiB).empty());
    }
}

TEST_F(CarvingWalked, TiffCraftedDirectoriesEndInBoundedWork) {
    // IFD0 -> IFD1 -> IFD0 on the chain, and an Exif IFD pointing back at IFD0.
    std::vector<uint8_t> cycle(tiffAt, 0);
    TiffHeader(cycle);
    Ifd(cycle, 8, {{256, 3, 1, 8}, {34665, 4, 1, 200}}, 100);
    Ifd(cycle, 100, {{256, 3, 1, 8}}, 8);
    Ifd(cycle, 200, {{34665, 4, 1, 8}, {330, 4, 1, 100}}, 8);
    std::vector<Carved> all = CarveTiff(cycle);
    ASSERT_EQ(all.size(), 1u);
    // The Exif directory at 200 ends last. With its two entries and its next-directory offset that
    // makes 230 bytes; the loops add nothing to the size.
    EXPECT_EQ(all[0].size, 200u + 2 + 24 + 4);

    // A SubIFDs array of 65,535 offsets, every one to another empty directory.
    std::vector<uint8_t> wide(tiffAt, 0);
    TiffHeader(wide);
    // The array ends at 100 + 4 * 65535 = 262240, where the directories begin. Each takes 8 bytes,
    // of which a count of 0 and a next offset of 0 use 6.
    const uint32_t count = 65535, array = 100, dirs = array + 4 * count;
    Ifd(wide, 8, {{256, 3, 1, 8}, {330, 13, count, array}}, 0);
    for (uint32_t k = 0; k < count; ++k) PutU32(wide, tiffAt + array + 4 * k, dirs + 8 * k);
    wide.resize(tiffAt + dirs + 8 * count, 0);
    // Carve is called directly, as the test needs the volume's read counter afterwards, which
    // CarveImage does not hand back.
    MemoryVolume volume(wide);
    CRecoverScanResult result(nullptr, nullptr);
    ASSERT_TRUE(Carve(&volume, wide, Enable({{RawTif, 64 * MiB}}), &result));
    EXPECT_LT(volume.reads, 20000u) << "directories walked per hit are bounded";

    // 4,000 sub-IFDs that each claim 65,535 entries: the walk stops reading at its budget.
    struct Counting : MemoryVolume {
        using MemoryVolume::MemoryVolume;
        bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
            // Adds up what is asked for, in bytes, whether or not the volume can deliver it.
            bytesAsked += count;
            return MemoryVolume::ReadSectors(first, buffer, count, got);
        }
        uint64_t bytesAsked = 0;
    };
    std::vector<uint8_t> heavy(tiffAt, 0);
    TiffHeader(heavy);
    // The directories start at 100 + 4 * 4000 = 16100 and lie just two bytes apart, so they
    // overlap. Each begins with the count 0xFFFF, which claims 65535 * 12 = 786420 bytes; 4,000 of
    // them would come to about 3 GB of reading.
    const uint32_t many = 4000, list = 100, first = list + 4 * many;
    Ifd(heavy, 8, {{256, 3, 1, 8}, {330, 4, many, list}}, 0);
    for (uint32_t k = 0; k < many; ++k) {
        PutU32(heavy, tiffAt + list + 4 * k, first + 2 * k);
        PutU16(heavy, tiffAt + first + 2 * k, 0xFFFF);
    }
    // 2 MiB leaves room for any one of these directories in full, so the end of the image is not
    // what cuts the reading short.
    heavy.resize(tiffAt + 2 * MiB, 0);
    Counting counted(heavy);
    CRecoverScanResult heavyResult(nullptr, nullptr);
    Carve(&counted, heavy, Enable({{RawTif, 64 * MiB}}), &heavyResult);
    EXPECT_LT(counted.bytesAsked, 40 * MiB) << "each hit's walk reads within a budget";

    // Counts of 2^30: the values would lie far past the maximum, so there is no file.
    for (uint16_t tag : {273, 279, 330, 37500, 305}) {
        SCOPED_TRACE(tag);
        std::vector<uint8_t> huge(tiffAt, 0);
        TiffHeader(huge);
        // 2^30 values of four bytes are 2^32 bytes, which in 32-bit arithmetic would wrap to 0 and
        // look like an empty value. The small strip at 60 is there so that the file has ordinary
        // content besides the huge entry.
        Ifd(huge, 8, {{256, 3, 1, 8}, {tag, 4, 1u << 30, 100}, {273, 4, 1, 60}, {279, 4, 1, 10}}, 0);
        EXPECT_TRUE(CarveTiff(huge).empty());
    }
}

// ---- OLE2: allocation walks over hand-built documents ----

namespace {

// Special FAT entries: a sector not in use, the last sector of a chain, and a sector that itself
// holds part of the FAT. Other values here are the number of the next sector in the chain.
const uint32_t freeSector = 0xFFFFFFFF, endOfChain = 0xFFFFFFFE, fatMark = 0xFFFFFFFD;

// Puts a zero byte after each character, which is little-endian UTF-16 for plain ASCII names and
// for nothing else.
std::string Utf16(const std::string& name) {
    std::string u;
    for (char c : name) u += std::string(1, c) + std::string(1, '\0');
    return u;
}

// A compound document: header; document sector 0 holds the FAT, sector 1 the
// directory (the root entry and one stream), sectors 2 on data in one chain;
// the sectors in freeInside are marked free although the file holds them.
struct Compound {
    std::vector<uint8_t> bytes;

    // The sector count includes the FAT and the directory but not the header, so it must be at
    // least 2 and the file has 1 + sectors sectors. A nameLength of 0 means the true length in
    // bytes with the terminator, for example 18 for Workbook; another value is stored as given.
    Compound(const std::string& stream, uint32_t sectors, std::vector<uint32_t> freeInside = {},
             uint16_t nameLength = 0) {
        bytes.assign(512 * (1 + sectors), 0);
        Put(bytes, 0, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
        // Header fields: 0x30 is the first directory sector, 0x44 the first DIFAT sector (none),
        // 0x48 the number of DIFAT sectors, and 0x4C the start of the 109 FAT sector numbers kept
        // in the header itself.
        PutU32(bytes, 0x30, 1);
        PutU32(bytes, 0x44, endOfChain);
        PutU32(bytes, 0x48, 0);
        for (int k = 0; k < 109; ++k) PutU32(bytes, 0x4C + 4 * k, freeSector);
        PutU32(bytes, 0x4C, 0);
        // All 128 entries start as free, so the entries behind the document's last sector do not
        // count as in use.
        for (uint32_t k = 0; k < 128; ++k) Fat(k, freeSector);
        Fat(0, fatMark);
        Fat(1, endOfChain);
        uint32_t previous = 0;
        for (uint32_t k = 2; k < sectors; ++k) {
            // A free sector is left out of the chain, which jumps over it: with 5, 9 and 12 free,
            // 4 links to 6, 8 to 10 and 11 to 13.
            if (std::find(freeInside.begin(), freeInside.end(), k) != freeInside.end()) continue;
            // Zero can stand for no previous sector because the data begins at sector 2.
            if (previous) Fat(previous, k);
            Fat(k, endOfChain);
            previous = k;
        }
        Name(0, "Root Entry", 22);
        Name(1, stream, nameLength ? nameLength : static_cast<uint16_t>(2 * stream.size() + 2));
    }
    // Document sector n starts at byte 512 * (n + 1), as the header comes first. The FAT in sector
    // 0 therefore begins at 512 and holds the entries 0 to 127.
    void Fat(uint32_t index, uint32_t value) { PutU32(bytes, 512 + 4 * index, value); }
    // Directory entries are 128 bytes each from byte 1024, document sector 1. The length at 0x40
    // counts bytes, not characters.
    void Name(int entry, const std::string& name, uint16_t length) {
        Put(bytes, 1024 + 128 * entry, Utf16(name));
        PutU16(bytes, 1024 + 128 * entry + 0x40, length);
    }
};

RawTypeSettings Office(uint64_t maximum = 64 * MiB) {
    return Enable({{RawDoc, maximum}, {RawXls, maximum}, {RawPpt, maximum}});
}

// Puts an empty sector in front and two behind each file. A document of 21 sectors starts at
// sector 1 and the next one at sector 24. The files are passed as pointers and must live until the
// call returns.
std::vector<uint8_t> Lay(std::initializer_list<const std::vector<uint8_t>*> files) {
    std::vector<uint8_t> image(512, 0);
    for (const std::vector<uint8_t>* f : files) {
        image.insert(image.end(), f->begin(), f->end());
        image.resize(image.size() + 1024, 0);
    }
    return image;
}

}  // namespace

TEST_F(CarvingWalked, CompoundTypeComesFromTheFirstEnabledMainStream) {
    struct Case {
        std::string stream;
        // 28 is just the true length of WordDocumentX, so a name that merely begins with
        // WordDocument still counts. 3 is an odd length that ends in the middle of the second
        // character.
        uint16_t nameLength;
        RawTypeSettings settings;
        const char* folder;  // null: no file
    } cases[] = {
        {"WordDocument", 0, Office(), "DOC Files"},
        {"WordDocumentX", 28, Office(), "DOC Files"},
        {"Workbook", 0, Office(), "XLS Files"},
        {"Workbook", 0, Enable({{RawDoc, 64 * MiB}, {RawPpt, 64 * MiB}}), nullptr},
        {"PowerPoint Document", 0, Office(), "PPT Files"},
        {"Wor", 3, Office(), nullptr},
        {"Book", 0, Office(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        Compound doc(c.stream, 6);
        std::vector<uint8_t> image = Lay({&doc.bytes});
        std::vector<Carved> all = CarveImage(image, c.settings);
        if (!c.folder) {
            EXPECT_TRUE(all.empty()) << Describe(all);
            continue;
        }
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].folder, c.folder);
        EXPECT_EQ(all[0].size, doc.bytes.size());
    }
}

TEST_F(CarvingWalked, CompoundSizeIsTheLastSectorInUseWithFreeSectorsInside) {
    // 20 document sectors of which 3 are free inside, as LibreOffice leaves them.
    Compound doc("WordDocument", 20, {5, 9, 12});
    Compound book("Workbook", 8);
    std::vector<uint8_t> image = Lay({&doc.bytes, &book.bytes});
    std::vector<Carved> all = CarveImage(image, Office());
    ASSERT_EQ(all.size(), 2u) << Describe(all);
    // Counting the sectors in use would give 17 and the header, 18 in all. The expected 21 follows
    // from the highest sector in use, 19, whatever is free below it.
    EXPECT_EQ(all[0].size, 21u * 512);
    EXPECT_EQ(all[0].name, "RawFile1.doc");
    EXPECT_EQ(all[1].size, 9u * 512);
    EXPECT_EQ(all[1].name, "RawFile1.xls") << "numbered within its own folder";
    // Over the maximum (of doc, for all three): no file.
    all = CarveImage(image, Office(20 * 512));
    // The limit is one sector less than the Word document needs, while the workbook with its 9
    // sectors stays well below it.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].folder, "XLS Files");
}

TEST_F(CarvingWalked, CompoundFatSectorsBeyondTheNextHitDropTheDocument) {
    Compound doc("WordDocument", 6);
    // The document starts at image sector 1, so its sector 40 is image sector 42. The workbook
    // already begins at sector 10.
    PutU32(doc.bytes, 0x4C + 4, 40);  // a second FAT sector far past the document
    Compound next("Workbook", 4);
    std::vector<uint8_t> image = Lay({&doc.bytes, &next.bytes});
    // Adds enough sectors for sector 42 to exist on the volume. The document is then dropped
    // because of the next hit and not because a read fails.
    image.resize(image.size() + 64 * 512, 0);
    std::vector<Carved> all = CarveImage(image, Office());
    ASSERT_EQ(all.size(), 1u) << Describe(all);
    EXPECT_EQ(all[0].folder, "XLS Files");
}

TEST_F(CarvingWalked, CompoundDifatAndChainsEndOnCyclesAndBounds) {
    // The header lists three FAT sectors and no DIFAT: the third FAT sector's
    // entries count, so the document ends after the last entry it marks in use.
    Compound three("WordDocument", 300);
    PutU32(three.bytes, 0x4C + 4, 2);
    PutU32(three.bytes, 0x4C + 8, 3);
    // Document sectors 2 and 3 become the second and third FAT sectors, covering the entries 128
    // to 255 and 256 to 383. All of them are set free before one is marked.
    for (uint32_t k = 128; k < 384; ++k) PutU32(three.bytes, 512 + 512 * (k / 128 + 1) + 4 * (k % 128), freeSector);
    PutU32(three.bytes, 512 + 512 * 3 + 4 * (290 - 256), endOfChain);  // entry 290 in use
    std::vector<uint8_t> image = Lay({&three.bytes});
    std::vector<Carved> all = CarveImage(image, Office());
    ASSERT_EQ(all.size(), 1u);
    // Entry 290 is the highest in use, so 291 document sectors and the header belong to the file.
    EXPECT_EQ(all[0].size, 292u * 512);

    // A DIFAT chain that comes back to itself, a huge DIFAT count, and a directory
    // chain that loops: each walk ends, and the document is still typed and sized.
    Compound looped("PowerPoint Document", 8);
    PutU32(looped.bytes, 0x48, 0x7FFE);
    PutU32(looped.bytes, 0x44, 6);
    // Filled with 0xFF, the 127 sector numbers in each DIFAT sector all read as free. The last
    // four bytes, at 508, name the next DIFAT sector: 6 leads to 7 and 7 back to 6.
    std::vector<uint8_t> difat(512, 0xFF);
    PutU32(difat, 508, 7);
    std::copy(difat.begin(), difat.end(), looped.bytes.begin() + 512 * 7);
    PutU32(difat, 508, 6);
    std::copy(difat.begin(), difat.end(), looped.bytes.begin() + 512 * 8);
    looped.Fat(1, 1);  // the directory's chain points at itself
    image = Lay({&looped.bytes});
    MemoryVolume volume(image);
    CRecoverScanResult result(nullptr, nullptr);
    ASSERT_TRUE(Carve(&volume, image, Office(), &result));
    // The header claims 0x7FFE DIFAT sectors. So few reads are possible only if the walk stops at
    // the loop instead of following the count.
    EXPECT_LT(volume.reads, 20u);
    std::vector<Carved> found = Flatten(result.roots[0]);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].folder, "PPT Files");
}

// ---- Cancel during a walk ----

namespace {

// Sets the cancel byte once a read reaches the given sector.
struct CancelAt : MemoryVolume {
    // The cancel byte belongs to the caller and must outlive the volume.
    CancelAt(std::vector<uint8_t> bytes, uint64_t sector, char* cancel)
        : MemoryVolume(std::move(bytes)), sector(sector), cancel(cancel) {}
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        // True for a read that covers the sector and also for one that starts beyond it. The read
        // itself is still carried out, so the walk gets its data and has to notice the cancel
        // afterwards.
        if (first + count / 512 > sector) *cancel = 1;
        return MemoryVolume::ReadSectors(first, buffer, count, got);
    }
    uint64_t sector;
    char* cancel;
};

}  // namespace

TEST_F(CarvingWalked, CancelDuringAWalkKeepsWhatTheTypeKeeps) {
    // Each image: a whole first file, then a second whose walk is cancelled
    // once it reads its fourth sector.
    std::string mp3 = Id3v2(20);
    // The file has 30 + 12 * 417 + 128 = 5162 bytes and so ends in image sector 11, well before
    // the second copy at sector 20.
    for (int k = 0; k < 12; ++k) mp3 += Frame(0xFB, 0x90, 417);
    mp3 += Id3v1();
    std::vector<uint8_t> mp3Image(512, 0);
    Put(mp3Image, 512, mp3);
    const uint64_t second = 20;
    Put(mp3Image, second * 512, mp3);

    std::vector<uint8_t> tiffImage(tiffAt, 0);
    TiffHeader(tiffImage);
    // The directories lead from 8 over 3000 to 3100, and the thumbnail found there ends at 5000.
    // Offset 3000 lies in the file's sixth sector, so reading the second directory already
    // triggers the cancel and the thumbnail does not count for the second copy.
    Ifd(tiffImage, 8, {{256, 3, 1, 8}, {273, 4, 1, 100}, {279, 4, 1, 50}}, 3000);
    Ifd(tiffImage, 3000, {{256, 3, 1, 8}}, 3100);
    Ifd(tiffImage, 3100, {{513, 4, 1, 4000}, {514, 4, 1, 1000}}, 0);
    tiffImage.resize(second * 512, 0);
    std::vector<uint8_t> tiff(tiffImage.begin() + tiffAt, tiffImage.end());
    Put(tiffImage, second * 512, std::string(tiff.begin(), tiff.end()));

    Compound doc("WordDocument", 4);
    // In the second copy the FAT is at image sector 21 and this directory at sector 24. The cancel
    // fires from sector 23 on, that is, after the FAT but before the stream names are known.
    PutU32(doc.bytes, 0x30, 3);  // directory in sector 3, read after the FAT
    doc.Fat(3, endOfChain);
    // Copies the directory from document sector 1 to sector 3, where the header now points.
    std::copy(doc.bytes.begin() + 1024, doc.bytes.begin() + 1536, doc.bytes.begin() + 2048);
    std::vector<uint8_t> docImage(512, 0);
    Put(docImage, 512, std::string(doc.bytes.begin(), doc.bytes.end()));
    Put(docImage, second * 512, std::string(doc.bytes.begin(), doc.bytes.end()));

    struct Case {
        const char* what;
        std::vector<uint8_t>* image;
        RawTypeSettings settings;
        uint64_t whole;
        size_t files;
        bool partial;
    } cases[] = {
        {"mp3: the second file is kept as far as it was walked", &mp3Image, Enable({{RawMp3, 64 * MiB}}), mp3.size(), 2,
         true},
        {"tif: the second file ends with the directories walked", &tiffImage, Enable({{RawTif, 64 * MiB}}), 5000, 2,
         true},
        {"doc: the second document is not typed, so it is not kept", &docImage, Office(), doc.bytes.size(), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char cancel = 0;
        CancelAt volume(*c.image, second + 3, &cancel);
        CRecoverScanResult result(nullptr, nullptr);
        // A cancelled run still returns true and delivers the files it has.
        ASSERT_TRUE(Carve(&volume, *c.image, c.settings, &result, &cancel));
        std::vector<Carved> all = Flatten(result.roots[0]);
        ASSERT_EQ(all.size(), c.files) << Describe(all);
        EXPECT_EQ(all[0].size, c.whole);
        if (c.partial) {
            EXPECT_EQ(all[1].offset, second * 512);
            EXPECT_GT(all[1].size, 0u);
            // Strictly smaller than the whole file, which proves that the cancel took effect
            // during the walk and not after it.
            EXPECT_LT(all[1].size, c.whole);
        }
    }
}

namespace {

// A large volume of zeros but for the sectors written into it.
struct SparseVolume : Partition {
    // The length is in bytes. ReadSectors does not check against it and succeeds everywhere.
    explicit SparseVolume(uint64_t sectors) { property.length = sectors * 512; property.type = 14; }
    PartProperty* GetProperty() override { return &property; }
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        for (uint32_t k = 0; k < count / 512; ++k) {
            auto it = sectors.find(first + k);
            // A sector that was not written reads as zeros, so a volume of 39 MiB costs memory
            // just for the sectors the test fills.
            if (it != sectors.end()) std::memcpy(out + 512 * k, it->second.data(), 512);
            else std::memset(out + 512 * k, 0, 512);
        }
        if (got) *got = count;
        return true;
    }
    // Creates the sector as zeros on first use. The reference stays valid while other sectors are
    // added, because std::map does not move its elements; the test below keeps its header
    // reference across many such calls.
    std::vector<uint8_t>& At(uint64_t sector) {
        std::vector<uint8_t>& s = sectors[sector];
        s.resize(512, 0);
        return s;
    }
    PartProperty property;
    std::map<uint64_t, std::vector<uint8_t>> sectors;
};

}  // namespace

TEST_F(CarvingWalked, CompoundDocumentPast32MiBKeepsItsLaterFatSectors) {
    // 80,000 document sectors (about 39 MiB): FAT sectors 0 to 624, the last ones
    // lying past document sector 0xFFFF; the last sector in use is 79,999.
    const uint32_t sectors = 80000, fatSectors = (sectors + 127) / 128;
    const uint64_t hit = 10;
    SparseVolume volume(hit + 1 + sectors + 100);
    std::vector<uint8_t>& header = volume.At(hit);
    // Serves as a template: the header sector and the directory sector are copied from it, its FAT
    // is not used.
    Compound doc("WordDocument", 2);
    std::copy(doc.bytes.begin(), doc.bytes.begin() + 512, header.begin());
    // The header lists 109 FAT sectors, a DIFAT sector (at document sector 70,000) the rest.
    std::vector<uint32_t> fatAt;
    // The first 300 FAT sectors are document sectors 0 to 299, the other 325 lie at 70301 to
    // 70625. That keeps them clear of the DIFAT sectors, which start at 70000.
    for (uint32_t k = 0; k < fatSectors; ++k) fatAt.push_back(k < 300 ? k : 70001 + k);
    for (uint32_t k = 0; k < 109; ++k) PutU32(header, 0x4C + 4 * k, fatAt[k]);
    PutU32(header, 0x44, 70000);
    // 625 FAT sectors less the 109 in the header leave 516. At 127 to a DIFAT sector that takes
    // five, the last of which holds 8.
    PutU32(header, 0x48, 5);
    uint32_t listed = 109;
    for (uint32_t d = 0; listed < fatSectors; ++d) {
        std::vector<uint8_t>& difat = volume.At(hit + 1 + 70000 + d);
        // Numbers that are not filled in stay 0xFFFFFFFF, the mark for free.
        std::fill(difat.begin(), difat.end(), 0xFF);
        for (uint32_t k = 0; k < 127 && listed < fatSectors; ++k) PutU32(difat, 4 * k, fatAt[listed++]);
        PutU32(difat, 508, listed < fatSectors ? 70000 + d + 1 : endOfChain);
    }
    for (uint32_t f = 0; f < fatSectors; ++f) {
        std::vector<uint8_t>& fat = volume.At(hit + 1 + fatAt[f]);
        for (uint32_t k = 0; k < 128; ++k) {
            uint32_t index = f * 128 + k;
            // Each entry points to the following sector, except 1, the one-sector directory, and
            // 79,999, the end of the data. 625 * 128 is exactly 80,000, so with these numbers no
            // entry is free.
            PutU32(fat, 4 * k, index < sectors ? (index == 1 ? endOfChain : index + 1 == sectors ? endOfChain : index + 1)
                                               : freeSector);
        }
    }
    std::vector<uint8_t>& directory = volume.At(hit + 2);
    // Has to come after the FAT loop: document sector 1 is also fatAt[1], and the loop would
    // otherwise write FAT entries over the directory.
    std::copy(doc.bytes.begin() + 1024, doc.bytes.begin() + 1536, directory.begin());

    RawTypeSettings settings = Office(1024 * MiB);
    RawDeepScan scan(&settings, &volume, nullptr, nullptr);
    std::vector<uint8_t> sector(1024, 0);
    std::copy(header.begin(), header.end(), sector.begin());
    // Just the one sector with the signature is handed to the scan, in place of all 80,000.
    // BuildResult then reads the FAT, the DIFAT and the directory from the volume.
    scan.ParseSector(hit, sector.data());
    CRecoverScanResult result(nullptr, nullptr);
    ASSERT_TRUE(scan.BuildResult(&result, nullptr, nullptr));
    std::vector<Carved> all = Flatten(result.roots[0]);
    ASSERT_EQ(all.size(), 1u);
    // 80,001 sectors make 40,960,512 bytes. The 64-bit cast keeps the product from being formed in
    // 32 bits.
    EXPECT_EQ(all[0].size, (uint64_t(sectors) + 1) * 512);
}
