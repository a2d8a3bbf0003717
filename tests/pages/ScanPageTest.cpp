// The scanning page in the main module on the program's own skin: its jobs'
// engine calls, progress, time and count texts, pause, resume and cancel, and
// the hand-over of the result with "ScanEnd"; then a real scan of the demo disk.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../model/ScanFakes.h"
#include "varnis/FileNode.h"
#include "FileTypePageSupport.h"
#include "results/ResultsDlg.h"
#include "TestSupport.h"
#include "UIMain.h"
#include "UiTestSupport.h"
#include "model/Utilities.h"
#include "jobs/ScaningPage.h"
#include "model/ScanSourceItem.h"

using filetypetest::LoopHook;
using filetypetest::MessageBoxCloser;

namespace {

std::wstring ItemText(CUIMain* module, const wchar_t* name) {
    wchar_t text[300] = {};
    module->GetItemText(text, name);
    return text;
}

template <class Condition>
bool PumpUntil(Condition done, DWORD timeoutMs = 60000) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > timeoutMs) return false;
        uitest::Pump(20);
    }
    return true;
}

// The seconds of a "...HH:MM:SS" text; -1 when it does not end so.
long ClockSeconds(const std::wstring& text) {
    if (text.size() < 8) return -1;
    const std::wstring t = text.substr(text.size() - 8);
    if (t[2] != L':' || t[5] != L':') return -1;
    return std::stol(t.substr(0, 2)) * 3600 + std::stol(t.substr(3, 2)) * 60 + std::stol(t.substr(6, 2));
}

void Describe(const FileNode* node, const std::string& prefix, std::vector<std::string>* out) {
    for (const FileNode* c = node->firstChild; c; c = c->nextSibling) {
        std::string name = filetypetest::Narrow(GetNodeNameText(c));
        out->push_back(prefix + name + (c->directory ? "/" : " " + std::to_string(c->size)) +
                       (c->deleted ? " deleted" : ""));
        if (c->directory) Describe(c, prefix + name + "/", out);
    }
}

void CollectFiles(const FileNode* node, std::vector<const FileNode*>* out) {
    for (const FileNode* c = node->firstChild; c; c = c->nextSibling) {
        if (c->directory)
            CollectFiles(c, out);
        else
            out->push_back(c);
    }
}

class ScanPageTest : public filetypetest::MainModuleTest {
protected:
    void SetUp() override {
        StartOnDefaultSkin();
        ASSERT_NE(module, nullptr);
        page = module->ViewAs<CScaningPage>(CUIMain::ScaningDialog);
        ASSERT_NE(page, nullptr);
        module->SwitchToPage(page);
        uitest::Pump(50);
    }
    // Waits for the end, leaving the browser the main module opens over a result.
    bool WaitForEnd(int endsBefore) {
        LoopHook leave([&] { return module->ResultsDlg() && module->ResultsDlg()->IsWindow(); },
                       [&] { module->ResultsDlg()->EndDialog(IDOK); }, 60000);
        return PumpUntil([&] { return page->EndsSeen() > endsBefore && !page->IsScanning(); });
    }
    CScaningPage* page = nullptr;
};

}  // namespace

