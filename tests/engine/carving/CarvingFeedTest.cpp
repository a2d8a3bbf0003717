// The fast ways of feeding the signature recognisers give the tree of the plain
// one, node for node: the scanner's dispatch by start keys against every
// recogniser seeing every sector, and the device scan with all its readers
// against one reader, on the carving corpus images and on an image whose
// samples lie across the device scan's chunk boundaries.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "AdvanceScanImp.h"
#include "CarvingSupport.h"
#include "TestSupport.h"
#include "carving/RawFile.h"

using namespace carving;

namespace {

const uint64_t MiB = 1024 * 1024;
const uint64_t Unlimited = 18446744071562067968ull;

class CarvingFeed : public ::testing::Test {
protected:
    void SetUp() override { CurrentSink = nullptr; }
    void TearDown() override {
        CurrentSink = nullptr;
        SetDeviceScanReaders(0);
    }
};

// Every id enabled with one maximum; pictures as the main program limits them.
RawTypeSettings EveryType(uint64_t maximum) {
    RawTypeSettings settings;
    for (int32_t id = 0; id < RawTypeCount; ++id) settings[id] = RawTypeSetting{true, maximum};
    if (maximum == Unlimited)
        for (int32_t id = RawJpg; id <= RawPng; ++id) settings[id].maxSize = 20 * MiB;
    return settings;
}

// What the scanner saw without any dispatch: every recogniser, every sector.
std::vector<Carved> CarveEverySector(const std::vector<uint8_t>& image, const RawTypeSettings& settings) {
    MemoryVolume volume(image);
    CRecoverScanResult result(nullptr, nullptr);
    RawDeepScan scan(&settings, &volume, nullptr, nullptr);
    std::vector<uint8_t> padded(image);
    padded.resize((image.size() + 511) / 512 * 512 + 512, 0);
    for (uint64_t s = 0; s * 512 < image.size(); ++s)
        for (RawFile* r : scan.Recognisers()) r->OnSector(s, padded.data() + s * 512);
    std::vector<Carved> all;
    if (scan.BuildResult(&result, nullptr, nullptr)) all = Flatten(result.roots[0]);
    return all;
}

// The whole tree of every root: names, flags, offsets and sizes in tree order.
void DescribeTree(const FileNode* node, int depth, std::ostringstream* out) {
    *out << std::string(depth, ' ') << NameOf(node) << (node->directory ? "/" : "") << (node->deleted ? " del" : "")
         << " @" << node->dataOffset << " +" << node->size << "\n";
    for (FileNode* c : Children(node)) DescribeTree(c, depth + 1, out);
}

std::string DeviceScanTree(const std::string& path, int32_t mode, const FileSystemTypeSet& types,
                           const RawTypeSettings& settings, uint32_t readers) {
    SetDeviceScanReaders(readers);
    IRecover* engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(CreateObject("")));
    CRecoverScanResult* result = nullptr;
    std::string p(path);
    engine->AdvanceScanDevice(&p, &result, mode, &types, &settings, nullptr, nullptr);
    std::ostringstream out;
    if (result) {
        for (FileNode* root : result->roots) DescribeTree(root, 0, &out);
        result->Release();
    }
    engine->Release();
    return out.str();
}

struct Corpus {
    const char* image;
    const char* layout;
    int offsetColumn;  // where the layout gives a sample's byte offset in the image
};

const Corpus corpora[] = {
    {"carving/disk.img", "carving/layout.txt", 4},
    {"carving-formats/disk.img", "carving-formats/layout.txt", 2},
    {"carving-walked/image.img", "carving-walked/layout.txt", 2},
    {"carving-sized/image.img", "carving-sized/layout.txt", 2},
};

std::vector<uint64_t> SampleOffsets(const Corpus& corpus) {
    std::vector<uint8_t> text = testsupport::ReadWholeFile(testsupport::FixturePath(corpus.layout));
    std::istringstream in(std::string(text.begin(), text.end()));
    std::vector<uint64_t> offsets;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string field;
        for (int column = 0; std::getline(row, field, '\t'); ++column)
            if (column == corpus.offsetColumn) offsets.push_back(std::stoull(field));
    }
    return offsets;
}

