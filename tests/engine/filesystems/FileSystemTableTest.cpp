/*
 * Checks that the table of file systems gives each type code one owner, that a row's probe
 * recognises its own images and refuses the others, and that a volume with two signatures is
 * settled the same way each time. ProbeWithRow runs a single probe with no regard to table order,
 * whereas ProbeFsType gives the answer of the whole table. Comparing both over the same images
 * tells a probe that claims too much from one that is merely placed too late. The two-signature
 * images are built in memory and go through ProbeFsType alone, since there the order decides.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "File.h"
#include "FileSystemDescriptor.h"
#include "PartitionManager.h"
#include "TestSupport.h"

namespace {

using testsupport::FixturePath;

// Runs one row's probe alone over the volume at path; FsUnknown when it does not claim it.
uint32_t ProbeWithRow(const FileSystemDescriptor* row, const std::string& path) {
    WindowsFile* device = OpenWindowsFile(path, false);
    if (!device) return FsUnknown;
    uint32_t code = FsUnknown;
    bool claimed;
    {
        // The inner scope destroys the probe object, which was built on the device, before the
        // device is released.
        VolumeProbe volume(device, 0);
        claimed = row->probe(volume, &code);
    }
    device->Release();
    // A code counts just when the probe claims the volume, whatever it may have written to it. A
    // file that cannot be opened gives FsUnknown too, so callers check first that the image
    // exists.
    return claimed ? code : FsUnknown;
}

}  // namespace

TEST(FileSystemTable, EveryTypeCodeHasExactlyOneRow) {
    // FsUnknown is the last code and is included: it needs a row and a volume factory like the
    // others.
    for (uint32_t code = FsFat12; code <= FsUnknown; ++code) {
        int owners = 0;
        for (size_t i = 0; i < FileSystemRowCount; ++i)
            if (FileSystemRows[i]->FindCode(code)) ++owners;
        EXPECT_EQ(owners, 1) << "code " << code;
        const FileSystemDescriptor* row = FindFileSystem(code);
        ASSERT_NE(row, nullptr) << "code " << code;
        EXPECT_EQ(row->FindCode(code)->code, code);
        EXPECT_NE(row->newVolume, nullptr) << row->label;
    }
    // Codes past the end give null and do not fall back to the FsUnknown row.
    EXPECT_EQ(FindFileSystem(FsUnknown + 1), nullptr);
    EXPECT_EQ(FindFileSystem(0xFFFFFFFFu), nullptr);
}

// The probe loop stops at the first row that claims a volume: a probe that also
// claimed another file system's image would be hidden by the order alone.
TEST(FileSystemTable, EachProbeClaimsItsOwnImagesAndNoOther) {
    struct Case {
        const char* image;
        uint32_t code;
    } cases[] = {
        {"volumes/fat12.img", FsFat12},       {"volumes/probe-fat16.img", FsFat16}, {"volumes/probe-fat32.img", FsFat32},
        {"volumes/probe-exfat.img", FsExFat}, {"volumes/ntfs.img", FsNtfs},         {"hfs/gen.img", FsHfsPlus},
        {"volumes/ext2.img", FsExt},          {"volumes/probe-ext4.img", FsExt},    {"disc/plain.iso", FsIso9660},
        {"volumes/probe-ufs1.img", FsUfs1},   {"volumes/probe-ufs2.img", FsUfs2},   {"volumes/blank.img", FsUnknown},
    };
    for (const Case& c : cases) {
        std::string path = FixturePath(c.image);
        ASSERT_TRUE(testsupport::FixtureExists(c.image)) << c.image;
        for (size_t i = 0; i < FileSystemRowCount; ++i) {
            const FileSystemDescriptor* row = FileSystemRows[i];
            if (!row->probe) continue;
            // For fat12.img the row that owns FsFat12 must answer FsFat12 and the rest FsUnknown.
            // For the blank image both branches give FsUnknown, so no probe may claim it.
            uint32_t want = row->FindCode(c.code) ? c.code : static_cast<uint32_t>(FsUnknown);
            EXPECT_EQ(ProbeWithRow(row, path), want) << row->label << " on " << c.image;
        }
        EXPECT_EQ(PartitionManager::Instance()->ProbeFsType(path, 0), c.code) << c.image;
    }
}

// Sectors that carry two file systems' signatures at once (damage, or a volume
// formatted over another): the one that wins stays the same.
TEST(FileSystemTable, SignaturesOfTwoFileSystemsGoToTheSameOne) {
    // The length is explicit because some signatures contain zero bytes, where a string function
    // would stop.
    struct Mark {
        uint64_t at;
        const char* bytes;
        size_t n;
    };
    struct Case {
        const char* what;
        std::vector<Mark> marks;
        uint32_t code;
    } cases[] = {
        {"exFAT name over FAT32 fields", {{3, "EXFAT", 5}, {0x52, "FAT32", 5}}, FsExFat},
        {"exFAT name over FAT12 fields", {{3, "EXFAT", 5}, {0x36, "FAT12", 5}}, FsExFat},
        {"NTFS name over FAT16 fields", {{3, "NTFS", 4}, {0x36, "FAT16", 5}}, FsNtfs},
        {"FAT32 over FAT16 fields", {{0x36, "FAT16", 5}, {0x52, "FAT32", 5}}, FsFat32},
        {"FAT12 boot sector and an HFS+ header", {{0x36, "FAT12", 5}, {1024, "H+", 2}}, FsFat12},
        {"HFS+ header and an ext magic", {{1024, "H+", 2}, {1024 + 0x38, "\x53\xEF", 2}}, FsHfsPlus},
        {"ext magic and an ISO 9660 descriptor", {{1024 + 0x38, "\x53\xEF", 2}, {32768, "\x01" "CD001", 6}}, FsExt},
        {"ISO 9660 descriptor and UFS1 magic", {{32768, "\x01" "CD001", 6}, {8192 + 1372, "\x54\x19\x01\x00", 4}},
         FsIso9660},
        {"UDF at sector 16 alone", {{32768, "\x00" "BEA01", 6}}, FsUdf},
        {"UFS1 and UFS2 magic", {{8192 + 1372, "\x54\x19\x01\x00", 4}, {65536 + 1372, "\x19\x01\x54\x19", 4}},
         FsUfs1},
    };
    std::string path = testsupport::ScratchPath("two-signatures.img");
    for (const Case& c : cases) {
        // A fresh zeroed image for each case keeps earlier marks out. The farthest mark ends at
        // 65536 + 1372 + 4 = 66912, well inside the 262144 bytes.
        std::vector<uint8_t> image(256 * 1024, 0);
        for (const Mark& m : c.marks) std::memcpy(image.data() + m.at, m.bytes, m.n);
        testsupport::WriteWholeFile(path, image);
        EXPECT_EQ(PartitionManager::Instance()->ProbeFsType(path, 0), c.code) << c.what;
    }
    std::remove(path.c_str());
}