TEST_F(ScanPageTest, JobsPauseCancelAndHandOverThePartialResult) {
    scantest::RecordingScanEngine engine;
    scantest::StubVolume volume("E:");
    // The first job finds four files, reports half its work and runs until cancelled.
    engine.bodies.push_back([](const scantest::ScanCall& call) {
        FileNode* root = scantest::AddRoot(call.result, "Fake0");
        FileNode* photos = scantest::MakeFound("Photos", true, 0);
        scantest::OfferFound(call.sink, root, photos);
        scantest::OfferFound(call.sink, photos, scantest::MakeFound("a.jpg", false, 100));
        scantest::OfferFound(call.sink, root, scantest::MakeFound("b.txt", false, 10));
        scantest::OfferFound(call.sink, root, scantest::MakeFound("c.PNG", false, 20));
        scantest::OfferFound(call.sink, root, scantest::MakeFound("huge.jpg", false, 10737418241ull));
        call.sink->OnProgress(50);
        scantest::WaitForCancel(call);
    });
    ScanSourceItem onDisk(SourceKindVolume);
    onDisk.volume.volumeSource = VolumeSourceDisk;
    onDisk.volume.parentDiskNumber = 3;
    onDisk.volume.partition = &volume;
    ScanSourceItem disk(SourceKindDisk);
    disk.disk.diskNumber = 1;
    ScanRequest request;
    request.jobs = {scanjob::Deep(&onDisk, ScanModeBoth), ScanJob(), scanjob::Deep(&disk, ScanModeSignatures)};
    request.extensions = {L".jpg", L".PNG"};
    request.fileSystems = {0, 1, 2};
    request.freeSpaceOnly = 1;

    const int ends = page->EndsSeen();
    const DWORD started = ::GetTickCount();
    ASSERT_EQ(page->StartScanJobs(&engine, &request), 0);
    EXPECT_TRUE(page->IsScanning());
    EXPECT_TRUE(module->PageBusy(CUIMain::ScaningDialog));
    ASSERT_TRUE(PumpUntil([&] { return engine.ScanCallCount() == 1 && page->FoundCount() == 2; }));
    // A second start while this scan runs is refused and changes nothing.
    ScanRequest other;
    other.jobs = {scanjob::Quick(&onDisk)};
    EXPECT_FALSE(page->StartScan(&engine, &other));

    // The texts of the running job, refreshed once a second.
    ASSERT_TRUE(PumpUntil([&] { return ItemText(module, L"TextScaningProgressV") == L"50.00 %"; }));
    EXPECT_EQ(ItemText(module, L"TextScaningNameV"), L"Scan Disk 3");
    EXPECT_NE(ItemText(module, L"TextFileCountV").find(L"2"), std::wstring::npos);
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"scan-page-default-skin.png");

    // Pause: cancel is disabled, a second pause does nothing, the clock stands.
    page->OnBtnPause(L"BtnScaningPause");
    EXPECT_TRUE(page->Paused());
    EXPECT_EQ(module->GetItemEnabled(L"BtnScaningCancel"), 0);
    page->OnBtnPause(L"BtnScaningPause");
    EXPECT_TRUE(page->Paused());
    uitest::Pump(2500);
    page->OnBtnStart(L"BtnScaningStart");
    EXPECT_FALSE(page->Paused());
    EXPECT_NE(module->GetItemEnabled(L"BtnScaningCancel"), 0);
    page->OnBtnStart(L"BtnScaningStart");
    EXPECT_FALSE(page->Paused());
    const std::wstring before = ItemText(module, L"TextScaningCostTimeV");
    ASSERT_TRUE(PumpUntil([&] { return ItemText(module, L"TextScaningCostTimeV") != before; }));
    const std::wstring elapsed = ItemText(module, L"TextScaningCostTimeV");
    const std::wstring remaining = ItemText(module, L"TextScaningRemainTimeV");
    const long wall = static_cast<long>((::GetTickCount() - started) / 1000);
    ASSERT_GE(ClockSeconds(elapsed), 1) << filetypetest::Narrow(elapsed);
    // The paused 2.5 s are not counted; at 50 % the remaining time equals the elapsed time.
    EXPECT_LE(ClockSeconds(elapsed) + 2, wall) << filetypetest::Narrow(elapsed);
    EXPECT_EQ(ClockSeconds(remaining), ClockSeconds(elapsed)) << filetypetest::Narrow(remaining);
    EXPECT_EQ(elapsed.substr(0, elapsed.size() - 8), L"Cost time:");
    EXPECT_EQ(remaining.substr(0, remaining.size() - 8), L"Remaining time:");

    // Cancel in the first job: the next job's call is still made, already cancelled.
    page->OnBtnCancel(L"BtnScaningCancel");
    EXPECT_EQ(module->GetItemEnabled(L"BtnScaningPause"), 0);
    ASSERT_TRUE(WaitForEnd(ends));
    std::vector<scantest::ScanCall> calls = engine.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "AdvanceScan");
    EXPECT_EQ(calls[0].volume, &volume);
    EXPECT_EQ(calls[0].mode, ScanModeBoth);
    EXPECT_TRUE(calls[0].freeSpaceOnly);
    EXPECT_FALSE(calls[0].cancelledAtCall);
    EXPECT_EQ(calls[1].what, "AdvanceScanDevice");
    EXPECT_EQ(calls[1].path, "\\\\.\\PhysicalDrive1");
    EXPECT_EQ(calls[1].mode, ScanModeSignatures);
    EXPECT_TRUE(calls[1].cancelledAtCall);
    EXPECT_EQ(calls[1].result, calls[0].result);
    for (const auto& call : calls) {
        EXPECT_EQ(call.fileSystemsSeen, request.fileSystems);
        // The recognisers of the chosen types, in any letter case: .PNG is png's.
        ASSERT_TRUE(call.rawSeen.count(0));
        EXPECT_TRUE(call.rawSeen.at(0).enabled);
        EXPECT_TRUE(call.rawSeen.at(3).enabled);
        EXPECT_FALSE(call.rawSeen.at(2).enabled);
    }
    // The partial result went to the main module, filtered by the chosen types.
    CRecoverScanResult* result = module->ScanResult();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->roots.size(), 1u);
    std::vector<std::string> tree;
    Describe(result->roots[0], "", &tree);
    EXPECT_EQ(tree, (std::vector<std::string>{"Photos/", "Photos/a.jpg 100", "c.PNG 20"}));
    EXPECT_EQ(page->FoundCount(), 2u);
    EXPECT_FALSE(module->PageBusy(CUIMain::ScaningDialog));
}