// Each corpus image laid in again and again so that one of its samples starts
// on the first sector of a device scan chunk, the next one on the last sector
// of the chunk before, and the files around them run across the boundary;
// seeded noise and zeros between them, and a FAT volume at an odd sector.
std::vector<uint8_t> BoundaryImage() {
    std::vector<uint8_t> image;
    uint64_t x = 0x2545F4914F6CDD1Dull;
    auto fill = [&](uint64_t to) {
        bool zeros = (x & 3) == 0;
        while (image.size() < to) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            image.push_back(zeros ? 0 : static_cast<uint8_t>(x >> 24));
        }
    };
    const uint64_t chunk = DeviceScanChunkBytes;
    fill(3 * 512);
    std::vector<uint8_t> fat = testsupport::ReadWholeFile(testsupport::FixturePath("fat/fat12.img"));
    image.insert(image.end(), fat.begin(), fat.end());
    for (const Corpus& corpus : corpora) {
        std::vector<uint8_t> bytes = testsupport::ReadWholeFile(testsupport::FixturePath(corpus.image));
        std::vector<uint64_t> offsets = SampleOffsets(corpus);
        // A few samples of each corpus are enough to cut every kind of file.
        size_t step = offsets.size() > 24 ? 4 : 2;
        for (size_t i = 0; i < offsets.size(); i += step) {
            uint64_t lead = offsets[i] + ((i / step) % 2 ? 512 : 0);
            uint64_t boundary = (image.size() + lead + chunk - 1) / chunk * chunk;
            fill(boundary - lead);
            image.insert(image.end(), bytes.begin(), bytes.end());
            fill((image.size() + 4095) / 4096 * 4096);
        }
    }
    fill((image.size() + chunk - 1) / chunk * chunk + 700);
    return image;
}

const std::vector<uint8_t>& TheBoundaryImage() {
    static std::vector<uint8_t> image = BoundaryImage();
    return image;
}

// The boundary image as a file for the device scans, removed at the end.
struct ImageFile {
    explicit ImageFile(const std::vector<uint8_t>& bytes) : path(testsupport::ScratchPath("carving_boundaries.img")) {
        testsupport::WriteWholeFile(path, bytes);
    }
    ~ImageFile() { std::remove(path.c_str()); }
    std::string path;
};

// A sector where a file of the class begins, from pieces at their offsets.
struct StartSector {
    const char* className;
    std::vector<std::pair<uint32_t, std::string> > pieces;
};

