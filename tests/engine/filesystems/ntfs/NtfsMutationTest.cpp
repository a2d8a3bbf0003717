#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "NtfsSupport.h"
#include "ScanHelpers.h"
#include "filesystems/FileSystems.h"
#include "filesystems/ntfs/NTFSDeepScan.h"
#include "filesystems/ntfs/NtfsPartition.h"

using namespace ntfstest;

namespace {

// Values that make counts, lengths and offsets huge or negative.
const uint8_t Extremes[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xF8, 0x18, 0x88};

struct Mutation {
    size_t position;
    uint8_t was;
};

// Changes a few bytes of the image's boot sector and master file table; returns what to put back.
std::vector<Mutation> Mutate(std::vector<uint8_t>& image, std::mt19937& random, uint64_t mftByte,
                             uint64_t mftBytes) {
    std::vector<Mutation> undo;
    int n = 1 + random() % 24;
    for (int i = 0; i < n; ++i) {
        size_t at;
        if (random() % 8 == 0) at = random() % 512;
        else at = static_cast<size_t>(mftByte + random() % mftBytes);
        if (at >= image.size()) continue;
        undo.push_back(Mutation{at, image[at]});
        image[at] = random() % 2 ? Extremes[random() % sizeof Extremes] : static_cast<uint8_t>(random());
    }
    return undo;
}

void Restore(std::vector<uint8_t>& image, const std::vector<Mutation>& undo) {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) image[it->position] = it->was;
}

}  // namespace

// A damaged volume never crashes, hangs or grows memory without bound: the
// sanitizers of the native build watch every copy.
TEST(NtfsMutation, MutatedImagesScanWithoutHarm) {
    std::vector<uint8_t> image = testsupport::ReadWholeFile(testsupport::FixturePath("ntfs/small.img"));
    ASSERT_EQ(image.size(), 2u * 1024 * 1024);
    uint64_t mftStart = 0;
    uint32_t clusterSize = 0;
    ParseNtfsBootSector(image.data(), &mftStart, &clusterSize, nullptr);
    // The records of the system files and of the few user files.
    const uint64_t mftByte = mftStart * 512;
    const uint64_t mftBytes = 64 * 1024;
    std::mt19937 random(20261218);
    MemoryVolume volume(&image);
    size_t rooted = 0;
    for (int copy = 0; copy < 1000; ++copy) {
        std::vector<Mutation> undo = Mutate(image, random, mftByte, mftBytes);
        CRecoverScanResult result(nullptr, nullptr);
        RunNtfsParser(&volume, nullptr, nullptr, &result);
        rooted += !result.roots.empty();
        if (copy % 10 == 0) {
            NTFSDeepScan scan(&volume, nullptr, nullptr);
            for (uint64_t s = 0; s < image.size() / 512; ++s) scan.ParseSector(s, &image[s * 512]);
            scan.BuildResult(&result, nullptr, nullptr);
        }
        Restore(image, undo);
    }
    // Most copies still give a tree: damage to a few records loses only those.
    EXPECT_GT(rooted, 500u);
}