TEST_F(ScanPageTest, AScanThatFindsNothingEndsWithNoResultsAndAPauseHoldsItsEnd) {
    scantest::RecordingScanEngine engine;
    ScanSourceItem image(SourceKindImage);
    image.image.imagePath = L"C:\\nothing.img";
    ScanRequest request;
    request.jobs = {scanjob::Deep(&image, ScanModeFileSystems)};
    // The call reports progress and waits until the page is paused, then returns.
    CScaningPage* scanPage = page;
    engine.bodies.push_back([scanPage](const scantest::ScanCall& call) {
        call.sink->OnProgress(10);
        const DWORD start = ::GetTickCount();
        while (!scanPage->Paused() && ::GetTickCount() - start < 30000) ::Sleep(5);
    });
    MessageBoxCloser boxes;
    const int ends = page->EndsSeen();
    ASSERT_TRUE(page->StartScan(&engine, &request));
    ASSERT_TRUE(PumpUntil([&] { return engine.ScanCallCount() == 1; }));
    page->OnBtnPause(L"BtnScaningPause");
    // The engine call came back while paused: the scan does not end behind the user's back.
    uitest::Pump(700);
    EXPECT_EQ(page->EndsSeen(), ends);
    EXPECT_TRUE(page->IsScanning());
    page->OnBtnStart(L"BtnScaningStart");
    ASSERT_TRUE(WaitForEnd(ends));
    EXPECT_EQ(module->ScanResult(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return boxes.Closed() >= 1; }, 10000));
    EXPECT_EQ(engine.Calls()[0].path, "C:\\nothing.img");
    // Without an engine nothing starts.
    EXPECT_FALSE(page->StartScan(nullptr, &request));
}