const StartSector startSectors[] = {
    {"CompoundFile", {{0, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)}}},
    {"ZIPFile", {{0, std::string("PK\x03\x04", 4)}}},
    {"JPGFile", {{0, "\xFF\xD8\xFF\xE1"}}},
    {"BMPFile", {{0, "BM"}}},
    {"GifFile", {{0, "GIF89a"}}},
    {"PNGFile", {{0, "\x89PNG"}}},
    {"RARFile", {{0, std::string("Rar!\x1A\x07\x00", 7)}}},
    {"Zip7File", {{0, "7z\xBC\xAF\x27\x1C"}}},
    {"PSTFile", {{0, "!BDN"}}},
    {"MP3File", {{0, "ID3"}}},
    {"AVIFile", {{0, "RIFF"}, {8, "AVI "}}},
    {"PDFFile", {{0, "%PDF-1.4"}}},
    {"WAVFile", {{0, "RIFF"}, {8, "WAVE"}}},
    {"EMFFile", {{40, " EMF"}}},
    {"CHMFile", {{0, std::string("ITSF\x03\0\0\0\x60\0\0\0\x01\0\0\0", 16)}}},
    {"XMLFile", {{0, "<?xml version=\"1.0\"?><svg>"}}},
    {"TIFFFile", {{0, "MM"}}},
    {"CRWFile", {{0, "II"}, {6, "HEAPCCDR"}}},
    {"ORFFile", {{0, "IIRS"}}},
    {"RAFFile", {{0, "FUJIFILMCCD-RAW "}}},
    {"MRWFile", {{0, std::string("\0MRM", 4)}, {8, std::string("\0PRD", 4)}}},
    {"WMFFile", {{0, "\x01"}, {1, std::string("\0\x09\0\0\x03", 5)}}},
    {"EXRAFFile", {{25, "ARECOYK"}}},
    {"SWFFile", {{0, "FWS\x08"}}},
    {"SWCFile", {{0, "CWS\x08"}}},
    {"PSDFile", {{0, std::string("8BPS\0\x01", 6)}}},
    // A file type box and the start of a movie box that runs past the sector.
    {"MOVFile", {{0, std::string("\0\0\0\x18" "ftypisom\0\0\0\0isommp41\0\x01\0\0moov", 32)}}},
    {"MKVFile", {{0, "\x1A\x45\xDF\xA3"}}},
    {"ASFFile", {{0, "\x30\x26\xB2\x75"}}},
    {"FLVFile", {{0, "FLV\x01\x05"}}},
    {"MPGFile", {{0, std::string("\0\0\x01\xBA\x21\0\x01\0\x01\x80\0\x01", 12)}}},
    {"RMFile", {{0, std::string(".RMF\0\0\0\x12\0", 9)}}},
    {"AIFFile", {{0, "FORM"}, {8, "AIFC"}}},
    {"MIDFile", {{0, "MThd"}}},
    {"OGGFile", {{0, std::string("OggS\0\x02", 6)}}},
    {"APEFile", {{0, "MAC \x96\x0F"}}},
    {"SQLFile", {{0, "SQLite format 3"}}},
    {"MDFFile", {{0, "\x01\x0F"}, {22, "\x01"}, {24, "\x63"}}},
    {"MDBFile", {{0, std::string("\0\x01\0\0Standard ACE DB\0", 20)}}},
    {"ISOFile", {{0, "\x01" "CD001"}}},
    {"AFile", {{0, "!<arch>\n"}}},
    {"TARFile", {{257, std::string("ustar\0", 6)}}},
    {"ICONFile", {{0, std::string("\0\0\x01\0\x01\0", 6)}}},
};

TEST_F(CarvingFeed, EveryRecognisersStartSectorHoldsOneOfItsStartKeys) {
    RawTypeSettings settings = EveryType(Unlimited);
    RawDeepScan scan(&settings, nullptr, nullptr, nullptr);
    std::vector<RawPlannedStep> plan = PlanRawFiles(settings);
    ASSERT_EQ(scan.Recognisers().size(), plan.size());
    ASSERT_EQ(sizeof startSectors / sizeof startSectors[0], plan.size());
    for (size_t k = 0; k < plan.size(); ++k) {
        const StartSector& start = startSectors[k];
        ASSERT_EQ(std::string(start.className), plan[k].className);
        std::vector<uint8_t> sector(1024, 0);
        for (const auto& piece : start.pieces) std::copy(piece.second.begin(), piece.second.end(), sector.begin() + piece.first);
        RawFile* r = scan.Recognisers()[k];
        // The file type walk is the one recogniser without a signature test of its own.
        if (std::string(start.className) == "MOVFile") {
            r->OnSector(100, sector.data());
            EXPECT_FALSE(r->Idle()) << "the movie is followed from its first sector";
        } else {
            EXPECT_TRUE(r->CheckSignature(sector.data())) << start.className;
        }
        bool held = false;
        for (const RawStartKey& key : r->StartKeys()) held = held || sector[key.offset] == key.value;
        EXPECT_TRUE(held) << start.className << " is offered its start sector";
    }
}

