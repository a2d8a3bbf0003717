// The sector read cache: its read sequences against a recording engine, the
// texts of its exceptions, and bytes that no read delivered.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "FakeEngine.h"
#include "RecoverImp.h"
#include "engine/filesystems/ntfs/NtfsSupport.h"
#include "model/SectorCache.h"

using controltest::RecordingEngine;
using Read = RecordingEngine::Read;

namespace {

struct SectorCacheFixture : ::testing::Test {
    RecordingEngine engine;
    FileNode node;
    CSectorCache cache;
    void Attach(uint64_t size) {
        node.size = size;
        cache.m_engine = &engine;
        cache.Attach(&node);
    }
    std::string Message(uint64_t offset, uint32_t length) {
        try {
            cache.ReadAligned(offset, length);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no exception";
    }
};

TEST_F(SectorCacheFixture, ReadsWholeSectorWindowsAndKeepsWhatItHolds) {
    Attach(64 * 1024);
    struct Step {
        uint64_t offset;
        std::vector<Read> reads;  // the engine calls this step makes
        uint64_t windowStart;
    } steps[] = {
        {0, {{0, 10240}}, 0},            // first byte: one window of 20 sectors
        {99, {}, 0},                     // later bytes are hits
        {10239, {}, 0},
        {10240, {{10240, 10240}}, 10240},  // past the window: it moves and is refilled
        {10239, {{9728, 512}}, 9728},      // just before: one sector read, the rest moved up
        {19967, {}, 9728},
        {40000, {{39936, 10240}}, 39936},  // far away: the whole window is read
    };
    for (const Step& s : steps) {
        engine.reads.clear();
        EXPECT_EQ(cache.GetByte(s.offset), RecordingEngine::Pattern(s.offset, 0)) << s.offset;
        EXPECT_EQ(engine.reads, s.reads) << s.offset;
        EXPECT_EQ(cache.m_windowStart, s.windowStart);
        EXPECT_EQ(cache.m_valid, 10240u);
    }
    for (uint64_t at = 39936; at < 39936 + 10240; at += 37) ASSERT_EQ(cache.GetByte(at), RecordingEngine::Pattern(at, 0));

    // A request that begins inside the window keeps the window's tail and reads the rest.
    engine.reads.clear();
    const uint8_t* bytes = cache.ReadAligned(39936 + 4096, 10240);
    EXPECT_EQ(engine.reads, (std::vector<Read>{{39936 + 10240, 4096}}));
    for (uint32_t i = 0; i < 10240; ++i) ASSERT_EQ(bytes[i], RecordingEngine::Pattern(39936 + 4096 + i, 0)) << i;

    // A larger request grows the buffer; bytes of the old window still count.
    engine.reads.clear();
    bytes = cache.ReadAligned(39936 + 4096 - 1024, 16384);
    EXPECT_EQ(cache.m_capacity, 16384u);
    EXPECT_EQ(engine.reads, (std::vector<Read>{{39936 + 3072, 1024}, {39936 + 3072 + 1024 + 10240, 5120}}));
    for (uint32_t i = 0; i < 16384; ++i) ASSERT_EQ(bytes[i], RecordingEngine::Pattern(39936 + 3072 + i, 0)) << i;
}

TEST_F(SectorCacheFixture, RefusesRequestsItCannotServeWithItsMessages) {
    Attach(100);
    cache.GetByte(0);
    engine.reads.clear();
    struct Case {
        uint64_t offset;
        uint32_t length;
        const char* message;
    } cases[] = {
        {100, 512, "Read data no multiple pos = 100, length = 512"},
        {512, 100, "Read data no multiple pos = 512, length = 100"},
        {5ull << 30 | 1, 512, "Read data no multiple pos = 5368709121, length = 512"},
        {0, 0, "Read data must no zero"},
    };
    for (const Case& c : cases) EXPECT_EQ(Message(c.offset, c.length), c.message);
    EXPECT_TRUE(engine.reads.empty());
    EXPECT_EQ(cache.m_windowStart, 0u);
    EXPECT_EQ(cache.m_valid, 10240u);

    cache.m_windowStart = 1000;
    EXPECT_EQ(Message(0, 512), "buffer size no multiple pos = 1000, length = 10240");
    cache.m_windowStart = 0;

    node.size = 0;  // a file of 0 bytes
    cache.Attach(&node);
    EXPECT_EQ(cache.GetSize(), 0u);
    EXPECT_EQ(Message(0, 512), "Read data is empty");
    EXPECT_THROW(cache.GetByte(0), std::runtime_error);
    cache.Attach(nullptr);
    EXPECT_EQ(Message(0, 512), "Read data is empty");
    node.size = 100;
    cache.Attach(&node);
    cache.m_engine = nullptr;  // not given an engine yet
    EXPECT_EQ(cache.GetSize(), 0u);
    EXPECT_EQ(Message(0, 512), "Read data is empty");
    EXPECT_TRUE(engine.reads.empty());
}

TEST_F(SectorCacheFixture, BytesNoReadDeliveredAreZeroAlsoAfterAnotherFile) {
    Attach(30000);
    engine.salt = 0x55;
    for (uint64_t at : {0ull, 10240ull, 20480ull}) EXPECT_EQ(cache.GetByte(at + 300), RecordingEngine::Pattern(at + 300, 0x55));

    // Another file whose extents end after 700 bytes: the engine leaves the rest of the buffer as it was.
    FileNode other;
    other.size = 30000;
    cache.Attach(&other);
    engine.deliveredEnd = 700;
    engine.salt = 0;
    EXPECT_EQ(cache.GetByte(699), RecordingEngine::Pattern(699, 0));
    for (uint64_t at : {700ull, 701ull, 5000ull, 10239ull}) EXPECT_EQ(cache.GetByte(at), 0) << at;
    // Moving back before the window: the sector read in front is short as well.
    engine.deliveredEnd = 20480 + 100;
    EXPECT_EQ(cache.GetByte(20480 + 99), RecordingEngine::Pattern(20480 + 99, 0));
    EXPECT_EQ(cache.GetByte(20480 + 100), 0);
    EXPECT_EQ(cache.GetByte(20480 - 1), RecordingEngine::Pattern(20480 - 1, 0));  // one sector read in front
    EXPECT_EQ(cache.m_windowStart, 20480u - 512);
    EXPECT_EQ(cache.GetByte(20480 + 100), 0);  // moved up with the zeros it held

    // A read that fails half-way shows nothing of what it wrote.
    engine.fail = true;
    for (uint64_t at : {0ull, 15000ull, 29999ull}) EXPECT_EQ(cache.GetByte(at), 0) << at;
}

}  // namespace

// Through the engine: the hex view of a compressed file (ntfs-3g -o compression)
// whose second unit is damaged shows the part of that unit that still decodes,
// zeros after it, and the units around it as the intact copy's.
TEST(SectorCacheOverTheEngine, ADamagedCompressedUnitShowsWhatStillDecodes) {
    RecoverImp engine;
    std::vector<CRecoverScanResult*> results;
    auto textFile = [&](const char* image) -> FileNode* {
        std::string path = testsupport::FixturePath(std::string("ntfs/") + image);
        Partition* volume = engine.OpenPartition(&path);
        CRecoverScanResult* result = nullptr;
        if (!volume || !engine.Scan(volume, &result, nullptr, nullptr)) return nullptr;
        results.push_back(result);
        std::map<std::string, FileNode*> listed;
        ntfstest::Walk(result->roots[0], "", &listed);
        return listed["packed/text.txt"];
    };
    FileNode* intact = textFile("compressed.img");
    FileNode* damaged = textFile("compressed-damaged.img");
    ASSERT_TRUE(intact && damaged);
    CSectorCache shown, reference;
    shown.m_engine = reference.m_engine = &engine;
    shown.Attach(damaged);
    reference.Attach(intact);
    const uint64_t unit = 65536, sound = 4096;
    // Text: no byte of it is zero.
    ASSERT_NE(reference.GetByte(unit + sound), 0);
    for (uint64_t at : {uint64_t(100), unit - 1, unit, unit + 100, unit + sound - 1, 2 * unit, 2 * unit + 10, 3 * unit})
        EXPECT_EQ(shown.GetByte(at), reference.GetByte(at)) << at;
    for (uint64_t at : {unit + sound, unit + 5000, 2 * unit - 1}) EXPECT_EQ(shown.GetByte(at), 0) << at;
    for (CRecoverScanResult* result : results) result->Release();
}
