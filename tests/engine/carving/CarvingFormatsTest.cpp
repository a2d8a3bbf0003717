// Signature carving of movies (QuickTime/MP4, ASF, MPEG), archives and
// documents (ZIP and Office Open XML, RAR, PDF, XML and SVG) over hand-built
// sectors: the rules of each recogniser's end detection.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "AdvanceScanImpEx.h"
#include "CarvingSupport.h"
#include "TestSupport.h"
#include "carving/RawFile.h"

using namespace carving;

namespace {

const uint64_t MiB = 1024 * 1024;

class CarvingFormatsTest : public ::testing::Test {
protected:
    void SetUp() override { CurrentSink = nullptr; }
    void TearDown() override { CurrentSink = nullptr; }
};

typedef std::vector<uint8_t> Bytes;

void Put(Bytes& image, size_t at, const Bytes& bytes) {
    if (image.size() < at + bytes.size()) image.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + at);
}

void Put(Bytes& image, size_t at, const std::string& text) { Put(image, at, Bytes(text.begin(), text.end())); }

Bytes Be32(uint32_t v) { return Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes Le16(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8)}; }
Bytes Le32(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Le64(uint64_t v) {
    Bytes b;
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An atom: size, type, and filler contents of the given total size.
Bytes Atom(const char* type, uint32_t size, uint8_t fill = 0x11) {
    Bytes a = Cat({Be32(size), Text(std::string(type, 4))});
    a.resize(size, fill);
    return a;
}
Bytes Ftyp(const char* brand) {
    Bytes a = Cat({Be32(24), Text("ftyp"), Text(std::string(brand, 4)), Be32(0), Text("isom"), Text("mp41")});
    return a;
}

// ---- QuickTime and MP4 ----

TEST_F(CarvingFormatsTest, MovieSubtypeComesFromTheMajorBrandAndTheSizeFromTheAtoms) {
    struct Case {
        const char* what;
        Bytes file;
        const char* folder;
    } cases[] = {
        {"isom", Cat({Ftyp("isom"), Atom("free", 8), Atom("mdat", 1000), Atom("moov", 300)}), "mp4 Files"},
        {"M4A", Cat({Ftyp("M4A "), Atom("mdat", 700)}), "acc Files"},
        {"3gp5", Cat({Ftyp("3gp5"), Atom("moov", 100), Atom("mdat", 3000)}), "3gp Files"},
        {"3g2a", Cat({Ftyp("3g2a"), Atom("mdat", 600)}), "3g2 Files"},
        {"qt", Cat({Ftyp("qt  "), Atom("wide", 8), Atom("mdat", 2000), Atom("moov", 80)}), "mov Files"},
        {"unknown brand then moov", Cat({Ftyp("abcd"), Atom("moov", 64), Atom("mdat", 900)}), "mov Files"},
        // The 64-bit size form: size field 1, the size in bytes 8 to 15.
        {"64-bit mdat", Cat({Ftyp("isom"), Cat({Be32(1), Text("mdat"), Be32(0), Be32(1200)}), Bytes(1184, 0x22),
                             Atom("moov", 40)}),
         "mp4 Files"},
        // A JPEG 2000 file: the signature box comes before "ftyp"; the code stream box follows the header.
        {"jp2", Cat({Bytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A},
                     Cat({Be32(20), Text("ftyp"), Text("jp2 "), Be32(0), Text("jp2 ")}), Atom("jp2h", 45),
                     Atom("jp2c", 1500)}),
         "jp2 Files"},
    };
    RawTypeSettings all;
    for (int32_t id = RawMov; id <= RawJp2; ++id) all[id] = RawTypeSetting{true, 10 * MiB};
    for (const Case& c : cases) {
        Bytes image(512, 0x5A);
        Put(image, 1024, c.file);
        image.resize(image.size() + 1024 + 300, 0);  // zeros after the file end the chain
        std::vector<Carved> carved = CarveImage(image, all);
        ASSERT_EQ(carved.size(), 1u) << c.what << ": " << Describe(carved);
        EXPECT_EQ(carved[0].folder, c.folder) << c.what;
        EXPECT_EQ(carved[0].offset, 1024u) << c.what;
        EXPECT_EQ(carved[0].size, c.file.size()) << c.what;
    }
}

TEST_F(CarvingFormatsTest, MovieEndsAtTheFirstBadHeaderWhereverItFalls) {
    RawTypeSettings mp4 = Enable({{RawMp4, 10 * MiB}});
    // The header after the movie lies in the last bytes of a sector and is cut
    // by its end: it is completed from the next sector fed, not from what lies
    // behind the sector. A good header there carries the walk on.
    for (uint32_t cut : {500u, 505u, 511u}) {
        for (bool goodAtom : {false, true}) {
            Bytes file = Cat({Ftyp("isom"), Atom("mdat", cut - 24)});
            if (goodAtom) file = Cat({file, Atom("free", 40)});
            Bytes image = file;
            image.resize(2048, 0);
            if (!goodAtom) Put(image, cut, Text("garbage!garbage!"));
            std::vector<Carved> carved = CarveImage(image, mp4);
            ASSERT_EQ(carved.size(), 1u) << cut << Describe(carved);
            EXPECT_EQ(carved[0].size, file.size()) << cut << " good " << goodAtom;
        }
    }
    // Two headers in the seam: a small atom cut by the sector's end, and the one after it.
    Bytes twoCut = Cat({Ftyp("isom"), Atom("mdat", 497 - 24), Atom("free", 8), Atom("skip", 40)});
    Bytes seamImage = twoCut;
    seamImage.resize(2048, 0);
    std::vector<Carved> seamCarved = CarveImage(seamImage, mp4);
    ASSERT_EQ(seamCarved.size(), 1u);
    EXPECT_EQ(seamCarved[0].size, twoCut.size());
    // A size that would pass the maximum (or wrap in 64 bits) ends the walk and drops the file.
    for (uint64_t huge : {uint64_t(11 * MiB), UINT64_MAX - 8}) {
        Bytes image = Cat({Ftyp("isom"), Atom("free", 8), Cat({Be32(1), Text("mdat")}), Be32(uint32_t(huge >> 32)),
                           Be32(uint32_t(huge))});
        image.resize(4096, 0);
        EXPECT_TRUE(CarveImage(image, mp4).empty()) << huge;
        // The same "mdat" deciding the first sector: that file is dropped at once and the next one is found.
        Bytes first = Cat({Ftyp("abcd"), Cat({Be32(1), Text("mdat")}), Be32(uint32_t(huge >> 32)), Be32(uint32_t(huge))});
        first.resize(512, 0x33);
        first = Cat({first, Ftyp("qt  "), Atom("mdat", 100)});
        first.resize(4096, 0);
        std::vector<Carved> next = CarveImage(first, Enable({{RawMov, 10 * MiB}}));
        ASSERT_EQ(next.size(), 1u) << huge << Describe(next);
        EXPECT_EQ(next[0].offset, 512u);
    }
    // A file whose size equals the maximum is dropped, one byte less is kept.
    Bytes exact = Cat({Ftyp("isom"), Atom("mdat", 1000)});
    exact.resize(2048, 0);
    EXPECT_TRUE(CarveImage(exact, Enable({{RawMp4, 1024}})).empty());
    EXPECT_EQ(CarveImage(exact, Enable({{RawMp4, 1025}})).size(), 1u);
    // A movie still open when the feed ends gives nothing; a sector with "ftyp"
    // inside an open movie drops it and starts another.
    Bytes open = Cat({Ftyp("isom"), Atom("mdat", 5000)});
    open.resize(2048);
    EXPECT_TRUE(CarveImage(open, mp4).empty());
    Bytes inner = Cat({Ftyp("isom"), Atom("mdat", 5000)});
    Put(inner, 1536, Cat({Ftyp("isom"), Atom("mdat", 100)}));
    inner.resize(8192, 0);
    std::vector<Carved> carved = CarveImage(inner, mp4);
    ASSERT_EQ(carved.size(), 1u) << Describe(carved);
    EXPECT_EQ(carved[0].offset, 1536u);
    EXPECT_EQ(carved[0].size, 124u);
}

TEST_F(CarvingFormatsTest, MovieFirstSectorMustKeepTheAtomRules) {
    Bytes bad[] = {
        Cat({Be32(24), Text("ftyp"), Text("abcd"), Be32(0), Be32(0), Be32(0), Be32(4), Text("moov")}),
        Cat({Be32(18), Text("ftyp"), Text("isom"), Be32(0), Be32(0)}),  // ftyp below 20
        Cat({Be32(26), Text("ftyp"), Text("isom"), Be32(0), Be32(0), Be32(0), Bytes{0, 0}}),  // not a multiple of 4
        Cat({Be32(24), Text("ftyp"), Text("abcd"), Be32(0), Be32(0), Be32(0), Atom("wide", 12)}),
        Cat({Be32(24), Text("ftyp"), Text("abcd"), Be32(0), Be32(0), Be32(0), Be32(0x1000001), Text("moov")}),
    };
    // An unknown atom whose 64-bit size would wrap the offset back into the sector
    // ends the first sector's look; the chain walk then ends at that atom.
    Bytes wrap = Cat({Be32(24), Text("ftyp"), Text("abcd"), Be32(0), Be32(0), Be32(0), Be32(1), Text("zzzz"),
                      Be32(0xFFFFFFFF), Be32(0xFFFFFFE8)});
    wrap.resize(4096, 0);
    std::vector<Carved> wrapped = CarveImage(wrap, Enable({{RawMov, MiB}}));
    ASSERT_EQ(wrapped.size(), 1u) << Describe(wrapped);
    EXPECT_EQ(wrapped[0].size, 24u);
    for (const Bytes& head : bad) {
        Bytes image = head;
        image.resize(4096, 0);
        EXPECT_TRUE(CarveImage(image, Enable({{RawMp4, MiB}, {RawMov, MiB}})).empty());
    }
}

// ---- ASF ----

Bytes AsfHeader(uint64_t fileSize, uint32_t leadingObjectSize) {
    Bytes h = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    h = Cat({h, Le64(4000), Le32(leadingObjectSize ? 2 : 1), Bytes{1, 2}});
    if (leadingObjectSize) h = Cat({h, Bytes(16, 0x77), Le64(leadingObjectSize), Bytes(leadingObjectSize > 400 ? 0 : leadingObjectSize - 24, 0)});
    Bytes fpo = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    return Cat({h, fpo, Le64(104), Bytes(16, 0x44), Le64(fileSize)});
}

TEST_F(CarvingFormatsTest, AsfIsOfferedInEverySubtypeFolderWhoseMaximumAdmitsIt) {
    Bytes image(512 * 40, 0);
    Put(image, 512, AsfHeader(3000, 0));        // File Properties first: File Size at offset 70
    Put(image, 512 * 10, AsfHeader(9000, 64));  // behind another object
    Put(image, 512 * 30, AsfHeader(500, 2 * MiB));  // an object of 2 MiB: the maximum size
    RawTypeSettings settings = Enable({{RawAsf, 20000}, {RawWma, 5000}, {RawWmv, 20000}});
    std::vector<Carved> carved = CarveImage(image, settings);
    EXPECT_EQ(Describe(carved),
              "asf Files/RawFile1.asf @512 +3000; asf Files/RawFile2.asf @5120 +9000; "
              "asf Files/RawFile3.asf @15360 +5120; "
              "wma Files/RawFile1.wma @512 +3000; "
              "wmv Files/RawFile1.wmv @512 +3000; wmv Files/RawFile2.wmv @5120 +9000; "
              "wmv Files/RawFile3.wmv @15360 +5120; ");
    // Beyond the File Properties Object only the maximum size is known.
    EXPECT_EQ(Describe(CarveImage(image, Enable({{RawWma, 1000}}))), "wma Files/RawFile1.wma @15360 +1000; ");
}

// ---- MPEG ----

TEST_F(CarvingFormatsTest, MpegSignatureNeedsPlausibleHeaderFields) {
    struct Case {
        const char* what;
        Bytes head;
        bool hit;
    } cases[] = {
        {"sequence header", {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0}, true},
        {"frame rate 0", {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x10, 0xFF, 0xFF, 0xE0}, false},
        {"frame rate 15", {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x1F, 0xFF, 0xFF, 0xE0}, false},
        {"aspect 15", {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0xF3, 0xFF, 0xFF, 0xE0}, false},
        {"bit rate 0", {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0x00, 0x00, 0x20}, false},
        {"no marker", {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xC0}, false},
        {"extension", {0, 0, 1, 0xB5, 0x89, 0x8A}, true},
        {"extension of another id", {0, 0, 1, 0xB5, 0x14, 0x8A}, false},
        {"MPEG-1 pack", {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1}, true},
        {"MPEG-2 pack", {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 0, 0, 0, 0, 0xF8}, true},
        {"MPEG-2 pack without markers", {0, 0, 1, 0xBA, 0x44, 0, 0, 0, 4}, false},
        {"system header", {0, 0, 1, 0xBB, 0, 6, 0x80, 0, 1}, true},
        {"picture", {0, 0, 1, 0x00, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0}, false},
    };
    for (const Case& c : cases) {
        Bytes image(1024, 0);
        Put(image, 512, c.head);
        EXPECT_EQ(CarveImage(image, Enable({{RawMpg, MiB}})).size(), c.hit ? 1u : 0u) << c.what;
    }
}

TEST_F(CarvingFormatsTest, MpegProgramStreamIsWalkedToItsEndCodeFromEveryPack) {
    // MPEG-2 packs of 512 bytes: pack header (14), one PES packet of 498 bytes.
    Bytes pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8};
    Bytes pes = Cat({Bytes{0, 0, 1, 0xE0}, Bytes{0x01, 0xEC}});
    pes.resize(498, 0x33);
    Bytes stream;
    for (int i = 0; i < 4; ++i) stream = Cat({stream, pack, pes});
    // A last, shorter pack (MPEG-1 form, 12 bytes) and the end code.
    Bytes pes2 = Cat({Bytes{0, 0, 1, 0xC0}, Bytes{0, 94}});
    pes2.resize(100, 0x44);
    stream = Cat({stream, Bytes{0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1}, pes2, Bytes{0, 0, 1, 0xB9}});
    Bytes image(512, 0x5A);
    Put(image, 512, stream);
    image.resize(image.size() + 2048, 0x5A);
    std::vector<Carved> carved = CarveImage(image, Enable({{RawMpg, MiB}}));
    ASSERT_EQ(carved.size(), 5u) << Describe(carved);
    for (size_t i = 0; i < carved.size(); ++i) {
        EXPECT_EQ(carved[i].offset, 512 * (i + 1)) << i;
        EXPECT_EQ(carved[i].offset + carved[i].size, 512 + stream.size()) << i;
    }
    // Without an end code the stream ends at the first bytes that are no start code.
    image[512 + stream.size() - 1] = 0x77;
    carved = CarveImage(image, Enable({{RawMpg, MiB}}));
    ASSERT_FALSE(carved.empty());
    EXPECT_EQ(carved[0].size, stream.size() - 4);

    // A stream whose packs fill every sector up to the volume's end: each pack is a
    // file that ends there, and the stream is walked once, not once per pack.
    Bytes full;
    for (int i = 0; i < 600; ++i) {
        full.insert(full.end(), pack.begin(), pack.end());
        full.insert(full.end(), pes.begin(), pes.end());
    }
    MemoryVolume volume(full);
    CRecoverScanResult result(nullptr, nullptr);
    ASSERT_TRUE(Carve(&volume, full, Enable({{RawMpg, 100 * MiB}}), &result));
    std::vector<Carved> packs = Flatten(result.roots[0]);
    ASSERT_EQ(packs.size(), 600u);
    EXPECT_EQ(packs[599].offset + packs[599].size, full.size());
    EXPECT_EQ(packs[0].size, full.size());
    EXPECT_LT(volume.reads, 1000u);

    // A video elementary stream runs to its sequence end code.
    Bytes video(4096, 0x55);
    Put(video, 0, Bytes{0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0});
    Put(video, 700, Bytes{0, 0, 1, 0xB8});
    Put(video, 1500, Bytes{0, 0, 1, 0x00});
    Put(video, 2100, Bytes{0, 0, 1, 0xB7});
    carved = CarveImage(video, Enable({{RawMpg, MiB}}));
    ASSERT_EQ(carved.size(), 1u);
    EXPECT_EQ(carved[0].size, 2104u);
}

