// The free-space-only signature scan of volumes whose allocation map cannot be
// read: the whole volume is searched, so a picture lying in what The Sleuth Kit
// listed as unallocated before the damage is still carved byte-exact.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "PartitionManager.h"
#include "RecoverImp.h"
#include "engine/carving/CarvingSupport.h"

namespace {

using namespace carving;

struct DamagedVolume {
    std::string image;
    uint32_t type;
    uint64_t pictureOffset;
};

// Fields are split at white space, so an image name cannot contain any. Reading stops at the first
// entry that does not parse, and a missing file gives an empty list; the caller's check for five
// volumes catches both.
std::vector<DamagedVolume> ReadDamagedVolumes() {
    std::vector<DamagedVolume> volumes;
    std::ifstream file(testsupport::FixturePath("freemap/samples.txt"));
    DamagedVolume v;
    while (file >> v.image >> v.type >> v.pictureOffset) volumes.push_back(v);
    return volumes;
}

TEST(FreeSpaceScan, AnUnreadableAllocationMapListsAndSearchesTheWholeVolume) {
    ASSERT_TRUE(testsupport::FixtureExists("freemap/samples.txt"));
    std::vector<DamagedVolume> volumes = ReadDamagedVolumes();
    ASSERT_EQ(volumes.size(), 5u);
    std::vector<uint8_t> picture = testsupport::ReadWholeFile(testsupport::FixturePath("freemap/picture.png"));
    for (const DamagedVolume& v : volumes) {
        SCOPED_TRACE(v.image);
        std::string path = testsupport::FixturePath("freemap/" + v.image);
        uint64_t length = testsupport::ReadWholeFile(path).size();
        Partition* volume = nullptr;
        // The type comes from the list and is not probed, so the volume opens as the intended file
        // system despite the damage.
        ASSERT_TRUE(PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, length, v.type, 0),
                                                                  &volume));
        EXPECT_EQ(volume->GetFileSystemType(), v.type);
        SectionDatas* free = nullptr;
        volume->GetFreeSections(&free, nullptr, nullptr);
        ASSERT_NE(free, nullptr);
        // The total is in 512-byte sectors and must cover the whole volume: for a volume of 1 MiB
        // that would be 2048.
        EXPECT_EQ(free->total, length / 512);
        free->Release();

        RecoverImp engine;
        CRecoverScanResult* result = nullptr;
        FileSystemTypeSet types;
        RawTypeSettings png = Enable({{RawPng, 1 << 20}});
        char cancel = 0;
        ASSERT_TRUE(engine.AdvanceScan(volume, &result, 1, &types, &png, true, &cancel, nullptr));
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->roots.size(), 1u);
        FileNode* folder = Child(result->roots[0], "PNG Files");
        ASSERT_NE(folder, nullptr);
        std::vector<FileNode*> files = Children(folder);
        // Exactly one file is expected, so neither a missed picture nor a second hit elsewhere in
        // the volume passes. Its offset and its bytes are then checked separately, as a carve
        // could start in the right place and still end wrongly.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0]->dataOffset, v.pictureOffset);
        EXPECT_TRUE(CarvedBytes(files[0]) == picture);
        result->Release();
    }
}

}  // namespace
