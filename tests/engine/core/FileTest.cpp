/*
 * Exercises the file wrapper against scratch files that the tests create and against fixtures that
 * they just read. OpenWindowsFile hands back null when the open fails and otherwise an object to
 * be given back with Release, while an object built on the stack reports the outcome through
 * IsOpen. Many out-parameters start at odd values such as 99 or 12345, so that a later check shows
 * whether the call stored anything. Expected contents are computed from the position: byte p of
 * pattern.bin is p mod 251.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "File.h"
#include "TestSupport.h"

using testsupport::FixturePath;
using testsupport::ScratchPath;

namespace {

struct Chunk {
    uint64_t position;
    uint32_t count;
};

// The user pointer must be the address of a std::vector<Chunk>. The data pointer is ignored, so
// these tests check how a read is split, not the bytes delivered.
void CollectChunk(uint64_t position, const void*, uint32_t count, void* user) {
    static_cast<std::vector<Chunk>*>(user)->push_back(Chunk{position, count});
}

}  // namespace

TEST(File, MissingFileOpensForWritingOnly) {
    std::string path = ScratchPath("missing.bin");
    // A file left by an earlier run would let the read-mode open below succeed.
    std::remove(path.c_str());
    EXPECT_EQ(OpenWindowsFile(path, false), nullptr);
    WindowsFile* created = OpenWindowsFile(path, true);
    ASSERT_NE(created, nullptr);
    created->Release();
    EXPECT_EQ(testsupport::ReadWholeFile(path).size(), 0u);
    std::remove(path.c_str());
}

TEST(File, WriteModeTruncatesAndReadModeNeverWrites) {
    std::string path = ScratchPath("truncate.bin");
    testsupport::WriteWholeFile(path, std::vector<uint8_t>(4096, 0xAB));
    WindowsFile* reader = OpenWindowsFile(path, false);
    ASSERT_NE(reader, nullptr);
    uint32_t written = 99;
    EXPECT_FALSE(reader->Write("x", 1, &written)) << "a file opened for reading takes no writes";
    EXPECT_EQ(written, 0u);
    reader->Release();
    EXPECT_EQ(testsupport::ReadWholeFile(path), std::vector<uint8_t>(4096, 0xAB));

    WindowsFile* writer = OpenWindowsFile(path, true);
    ASSERT_NE(writer, nullptr);
    // Starts at 1 so that the 0 expected below has to come from GetSize, which proves that opening
    // for writing dropped the 4096 old bytes.
    uint64_t size = 1;
    EXPECT_TRUE(writer->GetSize(&size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(writer->Write("hello", 5, &written));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(writer->Flush());
    writer->Release();
    EXPECT_EQ(testsupport::ReadWholeFile(path), std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}));
    std::remove(path.c_str());
}

TEST(File, ReadsAtEndAndAtPositions) {
    WindowsFile* f = OpenWindowsFile(FixturePath("basic/pattern.bin"), false);
    ASSERT_NE(f, nullptr);
    uint64_t size = 0;
    ASSERT_TRUE(f->GetSize(&size));
    ASSERT_EQ(size, 65536u + 512u);

    struct Case {
        uint64_t position;
        uint32_t count;
        bool ok;
        uint32_t got;
    } cases[] = {
        {0, 512, true, 512},
        {512, 65536, true, 65536},
        {65536, 1024, false, 512},  // runs past the end: what came is reported
        {size, 512, false, 0},
        {1000, 512, true, 512},     // unaligned position
        {512, 100, true, 100},      // part of a sector
    };
    for (const Case& c : cases) {
        // One byte of the spare seven goes in front, to shift the destination, and the rest lies
        // behind the requested range.
        std::vector<uint8_t> buffer(c.count + 7, 0xEE);
        uint32_t got = 12345;
        // The buffer is deliberately off by one byte from any alignment.
        EXPECT_EQ(f->ReadAt(c.position, buffer.data() + 1, c.count, &got), c.ok) << c.position;
        EXPECT_EQ(got, c.got) << c.position;
        // Just the bytes reported as read are compared: the read at 65536 asks for 1024, gets 512
        // and has those 512 checked although it returned false.
        for (uint32_t i = 0; i < got; ++i)
            ASSERT_EQ(buffer[1 + i], (c.position + i) % 251) << c.position << "+" << i;
    }

    // Sequential reads follow on from the last one.
    uint8_t a[512], b[512];
    // An explicit start keeps the sequential part independent of wherever the positioned reads
    // above left the file. From 512, two reads of 512 end at 1536.
    ASSERT_TRUE(f->Seek(512));
    uint32_t got = 0;
    ASSERT_TRUE(f->Read(a, 512, &got));
    ASSERT_TRUE(f->Read(b, 512, &got));
    // 512 mod 251 is 10 and 1024 mod 251 is 20, so reading the same sector twice would show.
    EXPECT_EQ(a[0], 512 % 251);
    EXPECT_EQ(b[0], 1024 % 251);
    uint64_t at = 0;
    EXPECT_TRUE(f->Tell(&at));
    EXPECT_EQ(at, 1536u);
    f->Release();
}

TEST(File, SectorAlignedBuffers) {
    WindowsFile* f = OpenWindowsFile(FixturePath("basic/pattern.bin"), false);
    ASSERT_NE(f, nullptr);
    void* raw = nullptr;
#ifdef _WIN32
    // The two allocators take size and alignment in opposite order, and each block must go back
    // through its matching free function below.
    raw = _aligned_malloc(8192, 4096);
#else
    ASSERT_EQ(posix_memalign(&raw, 4096, 8192), 0);
#endif
    uint8_t* buffer = static_cast<uint8_t*>(raw);
    uint32_t got = 0;
    EXPECT_TRUE(f->ReadAt(4096, buffer, 8192, &got));
    EXPECT_EQ(got, 8192u);
    EXPECT_EQ(buffer[0], 4096 % 251);
    EXPECT_EQ(buffer[8191], (4096 + 8191) % 251);
#ifdef _WIN32
    _aligned_free(raw);
#else
    free(raw);
#endif
    f->Release();
}

TEST(File, ReadAllChunkedVisitsEveryChunk) {
    WindowsFile* f = OpenWindowsFile(FixturePath("basic/ten.bin"), false);
    ASSERT_NE(f, nullptr);
    std::vector<Chunk> chunks;
    // The arguments are the chunk size and the total. A total of 0 makes no callback, and 10 bytes
    // in chunks of 4 give 4, 4 and a short last chunk of 2.
    f->ReadAllChunked(4, 0, &chunks, CollectChunk);
    EXPECT_TRUE(chunks.empty());
    f->ReadAllChunked(4, 10, &chunks, CollectChunk);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].position, 0u);
    EXPECT_EQ(chunks[1].position, 4u);
    EXPECT_EQ(chunks[2].position, 8u);
    EXPECT_EQ(chunks[2].count, 2u);
    f->Release();
}

TEST(File, ClosedFileAnswersFalse) {
    WindowsFile f(ScratchPath("never/there.bin"), false);
    EXPECT_FALSE(f.IsOpen());
    // Tell and GetSize must leave this 7 alone when they fail, whereas the failed Write below has
    // to set its count to 0.
    uint64_t v = 7;
    uint32_t n = 7;
    uint8_t b[512];
    EXPECT_FALSE(f.Tell(&v));
    EXPECT_FALSE(f.Seek(0));
    EXPECT_FALSE(f.Read(b, 512, &n));
    EXPECT_FALSE(f.ReadAt(0, b, 512, &n));
    EXPECT_FALSE(f.GetSize(&v));
    EXPECT_EQ(v, 7u);
    EXPECT_FALSE(f.Write(b, 512, &n)) << "a write that wrote nothing is not a success";
    EXPECT_EQ(n, 0u);
}

TEST(File, ReopenClosesTheFirstHandle) {
    std::string path = ScratchPath("reopen.bin");
    WindowsFile f(path, true);
    ASSERT_TRUE(f.IsOpen());
    uint32_t n = 0;
    EXPECT_TRUE(f.Write("abc", 3, &n));
    // Opening again for reading must keep the three bytes just written, unlike an open for
    // writing, which truncates.
    ASSERT_TRUE(f.Open(false));
    uint8_t b[3] = {0, 0, 0};
    EXPECT_TRUE(f.ReadAt(0, b, 3, &n));
    EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
    f.Close();
    std::remove(path.c_str());
}