// ---- ZIP and Office Open XML ----

// A stored archive: local headers and data, central directory, end record.
Bytes Zip(const std::vector<std::pair<std::string, Bytes> >& members, const std::string& comment = "",
          size_t lead = 0) {
    Bytes out(lead, 0x61), directory;
    for (const auto& m : members) {
        uint32_t at = static_cast<uint32_t>(out.size());
        out = Cat({out, Le32(0x04034B50), Bytes(14, 0), Le32(uint32_t(m.second.size())), Le32(uint32_t(m.second.size())),
                   Le16(uint32_t(m.first.size())), Le16(0), Text(m.first), m.second});
        directory = Cat({directory, Le32(0x02014B50), Bytes(16, 0), Le32(uint32_t(m.second.size())),
                         Le32(uint32_t(m.second.size())), Le16(uint32_t(m.first.size())), Le16(0), Le16(0), Bytes(8, 0),
                         Le32(at), Text(m.first)});
    }
    uint32_t offset = static_cast<uint32_t>(out.size());
    return Cat({out, directory, Le32(0x06054B50), Bytes(4, 0), Le16(uint32_t(members.size())),
                Le16(uint32_t(members.size())), Le32(uint32_t(directory.size())), Le32(offset),
                Le16(uint32_t(comment.size())), Text(comment)});
}

