// Sectors a damaged disk cannot give: zero-filled and counted in one place,
// the readable sectors around them still read, and the count reported to the
// scan's sink at its end and kept with its result.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "NodeSupport.h"
#include "RecoverImp.h"
#include "SectorReads.h"
#include "TestSupport.h"
#include "engine/carving/CarvingSupport.h"
#include "filesystems/exfat/ExFatPartition.h"
#include "filesystems/ext/ExtXPartition.h"
#include "filesystems/fat/FatPartition.h"
#include "filesystems/ntfs/NtfsPartition.h"

namespace {

using namespace carving;

// A volume over bytes in memory whose reads fail when they touch a bad sector,
// leaving the buffer as it was.
class FailingVolume : public MemoryVolume {
public:
    FailingVolume(std::vector<uint8_t> bytes, std::set<uint64_t> bad) : MemoryVolume(std::move(bytes)), bad(bad) {}
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        for (uint64_t s = first; s < first + (count + 511) / 512; ++s)
            if (bad.count(s)) {
                if (got) *got = 0;
                return false;
            }
        return MemoryVolume::ReadSectors(first, buffer, count, got);
    }
    std::set<uint64_t> bad;
};

class CountingSink : public IRecoverSink {
public:
    void OnUnreadableSectors(uint32_t low, uint32_t high, uint32_t, uint32_t) override {
        reports.push_back((static_cast<uint64_t>(high) << 32) | low);
    }
    std::vector<uint64_t> reports;
};

TEST(UnreadableSectors, ReadOrZeroFillKeepsTheReadableSectorsAndCountsTheOthers) {
    std::vector<uint8_t> bytes(512 * 8);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(1 + i / 512);
    FailingVolume volume(bytes, {2, 5});
    struct Case {
        uint64_t first;
        uint32_t count;
        bool whole;
        uint64_t zeroed;
    } cases[] = {{0, 1024, true, 0}, {0, 4096, false, 2}, {2, 512, false, 1}, {4, 1536, false, 1}, {6, 700, true, 0},
                 {7, 1024, false, 0}};  // the last: sector 8 lies past the end, zero but not unreadable
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<uint8_t> buffer(c.count, 0xEE);
        uint64_t before = UnreadableSectorCount();
        EXPECT_EQ(ReadOrZeroFill(&volume, c.first, buffer.data(), c.count), c.whole);
        EXPECT_EQ(UnreadableSectorCount() - before, c.zeroed);
        for (uint32_t i = 0; i < c.count; ++i) {
            uint64_t sector = c.first + i / 512;
            ASSERT_EQ(buffer[i], sector >= 8 || volume.bad.count(sector) ? 0 : bytes[sector * 512 + i % 512]) << i;
        }
    }
}

TEST(UnreadableSectors, ADeepScanCarvesAroundThemAndReportsTheirCount) {
    std::vector<uint8_t> picture = testsupport::ReadWholeFile(testsupport::FixturePath("freemap/picture.png"));
    ASSERT_FALSE(picture.empty());
    // The picture starts at sector 200, in the same 64 KiB block as the two bad sectors.
    std::vector<uint8_t> image(512 * 600, 0);
    std::copy(picture.begin(), picture.end(), image.begin() + 200 * 512);
    FailingVolume volume(image, {130, 131});
    RecoverImp engine;
    CountingSink sink;
    CRecoverScanResult* result = nullptr;
    FileSystemTypeSet types;
    RawTypeSettings png = Enable({{RawPng, 1 << 20}});
    char cancel = 0;
    ASSERT_TRUE(engine.AdvanceScan(&volume, &result, 1, &types, &png, false, &cancel, &sink));
    EXPECT_EQ(sink.reports, std::vector<uint64_t>{2});
    ASSERT_TRUE(result && result->roots.size() == 1u);
    EXPECT_EQ(result->unreadableSectors, 2u);
    std::vector<FileNode*> files = Children(Child(result->roots[0], "PNG Files"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->dataOffset, 200u * 512);
    EXPECT_TRUE(CarvedBytes(files[0]) == picture);
    result->Release();

    // A volume that reads whole reports nothing.
    FailingVolume sound(image, {});
    CountingSink quiet;
    result = nullptr;
    ASSERT_TRUE(engine.AdvanceScan(&sound, &result, 1, &types, &png, false, &cancel, &quiet));
    EXPECT_TRUE(quiet.reports.empty());
    result->Release();
}

// A file system's own volume class over an image file whose bad sectors fail
// to read; it notes every sector a read asks for and every read that failed.
template <class Volume>
class FailingImage : public Volume {
public:
    explicit FailingImage(const PartProperty& property) : Volume(property) {}
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        for (uint64_t s = first; s < first + (count + 511) / 512; ++s) asked.insert(s);
        for (uint64_t s = first; s < first + (count + 511) / 512; ++s)
            if (bad.count(s)) {
                ++failures;
                if (got) *got = 0;
                return false;
            }
        return Volume::ReadSectors(first, buffer, count, got);
    }
    std::set<uint64_t> bad, asked;
    uint64_t failures = 0;
};

