// The drive page's sources without a window: the items and row texts of a
// machine of the test's own, the button rules, the size of an image copy, the
// filling of translated formats, the narrowing of paths and the release of
// engine volumes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "DriveFakes.h"
#include "TestSupport.h"
#include "model/Utilities.h"
#include "model/DriveSources.h"

using drivetest::CountingVolume;
using drivetest::Machine;

namespace {

// Deletes the root items, and their children with them, also when an ASSERT leaves the test early.
// Declare it after the Machine, so that the items go before the engine whose volumes they point
// to.
struct Roots {
    std::vector<ScanSourceItem*> items;
    ~Roots() {
        for (ScanSourceItem* item : items) delete item;
    }
};

// Changes one format and returns other keys as they are. A row that reads "Platte 1" therefore
// shows that the text went through the translation and was then filled in.
std::wstring Translated(const wchar_t* key) {
    if (std::wstring(key) == L"Disk %d") return L"Platte %d";
    return key;
}

DriveRowTexts Texts(const ScanSourceItem& item, int position, DriveLetterSystem& letters) {
    return RowTextsOf(item, position, Translated, letters);
}

}  // namespace

// Follows one enumeration through its three sources: partitions matched to letters, partitions
// found by the engine, and letters left without a disk. The disks come first, in path order, and
// the orphan letter after them.
TEST(DriveSources, TheMachinesDisksVolumesAndOrphanLettersWithTheirRows) {
    Machine machine;
    Roots roots;
    roots.items = EnumerateDriveItems(&machine.engine, machine.disks, machine.letters);
    // The empty disk, on which the engine finds nothing, is not listed.
    ASSERT_EQ(roots.items.size(), 3u);

    const ScanSourceItem& fixed = *roots.items[0];
    EXPECT_EQ(fixed.kind, SourceKindDisk);
    EXPECT_EQ(fixed.disk.diskNumber, 0);
    ASSERT_EQ(fixed.disk.diskVolumes.size(), 2u);
    DriveRowTexts row = Texts(fixed, 0, machine.letters);
    EXPECT_EQ(row.image, 2);
    EXPECT_EQ(row.columns[0], L"Fixed Disk");
    // The factor is 64-bit, as disk sizes in bytes soon pass what an int holds; here it is
    // 512000000 bytes.
    EXPECT_EQ(row.columns[1], FormatByteSize(1000000ll * 512));
    EXPECT_EQ(row.columns[2], L"");

    struct VolumeRow {
        wchar_t letter;
        uint64_t size;
        const wchar_t* name;
        const wchar_t* sizeText;
        const wchar_t* fileSystem;
    } volumes[] = {{L'C', 204800ull * 512, L"Local Disk (C:)", L"100.00 MB", L"NTFS"},
                   {L'D', 409600ull * 512, L"Partition 1", L"200.00 MB", L"Unknown"}};
    for (int i = 0; i < 2; ++i) {
        const ScanSourceItem& v = *fixed.disk.diskVolumes[i];
        EXPECT_EQ(v.kind, SourceKindVolume);
        EXPECT_EQ(v.volume.volumeSource, VolumeSourceLetter);
        EXPECT_EQ(v.volume.driveLetter, volumes[i].letter);
        EXPECT_EQ(v.volume.sizeInBytes, volumes[i].size);
        // Lettered volumes are listed without opening them, so they hold no engine volume and
        // there is nothing to release for them.
        EXPECT_EQ(v.volume.partition, nullptr);
        row = Texts(v, i, machine.letters);
        EXPECT_EQ(row.image, 0);
        EXPECT_EQ(row.columns[0], volumes[i].name);
        // 204800 * 512 bytes is exactly 100 MiB and 409600 * 512 is 200 MiB, so the texts are not
        // rounded.
        EXPECT_EQ(row.columns[1], volumes[i].sizeText);
        EXPECT_EQ(row.columns[2], volumes[i].fileSystem);
    }

    // The disk without letters is listed through the engine's partitions.
    const ScanSourceItem& bare = *roots.items[1];
    EXPECT_EQ(bare.kind, SourceKindDisk);
    EXPECT_EQ(Texts(bare, 0, machine.letters).columns[0], L"Platte 1");
    ASSERT_EQ(bare.disk.diskVolumes.size(), 2u);
    const wchar_t* labels[] = {L"FAT32", L""};  // ext2/3/4 has no label
    const wchar_t* sizes[] = {L"8.00 MB", L"16.00 MB"};
    for (int i = 0; i < 2; ++i) {
        const ScanSourceItem& v = *bare.disk.diskVolumes[i];
        EXPECT_EQ(v.volume.volumeSource, VolumeSourceDisk);
        EXPECT_EQ(v.volume.parentDiskNumber, 1);
        // The same pointer, not a copy: the item borrows the engine's volume, and
        // ReleaseEngineVolumes gives it back.
        EXPECT_EQ(v.volume.partition, machine.engine.partitionsOf["\\\\.\\PhysicalDrive1"][i]);
        row = Texts(v, i, machine.letters);
        EXPECT_EQ(row.columns[0], L"Partition " + std::to_wstring(i)) << "not the disk's path, which all share";
        EXPECT_EQ(row.columns[1], sizes[i]);
        EXPECT_EQ(row.columns[2], labels[i]);
    }

    // A letter on no listed disk keeps its size beyond 4 GiB, in whole sectors.
    const ScanSourceItem& orphan = *roots.items[2];
    EXPECT_EQ(orphan.kind, SourceKindVolume);
    EXPECT_EQ(orphan.volume.driveLetter, L'e');
    // Of the 1000 bytes above 5 GiB one whole sector fits, so 512 remain and 488 are dropped.
    EXPECT_EQ(orphan.volume.sizeInBytes, (5ull << 30) + 512);
    row = Texts(orphan, 0, machine.letters);
    EXPECT_EQ(row.columns[0], L"Big (E:)");
    EXPECT_EQ(row.columns[1], L"5.00 GB");
    EXPECT_EQ(row.columns[2], L"exFAT");

    EXPECT_EQ(machine.engine.Releases(), 0);
    ReleaseEngineVolumes(roots.items);
    // The two are the partitions of the disk without letters; the other volumes have a null
    // partition.
    EXPECT_EQ(machine.engine.Releases(), 2);
}