// Engine calls that could not read some sectors: their counts add up over the
// jobs, and the scan's end says how many, on the page and in a message.
TEST_F(ScanPageTest, UnreadableSectorsOfEveryJobAreShownAtTheEnd) {
    scantest::RecordingScanEngine engine;
    ScanSourceItem first(SourceKindImage), second(SourceKindImage);
    first.image.imagePath = L"C:\\failing.img";
    second.image.imagePath = L"C:\\sound.img";
    ScanRequest request;
    request.jobs = {scanjob::Deep(&first, ScanModeFileSystems), scanjob::Deep(&second, ScanModeFileSystems)};
    engine.bodies.push_back([](const scantest::ScanCall& call) { call.sink->OnUnreadableSectors(5, 1, 0, 0); });
    engine.bodies.push_back([](const scantest::ScanCall& call) { call.sink->OnUnreadableSectors(2, 0, 0, 0); });
    MessageBoxCloser boxes;
    const int ends = page->EndsSeen();
    ASSERT_TRUE(page->StartScan(&engine, &request));
    ASSERT_TRUE(WaitForEnd(ends));
    const uint64_t total = (1ull << 32) + 7;
    EXPECT_EQ(page->UnreadableSectors(), total);
    EXPECT_NE(ItemText(module, L"TextScaningNameV").find(std::to_wstring(total) + L" sectors could not be read"),
              std::wstring::npos)
        << filetypetest::Narrow(ItemText(module, L"TextScaningNameV"));
    // The unreadable-sector message, then "No Results".
    ASSERT_TRUE(PumpUntil([&] { return boxes.Closed() >= 2; }, 10000));

    // The next scan starts counting again.
    engine.bodies.clear();
    request.jobs = {scanjob::Deep(&second, ScanModeFileSystems)};
    const int again = page->EndsSeen();
    ASSERT_TRUE(page->StartScan(&engine, &request));
    ASSERT_TRUE(WaitForEnd(again));
    EXPECT_EQ(page->UnreadableSectors(), 0u);
    EXPECT_EQ(ItemText(module, L"TextScaningNameV").find(L"could not be read"), std::wstring::npos);
}

// Sources that went between the choice and the scan (a card pulled out, an image
// file moved away) are named at the end instead of being scanned as empty.
TEST_F(ScanPageTest, ASourceThatHasGoneIsNamedAtTheEnd) {
    scantest::RecordingScanEngine engine;
    scantest::StubVolume pulled("\\\\.\\PhysicalDrive4"), present("\\\\.\\PhysicalDrive5");
    pulled.gone = true;
    ScanSourceItem card(SourceKindVolume), fixed(SourceKindVolume), moved(SourceKindImage);
    card.volume.volumeSource = VolumeSourceDisk;
    card.volume.parentDiskNumber = 4;
    card.volume.partition = &pulled;
    fixed.volume.volumeSource = VolumeSourceDisk;
    fixed.volume.parentDiskNumber = 5;
    fixed.volume.partition = &present;
    moved.image.imagePath = L"C:\\no such folder\\moved.img";
    ScanRequest request;
    request.jobs = {scanjob::Deep(&card, ScanModeBoth), scanjob::Deep(&fixed, ScanModeBoth),
                    scanjob::Deep(&moved, ScanModeFileSystems)};
    MessageBoxCloser boxes;
    const int ends = page->EndsSeen();
    ASSERT_EQ(page->StartScanJobs(&engine, &request), 0);
    ASSERT_TRUE(WaitForEnd(ends));
    EXPECT_EQ(page->GoneSources(), (std::vector<std::wstring>{L"Scan Disk 4", L"Scan Image File C:\\no such folder\\moved.img"}));
    ASSERT_TRUE(PumpUntil([&] { return boxes.Closed() >= 1; }, 10000));
    // Every job still asked the engine: a damaged volume is scanned all the same.
    EXPECT_EQ(engine.ScanCallCount(), 3u);
    ASSERT_FALSE(boxes.Texts().empty());
    EXPECT_EQ(boxes.Texts()[0].find(L"Scan Disk 4, Scan Image File C:\\no such folder\\moved.img could not be read"), 0u)
        << filetypetest::Narrow(boxes.Texts()[0]);
}

