// Disk sets as the user assembles them: the rows and the engine order of the
// members, removal, the checked disks, and sets of generated dynamic-disk
// images assembled by the real engine library into their volumes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "EngineLibrary.h"
#include "TestSupport.h"
#include "model/DiskSetMembers.h"
#include "model/ImageCreator.h"

namespace {

// Derives every field from the number, so a mix-up between disks shows in any of them. Disk(3) has
// 3000 sectors and Disk(0) has none.
DiskInfo Disk(int number) {
    DiskInfo d;
    d.deviceNumber = number;
    d.devicePath = L"\\\\?\\disk#" + std::to_wstring(number);
    d.friendlyName = L"Disk " + std::to_wstring(number);
    d.sectorCount = 1000u * number;
    return d;
}

// "d<n>" for a disk member, the path for an image member.
std::vector<std::wstring> Names(const std::vector<ScanSourceItem*>& items) {
    std::vector<std::wstring> names;
    for (const ScanSourceItem* item : items)
        names.push_back(item->kind == SourceKindDisk ? L"d" + std::to_wstring(item->disk.diskNumber)
                                                     : item->image.imagePath);
    return names;
}

// Two orders are kept over the same items. After the batches {1, 2}, an image and {3}, the rows
// read d3, d1, d2, a.img, because a new batch goes above the earlier ones in its own order. The
// members stay in the order they were added, and that is the order the engine gets.
TEST(DiskSetMembers, RowsPutEachBatchOfDisksOnTopWhileMembersKeepTheirOrder) {
    DiskSetMembers set;
    set.AddDisks({Disk(1), Disk(2)});
    set.AddImages({L"C:\\a.img"});
    set.AddDisks({Disk(3)});
    EXPECT_EQ(Names(set.Rows()), (std::vector<std::wstring>{L"d3", L"d1", L"d2", L"C:\\a.img"}));
    EXPECT_EQ(Names(set.Members()), (std::vector<std::wstring>{L"d1", L"d2", L"C:\\a.img", L"d3"}));
    EXPECT_EQ(DiskSetEnginePaths(set.Members()),
              (std::vector<std::string>{"\\\\.\\PhysicalDrive1", "\\\\.\\PhysicalDrive2", "C:\\a.img",
                                        "\\\\.\\PhysicalDrive3"}));
    EXPECT_EQ(set.Rows()[0]->disk.friendlyName, L"Disk 3");
    EXPECT_EQ(DiskSetMembers::RowSize(*set.Rows()[0]), 3000 * 512);
    // An image row can give -1 instead of a byte count, so a caller has to test for it before
    // showing the size.
    EXPECT_EQ(DiskSetMembers::RowSize(*set.Rows()[3]), -1);

    // An image whose name the ANSI code page cannot hold exactly reaches the
    // engine as no path at all, never as another file's name.
    if (::GetACP() != CP_UTF8) {
        DiskSetMembers odd;
        // The hex escape stops at the s, which is no hex digit, so it stands for the one character
        // U+0101.
        odd.AddImages({L"C:\\d\x0101sk.img"});
        // The member keeps its place as an empty string, so the paths still line up with the
        // members by index.
        EXPECT_EQ(DiskSetEnginePaths(odd.Members()), std::vector<std::string>{""});
    }

    // The same disk twice is two members.
    set.AddDisks({Disk(1)});
    EXPECT_EQ(set.Members().size(), 5u);

    // Removing rows removes exactly their members, whatever the selection order.
    set.RemoveRows({4, 1});
    EXPECT_EQ(Names(set.Rows()), (std::vector<std::wstring>{L"d1", L"d1", L"d2"}));
    EXPECT_EQ(Names(set.Members()), (std::vector<std::wstring>{L"d1", L"d2", L"d1"}));
    // The pointers are compared because the two d1 members have the same name. The top row is the
    // one added last, which is the last member.
    EXPECT_EQ(set.Rows()[0], set.Members()[2]);
    // Indexes outside the list, above or below, are ignored.
    set.RemoveRows({7, -1});
    EXPECT_EQ(set.Rows().size(), 3u);
    set.Clear();
    EXPECT_TRUE(set.Rows().empty());
    EXPECT_TRUE(set.Members().empty());
}

TEST(DiskSetMembers, CheckedDisksInListOrderAndNoneChosen) {
    std::vector<DiskInfo> disks{Disk(0), Disk(1), Disk(2)};
    // Starts with a leftover disk to show that a call with nothing checked empties the output as
    // well as returning false.
    std::vector<DiskInfo> chosen{Disk(9)};
    EXPECT_FALSE(ChooseCheckedDisks(disks, {false, false, false}, &chosen));
    EXPECT_TRUE(chosen.empty());
    ASSERT_TRUE(ChooseCheckedDisks(disks, {true, false, true}, &chosen));
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].deviceNumber, 0);
    EXPECT_EQ(chosen[1].deviceNumber, 2);
}

