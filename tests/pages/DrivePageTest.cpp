// The drive page: its tree over a machine of the test's own and over image files
// made by mkfs and sfdisk, the button states after clicks on rows, arrived disks,
// image copies started from it, the disk-set dialog with its disk list, and the
// release of every engine volume when the page goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "../model/EngineLibrary.h"
#include "ControlTestSupport.h"
#include "DefaultSkinSupport.h"
#include "FileTypePageSupport.h"
#include "DrivePageSupport.h"
#include "controls/SkinColours.h"
#include "varnis/FileNode.h"
#include "TestSupport.h"
#include "UIMain.h"
#include "shell/UIImageLists.h"
#include "model/Utilities.h"

using namespace drivetest;

namespace {

std::string Narrow(const std::wstring& text) { return ToAnsiString(text); }

// Written once for the whole run and then reused. The path ends in a backslash because callers
// append file names directly.
std::wstring SkinFolder() {
    static std::wstring folder;
    if (folder.empty()) {
        folder = uitest::Wide(testsupport::ScratchPath("driveskin")) + L"\\";
        ::CreateDirectoryW(folder.c_str(), nullptr);
        // Binary mode keeps each \r\n of the text as it is; text mode would write \r\r\n. The
        // unnamed stream closes at the end of this statement, so the file is complete before the
        // skin is read.
        std::ofstream(Narrow(folder + L"skin.ini"), std::ios::binary) << DriveSkinText();
    }
    return folder;
}

std::wstring Fixture(const char* name) { return uitest::Wide(testsupport::FixturePath(name)); }

// Gives fewer bytes when the file ends early and none when it cannot be opened, so callers compare
// the size before the contents. Asking for more than expected also shows that a file is not too
// long.
std::vector<char> Bytes(const std::wstring& path, uint64_t offset, uint64_t count) {
    std::ifstream in(Narrow(path), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<char> bytes(static_cast<size_t>(count));
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

struct DrivePageFixture : ::testing::Test {
    controltest::RecordingParent parent;
    Owner owner;
    listtest::FakeSettings settings;
    Views views;
    Machine machine;
    // Owned by the fixture and deleted in TearDown; null until Make has run.
    TestDrivePage* page = nullptr;
    // Loaded on the first call of RealEngine, so tests on the fake machine need no engine library.
    IRecover* realEngine = nullptr;

    void SetUp() override {
        settings.folder = SkinFolder();
        // The skin file is the process's current one; other tests may have used another.
        nsSkin::CSkinDialog current(static_cast<const DLGTEMPLATE*>(nullptr), nullptr);
        // SetUp runs before every test, so the test on the shipped skin does not change the skin
        // of those after it.
        nsSkin::CSkinDialog::SetSkin(current, SkinFolder() + L"skin.ini", L"DriveDialog");
        views.owner = &owner;
        views.settings = &settings;
        views.disks = &machine.disks;
        ASSERT_TRUE(parent.Create(680, 420));
    }
    // Maker, systems and engine go in before CreateChild, because creating the window already
    // makes the embedded views. The page is stored first, so TearDown also deletes one whose
    // window failed. A failed assertion here leaves only this helper, not the test that called it.
    void Make(IRecover* engine, RECT place = RECT{0, 0, 660, 400}) {
        page = new TestDrivePage;
        views.Inject(*page);
        page->SetSystems(&machine.disks, &machine.letters);
        page->SetEngine(engine);
        ASSERT_TRUE(page->CreateChild(place, &parent, nullptr, CDrivePage::kTemplateId));
        page->ShowWindow(SW_SHOW);
        uitest::Pump(50);
    }
    IRecover* RealEngine() {
        if (!realEngine) realEngine = LoadEngineLibrary();
        return realEngine;
    }
    // The order matters: the page's window goes while its object still exists, then the object,
    // then the parent. The engine is released last, since volumes held by the page came from it. A
    // test may have destroyed the window already, hence the check.
    void TearDown() override {
        if (page) {
            if (page->IsWindow()) page->DestroyWindow();
            delete page;
        }
        parent.DestroyWindow();
        uitest::Pump(30);
        if (realEngine) realEngine->Release();
    }
    controls::CColumnTreeCtrl& Tree() { return page->Tree(); }
    // A real click on the row's text, as the user selects it.
    void ClickRow(HTREEITEM row) {
        RECT r = {};
        // The message expects the item handle in the first bytes of the rectangle that it then
        // fills. TRUE asks for the text part alone. For a row that is not visible, such as one
        // under a closed parent, it returns FALSE and the assertion fails.
        std::memcpy(&r, &row, sizeof row);
        ASSERT_TRUE(Tree().m_Tree.SendMessage(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
        POINT at = {r.left + 6, (r.top + r.bottom) / 2};
        Tree().m_Tree.ClientToScreen(at);
        uitest::Click(at);
        // The click is real input and takes effect later through the message loop, so the
        // selection is waited for. The pump after it lets the page react before a test reads the
        // button states.
        ASSERT_TRUE(PumpUntil([&] { return Tree().m_Tree.GetSelectedItem() == row; }, 5000));
        uitest::Pump(50);
    }
    int Enabled(const wchar_t* name) { return owner.Find(name).enabled; }
};

}  // namespace

// Walks one page through its whole life: the machine's rows, then an image and a disk set added,
// then the buttons for each kind of row.
TEST_F(DrivePageFixture, TheMachinesTreeAndTheButtonsOfEachRow) {
    Make(&machine.engine);
    page->EnsureEnumerated();
    std::vector<HTREEITEM> roots = RootRows(Tree());
    ASSERT_EQ(roots.size(), 3u);
    // A disk has an empty third column; the file system is given for volumes and for a letter with
    // a row of its own, as E: has below.
    EXPECT_EQ(RowColumns(Tree(), roots[0]), (std::vector<std::wstring>{L"Fixed Disk", L"488.28 MB", L""}));
    std::vector<HTREEITEM> volumes = ChildRows(Tree(), roots[0]);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(RowColumns(Tree(), volumes[0]), (std::vector<std::wstring>{L"Local Disk (C:)", L"100.00 MB", L"NTFS"}));
    EXPECT_EQ(RowColumns(Tree(), volumes[1]), (std::vector<std::wstring>{L"Partition 1", L"200.00 MB", L"Unknown"}));
    EXPECT_EQ(RowColumns(Tree(), roots[1])[0], L"Disk 1");
    ASSERT_EQ(ChildRows(Tree(), roots[1]).size(), 2u);
    EXPECT_EQ(RowColumns(Tree(), ChildRows(Tree(), roots[1])[0]),
              (std::vector<std::wstring>{L"Partition 0", L"8.00 MB", L"FAT32"}));
    EXPECT_EQ(RowColumns(Tree(), roots[2]), (std::vector<std::wstring>{L"Big (E:)", L"5.00 GB", L"exFAT"}));
    // Nothing is selected yet.
    EXPECT_EQ(Enabled(L"BtnDriveScan"), 0);
    // These zeros come from the page, as an item nobody has touched reads 1.
    EXPECT_EQ(Enabled(L"BtnDriveNext"), 0);
    EXPECT_EQ(Enabled(L"BtnCreateImage"), 0);

    // A second enumeration changes nothing.
    page->EnsureEnumerated();
    EXPECT_EQ(RootRows(Tree()).size(), 3u);

    std::vector<ScanSourceItem*> removable;
    page->GetRemovableDisks(&removable);
    ASSERT_EQ(removable.size(), 1u);
    EXPECT_EQ(removable[0]->disk.diskNumber, 1);
    // Emptied so that the count of 2 below is of volumes alone, whether or not the call clears the
    // list it is given.
    removable.clear();
    page->GetRemovableVolumes(&removable);
    EXPECT_EQ(removable.size(), 2u);

    // An image file and a disk set join the tree.
    machine.engine.Add("X:\\fake.img", 1 << 20, 1);
    page->images = {L"X:\\fake.img"};
    // The command gets its files from the overridden ChooseImageFiles. The fake engine was told of
    // the same path beforehand, so it has a volume to give for it.
    page->ExecuteCommand(L"BtnAddMirror");
    // The fake engine answers a request for a disk set with these volumes, here one, which becomes
    // the single child of the new row.
    machine.engine.dynamicVolumes = {machine.engine.Add("\\\\.\\PhysicalDrive9", 2 << 20, 4)};
    DiskSetMembers members;
    members.AddImages({L"X:\\fake.img"});
    page->AddDynamicDiskSets(members.Members());
    roots = RootRows(Tree());
    ASSERT_EQ(roots.size(), 5u);
    EXPECT_EQ(RowColumns(Tree(), roots[3])[0], L"X:\\fake.img");
    EXPECT_EQ(RowColumns(Tree(), roots[4])[0], L"Raid");
    ASSERT_EQ(ChildRows(Tree(), roots[4]).size(), 1u);

    // Each case gives a row, the mode of the page and the expected buttons. With volumes only, a
    // whole disk or image cannot be scanned, but the partitions below it can. Copying does not
    // depend on that mode: an image file's own row has no copy, a partition inside it does, and
    // the row of a set allows neither.
    struct Case {
        HTREEITEM row;
        bool volumesOnly;
        int scan, createImage;
    } cases[] = {
        {roots[0], false, 1, 1},  {roots[0], true, 0, 1},  {volumes[0], true, 1, 1}, {roots[2], false, 1, 1},
        {roots[3], false, 1, 0},  {roots[3], true, 0, 0},  {ChildRows(Tree(), roots[3])[0], true, 1, 1},
        {roots[4], false, 0, 0},  {roots[4], true, 0, 0},
    };
    for (const Case& c : cases) {
        // The second case keeps the row of the first and changes only this mode, so its new button
        // states do not come from a change of selection.
        page->SetVolumesOnly(c.volumesOnly);
        ClickRow(c.row);
        const std::wstring what = RowColumns(Tree(), c.row)[0] + (c.volumesOnly ? L" volumes only" : L"");
        EXPECT_EQ(Enabled(L"BtnDriveScan"), c.scan) << Narrow(what);
        EXPECT_EQ(Enabled(L"BtnDriveNext"), c.scan) << Narrow(what);
        EXPECT_EQ(Enabled(L"BtnCreateImage"), c.createImage) << Narrow(what);
        std::vector<ScanSourceItem*> chosen;
        // A selected set is no source by itself and gives 0; each other row in the table gives 1.
        EXPECT_EQ(page->GetSelectedSource(&chosen), c.row == roots[4] ? 0 : 1);
    }
    page->SetVolumesOnly(false);
    std::vector<ScanSourceItem*> children;
    // The last case left the row of the set selected, so its one volume is what comes back.
    EXPECT_EQ(page->GetSelectedChildren(&children), 1);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->volume.volumeSource, VolumeSourceDiskSet);

    // An engine that assembles nothing.
    machine.engine.dynamicVolumes.clear();
    // With no volumes from the engine the page gives a message and adds no row, so the count stays
    // at 5.
    page->AddDynamicDiskSets(members.Members());
    EXPECT_EQ(page->messages, std::vector<std::wstring>{L"Unknown Raid"});
    EXPECT_EQ(RootRows(Tree()).size(), 5u);
}

TEST_F(DrivePageFixture, ArrivedDisksGoFirstAndCopiesAskForSpaceAndASelection) {
    Make(&machine.engine);
    page->EnsureEnumerated();
    // Selects E:, which switches the buttons on. The zeros checked further down then show that
    // rebuilding the rows dropped the selection.
    ClickRow(RootRows(Tree())[2]);
    // The volume notice of a letter on no listed disk changes nothing.
    EXPECT_EQ(page->OnVolumeNotice(L'Q'), 0);
    EXPECT_EQ(RootRows(Tree()).size(), 3u);
    // A notice of a letter on a listed disk lists that disk anew, in its own row.
    ScanSourceItem* before = page->RootItems()[0];
    // The lower-case letter must find the disk just as an upper-case one does.
    EXPECT_EQ(page->OnVolumeNotice(L'd'), 1);
    std::vector<HTREEITEM> roots = RootRows(Tree());
    ASSERT_EQ(roots.size(), 3u) << "no second row for the same disk";
    EXPECT_EQ(RowColumns(Tree(), roots[0])[0], L"Fixed Disk");
    // The item was made anew and the old one may be gone, so the old pointer is compared but never
    // followed.
    EXPECT_NE(page->RootItems()[0], before);
    // Listing the disk anew opens its two letters, each once and in this order; the first
    // enumeration opened no path of this kind.
    EXPECT_EQ(machine.engine.opened, (std::vector<std::string>{"\\\\.\\C:", "\\\\.\\D:"}));
    EXPECT_NE(page->RootItems()[0]->disk.diskVolumes[0]->volume.partition, nullptr);
    // A new disk goes before the first disk.
    FakeDisks::Disk& card = machine.disks.AddDisk(L"\\\\?\\disk#7", 7, L"Card", 65536);
    // The entry starts at 2048 and is 63488 long, and 2048 + 63488 = 65536, the size given to the
    // card. The letter added next names the same disk 7 and the same start 2048, which ties G: to
    // this partition.
    FakeDisks::PutEntry(card, 0, 0x0B, 2048, 63488);
    machine.disks.AddLetter(L'G', 7, 2048);
    EXPECT_EQ(page->OnVolumeNotice(L'G'), 1);
    roots = RootRows(Tree());
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_EQ(RowColumns(Tree(), roots[0])[0], L"Card");
    EXPECT_EQ(RowColumns(Tree(), roots[1])[0], L"Fixed Disk");
    // The rows are new: nothing is selected and the buttons say so.
    EXPECT_EQ(Enabled(L"BtnDriveScan"), 0);
    EXPECT_EQ(Enabled(L"BtnCreateImage"), 0);

    // With nothing selected the page answers with a message.
    page->ExecuteCommand(L"BtnCreateImage");
    EXPECT_EQ(page->messages, std::vector<std::wstring>{L"Please select the need to create a mirrored disk or partition"});

    const std::wstring target = uitest::Wide(testsupport::ScratchPath("toolarge.img"));
    ::DeleteFileW(target.c_str());
    // Changed in the page's item and not in the fake machine, so it must come after the last
    // notice, which would list the disk anew. The fixed disk is at index 1 since the card took the
    // first row.
    page->RootItems()[1]->disk.sectorCount = 1ull << 45;  // 16 PiB: the fixed disk
    ClickRow(roots[1]);
    page->target = target;
    page->ExecuteCommand(L"BtnCreateImage");
    ASSERT_EQ(page->messages.size(), 2u);
    EXPECT_EQ(page->messages[1], L"No Enough Size");
    // A copy refused for lack of space must leave no file at the target.
    EXPECT_EQ(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);

    // The scratch folder lies on C:, the volume this copy would read.
    ASSERT_EQ(static_cast<wchar_t>(towupper(target[0])), L'C');
    // The first child of the fixed disk is C:, the volume that also holds the target.
    ClickRow(ChildRows(Tree(), roots[1])[0]);
    // Called directly to see the result code. The refusal comes before the switch to the image
    // page, so the drive page is still visible at the end.
    EXPECT_EQ(page->CopySelectionTo(target), CImageCreator::kTargetOnSource);
    ASSERT_EQ(page->messages.size(), 3u);
    EXPECT_NE(page->messages[2].find(L"cannot be written to the disk or volume being copied"), std::wstring::npos);
    EXPECT_EQ(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(page->IsWindowVisible()) << "the page stays";
}

// Volumes that go take their rows with them: a disk that keeps other volumes is
// listed as it now is, one left without any goes, and so does a letter's own row.
TEST_F(DrivePageFixture, RemovedVolumesTakeTheirRowsWithThem) {
    Make(&machine.engine);
    page->EnsureEnumerated();
    // Flattens the tree into one list of first columns, each volume indented by two spaces under
    // its root, so rows can be counted across levels.
    auto texts = [&] {
        std::vector<std::wstring> out;
        for (HTREEITEM root : RootRows(Tree())) {
            out.push_back(RowColumns(Tree(), root)[0]);
            for (HTREEITEM child : ChildRows(Tree(), root)) out.push_back(L"  " + RowColumns(Tree(), child)[0]);
        }
        return out;
    };
    const size_t rowsBefore = texts().size();
    ASSERT_EQ(RootRows(Tree()).size(), 3u);
    ASSERT_EQ(ChildRows(Tree(), RootRows(Tree())[0]).size(), 2u) << "C: and D: on the fixed disk";
    // A notice of a letter that is still there lists its disk as it is: the same rows.
    EXPECT_EQ(page->OnVolumeNotice(L'D'), 1);
    EXPECT_EQ(texts().size(), rowsBefore);
    // The user picks D:.
    ClickRow(ChildRows(Tree(), RootRows(Tree())[0])[1]);
    EXPECT_EQ(Enabled(L"BtnDriveScan"), 1);

    // Changes the machine only; the page learns of it from the notice that follows. That order is
    // needed, because the page compares its rows with the machine as it is at the time of the
    // notice.
    auto removeLetter = [&](wchar_t letter) {
        auto& l = machine.disks.letters;
        // Case is ignored here, so the later call with e takes away the letter listed as E.
        l.erase(std::remove_if(l.begin(), l.end(), [&](wchar_t c) { return towupper(c) == towupper(letter); }), l.end());
        machine.disks.extents.erase(letter);
    };
    removeLetter(L'D');
    EXPECT_EQ(page->OnVolumeNotice(L'D'), 1);
    std::vector<HTREEITEM> roots = RootRows(Tree());
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(RowColumns(Tree(), roots[0])[0], L"Fixed Disk");
    EXPECT_EQ(ChildRows(Tree(), roots[0]).size(), 1u) << "C: alone";
    // The items behind the rows must shrink too, as the page acts on them and not on the texts.
    EXPECT_EQ(page->RootItems()[0]->disk.diskVolumes.size(), 1u);
    EXPECT_EQ(page->RootItems()[0]->disk.diskVolumes[0]->volume.driveLetter, L'C');
    EXPECT_EQ(Enabled(L"BtnDriveScan"), 0) << "the picked row went";
    uitest::SaveScreenshot(parent.m_hWnd, L"drive-page-after-removal.png");

    // The orphan letter's row and the last volume of the fixed disk.
    removeLetter(L'e');
    EXPECT_EQ(page->OnVolumeNotice(L'E'), 1);
    removeLetter(L'C');
    // C: was the last volume left on the fixed disk, so the root row goes as well. Three roots
    // less E: and less this disk leave one.
    EXPECT_EQ(page->OnVolumeNotice(L'C'), 1);
    roots = RootRows(Tree());
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_NE(RowColumns(Tree(), roots[0])[0], L"Fixed Disk");
    // A letter no row has: nothing to do.
    EXPECT_EQ(page->OnVolumeNotice(L'Q'), 0);
}

TEST_F(DrivePageFixture, ADiskArrivedBeforeTheFirstShowingIsListedOnce) {
    // The card goes in while the user is still on a start page.
    Make(&machine.engine);
    // The notice lists the fixed disk before any enumeration has run. The enumeration that follows
    // must then not add it a second time.
    EXPECT_EQ(page->OnVolumeNotice(L'd'), 1);
    page->EnsureEnumerated();
    std::vector<HTREEITEM> roots = RootRows(Tree());
    ASSERT_EQ(roots.size(), 3u) << "the machine's rows, the arrived disk among them once";
    int fixed = 0;
    for (HTREEITEM row : roots) fixed += RowColumns(Tree(), row)[0] == L"Fixed Disk" ? 1 : 0;
    EXPECT_EQ(fixed, 1);
    // Rows and items have to agree in number, or a row would lead to the wrong item or to none.
    EXPECT_EQ(page->RootItems().size(), 3u);
}

TEST_F(DrivePageFixture, DestroyingThePageReleasesEveryEngineVolumeOnce) {
    Make(&machine.engine);
    page->EnsureEnumerated();
    machine.engine.Add("X:\\a.img", 1 << 20, 1);
    page->images = {L"X:\\a.img", L"X:\\a.img"};  // the same file twice: two rows, two volumes asked for
    page->ExecuteCommand(L"BtnAddMirror");
    machine.engine.dynamicVolumes = {machine.engine.Add("\\\\.\\PhysicalDrive9", 2 << 20, 4)};
    DiskSetMembers members;
    members.AddImages({L"X:\\a.img"});
    page->AddDynamicDiskSets(members.Members());
    // Lists the fixed disk anew and so opens its two volumes, which makes them part of the final
    // count.
    page->OnVolumeNotice(L'C');
    // Nothing is released while the page lives, so what is counted after DestroyWindow comes from
    // the destruction alone.
    EXPECT_EQ(machine.engine.Releases(), 0);
    page->DestroyWindow();
    uitest::Pump(30);
    // Only the window is gone; the object stays until TearDown, so its items can still be asked
    // for.
    EXPECT_TRUE(page->RootItems().empty());
    // Every volume the page was given: the bare disk's two, the image's (shared by
    // both rows), the set's and the arrived disk's two.
    for (const CountingVolume& volume : machine.engine.volumes) EXPECT_EQ(volume.releases, 1) << volume.property.path;
    // 2 + 1 + 1 + 2 = 6. The loop before it checks each volume by itself, since a total alone
    // could hide one released twice and another not at all.
    EXPECT_EQ(machine.engine.Releases(), 6);
}

TEST_F(DrivePageFixture, ImageFilesAddTheirPartitionsAndABadFileStopsTheChoice) {
    ASSERT_NE(RealEngine(), nullptr);
    Make(RealEngine());
    const std::wstring disk = Fixture("drive/disk.img"), plain = Fixture("drive/plain.txt");
    // The good file is given twice around the bad one: one row at the end shows that the first was
    // kept and that the second was never reached. The machine is not enumerated in this test, so
    // rows come from image files alone.
    page->images = {disk, plain, disk};
    page->ExecuteCommand(L"BtnAddMirror");
    EXPECT_EQ(page->messages, std::vector<std::wstring>{L"Error Mirror!"});
    std::vector<HTREEITEM> roots = RootRows(Tree());
    ASSERT_EQ(roots.size(), 1u) << "the file after the bad one is not looked at";
    EXPECT_EQ(RowColumns(Tree(), roots[0]), (std::vector<std::wstring>{disk, L"24.00 MB", L""}));
    std::vector<HTREEITEM> parts = ChildRows(Tree(), roots[0]);
    ASSERT_EQ(parts.size(), 3u);
    // Indexed by partition, in the order of the image. The 8 MB and twice 4 MB fill 16 of its 24
    // MB.
    const wchar_t* sizes[] = {L"8.00 MB", L"4.00 MB", L"4.00 MB"};
    const wchar_t* systems[] = {L"FAT16", L"FAT12", L""};  // ext4 shows no label
    for (size_t i = 0; i < parts.size(); ++i) {
        std::vector<std::wstring> columns = RowColumns(Tree(), parts[i]);
        EXPECT_EQ(columns[0], L"Partition " + std::to_wstring(i)) << "named as a disk's volumes are, not by the path";
        EXPECT_EQ(columns[1], sizes[i]) << i;
        EXPECT_EQ(columns[2], systems[i]) << i;
        ScanSourceItem* item = page->ItemOf(parts[i]);
        ASSERT_NE(item, nullptr);
        // The item keeps the path of its file, which the row's name no longer shows.
        EXPECT_EQ(item->volume.volumeSource, VolumeSourceImage);
        EXPECT_EQ(item->volume.imageFilePath, disk);
    }
    ClickRow(parts[0]);
    EXPECT_EQ(Enabled(L"BtnCreateImage"), 1);
    uitest::Pump(200);
    uitest::SaveScreenshot(parent.m_hWnd, L"drive-page-image.png");
}

// Follows a copy from the button to the finished file: the drive page asks for a target, the image
// page beside it copies, and the drive page returns at the end.
TEST_F(DrivePageFixture, AVolumeOfAnAddedImageIsCopiedThroughTheCreateImagePage) {
    ASSERT_NE(RealEngine(), nullptr);
    Make(RealEngine());
    // Creating the drive page has made this view through Views::CreateControl.
    ASSERT_NE(views.createImage, nullptr);
    EXPECT_EQ(page->CreateImagePage(), views.createImage);
    const std::wstring disk = Fixture("drive/disk.img");
    page->images = {disk};
    page->ExecuteCommand(L"BtnAddMirror");
    std::vector<HTREEITEM> parts = ChildRows(Tree(), RootRows(Tree())[0]);
    ASSERT_EQ(parts.size(), 3u);
    ClickRow(parts[0]);
    page->target = uitest::Wide(testsupport::ScratchPath("volume-copy.img"));
    ::DeleteFileW(page->target.c_str());
    page->ExecuteCommand(L"BtnCreateImage");
    EXPECT_TRUE(page->messages.empty());
    // Kept in a local pointer, because the waiting conditions use it many times.
    TestCreateImagePage* copying = views.createImage;
    ASSERT_TRUE(PumpUntil([&] { return copying->EndsSeen() == 1; }));
    EXPECT_EQ(copying->messages, std::vector<std::wstring>{L"Clone Finish!"});
    EXPECT_EQ(copying->NameText(), L"Clone " + disk + L" to " + page->target);
    // The end is counted before the pages have necessarily changed places, so the change is waited
    // for separately.
    ASSERT_TRUE(PumpUntil([&] { return page->IsWindowVisible() && !copying->IsWindowVisible(); }));
    EXPECT_EQ(copying->IsBusy(), 0);
    // Asks for 16 MiB although 8 MiB are expected: 16384 sectors of 512 bytes are 8388608 bytes,
    // and a longer file would fail the size check.
    std::vector<char> copy = Bytes(page->target, 0, 16 << 20);
    ASSERT_EQ(copy.size(), 16384u * 512);
    // The partition starts at sector 2048, that is 1 MiB into the image.
    EXPECT_TRUE(copy == Bytes(disk, 2048 * 512, 16384 * 512)) << "the copy equals the partition byte for byte";
    ::DeleteFileW(page->target.c_str());
}

TEST_F(DrivePageFixture, ACopyPausesResumesAndCancelsPromptlyWithOneEnd) {
    Make(&machine.engine);
    TestCreateImagePage* copying = views.createImage;
    ASSERT_NE(copying, nullptr);
    // Built by hand and not taken from the tree. The copy is given its address, so the test must
    // wait for the end before this local item goes.
    ScanSourceItem image(SourceKindImage);
    image.image.imagePath = Fixture("drive/disk.img");
    const std::wstring target = uitest::Wide(testsupport::ScratchPath("cancelled.img"));
    ::DeleteFileW(target.c_str());
    // The 24 MiB are copied in chunks of 4 MiB, so six pauses of 700 ms stretch the copy to about
    // 4 s. Without them it could end before it is paused or cancelled.
    copying->Copier().fileChunkPauseMs = 700;
    // StartClone is called directly here, so the test changes the pages over itself.
    page->ShowWindow(SW_HIDE);
    copying->ShowWindow(SW_SHOW);
    ASSERT_EQ(copying->StartClone(&image, 24u << 20, target), 0);
    // A whole image is worded "Clone Image File", a volume inside one just "Clone".
    EXPECT_EQ(copying->NameText(), L"Clone Image File " + image.image.imagePath + L" to " + target);
    ASSERT_TRUE(PumpUntil([&] { return copying->IsBusy() == 1 && copying->Progress() > 0; }));
    ASSERT_TRUE(PumpUntil([&] { return owner.Find(L"TextCreateImageProgressV").text.back() == L'%'; }))
        << "the refresh timer writes the texts once a second";
    copying->ExecuteCommand(L"BtnCreateImagePause");
    // Cancel is switched off while the copy is paused and comes back on resuming, so the test
    // resumes before it cancels.
    EXPECT_EQ(Enabled(L"BtnCreateImageCancel"), 0);
    uitest::Pump(300);
    uitest::SaveScreenshot(parent.m_hWnd, L"create-image-page-paused.png");
    copying->ExecuteCommand(L"BtnCreateImageStart");
    EXPECT_EQ(Enabled(L"BtnCreateImageCancel"), 1);
    const DWORD before = ::GetTickCount();
    copying->ExecuteCommand(L"BtnCreateImageCancel");
    // 900 ms is a little more than one pause between chunks. A cancel that waited for the rest of
    // the copy would take longer.
    EXPECT_LT(::GetTickCount() - before, 900u);
    copying->ExecuteCommand(L"BtnCreateImageCancel");  // a second press does nothing
    ASSERT_TRUE(PumpUntil([&] { return copying->EndsSeen() >= 1; }));
    // Leaves time for a second end to arrive, so that the count of 1 below means something.
    uitest::Pump(300);
    EXPECT_EQ(copying->EndsSeen(), 1);
    // A cancelled copy ends with the same message as a complete one.
    EXPECT_EQ(copying->messages, std::vector<std::wstring>{L"Clone Finish!"});
    EXPECT_EQ(copying->IsBusy(), 0);
    ASSERT_TRUE(PumpUntil([&] { return page->IsWindowVisible() != 0; }));
    ::DeleteFileW(target.c_str());
}

// The bar moves with each copied chunk; its percentage and times move with it.
TEST_F(DrivePageFixture, TheCopysTextsChangeWithItsBar) {
    Make(&machine.engine);
    TestCreateImagePage* copying = views.createImage;
    ASSERT_NE(copying, nullptr);
    ScanSourceItem image(SourceKindImage);
    image.image.imagePath = Fixture("drive/disk.img");
    const std::wstring target = uitest::Wide(testsupport::ScratchPath("texts.img"));
    ::DeleteFileW(target.c_str());
    // Chunks of 4 MiB of 24 MiB, 1.5 s apart: each takes the bar 16 or 17 steps on.
    copying->Copier().fileChunkPauseMs = 1500;
    page->ShowWindow(SW_HIDE);
    copying->ShowWindow(SW_SHOW);
    ASSERT_EQ(copying->StartClone(&image, 24u << 20, target), 0);
    // Waits for the value the owner was given and not for the page's own progress, because the
    // texts must keep step with the bar that is shown.
    ASSERT_TRUE(PumpUntil([&] { return owner.Find(L"CreateImageProgress").state > 0; }));
    uitest::Pump(50);
    const int bar = owner.Find(L"CreateImageProgress").state;
    // 4 of 24 MiB are 16.67 percent. The bar takes the whole part, 16, while the text keeps two
    // decimals.
    EXPECT_EQ(bar, 16);
    EXPECT_EQ(owner.Find(L"TextCreateImageProgressV").text, L"16.67 %") << "the percentage of the bar";
    // The next chunk, between two of the refresh timer's ticks.
    ASSERT_TRUE(PumpUntil([&] { return owner.Find(L"CreateImageProgress").state > 16; }));
    // 8 of 24 MiB are 33.33 percent, so the bar stands at 33, 17 steps further on.
    EXPECT_EQ(owner.Find(L"CreateImageProgress").state, 33);
    EXPECT_EQ(owner.Find(L"TextCreateImageProgressV").text, L"33.33 %");
    // One pause of 1.5 s lies between the two chunks, so the elapsed time has to show a full
    // second by now.
    EXPECT_NE(owner.Find(L"TextCreateImageCostTimeV").text.find(L"00:00:01"), std::wstring::npos)
        << skintest::Narrow(owner.Find(L"TextCreateImageCostTimeV").text);
    uitest::SaveScreenshot(parent.m_hWnd, L"create-image-page-first-chunk.png");
    // The four chunks left would take another 6 s, so the copy is cancelled once the texts are
    // checked.
    copying->ExecuteCommand(L"BtnCreateImageCancel");
    ASSERT_TRUE(PumpUntil([&] { return copying->EndsSeen() >= 1; }));
    ::DeleteFileW(target.c_str());
}

TEST_F(DrivePageFixture, ACopyThatCannotReadGoesToItsEndAndSaysHowManySectorsAreZeros) {
    Make(&machine.engine);
    TestCreateImagePage* copying = views.createImage;
    ASSERT_NE(copying, nullptr);
    class Unreadable : public CountingVolume {
    public:
        Unreadable() : CountingVolume("\\\\.\\PhysicalDrive5", 8u << 20, 4) {}
        // Reports zero sectors read and then fails, for each request. The comma sets the count
        // before the false is returned.
        bool ReadSectors(uint64_t, void*, uint32_t, uint32_t* got) override { return *got = 0, false; }
    } volume;
    ScanSourceItem item(SourceKindVolume);
    item.volume.volumeSource = VolumeSourceDisk;
    // The item borrows a local volume, which is why the test waits for the end of the copy before
    // leaving.
    item.volume.partition = &volume;
    const std::wstring target = uitest::Wide(testsupport::ScratchPath("unreadable.img"));
    ::DeleteFileW(target.c_str());
    ASSERT_EQ(copying->StartClone(&item, 8u << 20, target), 0);
    ::DeleteFileW((target + L".unreadable.txt").c_str());
    ASSERT_TRUE(PumpUntil([&] { return copying->EndsSeen() == 1; }));
    // 8 MiB are 16384 sectors of 512 bytes, all of them unreadable. The message names the list of
    // them by the target's path with .unreadable.txt added.
    EXPECT_EQ(copying->messages,
              std::vector<std::wstring>{L"Clone Finish! 16384 sectors could not be read; the image holds zeros in "
                                        L"their place. They are listed in " +
                                        target + L".unreadable.txt"});
    const std::vector<uint8_t> copy = testsupport::ReadWholeFile(skintest::Narrow(target));
    EXPECT_EQ(copy.size(), 8u << 20) << "the image has the source's size";
    // Every byte must be zero. The cast gives the size the signed type that std::count returns.
    EXPECT_EQ(std::count(copy.begin(), copy.end(), 0), static_cast<std::ptrdiff_t>(copy.size()));
    ::DeleteFileW(target.c_str());
    ::DeleteFileW((target + L".unreadable.txt").c_str());
}

// The command that opens the dialog returns only after it has closed, so everything in between is
// queued first. The steps add two disks, then an image, then a third disk, then read the rows and
// apply.
TEST_F(DrivePageFixture, TheDiskSetDialogAssemblesDisksAndImagesInTheirOrders) {
    views.raidImages = {L"X:\\member.img"};
    Make(&machine.engine);
    std::vector<std::vector<std::wstring>> rowsSeen;
    LaterSteps steps;
    // Ends the inner disk list first, because the disk-set dialog is held inside the call that
    // runs it. The pointers are looked up at the time of the call, as the dialogs do not exist
    // yet.
    auto rescue = [&] {
        if (views.diskList && views.diskList->IsWindow()) views.diskList->EndDialog(IDCANCEL);
        if (views.diskSet && views.diskSet->IsWindow()) views.diskSet->EndDialog(IDCANCEL);
    };
    steps.rescue = rescue;
    // Waits for the list as well as the window, since the steps use both.
    auto diskSetOpen = [&] { return views.diskSet && views.diskSet->IsWindow() && views.diskSet->List(); };
    auto diskListOpen = [&] { return views.diskList && views.diskList->IsWindow() && views.diskList->List(); };
    steps.Add([&] {
        if (!diskSetOpen()) return false;
        views.diskSet->ExecuteCommand(L"BtnAddDisk");  // runs the disk list until it closes
        return true;
    });
    steps.Add([&] {
        if (!diskListOpen()) return false;
        // The fake machine has three disks, and the disk list shows all of them.
        EXPECT_EQ(views.diskList->List()->GetItemCount(), 3);
        views.diskList->ExecuteCommand(L"BtnDiskListAddDisk");  // nothing checked: it stays open
        EXPECT_TRUE(views.diskList && views.diskList->IsWindow());
        views.diskList->List()->SetCheck(0, TRUE, FALSE);
        views.diskList->List()->SetCheck(1, TRUE, FALSE);
        uitest::SaveScreenshot(views.diskList->m_hWnd, L"disk-list-dialog.png");
        views.diskList->ExecuteCommand(L"BtnDiskListAddDisk");
        return true;
    });
    // The count of 2 shows that the first disk list has closed and handed over its disks. The
    // image makes three members, and the second disk list opened here then blocks this step while
    // the next one runs.
    steps.Add([&] {
        if (!diskSetOpen() || views.diskSet->Members().Members().size() != 2) return false;
        views.diskSet->ExecuteCommand(L"BtnRAIDAddMirror");
        views.diskSet->ExecuteCommand(L"BtnAddDisk");
        return true;
    });
    steps.Add([&] {
        if (!diskListOpen()) return false;
        // Row 2 is the one disk not yet in the set.
        views.diskList->List()->SetCheck(2, TRUE, FALSE);
        views.diskList->ExecuteCommand(L"BtnDiskListAddDisk");
        return true;
    });
    // Two disks, one image and one more disk make four members. The rows are only collected here
    // and compared after the dialog has closed.
    steps.Add([&] {
        if (!diskSetOpen() || views.diskSet->Members().Members().size() != 4) return false;
        controls::CSkinListCtrlEx& list = *views.diskSet->List();
        for (int row = 0; row < list.GetItemCount(); ++row) {
            wchar_t name[260] = {}, size[64] = {};
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = name;
            item.cchTextMax = 260;
            list.GetItem(item);
            item.iSubItem = 1;
            item.pszText = size;
            item.cchTextMax = 64;
            list.GetItem(item);
            rowsSeen.push_back({name, size});
        }
        uitest::Pump(100);
        uitest::SaveScreenshot(views.diskSet->m_hWnd, L"disk-set-dialog.png");
        views.diskSet->ExecuteCommand(L"BtnRAIDApply");
        return true;
    });
    page->ExecuteCommand(L"BtnAddRAID");
    // The command has returned, so the dialog is closed; this shows that it closed by way of the
    // last step and not before.
    EXPECT_TRUE(steps.Done());
    // Disks go to the top in their batch; the engine gets the order they were added in.
    EXPECT_EQ(rowsSeen, (std::vector<std::vector<std::wstring>>{{L"Empty Disk", L"2.00 MB"},
                                                                 {L"Fixed Disk", L"488.28 MB"},
                                                                 {L"", L"32.00 MB"},
                                                                 {L"X:\\member.img", L"0 byte"}}));
    // Applying once must ask the engine once.
    ASSERT_EQ(machine.engine.dynamicCalls.size(), 1u);
    EXPECT_EQ(machine.engine.dynamicCalls[0],
              (std::vector<std::string>{"\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive1", "X:\\member.img",
                                        "\\\\.\\PhysicalDrive2"}));
    EXPECT_EQ(views.diskListMessages, std::vector<std::wstring>{L"please check must add disk"});
    // The fake engine has no volumes for a set here, so the members reach it but no row is added.
    EXPECT_EQ(page->messages, std::vector<std::wstring>{L"Unknown Raid"});

    // A cancelled run adds nothing and starts the next one empty.
    LaterSteps again;
    // Ticks now go to this second object. The first one has no steps left, so it loses nothing.
    again.rescue = rescue;
    again.Add([&] {
        if (!diskSetOpen()) return false;
        // The members of the run before must not show up again.
        EXPECT_TRUE(views.diskSet->Members().Members().empty());
        views.diskSet->ExecuteCommand(L"BtnRAIDAddMirror");
        views.diskSet->ExecuteCommand(L"BtnRAIDCancel");
        return true;
    });
    page->ExecuteCommand(L"BtnAddRAID");
    // Still the one call from the first run: cancelling does not reach the engine, even with an
    // image added.
    EXPECT_EQ(machine.engine.dynamicCalls.size(), 1u);
}

TEST_F(DrivePageFixture, ASetOfDynamicDiskImagesShowsAndScansItsVolumes) {
    ASSERT_NE(RealEngine(), nullptr);
    Make(RealEngine());
    DiskSetMembers members;
    // The two images are given in stripe order, which is also the order the paths are expected in
    // below.
    members.AddImages({Fixture("dynamic/striped-1.img"), Fixture("dynamic/striped-2.img")});
    page->AddDynamicDiskSets(members.Members());
    ASSERT_TRUE(page->messages.empty());
    std::vector<HTREEITEM> roots = RootRows(Tree());
    // Two member files make one set with one volume in it, not two rows.
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(RowColumns(Tree(), roots[0])[0], L"Raid");
    std::vector<HTREEITEM> volumes = ChildRows(Tree(), roots[0]);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(RowColumns(Tree(), volumes[0])[2], L"NTFS");
    ScanSourceItem* volume = page->ItemOf(volumes[0]);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->volume.setImagePaths, members.Members()[0]->kind == SourceKindImage
                                                ? (std::vector<std::wstring>{Fixture("dynamic/striped-1.img"),
                                                                             Fixture("dynamic/striped-2.img")})
                                                : std::vector<std::wstring>{});
    CRecoverScanResult* result = nullptr;
    // The scan is given the address of this flag; it stays 0, so nothing stops the scan.
    const char cancel = 0;
    ASSERT_TRUE(RealEngine()->Scan(volume->volume.partition, &result, &cancel, nullptr));
    bool readme = false;
    // Looks only at the nodes directly below each root, where readme.txt is expected.
    for (FileNode* root : result->roots)
        for (FileNode* node = root->firstChild; node; node = node->nextSibling)
            if (GetNodeNameText(node) == L"readme.txt") readme = true;
    EXPECT_TRUE(readme) << "the striped volume is read across both member images";
    // The result belongs to the caller and is released before TearDown gives up the engine.
    result->Release();
}

TEST_F(DrivePageFixture, ThePageAndTheDiskSetDialogOnTheShippedSkin) {
    const std::wstring skin = skintest::DefaultSkinFile();
    if (::GetFileAttributesW(skin.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no shipped skin beside the tests";
    ASSERT_NE(RealEngine(), nullptr);
    // Replaces the skin chosen in SetUp, and must do so before Make creates the page.
    nsSkin::CSkinDialog current(static_cast<const DLGTEMPLATE*>(nullptr), nullptr);
    nsSkin::CSkinDialog::SetSkin(current, skin, L"DriveDialog");
    FillUIImageLists(skintest::ProgramFolder());
    // The parent gets the size of the page made below, so the whole page is on screen for the
    // pixel checks.
    parent.SetWindowPos(nullptr, 0, 0, 720, 464, SWP_NOMOVE | SWP_NOZORDER);
    views.raidImages = {Fixture("dynamic/striped-1.img"), Fixture("dynamic/striped-2.img")};
    Make(RealEngine(), RECT{0, 0, 720, 464});
    page->images = {Fixture("drive/disk.img")};
    page->ExecuteCommand(L"BtnAddMirror");
    std::vector<HTREEITEM> parts = ChildRows(Tree(), RootRows(Tree())[0]);
    ASSERT_EQ(parts.size(), 3u);
    ClickRow(parts[0]);
    // The checks below read real pixels, so the page gets time to finish painting.
    uitest::Pump(300);
    uitest::SaveScreenshot(parent.m_hWnd, L"drive-page-default-skin.png");
    // The tree takes the skin's colours: not the platform's white.
    EXPECT_LT(uitest::SystemWhiteShare(Tree().m_Tree.m_hWnd), 0.2);
    EXPECT_LT(uitest::SystemWhiteShare(Tree().m_Header.m_hWnd), 0.2);
    {
        // The disk's expand button, in the first indent of its row, too.
        HWND inner = Tree().m_Tree.m_hWnd;
        HTREEITEM disk = RootRows(Tree())[0];
        RECT row = {};
        std::memcpy(&row, &disk, sizeof disk);
        // FALSE asks for the whole row, indent included, where ClickRow wants the text alone.
        ASSERT_TRUE(::SendMessageW(inner, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row)));
        const int indent = static_cast<int>(::SendMessageW(inner, TVM_GETINDENT, 0, 0));
        int width = 0, white = 0, all = 0;
        const std::vector<COLORREF> pixels = uitest::ScreenPixels(inner, &width);
        // The row is clipped to the pixels taken, above by the 0 and below by the size of the
        // array.
        for (int y = std::max<LONG>(row.top, 0); y < row.bottom && y * width < static_cast<int>(pixels.size()); ++y)
            for (int x = 0; x < indent && x < width; ++x) {
                ++all;
                if (pixels[static_cast<size_t>(y) * width + x] == ::GetSysColor(COLOR_WINDOW)) ++white;
            }
        // Tells an empty sample apart from a white one, as the next check would fail for both.
        EXPECT_GT(all, 0);
        // Fewer than one pixel in ten may have the system's window colour.
        EXPECT_LT(white * 10, all) << "the expand button in the platform's white";
    }
    // With the focus elsewhere the selected row, and always the lines between rows and
    // columns, are drawn in the tree's colours: none of the platform's highlight, grey or white.
    ::SetFocus(parent.m_hWnd);
    uitest::Pump(300);
    uitest::SaveScreenshot(parent.m_hWnd, L"drive-page-unfocused-tree-default-skin.png");
    {
        HWND tree = Tree().m_Tree.m_hWnd;
        // If the tree still had the focus, the unfocused colour looked for next would not be
        // drawn.
        ASSERT_NE(::GetFocus(), tree);
        // The expected colour is worked out from the tree's own background and text colours, so
        // the check holds for other skins too.
        EXPECT_GT(uitest::ScreenColourShare(tree, controls::UnfocusedSelection(Tree().Background(), Tree().TextColour()), 1),
                  0.0);
        EXPECT_EQ(uitest::ScreenColourShare(tree, ::GetSysColor(COLOR_HIGHLIGHT), 1), 0.0);
        // Along the lines: the right edge of every column and the bottom of every row.
        std::vector<POINT> lines;
        RECT client = {};
        ::GetClientRect(tree, &client);
        for (int i = 0, right = 0; i < Tree().ColumnCount(); ++i) {
            RECT column = {};
            Tree().m_Header.GetItemRect(i, column);
            // The right edge of a rectangle lies just outside it, so the last pixel of the column
            // is one to the left. The same holds for the bottom of a row below.
            right = column.right - 1;
            for (int y = 0; y < client.bottom; ++y) lines.push_back(POINT{right, y});
        }
        for (HTREEITEM row : {RootRows(Tree())[0], parts[0], parts[1], parts[2]}) {
            RECT r = {};
            std::memcpy(&r, &row, sizeof row);
            ASSERT_TRUE(Tree().m_Tree.SendMessage(TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r)));
            for (int x = 0; x < client.right; ++x) lines.push_back(POINT{x, r.bottom - 1});
        }
        // Read from the screen and not from the window, so what counts is what is really shown;
        // each point is turned into screen coordinates first.
        HDC screen = ::GetDC(nullptr);
        int platformPixels = 0;
        for (POINT at : lines) {
            ::ClientToScreen(tree, &at);
            const COLORREF c = ::GetPixel(screen, at.x, at.y);
            // A pixel counts once for each of the five colours it equals. That does no harm, as
            // the expected total is 0.
            for (int platform : {COLOR_BTNFACE, COLOR_3DSHADOW, COLOR_3DHILIGHT, COLOR_3DLIGHT, COLOR_3DDKSHADOW})
                if (c == ::GetSysColor(platform)) ++platformPixels;
        }
        ::ReleaseDC(nullptr, screen);
        EXPECT_EQ(platformPixels, 0);
    }
    // Kept to compare after the dialogs have closed, because their lists may use the same images.
    const int driveImages = ImageList_GetImageCount(DriveIconList);
    EXPECT_EQ(driveImages, 4);

    LaterSteps steps;
    steps.rescue = [&] {
        if (views.diskSet && views.diskSet->IsWindow()) views.diskSet->EndDialog(IDCANCEL);
    };
    steps.Add([&] {
        if (!views.diskSet || !views.diskSet->IsWindow() || !views.diskSet->List()) return false;
        views.diskSet->ExecuteCommand(L"BtnAddDisk");
        return true;
    });
    steps.Add([&] {
        if (!views.diskList || !views.diskList->IsWindow() || !views.diskList->List()) return false;
        // A disk is checked and the list then cancelled, so the set must not receive it and
        // consists of the two images alone.
        views.diskList->List()->SetCheck(0, TRUE, FALSE);
        uitest::Pump(300);
        uitest::SaveScreenshot(views.diskList->m_hWnd, L"disk-list-dialog-default-skin.png");
        views.diskList->ExecuteCommand(L"BtnDiskListCancel");
        return true;
    });
    steps.Add([&] {
        if (!views.diskSet || !views.diskSet->IsWindow() || !views.diskSet->List()) return false;
        views.diskSet->ExecuteCommand(L"BtnRAIDAddMirror");
        uitest::Pump(300);
        uitest::SaveScreenshot(views.diskSet->m_hWnd, L"disk-set-dialog-default-skin.png");
        views.diskSet->ExecuteCommand(L"BtnRAIDApply");
        return true;
    });
    page->ExecuteCommand(L"BtnAddRAID");
    // The dialog's list went with its window; the program's drive images stay.
    EXPECT_EQ(ImageList_GetImageCount(DriveIconList), driveImages);
    std::vector<HTREEITEM> roots = RootRows(Tree());
    // The image added at the start and the new set. The machine's disks were never enumerated
    // here, so they add no rows.
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(RowColumns(Tree(), roots[1])[0], L"Raid");
    uitest::Pump(200);
    uitest::SaveScreenshot(parent.m_hWnd, L"drive-page-disk-set-default-skin.png");

    // The shipped skin makes the image page beside the drive page, in the main window.
    TestCreateImagePage copying;
    views.Inject(copying);
    ASSERT_TRUE(copying.CreateChild(RECT{0, 0, 720, 464}, &parent, nullptr, CCreateImagePage::kTemplateId));
    copying.ShowWindow(SW_HIDE);
    // This page was made by hand, so the two pages must be tied together; the next check shows
    // that the drive page now knows the image page.
    copying.SetDrivePage(page);
    EXPECT_EQ(page->CreateImagePage(), &copying);
    ScanSourceItem image(SourceKindImage);
    image.image.imagePath = Fixture("drive/disk.img");
    const std::wstring target = uitest::Wide(testsupport::ScratchPath("shipped-skin-copy.img"));
    ::DeleteFileW(target.c_str());
    copying.Copier().fileChunkPauseMs = 700;
    ASSERT_EQ(copying.StartClone(&image, 24u << 20, target), 0);
    page->ShowWindow(SW_HIDE);
    copying.ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return owner.Find(L"TextCreateImageProgressV").text.back() == L'%'; }));
    uitest::SaveScreenshot(parent.m_hWnd, L"create-image-page-default-skin.png");
    copying.ExecuteCommand(L"BtnCreateImageCancel");
    // Waits for both: the copy must have ended before its local item goes, and the drive page must
    // have come back.
    ASSERT_TRUE(PumpUntil([&] { return copying.EndsSeen() == 1 && page->IsWindowVisible(); }));
    // The window goes before the local page object does, and before TearDown destroys the parent.
    copying.DestroyWindow();
    ::DeleteFileW(target.c_str());
}