Bytes Office(const char* third) {
    return Zip({{"[Content_Types].xml", Bytes(300, 'c')}, {"_rels/.rels", Bytes(200, 'r')}, {third, Bytes(900, 'd')}});
}

TEST_F(CarvingFormatsTest, ZipArchivesArePairedWithTheirEndRecordAndTypedByTheThirdEntry) {
    Bytes image(512, 0);
    Bytes docx = Office("word/document.xml"), xlsx = Office("xl/workbook.xml"), pptx = Office("dr/slide.xml");
    // The document properties third, the main part fourth: typed by the later entry's folder.
    Bytes later = Zip({{"[Content_Types].xml", Bytes(300, 'c')}, {"_rels/.rels", Bytes(200, 'r')},
                       {"docProps/core.xml", Bytes(100, 'p')}, {"ppt/presentation.xml", Bytes(400, 'd')}});
    Bytes plain = Zip({{"a.txt", Bytes(700, 'a')}, {"b.txt", Bytes(5, 'b')}, {"c.txt", Bytes(3, 'c')}}, std::string(100, '#'));
    Bytes tiny = Zip({{"x", Bytes(10, 'x')}});  // begins and ends in one sector
    size_t at[6];
    const Bytes* files[6] = {&docx, &plain, &xlsx, &tiny, &pptx, &later};
    for (int i = 0; i < 6; ++i) {
        at[i] = image.size();
        image = Cat({image, *files[i]});
        image.resize((image.size() + 511) / 512 * 512 + 1024, 0x5A);
    }
    RawTypeSettings all = Enable({{RawZip, MiB}, {RawDocx, MiB}, {RawXlsx, MiB}, {RawPptx, MiB}});
    std::vector<Carved> carved = CarveImage(image, all);
    std::ostringstream want;
    want << "DOCX Files/RawFile1.docx @" << at[0] << " +" << docx.size() << "; XLSX Files/RawFile1.xlsx @" << at[2]
         << " +" << xlsx.size() << "; PPTX Files/RawFile1.pptx @" << at[4] << " +" << pptx.size() << "; PPTX Files/RawFile2.pptx @" << at[5]
         << " +" << later.size()
         << "; ZIP Files/RawFile1.zip @" << at[1] << " +" << plain.size() << "; ZIP Files/RawFile2.zip @" << at[3]
         << " +" << tiny.size() << "; ";
    EXPECT_EQ(Describe(carved), want.str());
    // Only zip enabled: the Office documents are archives. Only docx: a plain archive gives nothing,
    // and an xlsx still goes to its own folder.
    EXPECT_EQ(CarveImage(image, Enable({{RawZip, MiB}})).size(), 6u);
    // (The group's maximum is that of zip, also when zip is not enabled.)
    RawTypeSettings docxSettings = Enable({{RawDocx, MiB}, {RawZip, MiB}});
    docxSettings[RawZip].enabled = false;
    std::vector<Carved> docxOnly = CarveImage(image, docxSettings);
    EXPECT_EQ(docxOnly.size(), 4u) << Describe(docxOnly);
}