TEST(DriveSources, RowsOfImagesSetsAndVolumesWithoutNames) {
    Machine machine;
    // No path, no length and a type without a known label, so each of the three columns has to
    // show its fallback. It is declared before the item that points to it and so outlives it.
    CountingVolume unnamed("", 0, 14);
    ScanSourceItem volume(SourceKindVolume);
    volume.volume.volumeSource = VolumeSourceImage;
    volume.volume.partition = &unnamed;
    DriveRowTexts row = Texts(volume, 0, machine.letters);
    EXPECT_EQ(row.columns[0], L"Partition 0");
    EXPECT_EQ(Texts(volume, 2, machine.letters).columns[0], L"Partition 2") << "by its place among its siblings";
    EXPECT_EQ(row.columns[1], L"0 byte");
    EXPECT_EQ(row.columns[2], L"Unknown");

    ScanSourceItem set(SourceKindDiskSet);
    row = Texts(set, 0, machine.letters);
    EXPECT_EQ(row.image, 1);
    EXPECT_EQ(row.columns[0], L"Raid");

    ScanSourceItem unreadable(SourceKindDisk);
    unreadable.disk.diskNumber = 4;
    // Multiplied by 512 this would wrap to a huge but plausible number, so both the row and the
    // copy size must catch the value first.
    unreadable.disk.sectorCount = ~0ull;
    row = Texts(unreadable, 0, machine.letters);
    EXPECT_EQ(row.columns[1], L"") << "a disk without geometry shows no wrapped size";
    EXPECT_EQ(ImageCopySourceSize(unreadable), 0u);

    const std::string path = testsupport::ScratchPath("rows.img");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(std::string(3000, 'x').data(), 1, 3000, f);
    // Closing writes out the buffered bytes; the size is read from the file afterwards.
    std::fclose(f);
    ScanSourceItem image(SourceKindImage);
    image.image.imagePath = FromAnsiString(path);
    row = Texts(image, 0, machine.letters);
    EXPECT_EQ(row.image, 3);
    EXPECT_EQ(row.columns[0], image.image.imagePath);
    // 3000 / 1024 = 2.9297, shown with two decimals.
    EXPECT_EQ(row.columns[1], L"2.93 KB");
    EXPECT_EQ(ImageCopySourceSize(image), 3000u);
    // Deleted last, because the row and the copy size both read the file.
    std::remove(path.c_str());
}