namespace {

// Adds nothing to the base; it gives the test below a suite name of its own.
class DriveRoad : public filetypetest::MainModuleTest {};

}  // namespace

TEST_F(DriveRoad, TheMainModulesDrivePageCopiesAVolumeOnItsCreateImagePage) {
    StartOnDefaultSkin();
    // These are the module's own pages and not the test classes, so their messages are real
    // message boxes.
    CDrivePage* drive = module->ViewAs<CDrivePage>(CUIMain::DriveDialog);
    CCreateImagePage* copying = module->ViewAs<CCreateImagePage>(CUIMain::CreateImageDialog);
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(copying, nullptr);
    // Both directions are checked, since the copy switches to the image page and has to find its
    // way back.
    EXPECT_EQ(drive->CreateImagePage(), copying);
    EXPECT_EQ(copying->DrivePage(), drive);
    EXPECT_EQ(drive->Engine(), module->Engine());
    module->SwitchToPage(drive);
    drive->EnsureEnumerated();
    // The real disks of the computer are listed here, so their number is unknown and the image is
    // checked relative to it.
    const size_t machineRows = drive->RootItems().size();

    // An image that cannot be read says so in a message box: closed here, it fails the test.
    filetypetest::MessageBoxCloser closer;
    const std::wstring disk = Fixture("drive/disk.img");
    EXPECT_EQ(drive->AddImageFiles({disk}), 1);
    ASSERT_EQ(closer.Closed(), 0) << filetypetest::Narrow(closer.LastText());
    ASSERT_EQ(drive->RootItems().size(), machineRows + 1);
    std::vector<HTREEITEM> roots = RootRows(drive->Tree());
    // Images are added after the machine's rows, so the new one is the last root.
    std::vector<HTREEITEM> parts = ChildRows(drive->Tree(), roots.back());
    ASSERT_EQ(parts.size(), 3u);
    // Selected by call and not by a click. Index 1 is the second partition of the image, the one
    // compared at the end.
    drive->Tree().m_Tree.SelectItem(parts[1]);
    const std::wstring target = uitest::Wide(testsupport::ScratchPath("road-copy.img"));
    ::DeleteFileW(target.c_str());

    // Goes straight to the copy with a given path, so no file dialog opens.
    EXPECT_EQ(drive->CopySelectionTo(target), 0);
    // The closer must have shut exactly one box, the message at the end of the copy.
    ASSERT_TRUE(PumpUntil([&] { return closer.Closed() == 1 && drive->IsWindowVisible() && !copying->IsWindowVisible(); }));
    // The shipped English texts word the end their own way.
    EXPECT_EQ(closer.LastText(), copying->TranslateText(L"Clone Finish!", L"CreateImageDialog"));
    // Without this, an empty translation and an empty box would match each other.
    EXPECT_NE(closer.LastText(), L"");
    EXPECT_FALSE(module->BusyGuard());
    // 8192 sectors of 512 bytes are the 4 MB of this partition.
    std::vector<char> copy = Bytes(target, 0, 8192 * 512);
    ASSERT_EQ(copy.size(), 8192u * 512);
    // It starts right after the first partition: 2048 + 16384 = 18432.
    EXPECT_TRUE(copy == Bytes(disk, 18432ull * 512, 8192 * 512)) << "the FAT12 partition byte for byte";
    ::DeleteFileW(target.c_str());
}