TEST_F(CarvingFormatsTest, ZipEndRecordIsFoundAcrossSectorsAndAfterAP) {
    RawTypeSettings zip = Enable({{RawZip, MiB}});
    // The end record's signature cut by every sector boundary position.
    for (size_t split = 1; split <= 3; ++split) {
        Bytes a = Zip({{"a.txt", Bytes(10, 'a')}});
        size_t eocd = a.size() - 22;
        Bytes file = Zip({{"a.txt", Bytes(10 + 512 - (eocd % 512) - split, 'a')}});
        ASSERT_EQ((file.size() - 22) % 512, 512 - split);
        Bytes image = file;
        image.resize(image.size() + 600, 0);
        std::vector<Carved> carved = CarveImage(image, zip);
        ASSERT_EQ(carved.size(), 1u) << split;
        EXPECT_EQ(carved[0].size, file.size());
    }
    // A central directory whose last byte is "P": "PPK" 05 06 is still the record.
    Bytes endsInP = Zip({{"P", Bytes(3, 'z')}});
    Bytes image = endsInP;
    image.resize(1024, 0);
    std::vector<Carved> carved = CarveImage(image, zip);
    ASSERT_EQ(carved.size(), 1u);
    EXPECT_EQ(carved[0].size, endsInP.size());
}

