// Sectors a damaged disk cannot give: zero-filled and counted in one place,
// the readable sectors around them still read, and the count reported to the
// scan's sink at its end.
#include <gtest/gtest.h>

#include <set>

#include "CarvingSupport.h"
#include "RecoverImp.h"
#include "SectorReads.h"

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

}  // namespace