TEST_F(CarvingFeed, DispatchByStartKeysGivesTheTreeOfEveryRecogniserSeeingEverySector) {
    std::vector<std::pair<std::string, std::vector<uint8_t> > > images;
    for (const Corpus& corpus : corpora) {
        ASSERT_TRUE(testsupport::FixtureExists(corpus.image)) << corpus.image;
        images.push_back(std::make_pair(corpus.image, testsupport::ReadWholeFile(testsupport::FixturePath(corpus.image))));
    }
    images.push_back(std::make_pair("boundaries", TheBoundaryImage()));
    // Unlimited documents stay open to the end; small maximums close and drop them on the way.
    for (uint64_t maximum : {Unlimited, uint64_t(64 * 1024)}) {
        RawTypeSettings settings = EveryType(maximum);
        for (const auto& image : images) {
            std::vector<Carved> plain = CarveEverySector(image.second, settings);
            std::vector<Carved> fed = CarveImage(image.second, settings);
            EXPECT_FALSE(plain.empty()) << image.first;
            EXPECT_EQ(Describe(fed), Describe(plain)) << image.first << ", maximum " << maximum;
        }
    }
}

TEST_F(CarvingFeed, DeviceScanWithAllReadersGivesTheTreeOfOneReader) {
    ImageFile boundaries(TheBoundaryImage());
    std::vector<std::string> paths;
    for (const Corpus& corpus : corpora) paths.push_back(testsupport::FixturePath(corpus.image));
    paths.push_back(boundaries.path);
    FileSystemTypeSet none;
    FileSystemTypeSet every = {0, 1, 2, 3, 4, 6, 8, 12, 13};
    for (const std::string& path : paths) {
        std::string one = DeviceScanTree(path, ScanModeSignatures, none, EveryType(Unlimited), 1);
        EXPECT_NE(one.find("raw0"), std::string::npos) << path;
        EXPECT_EQ(DeviceScanTree(path, ScanModeSignatures, none, EveryType(Unlimited), 8), one) << path;
        EXPECT_EQ(DeviceScanTree(path, ScanModeSignatures, none, EveryType(Unlimited), 3), one) << path;
    }
    // Both kinds of scanner: the FAT volume's tree and the raw tree.
    std::string one = DeviceScanTree(boundaries.path, ScanModeBoth, every, EveryType(64 * 1024), 1);
    EXPECT_NE(one.find("Fat"), std::string::npos) << one.substr(0, 400);
    EXPECT_EQ(DeviceScanTree(boundaries.path, ScanModeBoth, every, EveryType(64 * 1024), 8), one);
}

// Cancelled while its readers are ahead, the device scan hands on no further
// block: the next report after the cancel is the building stage's.
TEST_F(CarvingFeed, DeviceScanWithAllReadersStopsReadingAtTheCancel) {
    ImageFile boundaries(TheBoundaryImage());
    struct CancellingSink : IRecoverSink {
        char cancel = 0;
        std::vector<double> seen;
        void OnProgress(double percent) override {
            seen.push_back(percent);
            if (percent >= 10 && percent < 70) __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED);
        }
    } sink;
    SetDeviceScanReaders(8);
    IRecover* engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(CreateObject("")));
    CRecoverScanResult* result = nullptr;
    FileSystemTypeSet none;
    RawTypeSettings settings = EveryType(Unlimited);
    engine->AdvanceScanDevice(&boundaries.path, &result, ScanModeSignatures, &none, &settings, &sink.cancel, &sink);
    ASSERT_FALSE(sink.seen.empty());
    EXPECT_EQ(sink.seen.back(), 100.0);
    size_t at = 0;
    while (at < sink.seen.size() && sink.seen[at] < 10) ++at;
    ASSERT_LT(at + 1, sink.seen.size());
    EXPECT_LT(sink.seen[at], 20.0) << "cancelled at the first report past 10";
    EXPECT_GE(sink.seen[at + 1], 70.0) << "no block after the cancel";
    if (result) result->Release();
    engine->Release();
}

}  // namespace