TEST(DriveSources, ButtonRulesByKindAndMode) {
    ScanSourceItem disk(SourceKindDisk), volume(SourceKindVolume), image(SourceKindImage), set(SourceKindDiskSet);
    struct Case {
        const ScanSourceItem* item;
        // The columns are scanning with all sources allowed, scanning with volumes only, and
        // creating an image. A disk loses its scan button in the volumes-only mode but can still
        // be copied.
        bool scan, scanVolumesOnly, createImage;
    } cases[] = {
        {nullptr, false, false, false},
        {&disk, true, false, true},
        {&volume, true, true, true},
        {&image, true, false, false},
        {&set, false, false, false},
    };
    for (const Case& c : cases) {
        // No selection is a null item, which has no kind to print, so -1 marks it in the messages.
        const int kind = c.item ? c.item->kind : -1;
        EXPECT_EQ(ScanButtonsEnabled(c.item, false), c.scan) << kind;
        EXPECT_EQ(ScanButtonsEnabled(c.item, true), c.scanVolumesOnly) << kind;
        EXPECT_EQ(CreateImageEnabled(c.item), c.createImage) << kind;
    }
}

TEST(DriveSources, ImageCopySizeOfVolumes) {
    CountingVolume engineVolume("\\\\.\\PhysicalDrive1", 123456, 4);
    ScanSourceItem withEngine(SourceKindVolume), lettered(SourceKindVolume), disk(SourceKindDisk);
    withEngine.volume.partition = &engineVolume;
    // Deliberately different from the engine volume's length, to show that the engine's 123456
    // wins when a partition is set. Without one, sizeInBytes is used.
    withEngine.volume.sizeInBytes = 1;
    lettered.volume.sizeInBytes = 999424;
    // 10000000 * 512 = 5120000000, while a 32-bit product would give 825032704.
    disk.disk.sectorCount = 10000000;  // beyond 4 GiB
    EXPECT_EQ(ImageCopySourceSize(withEngine), 123456u);
    EXPECT_EQ(ImageCopySourceSize(lettered), 999424u);
    EXPECT_EQ(ImageCopySourceSize(disk), 5120000000u);
}

// Each %d, %c or %s takes the next value as text, whichever letter it has. A mark without a value
// becomes empty, %% becomes one %, and other conversions or a lone % at the end stay as written.
// With printf, a translation with too many marks would read arguments that were not passed.
TEST(DriveSources, TranslatedFormatsAreFilledByHand) {
    struct Case {
        const wchar_t* format;
        std::vector<std::wstring> values;
        const wchar_t* text;
    } cases[] = {
        {L"Disk %d", {L"3"}, L"Disk 3"},
        {L"Open Drive %c Error", {L"E"}, L"Open Drive E Error"},
        {L"Clone %s to %s", {L"a", L"b"}, L"Clone a to b"},
        // A hostile translation asks for more than there is, or for other conversions.
        {L"%s %s %s %n", {L"a"}, L"a   %n"},
        {L"100%% %x", {}, L"100% %x"},
        {L"trailing %", {}, L"trailing %"},
    };
    for (const Case& c : cases) EXPECT_EQ(FillMarks(c.format, c.values), c.text) << c.format;
}

