/*
 * Checks file recovery and preview reads against an image of pseudo-random bytes held in memory as
 * well as on disk. The fixture writes the image, lays a volume over it from byte 4096 and creates
 * the engine. A test then describes a file by hand as a FileNode, either as one run at dataOffset
 * or as a list of extents, lets the engine copy it and compares the output with the same range cut
 * from memory. Offsets in nodes and extents are relative to the volume, so VolumeBytes adds the
 * start of the volume before it indexes the image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "varnis/Partition.h"
#include "TestSupport.h"

namespace {

// Being nonzero, it makes a read that forgets to add the volume's start return the wrong bytes.
const uint64_t kVolumeStart = 4096;

class RecordingSink : public IRecoverSink {
public:
    void OnProgress(double percent) override { progress.push_back(percent); }
    std::vector<double> progress;
};

// A 1 MiB image with bytes that never repeat at a sector's or chunk's distance,
// and a volume over it that starts at byte 4096.
class RecoveryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        imagePath = testsupport::ScratchPath("recovery.img");
        outputPath = testsupport::ScratchPath("recovered.bin");
        image.resize(1 << 20);
        uint32_t x = 12345;
        for (uint8_t& b : image) {
            // The product wraps modulo 2^32, and the fixed seed gives the same image on each run.
            // The low 8 bits of such a generator repeat after 256 steps, so the byte is taken from
            // bits 16 to 23, whose period of 2^24 is longer than the image.
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        testsupport::WriteWholeFile(imagePath, image);
        volume = new CommonPartition(PartProperty("part1", imagePath, kVolumeStart, image.size() - kVolumeStart, 14, 0));
        engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(CreateObject("")));
    }
    void TearDown() override {
        // The engine and the volume go before the image file is removed, since a platform may
        // refuse to delete a file that is still open.
        engine->Release();
        volume->Release();
        std::remove(imagePath.c_str());
        std::remove(outputPath.c_str());
    }

    // The volume's bytes [offset, offset + n).
    std::vector<uint8_t> VolumeBytes(uint64_t offset, uint64_t n) {
        // The range must lie inside the image, as nothing clamps it. VolumeBytes(8192, 10) copies
        // image bytes 12288 to 12297.
        return std::vector<uint8_t>(image.begin() + kVolumeStart + offset, image.begin() + kVolumeStart + offset + n);
    }

    // Without extents the node describes one contiguous run at dataOffset. It points at the
    // fixture's volume, and the caller releases the node.
    FileNode* Node(uint64_t dataOffset, uint64_t size) {
        FileNode* node = new FileNode();
        node->dataOffset = dataOffset;
        node->size = size;
        node->volume = volume;
        return node;
    }

    std::vector<uint8_t> Recover(FileNode* node, const char* cancel = nullptr, RecordingSink* sink = nullptr) {
        engine->RecoverFile(node, &outputPath, cancel, sink);
        return testsupport::ReadWholeFile(outputPath);
    }

    std::string imagePath;
    std::string outputPath;
    std::vector<uint8_t> image;
    CommonPartition* volume = nullptr;
    IRecover* engine = nullptr;
};

// Walks the links themselves rather than the entries, so an empty list needs no special case and
// extents stay in the order they were added, which is the order of the file's bytes.
void AddExtent(FileNode* node, uint64_t start, uint64_t length) {
    FileDataList** tail = &node->extents;
    while (*tail) tail = &(*tail)->next;
    *tail = new FileDataList(start, length);
}

}  // namespace

TEST_F(RecoveryFixture, ContiguousFileInChunksWithProgress) {
    // 131172 bytes make two full chunks of 65536 and a rest of 100. Progress is expected before
    // the first chunk as 0, then at about 49.96 and 99.92, and at 100 when done.
    uint64_t size = 2 * 65536 + 100;
    FileNode* node = Node(8192, size);
    RecordingSink sink;
    EXPECT_EQ(Recover(node, nullptr, &sink), VolumeBytes(8192, size));
    ASSERT_EQ(sink.progress.size(), 4u);
    EXPECT_DOUBLE_EQ(sink.progress[0], 0.0);
    EXPECT_DOUBLE_EQ(sink.progress[1], 65536.0 * 100 / size);
    EXPECT_DOUBLE_EQ(sink.progress[2], 131072.0 * 100 / size);
    EXPECT_DOUBLE_EQ(sink.progress[3], 100.0);
    node->Release();
}

TEST_F(RecoveryFixture, ByteExactCopies) {
    // A case without extents is one run at dataOffset; with extents, dataOffset and size stay 0
    // here and the size is summed in the loop. The unaligned extent starts at 300007, which is 487
    // bytes into sector 585.
    struct Case {
        const char* what;
        uint64_t dataOffset;
        uint64_t size;
        std::vector<std::pair<uint64_t, uint64_t>> extents;
    } cases[] = {
        {"several extents, one of them unaligned", 0, 0,
         {{16384, 4096}, {102400, 70000}, {300007, 5000}, {600000, 512}}},
        {"resident data at an odd byte", 200 * 512 + 201, 300, {}},
        {"resident data running past the 1 KiB window", 10 * 512 + 900, 1000, {}},
        {"unaligned data of more than 1 KiB", 20 * 512 + 33, 70000, {}},
        {"one byte", 4096, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileNode* node = Node(c.dataOffset, c.size);
        std::vector<uint8_t> want;
        for (const auto& e : c.extents) {
            AddExtent(node, e.first, e.second);
            std::vector<uint8_t> part = VolumeBytes(e.first, e.second);
            want.insert(want.end(), part.begin(), part.end());
        }
        // For the extent case the size becomes 4096 + 70000 + 5000 + 512 = 79608, so the extents
        // cover the file exactly.
        if (c.extents.empty()) want = VolumeBytes(c.dataOffset, c.size);
        else node->size = want.size();
        RecordingSink sink;
        std::vector<uint8_t> got = Recover(node, nullptr, &sink);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        ASSERT_FALSE(sink.progress.empty());
        EXPECT_DOUBLE_EQ(sink.progress.back(), 100.0);
        node->Release();
    }
}

TEST_F(RecoveryFixture, EmptyFileAndCancel) {
    FileNode* empty = Node(4096, 0);
    RecordingSink sink;
    // Ten old bytes in the output show that recovering an empty file still empties what was there.
    testsupport::WriteWholeFile(outputPath, std::vector<uint8_t>(10, 1));
    EXPECT_TRUE(Recover(empty, nullptr, &sink).empty());
    EXPECT_TRUE(sink.progress.empty());
    empty->Release();

    FileNode* node = Node(4096, 200000);
    // The flag is set before the call, so recovery stops without copying anything, yet still
    // reports 100. The sink was empty until here, so the single value belongs to this run.
    const char cancel = 1;
    EXPECT_TRUE(Recover(node, &cancel, &sink).empty());
    ASSERT_EQ(sink.progress.size(), 1u);
    EXPECT_DOUBLE_EQ(sink.progress[0], 100.0);
    node->Release();

    FileNode* orphan = Node(4096, 100);
    orphan->volume = nullptr;
    EXPECT_TRUE(Recover(orphan).empty());
    orphan->Release();
}

TEST_F(RecoveryFixture, FailedReadsGiveZerosNotStaleBytes) {
    // The descriptor claims 2 MiB more than the image holds: chunks past the
    // image's end cannot be read.
    volume->Release();
    volume = new CommonPartition(PartProperty("part1", imagePath, kVolumeStart, 3 << 20, 14, 0));
    // Leaves 66536 readable bytes from the file's start: the first chunk is whole, and the second
    // has 1000 real bytes before the image ends.
    uint64_t dataOffset = image.size() - kVolumeStart - 65536 - 1000;
    FileNode* node = Node(dataOffset, 4 * 65536);
    std::vector<uint8_t> got = Recover(node);
    ASSERT_EQ(got.size(), 4u * 65536);
    std::vector<uint8_t> want = VolumeBytes(dataOffset, 65536 + 1000);
    // The remaining 195608 bytes must be zero. Output that reused the previous chunk's buffer
    // would differ here.
    want.resize(got.size(), 0);
    EXPECT_TRUE(got == want);
    node->Release();
}

TEST_F(RecoveryFixture, NeverGrowsPastTheVolume) {
    // From volume byte 8192 there are 1036288 bytes left, and a claimed size of 2^50 must be cut
    // to that.
    uint64_t room = image.size() - kVolumeStart - 8192;
    FileNode* node = Node(8192, 1ull << 50);
    EXPECT_EQ(Recover(node), VolumeBytes(8192, room));
    node->Release();

    FileNode* fragmented = Node(0, 1ull << 50);
    // The extents cover 1024 bytes of a claimed 2^50. The output is bounded by the volume's whole
    // length, 1044480, and just its size is checked.
    AddExtent(fragmented, 0, 1024);
    std::vector<uint8_t> got = Recover(fragmented);
    EXPECT_EQ(got.size(), image.size() - kVolumeStart);
    fragmented->Release();
}

TEST_F(RecoveryFixture, ReadFileDataRules) {
    FileNode* node = Node(0, 8192);
    AddExtent(node, 16384, 4096);
    AddExtent(node, 65536, 4096);
    std::vector<uint8_t> buffer(8192, 0xCC);

    // Three refusals: offset 700 is not a multiple of 512, offset 8192 equals the file size, and
    // there is no node. The first must also leave the buffer untouched.
    EXPECT_FALSE(engine->ReadFileData(node, 700, buffer.data(), 512));
    EXPECT_EQ(buffer[0], 0xCC);
    EXPECT_FALSE(engine->ReadFileData(node, 8192, buffer.data(), 512));
    EXPECT_FALSE(engine->ReadFileData(nullptr, 0, buffer.data(), 512));

    // File offset 4096 is where the first extent ends, so the read has to come from the second
    // one, at volume byte 65536.
    ASSERT_TRUE(engine->ReadFileData(node, 4096, buffer.data(), 4096));
    std::vector<uint8_t> second = VolumeBytes(65536, 4096);
    EXPECT_EQ(std::memcmp(buffer.data(), second.data(), 4096), 0);

    // Past the last extent the buffer is left as it was.
    std::fill(buffer.begin(), buffer.end(), 0xCC);
    ASSERT_TRUE(engine->ReadFileData(node, 4096, buffer.data(), 8192));
    EXPECT_EQ(std::memcmp(buffer.data(), second.data(), 4096), 0);
    EXPECT_EQ(buffer[4096], 0xCC);
    EXPECT_EQ(buffer[8191], 0xCC);

    FileNode* unattached = Node(0, 512);
    unattached->volume = nullptr;
    EXPECT_FALSE(engine->ReadFileData(unattached, 0, buffer.data(), 512));
    unattached->Release();

    // Data that starts inside a sector is read from its own byte, at any aligned offset.
    FileNode* resident = Node(3 * 512 + 77, 4000);
    // The data starts at volume byte 1613, so file offset 1024 is volume byte 2637. The offset
    // within the file has to be aligned, not the place on the volume.
    ASSERT_TRUE(engine->ReadFileData(resident, 1024, buffer.data(), 2048));
    std::vector<uint8_t> want = VolumeBytes(3 * 512 + 77 + 1024, 2048);
    EXPECT_EQ(std::memcmp(buffer.data(), want.data(), 2048), 0);
    resident->Release();
    node->Release();
}