TEST_F(CarvingFormatsTest, ZipInnerMemberAndGapsGiveNoFile) {
    // A member whose local header begins a sector inside a larger archive.
    Bytes archive = Zip({{"lead", Bytes(1024 - 30 - 4, 'l')}, {"b", Bytes(2000, 'b')}});
    Bytes image(512, 0);
    Put(image, 512, archive);
    image.resize(image.size() + 1024, 0);
    ASSERT_EQ(image[512 + 1024], 'P');
    std::vector<Carved> carved = CarveImage(image, Enable({{RawZip, MiB}}));
    ASSERT_EQ(carved.size(), 1u) << Describe(carved);
    EXPECT_EQ(carved[0].offset, 512u);
    EXPECT_EQ(carved[0].size, archive.size());
    // Past the maximum size from its start, an archive is dropped.
    EXPECT_TRUE(CarveImage(image, Enable({{RawZip, 2048}})).empty());
}

// ---- RAR ----

// A stored RAR 1.5-4 archive: marker block, archive header, one file header
// with its data, end-of-archive block.
Bytes Rar(size_t dataSize) {
    Bytes marker = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    Bytes main = {0xCF, 0x90, 0x73, 0x00, 0x00, 0x0D, 0x00, 0, 0, 0, 0, 0, 0};
    Bytes name = Text("a.txt");
    Bytes file = Cat({Bytes{0, 0, 0x74, 0x00, 0x80}, Le16(32 + uint32_t(name.size())), Le32(uint32_t(dataSize)),
                      Le32(uint32_t(dataSize)), Bytes{2}, Le32(0), Le32(0), Bytes{20, 0x30}, Le16(uint32_t(name.size())),
                      Le32(0x20), name, Bytes(dataSize, 'r')});
    Bytes end = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
    return Cat({marker, main, file, end});
}

