/*
 * Exercises signature carving from the planning of recognisers out of the type settings, through
 * feeding sectors, to the finished tree of folders and files. Most tests build a small image in
 * memory, place headers at sector starts and let Carve or CarveImage feed it; hits are noted
 * during the feed, and the later BuildResult reads through the volume to find where the files end.
 * The expected sizes are worked out from the bytes laid down, and the furthest read position shows
 * whether a walk left the volume. Two tests use a prepared disk image with a layout table instead,
 * one of them running both deep-scan drivers. The global CurrentSink is shared state that decides
 * which files survive, so a test that sets it relies on the fixture to clear it.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <cstdio>

#include "CarvingSupport.h"
#include "TestSupport.h"
#include "carving/RawFile.h"

using namespace carving;

namespace {

const uint64_t MiB = 1024 * 1024;

// Every test starts and ends without a current sink (another test may have left
// one that no longer exists).
class CarvingTest : public ::testing::Test {
protected:
    void SetUp() override { CurrentSink = nullptr; }
    void TearDown() override { CurrentSink = nullptr; }
};

// Takes ints so that characters and values above 127 can stand in one list without narrowing
// errors.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}

// Overwrites what is already there and grows the image with zeros when the bytes reach past its
// end. An offset that is too large therefore enlarges the volume silently instead of failing.
void Put(std::vector<uint8_t>& image, size_t at, const std::vector<uint8_t>& bytes) {
    if (image.size() < at + bytes.size()) image.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + at);
}

// Start of image and a JFIF APP0 segment of 16 bytes: the walk resumes at byte 20.
std::vector<uint8_t> JpegHead() {
    // The segment length 0x0010 counts its own two bytes, so the head is 2 + 2 + 16 = 20 bytes,
    // and with FF D9 appended the smallest complete file has 22.
    return Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}

struct RejectFirst : IRecoverSink {
    int seen = 0;
    int accepted = 0;
    bool rejectAll = false;
    // The first call returns false because seen is still 0 when compared, later ones return true.
    // With rejectAll set the short circuit leaves seen unchanged.
    bool Filter(FileNode* node) override { return !rejectAll && seen++ > 0; }
    void OnFileAccepted() override { ++accepted; }
};

// One sample of the corpus image: where it lies and what the carver must make of it.
struct LayoutRow {
    // Kept as text in column order and converted where used. In carved, "none" means no file may
    // appear and "whole" means the sample must come back complete.
    std::string sample, type, folder, number, offset, size, carved;
};

// Skips blank lines and lines starting with #. A missing layout file gives an empty list and no
// error, so callers have to check that rows were really read.
std::vector<LayoutRow> ReadLayout() {
    std::vector<LayoutRow> rows;
    std::ifstream layout(testsupport::FixturePath("carving/layout.txt"));
    std::string line;
    while (std::getline(layout, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        LayoutRow r;
        // The pointers must stay in column order. Splitting at tabs rather than with >> keeps
        // folder names such as "JPG Files" in one piece.
        for (std::string* field : {&r.sample, &r.type, &r.folder, &r.number, &r.offset, &r.size, &r.carved})
            std::getline(row, *field, '\t');
        rows.push_back(r);
    }
    return rows;
}

// The raw type settings the main program passes when the user chose every type.
RawTypeSettings EveryTypeAsTheMainProgramSetsIt() {
    RawTypeSettings settings;
    // This is 2^64 - 2^31, so its low 32 bits are 0x80000000. A recogniser that uses just the low
    // half sees 2^31, one that uses the whole value sees a practically endless size.
    const uint64_t unlimited = 18446744071562067968ull;
    for (int32_t id = 0; id < RawTypeCount; ++id) {
        // These three stay out of the map altogether instead of being entered as disabled.
        if (id == RawWmv || id == RawMdf || id == RawMdb) continue;
        uint64_t maximum = unlimited;
        // The order of the branches matters: the first match wins, so the second range covers just
        // the ids above RawPng up to RawPsd. An id that matches no branch keeps the unlimited
        // value, and RawIso gets 0.
        if (id <= RawPng) maximum = 20 * MiB;
        else if (id <= RawPsd) maximum = 200 * MiB;
        else if (id == RawIco) maximum = 10 * MiB;
        else if (id == RawDocx || id == RawXlsx || id == RawDoc || id == RawXls) maximum = 100 * MiB;
        else if (id == RawPptx || id == RawPpt) maximum = 1024 * MiB;
        else if (id == RawIso) maximum = 0;
        settings[id] = RawTypeSetting{true, maximum};
    }
    return settings;
}

}  // namespace

// ---- The sample corpus laid into a disk image by the fixture script ----

TEST_F(CarvingTest, CorpusEverySampleIsCarvedByteExactIntoItsFolder) {
    ASSERT_TRUE(testsupport::FixtureExists("carving/layout.txt"));
    std::string imagePath = testsupport::FixturePath("carving/disk.img");
    std::vector<uint8_t> image = testsupport::ReadWholeFile(imagePath);
    ASSERT_FALSE(image.empty());
    // The sectors are fed from memory, but the walks read through this volume, which opens the
    // same image file, so both must show identical bytes.
    CommonPartition volume(PartProperty("part1", imagePath, 0, image.size(), 14, 0));

    RawTypeSettings settings = Enable({{RawJpg, 20 * MiB}, {RawGif, 20 * MiB}, {RawPng, 20 * MiB},
                                       {RawEmf, 18446744071562067968ull}});
    CRecoverScanResult result(nullptr, nullptr);
    ASSERT_TRUE(Carve(&volume, image, settings, &result));
    ASSERT_EQ(result.roots.size(), 1u);
    FileNode* root = result.roots[0];
    EXPECT_EQ(NameOf(root), "raw0");
    EXPECT_EQ(root->volume, &volume);
    // Folders come in the creation order of the recognisers, and each of the four types must have
    // kept at least one file or its folder would be missing.
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"JPG Files", "GIF Files", "PNG Files", "EMF Files"}));

    std::map<std::string, size_t> expectedCount;
    int rows = 0;
    for (const LayoutRow& r : ReadLayout()) {
        const std::string& sample = r.sample;
        const std::string& type = r.type;
        const std::string& folderName = r.folder;
        const std::string& number = r.number;
        const std::string& offset = r.offset;
        const std::string& size = r.size;
        const std::string& carved = r.carved;
        ++rows;
        FileNode* folder = Child(root, folderName);
        ASSERT_NE(folder, nullptr) << folderName;
        // The number is taken from the layout, not counted here, so hits that yield no file may
        // leave gaps in the names.
        std::string name = "RawFile" + number + "." + FindRawType(std::stoi(type))->extension;
        FileNode* file = Child(folder, name);
        // Such a row still names the number the hit would have had, and a file under that name
        // means something was carved that should have been dropped.
        if (carved == "none") {
            EXPECT_EQ(file, nullptr) << sample << " gave " << name;
            continue;
        }
        ++expectedCount[folderName];
        ASSERT_NE(file, nullptr) << sample << " as " << name;
        EXPECT_EQ(file->dataOffset, std::stoull(offset)) << sample;
        EXPECT_EQ(file->size, std::stoull(size)) << sample;
        EXPECT_EQ(file->volume, &volume);
        EXPECT_FALSE(file->directory);
        std::vector<uint8_t> original = testsupport::ReadWholeFile(testsupport::FixturePath("carving/" + sample));
        EXPECT_TRUE(CarvedBytes(file) == original) << sample << " is not carved byte-exact";
    }
    // Guards against a truncated or empty layout, with which the loop above would pass without
    // checking anything.
    EXPECT_GE(rows, 13);
    // The rows prove that the expected files exist; the count per folder catches additional ones
    // that no row mentions.
    for (const auto& folder : expectedCount)
        EXPECT_EQ(Children(Child(root, folder.first)).size(), folder.second) << folder.first;
}

TEST_F(CarvingTest, CorpusBothDeepScanDriversGiveTheSameTreeAndRecoverEverySample) {
    BothDrivers scan(testsupport::FixturePath("carving/disk.img"), EveryTypeAsTheMainProgramSetsIt());
    // Either result may be null when its scan failed, so nothing below may run before this check.
    ASSERT_TRUE(scan.Ran());
    IRecover* engine = scan.engine;
    CRecoverScanResult* device = scan.device;
    CRecoverScanResult* threaded = scan.threaded;
    EXPECT_EQ(NameOf(threaded->roots[0]), "raw0");
    std::vector<Carved> fromDevice = Flatten(device->roots[0]);
    std::vector<Carved> fromVolume = Flatten(threaded->roots[0]);
    // Compared as text so that a difference shows folder, name, offset and size of the files on
    // both sides.
    EXPECT_EQ(Describe(fromDevice), Describe(fromVolume));

    std::map<uint64_t, std::string> sampleAt;
    for (const LayoutRow& r : ReadLayout())
        if (r.carved == "whole") sampleAt[std::stoull(r.offset)] = r.sample;
    EXPECT_EQ(fromVolume.size(), sampleAt.size()) << Describe(fromVolume);
    std::string output = testsupport::ScratchPath("carved.bin");
    for (FileNode* folder : Children(threaded->roots[0])) {
        for (FileNode* file : Children(folder)) {
            // Must come before the operator[] lookup below, which would insert an empty name for
            // an unknown offset.
            ASSERT_EQ(sampleAt.count(file->dataOffset), 1u) << NameOf(file);
            // The same scratch path serves all files, so each recovery has to replace the previous
            // content for the comparison to hold.
            engine->RecoverFile(file, &output, nullptr, nullptr);
            std::vector<uint8_t> recovered = testsupport::ReadWholeFile(output);
            std::vector<uint8_t> original =
                testsupport::ReadWholeFile(testsupport::FixturePath("carving/" + sampleAt[file->dataOffset]));
            EXPECT_TRUE(recovered == original) << NameOf(file) << " recovered differs from " << sampleAt[file->dataOffset];
        }
    }
    std::remove(output.c_str());
}

// ---- Creation of the recognisers from the raw type settings ----

TEST_F(CarvingTest, DriverCreatesOnlyTheEnabledRecognisersInCreationOrder) {
    // A type absent from the settings and one present but disabled both have to lead to an empty
    // plan.
    EXPECT_TRUE(PlanRawFiles(RawTypeSettings()).empty());
    RawTypeSettings none = Enable({{RawJpg, MiB}, {RawEmf, MiB}});
    for (auto& s : none) s.second.enabled = false;
    EXPECT_TRUE(PlanRawFiles(none).empty());
    // A null volume is enough here because no sector is fed and no result is built.
    RawDeepScan idle(&none, nullptr, nullptr, nullptr);
    EXPECT_TRUE(idle.Recognisers().empty());
    EXPECT_EQ(idle.GetKind(), 1);

    // Given in id order, created in the creation order with their own maximum sizes.
    RawTypeSettings four = Enable({{RawJpg, 1}, {RawGif, 2}, {RawPng, 3}, {RawEmf, 4}, {RawBmp, 5}});
    // BMP has an entry with a size but is switched off, so it must leave no step behind.
    four[RawBmp].enabled = false;
    std::vector<RawPlannedStep> plan = PlanRawFiles(four);
    ASSERT_EQ(plan.size(), 4u);
    const char* classes[] = {"JPGFile", "GifFile", "PNGFile", "EMFFile"};
    // Step numbers are positions in the complete plan, not in this one: the disabled BMP keeps
    // number 4 to itself, so GIF is still 5.
    const int32_t stepNumbers[] = {3, 5, 6, 14};
    const uint64_t sizes[] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(plan[i].className, classes[i]);
        EXPECT_EQ(plan[i].step, stepNumbers[i]);
        EXPECT_EQ(plan[i].creation.maximumSize, sizes[i]);
        EXPECT_NE(plan[i].factory, nullptr);
    }
    RawDeepScan scan(&four, nullptr, nullptr, nullptr);
    EXPECT_EQ(scan.Recognisers().size(), 4u);
    for (size_t i = 0; i < scan.Recognisers().size(); ++i)
        EXPECT_EQ(scan.Recognisers()[i]->maximumSize, sizes[i]);
}

// Several types can share one recogniser, and these cases pin down which member supplies the size
// and which flag bits are set. Doc and ppt give flags 1 + 4 = 5 and the doc size of 3 MiB although
// ppt allows 9; xls alone sets 2 and gets 0, as no doc size exists.
TEST_F(CarvingTest, DriverGroupStepsTakeTheirSizesAndSubtypes) {
    struct Case {
        const char* what;
        RawTypeSettings settings;
        const char* className;
        uint64_t maximumSize;
        uint8_t flags;
    } cases[] = {
        {"xls alone takes the doc size", Enable({{RawXls, 7 * MiB}}), "CompoundFile", 0, 2},
        {"doc and ppt", Enable({{RawDoc, 3 * MiB}, {RawPpt, 9 * MiB}}), "CompoundFile", 3 * MiB, 5},
        {"xlsx and zip take the zip size", Enable({{RawXlsx, MiB}, {RawZip, 2 * MiB}}), "ZIPFile", 2 * MiB, 5},
        {"nef and cr2 take the largest", Enable({{RawNef, 100 * MiB}, {RawCr2, 200 * MiB}}), "TIFFFile", 200 * MiB,
         0x42},
        {"svg alone gets 0", Enable({{RawSvg, 5 * MiB}}), "XMLFile", 0, 2},
        {"wma alone", Enable({{RawWma, 6 * MiB}}), "ASFFile", 6 * MiB, 2},
        {"mp4 and jp2", Enable({{RawMp4, 8 * MiB}, {RawJp2, 4 * MiB}}), "MOVFile", 8 * MiB, 0x22},
    };
    for (const Case& c : cases) {
        std::vector<RawPlannedStep> plan = PlanRawFiles(c.settings);
        // Two types of one group must merge into a single step.
        ASSERT_EQ(plan.size(), 1u) << c.what;
        EXPECT_STREQ(plan[0].className, c.className) << c.what;
        EXPECT_EQ(plan[0].creation.maximumSize, c.maximumSize) << c.what;
        EXPECT_EQ(plan[0].creation.flags, c.flags) << c.what;
    }
    RawPlannedStep tiff = PlanRawFiles(Enable({{RawNef, 100 * MiB}, {RawCr2, 200 * MiB}}))[0];
    // The index matches the flag bit: nef is bit 1 and cr2 bit 6, which gives the 0x42 above. The
    // common maximum is the larger of the two, while each subtype keeps its own limit here.
    const uint64_t limits[7] = {0, 100 * MiB, 0, 0, 0, 0, 200 * MiB};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(tiff.creation.limits[k], limits[k]) << k;
    RawPlannedStep xml = PlanRawFiles(Enable({{RawSvg, 5 * MiB}}))[0];
    // The common maximum of an svg without xml is 0, so its own 5 MiB survives in the limit at
    // index 1.
    EXPECT_EQ(xml.creation.limits[0], 0u);
    EXPECT_EQ(xml.creation.limits[1], 5 * MiB);
    RawTypeSettings asf = Enable({{RawWma, 6 * MiB}});
    // A disabled neighbour with a size must reach neither the subtypes nor the maximum.
    asf[RawAsf] = RawTypeSetting{false, MiB};
    RawPlannedStep wma = PlanRawFiles(asf)[0];
    ASSERT_EQ(wma.creation.subtypes.size(), 1u);
    EXPECT_EQ(wma.creation.subtypes.begin()->first, RawWma);
}

TEST_F(CarvingTest, DriverWithEveryIdEnabledPlansAllFortyThreeSteps) {
    RawTypeSettings all;
    for (int32_t id = 0; id < RawTypeCount; ++id) all[id] = RawTypeSetting{true, MiB};
    std::vector<RawPlannedStep> plan = PlanRawFiles(all);
    // There are fewer steps than ids because group steps cover several. The position in this list
    // plus one is the step number the other tests expect.
    const char* order[] = {"CompoundFile", "ZIPFile",   "JPGFile",  "BMPFile",  "GifFile",   "PNGFile",  "RARFile",
                           "Zip7File",     "PSTFile",   "MP3File",  "AVIFile",  "PDFFile",   "WAVFile",  "EMFFile",
                           "CHMFile",      "XMLFile",   "TIFFFile", "CRWFile",  "ORFFile",   "RAFFile",  "MRWFile",
                           "WMFFile",      "EXRAFFile", "SWFFile",  "SWCFile",  "PSDFile",   "MOVFile",  "MKVFile",
                           "ASFFile",      "FLVFile",   "MPGFile",  "RMFile",   "AIFFile",   "MIDFile",  "OGGFile",
                           "APEFile",      "SQLFile",   "MDFFile",  "MDBFile",  "ISOFile",   "AFile",    "TARFile",
                           "ICONFile"};
    ASSERT_EQ(plan.size(), 43u);
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_STREQ(plan[i].className, order[i]);
        EXPECT_EQ(plan[i].step, static_cast<int32_t>(i + 1));
    }
    // Only recognisers that exist run; each of them is one step of the plan.
    RawDeepScan scan(&all, nullptr, nullptr, nullptr);
    size_t built = 0;
    // A step without a factory is planned but builds nothing, so the comparison adds 1 for each
    // factory that is present.
    for (const RawPlannedStep& p : plan) built += p.factory != nullptr;
    EXPECT_EQ(scan.Recognisers().size(), built);
    // Every id is carved by exactly one recogniser.
    std::map<int32_t, int> carvedBy;
    for (const RawPlannedStep& p : plan)
        for (const auto& subtype : p.creation.subtypes) ++carvedBy[subtype.first];
    // The loop below sees just the ids that occur in some step, so the size check is what reveals
    // an id nobody carves.
    ASSERT_EQ(carvedBy.size(), size_t(RawTypeCount));
    for (const auto& c : carvedBy) EXPECT_EQ(c.second, 1) << c.first;
}

// The strings are compared exactly, including leading spaces and letter case, because folders are
// looked up and files are named by them.
TEST_F(CarvingTest, TypeTableNamesEveryIdsExtensionAndFolder) {
    struct Case {
        int32_t id;
        const char* extension;
        const char* folder;
    } cases[] = {{RawJpg, "jpg", "JPG Files"},   {RawGif, "gif", "GIF Files"},     {RawPng, "png", "PNG Files"},
                 {RawEmf, "emf", "EMF Files"},   {RawWmf, "wmf", " WMF Files"},    {RawExraf, "EXRAF", " EXRAF Files"},
                 {RawSwf, "SWF", " SWF Files"},  {RawSwc, "SWC", " SWC Files"},    {RawIco, "ico", "ICON Files"},
                 {RawNef, "nef", "nef Files"},   {RawWma, "wma", "wma Files"},     {RawMp4, "mp4", "mp4 Files"},
                 {RawSql, "SQL", "SQL Files"},   {Raw7z, "7z", "7Z Files"},        {RawChm, "chm", "CHM Files"}};
    for (const Case& c : cases) {
        const RawTypeInfo* info = FindRawType(c.id);
        ASSERT_NE(info, nullptr) << c.id;
        EXPECT_EQ(info->id, c.id);
        EXPECT_STREQ(info->extension, c.extension);
        EXPECT_STREQ(info->folder, c.folder);
    }
    // An entry inserted at the wrong place in the table would return a different id here. Both
    // ends of the range must be refused with null, not read out of bounds.
    for (int32_t id = 0; id < RawTypeCount; ++id) EXPECT_EQ(FindRawType(id)->id, id);
    EXPECT_EQ(FindRawType(-1), nullptr);
    EXPECT_EQ(FindRawType(RawTypeCount), nullptr);
}

// ---- The raw tree ----

TEST_F(CarvingTest, TreeNumbersFilesByHitAndPrunesWhatTheFilterRefused) {
    // Hits at sectors 100 and 300; the first is refused by the sink.
    std::vector<uint8_t> image(400 * 512, 0);
    std::vector<uint8_t> jpeg = JpegHead();
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    Put(image, 100 * 512, jpeg);
    Put(image, 300 * 512, jpeg);
    RawTypeSettings settings = Enable({{RawJpg, 20 * MiB}, {RawPng, 20 * MiB}});

    RejectFirst sink;
    // Carve gives the scan no sink of its own, so the refusals in this test can reach it just
    // through the global.
    CurrentSink = &sink;
    MemoryVolume volume(image);
    CRecoverScanResult result(nullptr, nullptr);
    // A root already in the result shows that the new tree is named by its position in the list,
    // raw1 here, and is appended behind the existing one.
    result.roots.push_back(new FileNode());
    std::vector<double> progress;
    // A lambda without captures converts to the plain callback type, so the vector has to travel
    // through the user pointer.
    ProgressCallback record = [](double p, void* user) { static_cast<std::vector<double>*>(user)->push_back(p); };
    ASSERT_TRUE(Carve(&volume, image, settings, &result, nullptr, record, &progress));
    ASSERT_EQ(result.roots.size(), 2u);
    FileNode* root = result.roots[1];
    EXPECT_EQ(NameOf(root), "raw1");
    // Two recognisers run, and progress is reported as 0 and then 50; no closing 100 is sent.
    EXPECT_EQ(progress, (std::vector<double>{0, 50}));
    std::vector<Carved> all = Flatten(root);
    ASSERT_EQ(all.size(), 1u) << Describe(all);
    // The refused hit at sector 100 used up number 1, so the survivor keeps 2. Its offset is 300 *
    // 512 = 153600.
    EXPECT_EQ(all[0].name, "RawFile2.jpg");
    EXPECT_EQ(all[0].offset, 153600u);
    EXPECT_EQ(all[0].size, 22u);
    EXPECT_EQ(sink.accepted, 1);

    // Every file refused: the empty folder goes, and with it the root.
    sink.rejectAll = true;
    CRecoverScanResult none(nullptr, nullptr);
    EXPECT_FALSE(Carve(&volume, image, settings, &none));
    EXPECT_TRUE(none.roots.empty());
    // No hit at all: nothing either.
    std::vector<uint8_t> blank(8 * 512, 0);
    MemoryVolume empty(blank);
    // The same result object can serve again because the refused scan before left its root list
    // empty.
    EXPECT_FALSE(Carve(&empty, blank, settings, &none));
    EXPECT_TRUE(none.roots.empty());
}

TEST_F(CarvingTest, CancelStopsTheWalksAndKeepsWhatWasFound) {
    std::vector<uint8_t> image(16 * 512, 0);
    Put(image, 0, JpegHead());
    Put(image, 4 * 512, JpegHead());
    // The flag is set before the first sector is fed, so the two hits are cancelled before any
    // file is built and not even a root remains.
    char cancel = 1;
    MemoryVolume volume(image);
    CRecoverScanResult result(nullptr, nullptr);
    EXPECT_FALSE(Carve(&volume, image, Enable({{RawJpg, 20 * MiB}}), &result, &cancel));
    EXPECT_TRUE(result.roots.empty());
}

// A recogniser of the standard kind: hits by signature, files of the fixed size.
class FixedSizeProbe : public RawFile {
public:
    FixedSizeProbe(uint64_t maximumSize, bool low) : RawFile(maximumSize), low(low) {}
    bool CheckSignature(const uint8_t* s) override { return s[0] == '!' && s[1] == '<'; }
    // Uses the table entry of RawA for folder and extension, and low selects whether the size
    // comes from the lower half of the maximum or from all of it.
    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawA, low ? FixedSizeLow() : FixedSizeWhole());
    }
    bool low;
};

// Each size is the smallest of the chosen maximum, the distance to the next hit and, when the
// volume has a length, the distance to its end. Low mode turns 2^32 into 0 and leaves 20 MiB as it
// is. The hits lie at bytes 51200 and 153600 of 204800, so the second file can have at most 51200
// bytes in a bounded volume.
TEST_F(CarvingTest, FixedSizeFilesTakeTheLowOrWholeMaximumCutAtTheVolumesEndAndTheNextHit) {
    std::vector<uint8_t> image(400 * 512, 0);
    Put(image, 100 * 512, Bytes({'!', '<'}));
    Put(image, 300 * 512, Bytes({'!', '<'}));
    struct Case {
        uint64_t maximum;
        bool low;
        bool bounded;
        uint64_t first, second;
    } cases[] = {
        {18446744071562067968ull, true, false, 1ull << 31, 1ull << 31},
        {18446744071562067968ull, false, false, 18446744071562067968ull, 18446744071562067968ull},
        {1ull << 32, true, false, 0, 0},
        {1ull << 32, false, false, 1ull << 32, 1ull << 32},
        {20 * MiB, true, false, 20 * MiB, 20 * MiB},
        {18446744071562067968ull, false, true, 300 * 512, 100 * 512},
        {60 * 1024, true, true, 60 * 1024, 51200},
    };
    for (const Case& c : cases) {
        MemoryVolume volume(image);
        // A length of 0 stands for an unknown end, which lifts the cut at the volume's end and
        // lets the bare maximum show.
        if (!c.bounded) volume.property.length = 0;
        FixedSizeProbe probe(c.maximum, c.low);
        // The recogniser is fed directly, without a RawDeepScan, so neither planning nor tree
        // building takes part.
        for (uint64_t s = 0; s < 400; ++s) probe.OnSector(s, image.data() + s * 512);
        std::vector<FileNode*> out;
        probe.BuildResult(&volume, nullptr, &out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(NameOf(out[0]), "A Files");
        std::vector<FileNode*> files = Children(out[0]);
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(NameOf(files[0]), "RawFile1.a");
        EXPECT_EQ(files[0]->dataOffset, 51200u);
        // A file of unknown length never runs into the next file of its type (200 sectors on).
        EXPECT_EQ(files[0]->size, std::min<uint64_t>(c.first, 200 * 512)) << c.maximum << (c.low ? " low" : " whole");
        EXPECT_EQ(NameOf(files[1]), "RawFile2.a");
        EXPECT_EQ(files[1]->dataOffset, 153600u);
        EXPECT_EQ(files[1]->size, c.second) << c.maximum << (c.low ? " low" : " whole");
        // The folder was handed out in a plain vector, which does not free what its pointers lead
        // to.
        DeleteTree(&out[0]);
    }
}

// The patterns repeat their own beginning on purpose. In "abaabab" a match starts at 0 and breaks
// at index 3, yet that same character begins the real match, so a search that skips it would miss
// position 3. Empty data and an empty pattern both give -1.
TEST_F(CarvingTest, TrailerIsFoundAtItsFirstOccurrence) {
    struct Case {
        const char* pattern;
        std::string data;
        int32_t at;
    } cases[] = {{"abab", "abaabab", 3},        {"%EOF", "xx%%EOF\n%%EOF", 3}, {"</svg>", "<svg></sv", -1},
                 {"</svg>", "<svg></svg>", 5},  {"X", "", -1},                 {"", "abc", -1}};
    for (const Case& c : cases) {
        RawTrailer trailer(c.pattern);
        EXPECT_EQ(trailer.Find(reinterpret_cast<const uint8_t*>(c.data.data()), int32_t(c.data.size())), c.at)
            << c.pattern << " in " << c.data;
    }
}

// ---- JPEG ----

TEST_F(CarvingTest, JpegSignatureNeedsOneOfFourFirstSegments) {
    RawCreation creation;
    creation.maximumSize = MiB;
    // Made straight from the factory, so the test owns the object; the checks are EXPECT and not
    // ASSERT so that the delete at the end is reached.
    RawFile* jpg = JPGFileRow.factory(creation);
    struct Case {
        int fourth;
        bool hit;
    } cases[] = {{0xE0, true}, {0xE1, true}, {0xEC, true}, {0xFE, true}, {0xDB, false}, {0xC0, false}, {0xE2, false}};
    // Two sectors long, since a recogniser is handed a sector with the next one readable behind
    // it.
    uint8_t sector[1024] = {0xFF, 0xD8, 0xFF};
    for (const Case& c : cases) {
        sector[3] = static_cast<uint8_t>(c.fourth);
        EXPECT_EQ(jpg->CheckSignature(sector), c.hit) << std::hex << c.fourth;
    }
    // The fourth byte is made valid again first, so that the refusal can come from the second byte
    // alone.
    sector[3] = 0xE0;
    sector[1] = 0xD9;
    EXPECT_FALSE(jpg->CheckSignature(sector));
    delete jpg;
}

// The bodies contain FF D9 or other markers in places where the walk must not stop. In the APP1
// case the length 0x000A covers itself and eight more bytes, including a complete small start and
// end pair, so the end that counts is the last one.
TEST_F(CarvingTest, JpegWalkEndsAtTheEndOfImageMarker) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;  // after the head, up to and including the end marker
    } cases[] = {
        {"stuffed bytes and restart markers are data", Bytes({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0xFF, 0xD7, 0xFF,
                                                              0xD8, 0xFF, 0x01, 0x56, 0xFF, 0xD9})},
        {"a thumbnail inside APP1 is skipped with it",
         Bytes({0xFF, 0xE1, 0x00, 0x0A, 0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9, 0x00, 0x00, 0x77, 0xFF, 0xD9})},
        {"FF FF carries a length", Bytes({0xFF, 0xFF, 0x00, 0x06, 0xFF, 0xD9, 0x00, 0x00, 0xFF, 0xD9})},
        {"lengths 0 and 1 go on forward", Bytes({0xFF, 0xC4, 0x00, 0x00, 0xFF, 0xC4, 0x00, 0x01, 0xFF, 0xD9})},
    };
    for (const Case& c : cases) {
        // The filler is neither FF nor zero, so bytes behind the file cannot be taken for a
        // marker.
        std::vector<uint8_t> image(4 * 512, 0x11);
        std::vector<uint8_t> file = JpegHead();
        file.insert(file.end(), c.body.begin(), c.body.end());
        Put(image, 512, file);
        std::vector<Carved> all = CarveImage(image, Enable({{RawJpg, 20 * MiB}}));
        ASSERT_EQ(all.size(), 1u) << c.what;
        EXPECT_EQ(all[0].folder, "JPG Files");
        EXPECT_EQ(all[0].name, "RawFile1.jpg");
        EXPECT_EQ(all[0].offset, 512u);
        EXPECT_EQ(all[0].size, file.size()) << c.what;
    }
}

TEST_F(CarvingTest, JpegWithoutEndMarkerRunsToItsLimit) {
    // Hits in sectors 1 and 2, neither ends: the first runs through the second's
    // sector, the last one to the end of the volume (and never reads past it).
    std::vector<uint8_t> image(6 * 512, 0);
    Put(image, 512, JpegHead());
    Put(image, 1024, JpegHead());
    uint64_t furthest = 0;
    std::vector<Carved> all = CarveImage(image, Enable({{RawJpg, 20 * MiB}}), &furthest);
    ASSERT_EQ(all.size(), 2u) << Describe(all);
    // The first file starts at 512 and stops at 1536, the end of the sector that holds the second
    // hit. The second runs from 1024 to 3072.
    EXPECT_EQ(all[0].size, 1024u);
    EXPECT_EQ(all[1].size, 4u * 512);
    EXPECT_LE(furthest, image.size());

    // A segment length that jumps past the volume's end is cut at the end.
    std::vector<uint8_t> jump(3 * 512, 0);
    Put(jump, 512, JpegHead());
    // The length 0xFFF0 is 65520 and leads far beyond the 1536 bytes of the volume, so the file
    // ends there: 1536 - 512 = 1024.
    Put(jump, 512 + 20, Bytes({0xFF, 0xC4, 0xFF, 0xF0}));
    all = CarveImage(jump, Enable({{RawJpg, 20 * MiB}}), &furthest);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].size, 1024u);
    EXPECT_LE(furthest, jump.size());
}

TEST_F(CarvingTest, JpegOverTheMaximumSizeGivesNoFileButLaterHitsAreWalked) {
    std::vector<uint8_t> image(8 * 512, 0);
    std::vector<uint8_t> big = JpegHead();
    // With its end marker the file has 1502 bytes and is complete, so the maximum of 1000 is the
    // reason it is dropped.
    big.resize(1500, 0x22);
    big.push_back(0xFF);
    big.push_back(0xD9);
    std::vector<uint8_t> small = JpegHead();
    small.push_back(0xFF);
    small.push_back(0xD9);
    Put(image, 0, big);
    Put(image, 4 * 512, small);
    std::vector<Carved> all = CarveImage(image, Enable({{RawJpg, 1000}}));
    ASSERT_EQ(all.size(), 1u) << Describe(all);
    // The oversized hit keeps number 1 although it gives no file.
    EXPECT_EQ(all[0].name, "RawFile2.jpg");
    EXPECT_EQ(all[0].size, 22u);
}

// ---- PNG ----

std::vector<uint8_t> PngChunk(const char* type, uint32_t length, uint8_t fill = 0) {
    std::vector<uint8_t> c = Bytes({int(length >> 24), int((length >> 16) & 0xFF), int((length >> 8) & 0xFF),
                                    int(length & 0xFF), type[0], type[1], type[2], type[3]});
    c.resize(c.size() + length + 4, fill);
    return c;
}

// The signature and the IHDR chunk come to 8 + 25 = 33 bytes, which is where the next chunk header
// is expected.
std::vector<uint8_t> PngHead() {
    std::vector<uint8_t> p = Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    std::vector<uint8_t> ihdr = PngChunk("IHDR", 13);
    p.insert(p.end(), ihdr.begin(), ihdr.end());
    return p;
}

TEST_F(CarvingTest, PngEndsAfterIendAndIsDroppedWithoutIt) {
    // IEND ending exactly at the end of the second sector: 8 + 25 + (12 + n) + 12 = 1024.
    std::vector<uint8_t> exact = PngHead();
    // Gives 967 data bytes, so the end of the file coincides with a sector boundary, where a walk
    // could wrongly ask for one more sector.
    std::vector<uint8_t> idat = PngChunk("IDAT", 1024 - 8 - 25 - 12 - 12, 0xAB);
    std::vector<uint8_t> iend = PngChunk("IEND", 0);
    exact.insert(exact.end(), idat.begin(), idat.end());
    exact.insert(exact.end(), iend.begin(), iend.end());
    ASSERT_EQ(exact.size(), 1024u);
    // A PNG cut off before IEND, and one whose chunk length runs far past the volume.
    std::vector<uint8_t> cut = PngHead();
    std::vector<uint8_t> wrap = PngHead();
    std::vector<uint8_t> huge = PngChunk("IDAT", 0);
    // The chunk is made empty and its length overwritten with 0xFFFFFFF0, which avoids allocating
    // 4 GiB. In 32 bits, 33 + 0xFFFFFFF0 + 12 would wrap to 29 and send the walk backwards.
    huge[0] = huge[1] = huge[2] = 0xFF;
    huge[3] = 0xF0;
    wrap.insert(wrap.end(), huge.begin(), huge.end());

    std::vector<uint8_t> image(16 * 512, 0);
    Put(image, 0, exact);
    Put(image, 4 * 512, cut);
    Put(image, 6 * 512, exact);
    Put(image, 10 * 512, wrap);
    uint64_t furthest = 0;
    std::vector<Carved> all = CarveImage(image, Enable({{RawPng, 20 * MiB}}), &furthest);
    ASSERT_EQ(all.size(), 2u) << Describe(all);
    EXPECT_EQ(all[0].name, "RawFile1.png");
    EXPECT_EQ(all[0].size, 1024u);
    // The truncated file was hit 2 and the one with the huge chunk is hit 4; both vanish while the
    // numbers of the others stay.
    EXPECT_EQ(all[1].name, "RawFile3.png");
    EXPECT_EQ(all[1].offset, 6u * 512);
    EXPECT_EQ(all[1].size, 1024u);
    EXPECT_LE(furthest, image.size());
}

// ---- GIF ----

std::vector<uint8_t> GifWithGlobalTable() {
    std::vector<uint8_t> g = Bytes({'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0xF7, 0, 0});
    // The flag byte 0xF7 announces a global colour table with 2^(7+1) = 256 entries of three
    // bytes, so 768 bytes follow the 13 of the header. The walk has to jump over them to find the
    // first block.
    g.resize(13 + 768, 0x40);
    // A graphic control extension, then an image with a local table of 2 entries and two data sub-blocks.
    std::vector<uint8_t> blocks = Bytes({0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00,  //
                                         0x2C, 0, 0, 0, 0, 16, 0, 16, 0, 0x80, 1, 2, 3, 4, 5, 6,
                                         0x02,                                              // LZW minimum code size
                                         0x03, 0xAA, 0xBB, 0xCC, 0x01, 0xDD, 0x00});
    g.insert(g.end(), blocks.begin(), blocks.end());
    return g;
}

TEST_F(CarvingTest, GifWalksBlocksToTheTrailerOrToTheFirstUnknownByte) {
    std::vector<uint8_t> whole = GifWithGlobalTable();
    whole.push_back(0x3B);
    std::vector<uint8_t> cut = GifWithGlobalTable();
    // Taken before the unknown byte is added, because the file must end in front of that byte.
    size_t cutSize = cut.size();
    cut.push_back(0x99);
    // The filler is the trailer byte, so a walk that stepped over the 0x99 would find an end at
    // once and report too large a size.
    std::vector<uint8_t> image(12 * 512, 0x3B);
    Put(image, 0, whole);
    Put(image, 4 * 512, cut);
    // The last sector of the volume (the walk reads it alone, not past the end),
    // with a comment extension whose first sub-block is already the terminator.
    Put(image, 11 * 512, Bytes({'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xFE, 0x00, 0x3B}));
    uint64_t furthest = 0;
    std::vector<Carved> all = CarveImage(image, Enable({{RawGif, 20 * MiB}}), &furthest);
    ASSERT_EQ(all.size(), 3u) << Describe(all);
    EXPECT_EQ(all[0].folder, "GIF Files");
    EXPECT_EQ(all[0].size, whole.size());
    EXPECT_EQ(all[1].size, cutSize);
    EXPECT_EQ(all[2].name, "RawFile3.gif");
    // No global table is announced, so 13 bytes of header, 3 of the empty comment extension and 1
    // of trailer make 17.
    EXPECT_EQ(all[2].size, 17u);
    EXPECT_LE(furthest, image.size());
}

// ---- EMF ----

std::vector<uint8_t> EmfRecord(uint32_t type, uint32_t size) {
    // At least the type and size fields are written, so a record can claim a size of 0 and still
    // be laid into an image.
    std::vector<uint8_t> r(size < 8 ? 8 : size, 0);
    for (int k = 0; k < 4; ++k) {
        r[k] = static_cast<uint8_t>(type >> (8 * k));
        r[4 + k] = static_cast<uint8_t>(size >> (8 * k));
    }
    return r;
}

// The signature occupies bytes 40 to 43, so the size must be at least 44.
std::vector<uint8_t> EmfHeader(uint32_t size = 108) {
    std::vector<uint8_t> h = EmfRecord(1, size);
    h[40] = ' ';
    h[41] = 'E';
    h[42] = 'M';
    h[43] = 'F';
    return h;
}

// The kept file is 108 + 500 + 20 = 628 bytes. Its middle record covers bytes 108 to 607 and so
// crosses from one sector into the next. The other cases show that a bad record discards the whole
// file instead of shortening it.
TEST_F(CarvingTest, EmfWalksRecordsAndDropsInvalidOnes) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> records;
        bool kept;
        uint64_t size;
    } cases[] = {
        {"header, a record straddling a sector, end of file",
         {EmfHeader(), EmfRecord(0x27, 500), EmfRecord(14, 20)}, true, 628},
        {"second record of type 0", {EmfHeader(), EmfRecord(0, 16), EmfRecord(14, 20)}, false, 0},
        {"a type above 122", {EmfHeader(), EmfRecord(123, 16), EmfRecord(14, 20)}, false, 0},
        {"a record of size 0", {EmfHeader(), EmfRecord(0x27, 0)}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image(8 * 512, 0);
        std::vector<uint8_t> file;
        for (const auto& r : c.records) file.insert(file.end(), r.begin(), r.end());
        Put(image, 512, file);
        std::vector<Carved> all = CarveImage(image, Enable({{RawEmf, 18446744071562067968ull}}));
        // A single bad record must leave no file at all, not even the part before it.
        ASSERT_EQ(all.size(), c.kept ? 1u : 0u) << c.what << ": " << Describe(all);
        if (c.kept) {
            EXPECT_EQ(all[0].folder, "EMF Files");
            EXPECT_EQ(all[0].name, "RawFile1.emf");
            EXPECT_EQ(all[0].size, c.size) << c.what;
        }
    }
}

TEST_F(CarvingTest, EmfWhoseEndLiesBeyondTheNextHitEndsWhereTheWalkStopped) {
    std::vector<uint8_t> image(6 * 512, 0);
    Put(image, 0, EmfHeader(1500));
    // Has to follow the line above, whose 1500 bytes cover this place and would erase the second
    // header with zeros.
    Put(image, 512, EmfHeader());
    Put(image, 512 + 108, EmfRecord(14, 20));
    std::vector<Carved> all = CarveImage(image, Enable({{RawEmf, MiB}}));
    ASSERT_EQ(all.size(), 2u) << Describe(all);
    // The first record leads to byte 1500, beyond the next hit at 512. The walk stops there, and
    // the position reached becomes the size, not the distance between the hits.
    EXPECT_EQ(all[0].size, 1500u);
    // The second file is complete: 108 bytes of header and 20 of the closing record.
    EXPECT_EQ(all[1].size, 128u);
}