TEST(DriveSources, PathsReachTheEngineExactlyOrNotAtAll) {
    std::string narrow;
    EXPECT_TRUE(ExactAnsiPath(L"C:\\images\\disk.img", &narrow));
    EXPECT_EQ(narrow, "C:\\images\\disk.img");
    // Under a UTF-8 code page the character can be held exactly, so there would be no refusal to
    // check.
    if (::GetACP() != CP_UTF8) {
        // Best fit would turn the macron a into a plain a: another file.
        EXPECT_FALSE(ExactAnsiPath(L"C:\\d\x0101sk.img", &narrow));
        // A refused path also clears the output, which still held the path of the first call.
        EXPECT_EQ(narrow, "");
    }
    // An empty path is refused too, although nothing in it fails to convert.
    EXPECT_FALSE(ExactAnsiPath(L"", &narrow));

    // An image path the engine cannot be given makes no engine call.
    drivetest::FakeEngine engine;
    EXPECT_EQ(ImageItemOf(&engine, L""), nullptr);
}

// The buffer holds strings ended by zeros, with an empty string after the last. A single string is
// a full path; with more, the first is the folder and the rest are names to join to it.
TEST(DriveSources, OpenFileAnswersSplitIntoPaths) {
    const wchar_t one[] = L"C:\\a\\one.img\0\0";
    // The length is passed in characters, not bytes, and includes the closing zeros.
    EXPECT_EQ(SplitOpenFileNames(one, sizeof one / sizeof one[0]), std::vector<std::wstring>{L"C:\\a\\one.img"});
    const wchar_t many[] = L"C:\\a\0one.img\0two.img\0\0";
    EXPECT_EQ(SplitOpenFileNames(many, sizeof many / sizeof many[0]),
              (std::vector<std::wstring>{L"C:\\a\\one.img", L"C:\\a\\two.img"}));
    // The folder already ends in a backslash, so joining must not add another.
    const wchar_t root[] = L"C:\\\0x.img\0\0";
    EXPECT_EQ(SplitOpenFileNames(root, sizeof root / sizeof root[0]), std::vector<std::wstring>{L"C:\\x.img"});
    // No zero anywhere, so the length has to end the string and nothing past the third character
    // may be read.
    const wchar_t unterminated[3] = {L'a', L'b', L'c'};
    EXPECT_EQ(SplitOpenFileNames(unterminated, 3), std::vector<std::wstring>{L"abc"});
}

TEST(DriveSources, AnArrivedDiskOpensItsVolumesAndEachIsReleasedOnce) {
    Machine machine;
    std::vector<DiskInfo> disks;
    ASSERT_TRUE(EnumerateDisks(&disks, machine.disks));
    // The letter is given in lower case while the disk lists D:, so the search must ignore case.
    DiskInfo holder = DiskHoldingLetter(disks, L'd');
    EXPECT_EQ(holder.deviceNumber, 0);
    // When no disk holds the letter, the answer is a DiskInfo without volumes, which is how a
    // caller can tell.
    EXPECT_TRUE(DiskHoldingLetter(disks, L'Q').volumes.empty());

    Roots roots;
    roots.items.push_back(DiskItemOf(holder, &machine.engine));
    // Both items open C: and D: for themselves, which makes four engine volumes in all.
    roots.items.push_back(DiskItemOf(holder, &machine.engine));  // the same disk may arrive twice
    EXPECT_EQ(machine.engine.opened, (std::vector<std::string>{"\\\\.\\C:", "\\\\.\\D:", "\\\\.\\C:", "\\\\.\\D:"}));
    for (ScanSourceItem* root : roots.items)
        for (ScanSourceItem* child : root->Children()) EXPECT_NE(child->volume.partition, nullptr);
    // Two items borrowing one volume still give it back once.
    roots.items[1]->disk.diskVolumes[0]->volume.partition = roots.items[0]->disk.diskVolumes[0]->volume.partition;
    ReleaseEngineVolumes(roots.items);
    // The second call must add no release, since the first has given everything back.
    ReleaseEngineVolumes(roots.items);
    for (const CountingVolume& v : machine.engine.volumes)
        if (v.property.path == "\\\\.\\C:" || v.property.path == "\\\\.\\D:") EXPECT_LE(v.releases, 1);
    // Four were opened. The second item's own C: was replaced by the first item's, so it is no
    // longer reachable and stays at 0. The shared C: and the two D: volumes give one release each,
    // which makes 3.
    EXPECT_EQ(machine.engine.Releases(), 3);
}