// The cancel button is disabled while paused, but the command still reaches
// the page: the held worker goes on to its end instead of staying held.
TEST_F(ScanPageTest, CancelWhilePausedStillEndsTheScan) {
    scantest::RecordingScanEngine engine;
    scantest::StubVolume volume("F:");
    engine.bodies.push_back([](const scantest::ScanCall& call) {
        FileNode* root = scantest::AddRoot(call.result, "Fake0");
        scantest::OfferFound(call.sink, root, scantest::MakeFound("kept.doc", false, 1));
        while (!*call.cancel) call.sink->OnProgress(5);  // waits in the sink while paused
    });
    ScanSourceItem letter(SourceKindVolume);
    letter.volume.volumeSource = VolumeSourceLetter;
    letter.volume.driveLetter = L'F';
    engine.openable = {{"\\\\.\\F:", &volume}};
    ScanRequest request;
    request.jobs = {scanjob::Quick(&letter), scanjob::Quick(&letter)};
    const int ends = page->EndsSeen();
    ASSERT_TRUE(page->StartScan(&engine, &request));
    ASSERT_TRUE(PumpUntil([&] { return page->FoundCount() == 1; }));
    page->OnBtnPause(L"BtnScaningPause");
    ASSERT_TRUE(page->Paused());
    uitest::Pump(300);
    page->OnBtnCancel(L"BtnScaningCancel");
    ASSERT_TRUE(WaitForEnd(ends));
    EXPECT_FALSE(page->IsScanning());
    // Both jobs opened their own volume and made their call.
    std::vector<scantest::ScanCall> calls = engine.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].what, "OpenPartition");
    EXPECT_EQ(calls[1].what, "Scan");
    EXPECT_EQ(calls[1].volume, &volume);
    EXPECT_EQ(calls[2].what, "OpenPartition");
    EXPECT_TRUE(calls[3].cancelledAtCall);
    ASSERT_NE(module->ScanResult(), nullptr);
    EXPECT_EQ(module->ScanResult()->roots.size(), 1u);
}