struct Fault {
    Partition* volume;
    std::set<uint64_t>* bad;
    std::set<uint64_t>* asked;
    uint64_t* failures;
};

template <class Volume>
Fault MakeFailing(const PartProperty& property) {
    FailingImage<Volume>* v = new FailingImage<Volume>(property);
    return Fault{v, &v->bad, &v->asked, &v->failures};
}

// Every file of a tree by its path, with the bytes the engine reads for it.
std::map<std::string, FileNode*> FilesOf(CRecoverScanResult* result) {
    std::map<std::string, FileNode*> files;
    for (FileNode* root : result->roots)
        for (const auto& entry : testsupport::NodesByPath(root))
            if (!entry.second->directory) files[entry.first] = entry.second;
    return files;
}

std::vector<uint8_t> EngineBytes(RecoverImp* engine, FileNode* node) {
    std::vector<uint8_t> bytes(static_cast<size_t>(node->size));
    if (!bytes.empty() && !engine->ReadFileData(node, 0, bytes.data(), static_cast<uint32_t>(bytes.size())))
        bytes.assign(1, 0xEE);  // not equal to any whole file of the same size
    return bytes;
}

// A quick scan of a volume whose middle sectors fail: the sectors counted are
// those of the failed ones that the reader asked for, each once however often it
// was asked, and every file whose bytes lie on sound sectors reads byte-exact.
TEST(UnreadableSectors, AQuickScanCountsTheBadSectorsItReadAndKeepsTheOtherFiles) {
    struct Case {
        const char* image;
        uint32_t type;
        Fault (*make)(const PartProperty&);
    } cases[] = {
        {"ntfs/tree.img", 4, MakeFailing<NtfsPartition>},
        {"fat/fat12.img", 0, MakeFailing<FatPartition>},
        {"fat/fat16.img", 1, MakeFailing<FatPartition>},
        {"fat/fat32.img", 2, MakeFailing<FatPartition>},
        {"exfat/volume-4096.img", 3, MakeFailing<ExFatPartition>},
        {"ext/ext2-1k.img", 8, MakeFailing<ExtXPartition>},
        {"ext/ext4-1k-64bit.img", 8, MakeFailing<ExtXPartition>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        if (!testsupport::FixtureExists(c.image)) {
            // exFAT images need loop devices and FUSE where the fixtures are made.
            EXPECT_EQ(c.type, 3u);
            continue;
        }
        std::string path = testsupport::FixturePath(c.image);
        PartProperty property("part1", path, 0, testsupport::ReadWholeFile(path).size(), c.type, 0);
        RecoverImp engine;
        char cancel = 0;

        // The sound scan: what the reader asks for, and every file's bytes.
        Fault sound = c.make(property);
        sound.asked->clear();
        CountingSink quiet;
        CRecoverScanResult* clean = nullptr;
        ASSERT_TRUE(engine.Scan(sound.volume, &clean, &cancel, &quiet));
        EXPECT_TRUE(quiet.reports.empty());
        std::vector<uint64_t> asked(sound.asked->begin(), sound.asked->end());
        std::map<std::string, std::vector<uint8_t>> expected;
        for (const auto& file : FilesOf(clean)) expected[file.first] = EngineBytes(&engine, file.second);
        ASSERT_GT(expected.size(), 5u);

        // Two sectors in the middle of what the reader reads, and four in the
        // middle of the volume, which the reader may never ask for.
        uint64_t middle = asked[asked.size() / 2];
        uint64_t sectors = property.length / 512;
        Fault failing = c.make(property);
        *failing.bad = {middle, middle + 1, sectors / 2, sectors / 2 + 1, sectors / 2 + 2, sectors / 2 + 3};
        failing.asked->clear();
        CountingSink sink;
        CRecoverScanResult* result = nullptr;
        ASSERT_TRUE(engine.Scan(failing.volume, &result, &cancel, &sink));
        uint64_t hit = 0;
        for (uint64_t s : *failing.bad) hit += failing.asked->count(s);
        ASSERT_GE(hit, 1u) << middle << " of " << asked.size() << " asked; failing asked " << failing.asked->size();
        EXPECT_EQ(sink.reports, std::vector<uint64_t>{hit});
        EXPECT_EQ(result->unreadableSectors, hit);
        EXPECT_EQ(clean->unreadableSectors, 0u);

        size_t compared = 0;
        for (const auto& file : FilesOf(result)) {
            uint64_t before = *failing.failures;
            std::vector<uint8_t> bytes = EngineBytes(&engine, file.second);
            if (*failing.failures != before) continue;  // its bytes lie on a bad sector
            ASSERT_TRUE(expected.count(file.first)) << file.first;
            EXPECT_TRUE(bytes == expected[file.first]) << file.first;
            ++compared;
        }
        EXPECT_GE(compared, expected.size() / 2);
        result->Release();
        clean->Release();
        failing.volume->Release();
        sound.volume->Release();
    }
}

}  // namespace