// Lets the test wait for the end of a copy. The event is manual-reset, so an end that arrives
// before the wait starts is still seen. The waiter must outlive the copier that calls it, and
// errors is read after the wait.
struct EndWaiter : CImageCreator::IImageCreateNotify {
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int errors = 0;
    ~EndWaiter() { CloseHandle(ended); }
    void OnStart() override {}
    void OnProgress(uint64_t) override {}
    void OnError(int) override { ++errors; }
    void OnEnd() override { SetEvent(ended); }
};

TEST(DiskSetMembers, GeneratedDynamicDiskSetsAssembleIntoTheirVolumes) {
    IRecover* engine = LoadEngineLibrary();
    ASSERT_NE(engine, nullptr);
    std::ifstream sets(testsupport::FixturePath("dynamic/sets.txt"));
    ASSERT_TRUE(sets.good());
    std::vector<uint8_t> flat = testsupport::ReadWholeFile(testsupport::FixturePath("dynamic/volume.img"));
    ASSERT_FALSE(flat.empty());
    // The volumes the engine assembles from each set.
    std::map<std::string, size_t> volumesOf = {
        {"simple", 1}, {"spanned", 2}, {"mirrored", 1}, {"striped", 1}, {"raid5", 1}};
    std::string line;
    int assembled = 0;
    while (std::getline(sets, line)) {
        std::istringstream words(line);
        std::string name, guid, file;
        // Each line of sets.txt is a name, a GUID and then the image files. The GUID is read just
        // to step over it.
        words >> name >> guid;
        DiskSetMembers members;
        std::vector<std::wstring> images;
        while (words >> file) {
            std::string path = testsupport::FixturePath("dynamic/" + file);
            // Widens byte by byte, which is right for ASCII paths.
            images.push_back(std::wstring(path.begin(), path.end()));
        }
        members.AddImages(images);
        // The result belongs to the test and is deleted at the end of the round, after the copy,
        // because volume points into it.
        ScanSourceItem* set = AssembleDiskSet(engine, members.Members());
        ASSERT_NE(set, nullptr) << name;
        EXPECT_EQ(set->kind, SourceKindDiskSet);
        EXPECT_EQ(set->diskSet.memberImagePaths, images);
        EXPECT_EQ(set->diskSet.setVolumes.size(), volumesOf[name]) << name;
        const ScanSourceItem* volume = nullptr;
        for (const ScanSourceItem* v : set->diskSet.setVolumes) {
            EXPECT_EQ(v->kind, SourceKindVolume);
            EXPECT_EQ(v->volume.volumeSource, VolumeSourceDiskSet);
            EXPECT_EQ(v->volume.setImagePaths, images);
            ASSERT_NE(v->volume.partition, nullptr);
            // Picks the volume as long as the flat image, since that is the one whose bytes can be
            // compared.
            if (v->volume.sizeInBytes == flat.size()) volume = v;
        }
        ASSERT_NE(volume, nullptr) << name;

        // The assembled volume copied out is the flat volume the set was made from.
        std::string image = testsupport::ScratchPath("set-" + name + ".img");
        // Removes what an earlier run may have left, so the bytes compared below come from this
        // copy.
        DeleteFileA(image.c_str());
        EndWaiter waiter;
        {
            // The inner scope destroys the copier before the image is read and deleted, and before
            // the waiter it reports to.
            CImageCreator copier;
            ASSERT_EQ(copier.CreateFromPartition(volume->volume.partition,
                                                 std::wstring(image.begin(), image.end()), &waiter),
                      CImageCreator::kStarted);
            ASSERT_EQ(WaitForSingleObject(waiter.ended, 20000), WAIT_OBJECT_0);
        }
        EXPECT_EQ(waiter.errors, 0) << name;
        std::vector<uint8_t> copy = testsupport::ReadWholeFile(image);
        DeleteFileA(image.c_str());
        // std::equal below reads flat.size() bytes from copy, so a shorter copy must stop the
        // test. A longer one is accepted and its tail is not compared.
        ASSERT_GE(copy.size(), flat.size()) << name;
        EXPECT_TRUE(std::equal(flat.begin(), flat.end(), copy.begin())) << name;
        delete set;
        ++assembled;
    }
    // Without this count an empty sets.txt would pass, because the loop would check nothing.
    EXPECT_EQ(assembled, 5);
}

// Null stands for two cases: no members at all, and a readable image that is a plain FAT16 volume
// and so belongs to no dynamic-disk set.
TEST(DiskSetMembers, NothingToAssembleIsUnknown) {
    IRecover* engine = LoadEngineLibrary();
    ASSERT_NE(engine, nullptr);
    DiskSetMembers empty;
    EXPECT_EQ(AssembleDiskSet(engine, empty.Members()), nullptr);
    DiskSetMembers plain;
    std::string volume = testsupport::FixturePath("imagecopy/fat16.img");
    plain.AddImages({std::wstring(volume.begin(), volume.end())});
    EXPECT_EQ(AssembleDiskSet(engine, plain.Members()), nullptr);
}

}  // namespace