TEST_F(ScanPageTest, RealEngineScansTheDemoDiskToItsEnd) {
    ASSERT_TRUE(testsupport::FixtureExists("demo/demo-disk.img"));
    IRecover* engine = module->Engine();
    ASSERT_NE(engine, nullptr);
    std::string path = testsupport::FixturePath("demo/demo-disk.img");
    VPartition* volumes = nullptr;
    engine->EnumPartitions(&path, &volumes);
    ASSERT_NE(volumes, nullptr);
    ASSERT_GE(volumes->partitions.size(), 1u);
    Partition* fat = volumes->partitions[0];

    // What the engine itself lists of the FAT volume.
    CRecoverScanResult* direct = nullptr;
    char cancel = 0;
    engine->Scan(fat, &direct, &cancel, nullptr);
    ASSERT_NE(direct, nullptr);
    ASSERT_EQ(direct->roots.size(), 1u);
    std::vector<std::string> expected;
    Describe(direct->roots[0], "", &expected);
    direct->Release();

    ScanSourceItem item(SourceKindVolume);
    item.volume.volumeSource = VolumeSourceImage;
    item.volume.imageFilePath = std::wstring(path.begin(), path.end());
    item.volume.partition = fat;
    ScanRequest request;
    // A quick job, then a deep one keeping only pictures.
    request.jobs = {scanjob::Quick(&item), scanjob::Deep(&item, ScanModeFileSystems)};
    request.fileSystems = scanjob::AllFileSystems();
    const int ends = page->EndsSeen();
    ASSERT_TRUE(page->StartScan(engine, &request));
    ASSERT_TRUE(WaitForEnd(ends));
    CRecoverScanResult* result = module->ScanResult();
    ASSERT_NE(result, nullptr);
    ASSERT_GE(result->roots.size(), 1u);
    std::vector<std::string> quick;
    Describe(result->roots[0], "", &quick);
    EXPECT_EQ(quick, expected);
    size_t files = 0;
    for (FileNode* root : result->roots) {
        std::vector<std::string> lines;
        Describe(root, "", &lines);
        for (const std::string& line : lines) files += line.back() != '/';
    }
    // Every file of the result was counted as it came in, deep ones too.
    EXPECT_EQ(page->FoundCount(), files);
    EXPECT_GT(result->roots.size(), 1u);

    // The same deep scan keeping only .jpg files: FAT's deep scan filters too.
    request.jobs = {scanjob::Deep(&item, ScanModeFileSystems)};
    request.extensions = {L".jpg"};
    const int ends2 = page->EndsSeen();
    ASSERT_TRUE(page->StartScan(engine, &request));
    ASSERT_TRUE(WaitForEnd(ends2));
    result = module->ScanResult();
    ASSERT_NE(result, nullptr);
    size_t jpgs = 0, others = 0;
    std::vector<const FileNode*> found;
    for (FileNode* root : result->roots) CollectFiles(root, &found);
    for (const FileNode* node : found) {
        std::wstring name = GetNodeNameText(node);
        for (wchar_t& c : name) c = static_cast<wchar_t>(::towlower(c));
        const bool jpg = name.size() > 4 && name.compare(name.size() - 4, 4, L".jpg") == 0;
        (jpg ? jpgs : others) += 1;
        EXPECT_TRUE(jpg) << filetypetest::Narrow(name);
    }
    EXPECT_GE(jpgs, 3u);
    EXPECT_EQ(others, 0u);
    EXPECT_EQ(page->FoundCount(), jpgs);
}

// A device deep scan through the real engine: paused at once it holds, it
// ends after resume, and one cancelled at once ends too.
TEST_F(ScanPageTest, RealDeepScanHoldsWhilePausedAndEndsOnCancel) {
    ASSERT_TRUE(testsupport::FixtureExists("demo/demo-disk.img"));
    IRecover* engine = module->Engine();
    ASSERT_NE(engine, nullptr);
    const std::string path = testsupport::FixturePath("demo/demo-disk.img");
    ScanSourceItem image(SourceKindImage);
    image.image.imagePath = std::wstring(path.begin(), path.end());
    ScanRequest request;
    request.jobs = {scanjob::Deep(&image, ScanModeBoth)};
    request.fileSystems = scanjob::AllFileSystems();
    int ends = page->EndsSeen();
    ASSERT_TRUE(page->StartScan(engine, &request));
    page->OnBtnPause(L"BtnScaningPause");
    ASSERT_TRUE(page->Paused());
    uitest::Pump(300);
    const unsigned held = page->FoundCount();
    uitest::Pump(1200);
    EXPECT_EQ(page->FoundCount(), held);
    EXPECT_EQ(page->EndsSeen(), ends);
    EXPECT_TRUE(page->IsScanning());
    page->OnBtnStart(L"BtnScaningStart");
    ASSERT_TRUE(WaitForEnd(ends));
    ASSERT_NE(module->ScanResult(), nullptr);
    size_t files = 0;
    for (FileNode* root : module->ScanResult()->roots) {
        std::vector<const FileNode*> found;
        CollectFiles(root, &found);
        files += found.size();
    }
    EXPECT_GE(files, 10u);
    EXPECT_EQ(page->FoundCount(), files);

    // Cancelled before it found anything, it may end with the "No Results" message.
    MessageBoxCloser boxes;
    ends = page->EndsSeen();
    ASSERT_TRUE(page->StartScan(engine, &request));
    page->OnBtnCancel(L"BtnScaningCancel");
    ASSERT_TRUE(WaitForEnd(ends));
    EXPECT_FALSE(page->IsScanning());
}