TEST_F(CarvingFormatsTest, RarEndsSixBytesAfterTheEndBlocksPattern) {
    RawTypeSettings rar = Enable({{RawRar, MiB}});
    Bytes small = Rar(40);  // ends in its first sector
    Bytes image = small;
    image.resize(1024, 0);
    std::vector<Carved> carved = CarveImage(image, rar);
    ASSERT_EQ(carved.size(), 1u);
    EXPECT_EQ(carved[0].size, small.size());
    // The end pattern split over two consecutive sectors at every position.
    for (size_t tail = 1; tail <= 5; ++tail) {
        size_t bare = Rar(0).size();
        Bytes file = Rar(((512 - tail + 6 - bare) % 512 + 512) % 512);
        ASSERT_EQ((file.size() - 6) % 512, 512 - tail);
        Bytes img = file;
        img.resize(img.size() + 512, 0);
        carved = CarveImage(img, rar);
        ASSERT_EQ(carved.size(), 1u) << tail;
        EXPECT_EQ(carved[0].size, file.size()) << tail;
    }
    // Two end patterns in one sector: the second is the archive's end.
    Bytes twice = Rar(40);
    Bytes end = {0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
    twice.insert(twice.end() - 7, end.begin(), end.end());
    twice.resize(1024, 0);
    carved = CarveImage(twice, rar);
    ASSERT_EQ(carved.size(), 1u);
    EXPECT_EQ(carved[0].size, Rar(40).size() + 6);
    // Version 5 is not taken, and does not pair with the next archive's end.
    Bytes five(512, 0);
    Put(five, 0, Bytes{'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00});
    five = Cat({five, Rar(100)});
    five.resize(2048, 0);
    carved = CarveImage(five, rar);
    ASSERT_EQ(carved.size(), 1u);
    EXPECT_EQ(carved[0].offset, 512u);
}

// ---- PDF ----

TEST_F(CarvingFormatsTest, PdfEndsAfterItsLastEofLineBeforeTheNextDocument) {
    RawTypeSettings pdf = Enable({{RawPdf, MiB}});
    Bytes image(512 * 20, 0x20);
    // 1: one marker at the end of its second sector, then the line break.
    Put(image, 0, "%PDF-1.4\n");
    Put(image, 1024 - 6, "%%EOF\n");
    // 2: an incremental update two sectors later, and a second marker in that same sector.
    Put(image, 2048, "%PDF-1.5\n%%EOF\n");
    Put(image, 3072 + 10, "%%EOF\n xref %%EOF\n");
    // 3: a marker cut by a sector boundary.
    Put(image, 4096, "%PDF-1.6\n");
    Put(image, 4096 + 1024 - 2, "%%EOF\n");
    // 4: a marker at the first byte of a sector.
    Put(image, 6144, "%PDF-1.7\n");
    Put(image, 6144 + 512, "%EOF\n");
    // 5: no marker before the next document: the whole maximum (cut at the volume's end);
    // 6: the last one of the scan, without a line break after its marker.
    Put(image, 8192, "%PDF-1.3\n");
    Put(image, 8704, "%PDF-1.3\n%%EOF");
    std::vector<Carved> carved = CarveImage(image, pdf);
    EXPECT_EQ(Describe(carved),
              "PDF Files/RawFile1.pdf @0 +1024; PDF Files/RawFile2.pdf @2048 +1052; PDF Files/RawFile3.pdf @4096 +1028; "
              "PDF Files/RawFile4.pdf @6144 +517; PDF Files/RawFile5.pdf @8192 +2048; "
              "PDF Files/RawFile6.pdf @8704 +14; ");

    // The line break: CR LF, CR alone, LF alone, also where a sector boundary cuts it.
    Bytes breaks(512 * 12, 0x20);
    // 1: the marker ends its sector, CR LF begins the next one.
    Put(breaks, 0, "%PDF-1.2\n");
    Put(breaks, 512 - 5, "%%EOF\r\n");
    // 2: a CR alone, followed by other bytes.
    Put(breaks, 2048, "%PDF-1.1\r%%EOF\rx");
    // 3: the CR is the sector's last byte, the LF the next one's first.
    Put(breaks, 3072, "%PDF-1.0\n");
    Put(breaks, 3072 + 512 - 6, "%%EOF\r\n");
    // 4: the marker ends its sector, a LF alone begins the next one.
    Put(breaks, 4608, "%PDF-1.0\n");
    Put(breaks, 4608 + 512 - 5, "%%EOF");
    Put(breaks, 5120, "\n");
    // 5: a LF CR pair: only the LF ends the line.
    Put(breaks, 5632, "%PDF-1.3\n%%EOF\n\r");
    carved = CarveImage(breaks, pdf);
    EXPECT_EQ(Describe(carved),
              "PDF Files/RawFile1.pdf @0 +514; PDF Files/RawFile2.pdf @2048 +15; PDF Files/RawFile3.pdf @3072 +513; "
              "PDF Files/RawFile4.pdf @4608 +513; PDF Files/RawFile5.pdf @5632 +15; ");
}

// ---- XML and SVG ----

TEST_F(CarvingFormatsTest, XmlAndSvgEndRightAfterTheRootsClosingTag) {
    Bytes image(512 * 30, 0x20);
    // An SVG with a newline after the root name, closed three sectors later.
    Put(image, 0, "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<svg\n   width=\"10\">");
    Put(image, 512 * 3 + 100, "</svg>");
    // A plain document whose root has no attributes, a doctype first, and a closing tag cut by a sector boundary.
    Put(image, 512 * 6, "<?xml version=\"1.0\"?><!DOCTYPE note><note><to>x</to>");
    Put(image, 512 * 8 - 3, "</note>");
    // A document closed in its first sector, followed by a sector that is no hit.
    Put(image, 512 * 10, "<?xml version=\"1.0\"?><r>1</r>");
    // A document closed in its first sector but followed by a hit: the first gives nothing.
    Put(image, 512 * 12, "<?xml version=\"1.0\"?><s>1</s>");
    Put(image, 512 * 13, "<?xml version=\"1.0\"?><t>");
    Put(image, 512 * 14, "</t>");
    // A root start tag beyond the first sector gives no document.
    Put(image, 512 * 16, "<?xml version=\"1.0\"?>");
    Put(image, 512 * 17, "<u></u>");
    std::vector<Carved> carved = CarveImage(image, Enable({{RawXml, MiB}, {RawSvg, MiB}}));
    EXPECT_EQ(Describe(carved),
              "xml Files/RawFile1.xml @3072 +1028; xml Files/RawFile2.xml @5120 +29; xml Files/RawFile3.xml @6656 +516; "
              "svg Files/RawFile1.svg @0 +1642; ");
    // With only xml enabled the picture is an xml document; with a limit below its size it is dropped.
    carved = CarveImage(image, Enable({{RawXml, MiB}}));
    ASSERT_EQ(carved.size(), 4u);
    EXPECT_EQ(carved[0].folder, "xml Files");
    carved = CarveImage(image, Enable({{RawXml, 1000}, {RawSvg, 1600}}));
    EXPECT_EQ(Describe(carved), "xml Files/RawFile1.xml @5120 +29; xml Files/RawFile2.xml @6656 +516; ");
}

// ---- The driver's groups ----

TEST_F(CarvingFormatsTest, GroupRecognisersTakeTheirLimitsFromTheirSetters) {
    struct Case {
        const char* what;
        RawTypeSettings settings;
        uint64_t maximumSize;
    } cases[] = {
        {"svg alone: created with 0, raised to the svg limit", Enable({{RawSvg, 5 * MiB}}), 5 * MiB},
        {"xml and svg: the larger", Enable({{RawXml, 3 * MiB}, {RawSvg, 2 * MiB}}), 3 * MiB},
        {"mov group: the largest", Enable({{RawMp4, 8 * MiB}, {RawJp2, 4 * MiB}}), 8 * MiB},
        {"asf group: the largest", Enable({{RawWma, 6 * MiB}, {RawAsf, 7 * MiB}}), 7 * MiB},
        {"zip group: that of zip", Enable({{RawZip, 2 * MiB}, {RawPptx, 9 * MiB}}), 2 * MiB},
    };
    for (const Case& c : cases) {
        RawDeepScan scan(&c.settings, nullptr, nullptr, nullptr);
        ASSERT_EQ(scan.Recognisers().size(), 1u) << c.what;
        EXPECT_EQ(scan.Recognisers()[0]->maximumSize, c.maximumSize) << c.what;
    }
}

// ---- A free-space-only scan ----

class FreeListVolume : public MemoryVolume {
public:
    FreeListVolume(Bytes bytes, std::vector<SectionData> free) : MemoryVolume(std::move(bytes)), free(free) {}
    bool GetFreeSections(SectionDatas** out, void*, ProgressCallback) override {
        SectionDatas* list = new SectionDatas;
        for (const SectionData& e : free) list->AddRange(e.first, e.count);
        *out = list;
        return true;
    }
    std::vector<SectionData> free;
};

TEST_F(CarvingFormatsTest, FreeSpaceScanDropsAnArchiveThatAnAllocatedSectorInterrupts) {
    Bytes zip = Zip({{"a.txt", Bytes(3000, 'a')}});
    Bytes rar = Rar(3000);
    Bytes image(512 * 40, 0);
    Put(image, 512 * 2, zip);    // sectors 2 to 8
    Put(image, 512 * 12, rar);   // sectors 12 to 18
    Put(image, 512 * 22, zip);   // sectors 22 to 28
    Put(image, 512 * 32, rar);   // sectors 32 to 38
    // Sectors 5 and 35 are allocated: the first archive of each kind is cut by them.
    RawTypeSettings settings = Enable({{RawZip, MiB}, {RawRar, MiB}});
    FreeListVolume volume(image, {{0, 5}, {6, 29}, {36, 4}});
    FileSystemTypeSet types;
    CRecoverScanResult result(nullptr, nullptr);
    AdvanceScanImpEx scan(&volume, nullptr, nullptr, ScanModeSignatures, types, settings, true);
    ASSERT_TRUE(scan.Run(&result));
    ASSERT_EQ(result.roots.size(), 1u);
    std::vector<Carved> carved = Flatten(result.roots[0]);
    std::ostringstream want;
    want << "ZIP Files/RawFile1.zip @" << 512 * 22 << " +" << zip.size() << "; RAR Files/RawFile1.rar @" << 512 * 12
         << " +" << rar.size() << "; ";
    EXPECT_EQ(Describe(carved), want.str());
}

// ---- The sample corpus laid into a disk image by the fixture script ----

struct Expected {
    std::string sample;
    uint64_t sampleOffset;
};

// Folder -> offset in the image -> (size, where the bytes come from).
typedef std::map<std::string, std::map<uint64_t, std::pair<uint64_t, Expected> > > Layout;

Layout ReadLayout() {
    Layout layout;
    std::ifstream file(testsupport::FixturePath("carving-formats/layout.txt"));
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string sample, folder, offset, size, sampleOffset;
        for (std::string* field : {&sample, &folder, &offset, &size, &sampleOffset}) std::getline(row, *field, '\t');
        layout[folder][std::stoull(offset)] = std::make_pair(std::stoull(size), Expected{sample, std::stoull(sampleOffset)});
    }
    return layout;
}

// Checks the folders of the layout against the tree: exactly the files it lists,
// numbered in order, byte-exact; the folders of the other recognisers that exist
// now hold nothing.
void ExpectLayout(FileNode* root, const Layout& layout, IRecover* engine = nullptr) {
    std::set<std::string> seen;
    std::map<std::string, Bytes> samples;
    for (FileNode* folder : Children(root)) {
        std::string name = NameOf(folder);
        seen.insert(name);
        Layout::const_iterator expected = layout.find(name);
        if (expected == layout.end()) {
            for (const char* other : {"JPG Files", "GIF Files", "PNG Files", "EMF Files"})
                EXPECT_NE(name, other) << Children(folder).size() << " unexpected files";
            continue;
        }
        std::vector<FileNode*> files = Children(folder);
        EXPECT_EQ(files.size(), expected->second.size()) << name;
        for (size_t i = 0; i < files.size(); ++i) {
            FileNode* file = files[i];
            std::string label = name + "/" + NameOf(file);
            EXPECT_EQ(NameOf(file).substr(0, 7 + std::to_string(i + 1).size() + 1), "RawFile" + std::to_string(i + 1) + ".")
                << label;
            auto it = expected->second.find(file->dataOffset);
            if (it == expected->second.end()) {
                ADD_FAILURE() << label << " at " << file->dataOffset << " is not a sample";
                continue;
            }
            const Expected& from = it->second.second;
            EXPECT_EQ(file->size, it->second.first) << label << " " << from.sample;
            Bytes& sample = samples[from.sample];
            if (sample.empty()) sample = testsupport::ReadWholeFile(testsupport::FixturePath("carving-formats/" + from.sample));
            ASSERT_LE(from.sampleOffset + it->second.first, sample.size()) << from.sample;
            Bytes want(sample.begin() + from.sampleOffset, sample.begin() + from.sampleOffset + it->second.first);
            EXPECT_TRUE(CarvedBytes(file) == want) << label << " is not " << from.sample << " byte-exact";
            if (engine) {
                // Recovered as the user recovers it.
                std::string output = testsupport::ScratchPath("carved35.bin");
                engine->RecoverFile(file, &output, nullptr, nullptr);
                EXPECT_TRUE(testsupport::ReadWholeFile(output) == want) << label << " recovered differs";
                std::remove(output.c_str());
            }
        }
    }
    for (const auto& folder : layout) EXPECT_EQ(seen.count(folder.first), 1u) << folder.first << " is missing";
}

RawTypeSettings EveryType() {
    RawTypeSettings settings;
    for (int32_t id = 0; id < RawTypeCount; ++id) settings[id] = RawTypeSetting{true, 18446744071562067968ull};
    return settings;
}

TEST_F(CarvingFormatsTest, CorpusEverySampleIsCarvedByteExactByBothDrivers) {
    ASSERT_TRUE(testsupport::FixtureExists("carving-formats/layout.txt"));
    Layout layout = ReadLayout();
    ASSERT_GE(layout.size(), 16u);
    BothDrivers scan(testsupport::FixturePath("carving-formats/disk.img"), EveryType());
    ASSERT_TRUE(scan.Ran());
    CRecoverScanResult* device = scan.device;
    CRecoverScanResult* threaded = scan.threaded;
    EXPECT_EQ(Describe(Flatten(device->roots[0])), Describe(Flatten(threaded->roots[0])));
    // The folders stand in the recognisers' creation order, each group's in its own order.
    std::vector<std::string> folders;
    for (const std::string& name : ChildNames(threaded->roots[0]))
        if (layout.count(name)) folders.push_back(name);
    EXPECT_EQ(folders,
              (std::vector<std::string>{"DOCX Files", "XLSX Files", "PPTX Files", "ZIP Files", "RAR Files", "PDF Files",
                                        "xml Files", "svg Files", "mov Files", "mp4 Files", "acc Files", "3gp Files",
                                        "3g2 Files", "jp2 Files", "asf Files", "wma Files", "wmv Files", "MPG Files"}));
    {
        SCOPED_TRACE("device scan");
        ExpectLayout(device->roots[0], layout);
    }
    {
        SCOPED_TRACE("volume scan");
        ExpectLayout(threaded->roots[0], layout, scan.engine);
    }
}

// Only the types of one folder enabled: the same files, and the group's other folders stay away.
TEST_F(CarvingFormatsTest, CorpusOneTypeAtATime) {
    ASSERT_TRUE(testsupport::FixtureExists("carving-formats/layout.txt"));
    Layout layout = ReadLayout();
    std::string imagePath = testsupport::FixturePath("carving-formats/disk.img");
    Bytes image = testsupport::ReadWholeFile(imagePath);
    CommonPartition volume(PartProperty("part1", imagePath, 0, image.size(), 14, 0));
    const int32_t ids[] = {RawMov, RawMp4, RawAcc, Raw3gp, Raw3g2, RawJp2, RawAsf, RawMpg, RawZip, RawRar, RawPdf, RawXml, RawSvg};
    for (int32_t id : ids) {
        SCOPED_TRACE(FindRawType(id)->folder);
        CRecoverScanResult result(nullptr, nullptr);
        ASSERT_TRUE(Carve(&volume, image, Enable({{id, 100 * MiB}}), &result));
        Layout only;
        only[FindRawType(id)->folder] = layout[FindRawType(id)->folder];
        if (id == RawZip)  // the Office documents are archives when only zip is enabled
            for (const char* office : {"DOCX Files", "XLSX Files", "PPTX Files"})
                for (const auto& f : layout[office]) only["ZIP Files"][f.first] = f.second;
        if (id == RawXml)
            for (const auto& f : layout["svg Files"]) only["xml Files"][f.first] = f.second;
        ExpectLayout(result.roots[0], only);
    }
}

}  // namespace

