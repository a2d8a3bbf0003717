// The scan page's window-free work: the found-file filter, the job names and
// each job's engine call with its arguments.
#include <gtest/gtest.h>

#include <memory>

#include "ScanFakes.h"
#include "model/ScanWork.h"
#include "model/ScanSourceItem.h"

using namespace scanwork;
using scantest::MakeFound;

// Checks the page's decisions through tables of inputs and expected results, with no device and no
// window. Filter rows go through SetTypes and then Accept. Name rows give JobName a source item
// and a translator, which stands in for a language file. Job rows go through RunJob with one
// shared context, and a recording engine keeps the calls that the test then compares. Volume
// builds the source items that both the name test and the job test use.
TEST(ScanFilter, SizesExtensionsAndDirectories) {
    // 10 * 2^30 bytes. The limit itself is still kept and one byte more is dropped, whether or not
    // types are chosen.
    const uint64_t tenGiB = 10737418240ull;
    struct Case {
        std::vector<std::wstring> types;
        const char* name;
        bool directory;
        uint64_t size;
        bool kept;
    } cases[] = {
        // No type chosen: everything up to 10 GiB.
        {{}, "a.bin", false, tenGiB, true},
        {{}, "a.bin", false, tenGiB + 1, false},
        {{}, "noext", false, 5, true},
        // A fixed-size carved type with an absurd size (the 2^64 - 2^31 cap).
        {{}, "f.mp3", false, 18446744071562067968ull, false},
        {{}, "f.mp3", false, 0x80000000ull, true},
        // Directories pass whatever their size and name.
        {{L".jpg"}, "DCIM", true, ~0ull, true},
        {{L".jpg"}, "folder.txt", true, 0, true},
        // The extension is from the last dot, compared in lower case.
        {{L".gz"}, "a.tar.gz", false, 10, true},
        {{L".gz"}, "a.tar", false, 10, false},
        {{L".JPG"}, "x.jpg", false, 10, true},
        {{L".JPG"}, "X.JPG", false, 10, true},
        {{L".jpg"}, "X.JpG", false, 10, true},
        {{L".jpg"}, "jpg", false, 10, false},     // a name without a dot
        {{L".jpg"}, "x.jpg.", false, 10, false},  // a trailing dot: the empty extension "."
        {{L".jpg"}, "x.jpeg", false, 10, false},
        {{L".jpg"}, "x.jpg", false, tenGiB + 1, false},
        {{L".doc", L".pdf"}, "r.PDF", false, 1, true},
        // A chosen list holding only empty names keeps no file.
        {{L""}, "x.jpg", false, 1, false},
    };
    for (const Case& c : cases) {
        // A new filter for each row, so that no row depends on the types of the one before.
        ScanFilter filter;
        filter.SetTypes(c.types);
        std::unique_ptr<FileNode> node(MakeFound(c.name, c.directory, c.size));
        EXPECT_EQ(filter.Accept(node.get()), c.kept) << c.name << " size " << c.size;
    }
    ScanFilter filter;
    EXPECT_FALSE(filter.Accept(nullptr));
    // A second request with other types replaces the first.
    filter.SetTypes({L".jpg"});
    // If the lists were merged, a.jpg would still be kept below.
    filter.SetTypes({L".png"});
    std::unique_ptr<FileNode> jpg(MakeFound("a.jpg", false, 1));
    EXPECT_FALSE(filter.Accept(jpg.get()));
}

TEST(ScanFilter, WideNames) {
    ScanFilter filter;
    filter.SetTypes({L".txt"});
    FileNode node;
    const wchar_t name[] = L"\u00e9t\u00e9.TXT";
    // The length is in bytes and leaves out the terminator: 8 wide characters take 16 bytes, less
    // 2 gives 14 for the 7 characters of the name.
    node.name.Append(name, sizeof name - sizeof(wchar_t));
    // Zero marks the bytes as two-byte characters; with 1 each byte would be a character of its
    // own.
    node.name.narrow = 0;
    node.directory = 0;
    node.size = 3;
    EXPECT_TRUE(filter.Accept(&node));
}

namespace {

// Sets only where the volume comes from. The caller fills in the field that this source needs,
// such as the letter or the parent disk, and owns the item.
std::unique_ptr<ScanSourceItem> Volume(int32_t source) {
    std::unique_ptr<ScanSourceItem> item(new ScanSourceItem(SourceKindVolume));
    item->volume.volumeSource = source;
    return item;
}

}  // namespace

TEST(ScanJobName, EachSourceKind) {
    std::unique_ptr<ScanSourceItem> disk(new ScanSourceItem(SourceKindDisk));
    disk->disk.diskNumber = 3;
    auto letter = Volume(VolumeSourceLetter);
    letter->volume.driveLetter = L'E';
    auto inImage = Volume(VolumeSourceImage);
    inImage->volume.imageFilePath = L"C:\\img\\card.img";
    auto ofDisk = Volume(VolumeSourceDisk);
    ofDisk->volume.parentDiskNumber = 2;
    auto ofSet = Volume(VolumeSourceDiskSet);
    // The disks are named first and then the images, joined without a separator, which gives "Disk
    // 1Disk 2Image File D:\m.img".
    ofSet->volume.setDiskNumbers = {1, 2};
    ofSet->volume.setImagePaths = {L"D:\\m.img"};
    std::unique_ptr<ScanSourceItem> image(new ScanSourceItem(SourceKindImage));
    // The percent sign in the path must come out as it is, so the path may only be an argument of
    // the format and never a format itself.
    image->image.imagePath = L"C:\\a 100%.img";
    std::unique_ptr<ScanSourceItem> set(new ScanSourceItem(SourceKindDiskSet));

    // Gives each key back as its own text, so the expected names show the built-in formats.
    const Translator untranslated = [](const wchar_t* key) { return std::wstring(key); };
    struct {
        const ScanSourceItem* item;
        const wchar_t* name;
    } cases[] = {
        {disk.get(), L"Scan Disk 3"},
        {letter.get(), L"Scan: E"},
        {inImage.get(), L"Scan Image File C:\\img\\card.img"},
        {ofDisk.get(), L"Scan Disk 2"},
        {ofSet.get(), L"Scan Rain Disk 1Disk 2Image File D:\\m.img"},
        {image.get(), L"Scan Image File C:\\a 100%.img"},
        {set.get(), L""},
    };
    for (const auto& c : cases) EXPECT_EQ(JobName(*c.item, untranslated), c.name);

    // Translations are used when they hold the one conversion they need; a
    // hostile or broken one falls back to the untranslated format.
    const Translator german = [](const wchar_t* key) -> std::wstring {
        const std::wstring k(key);
        // "%%" prints one percent sign and does not count as a conversion, so this text is
        // accepted and disk 3 gives "(100%)".
        if (k == L"Scan Disk %d") return L"Datentr\u00e4ger %d (100%%) scannen";
        // Formatting a character with %s would read it as a pointer, so this text must be refused
        // before it is used.
        if (k == L"Scan: %c") return L"Scan %s %s";  // wrong kind, twice
        if (k == L"Scan Image File %s") return L"Abbild";  // no conversion
        // The parts of a set are translated one by one: the disks become "Platte", while the words
        // that have no translation here stay as they are.
        if (k == L"Disk %d") return L"Platte %d";
        return k;
    };
    EXPECT_EQ(JobName(*disk, german), L"Datentr\u00e4ger 3 (100%) scannen");
    EXPECT_EQ(JobName(*letter, german), L"Scan: E");
    EXPECT_EQ(JobName(*image, german), L"Scan Image File C:\\a 100%.img");
    EXPECT_EQ(JobName(*ofSet, german), L"Scan Rain Platte 1Platte 2Image File D:\\m.img");
}

TEST(ScanJobCall, EachSourceReachesTheEngineAsItsKindSays) {
    scantest::RecordingScanEngine engine;
    // Two volumes, so that a row can tell the volume an item already held from one that the job
    // opened by its letter.
    scantest::StubVolume held("held"), opened("opened");
    // Only F: is listed, so opening G: fails and its job has to end as skipped.
    engine.openable = {{"\\\\.\\F:", &opened}};
    CRecoverScanResult* result = nullptr;
    char cancel = 0;
    IRecoverSink sink;
    FileSystemTypeSet fileSystems = {0, 1, 4};
    RawTypeSettings raw;
    JobContext context;
    context.engine = &engine;
    context.result = &result;
    context.cancel = &cancel;
    context.sink = &sink;
    context.fileSystems = &fileSystems;
    context.rawSettings = &raw;
    context.freeSpaceOnly = 1;

    auto withVolume = Volume(VolumeSourceDisk);
    withVolume->volume.partition = &held;
    auto letterF = Volume(VolumeSourceLetter);
    letterF->volume.driveLetter = L'F';
    auto letterG = Volume(VolumeSourceLetter);  // cannot be opened
    letterG->volume.driveLetter = L'G';
    auto imageVolumeWithout = Volume(VolumeSourceImage);  // no engine volume
    std::unique_ptr<ScanSourceItem> disk(new ScanSourceItem(SourceKindDisk));
    disk->disk.diskNumber = 1;
    std::unique_ptr<ScanSourceItem> image(new ScanSourceItem(SourceKindImage));
    image->image.imagePath = L"C:\\scans\\card.img";
    std::unique_ptr<ScanSourceItem> foreignImage(new ScanSourceItem(SourceKindImage));
    // The engine takes narrow paths, and this one cannot be converted, so the job is skipped
    // without a scan call.
    foreignImage->image.imagePath = L"C:\\\u4e2d\u6587.img";  // not in code page 1252
    std::unique_ptr<ScanSourceItem> set(new ScanSourceItem(SourceKindDiskSet));

    struct Case {
        ScanJob job;
        JobCall call;
        const char* what;  // null: no scan call
        Partition* volume;
        const char* path;
        // -1 fills the rows whose mode is not compared: the quick scans and the skipped jobs.
        int32_t mode;
    } cases[] = {
        {scanjob::Quick(withVolume.get()), kQuickScan, "Scan", &held, "", -1},
        {scanjob::Deep(withVolume.get(), ScanModeBoth), kDeepScan, "AdvanceScan", &held, "", ScanModeBoth},
        {scanjob::Quick(letterF.get()), kQuickScan, "Scan", &opened, "", -1},
        {scanjob::Deep(letterF.get(), ScanModeSignatures), kDeepScan, "AdvanceScan", &opened, "", 1},
        {scanjob::Quick(letterG.get()), kSkipped, nullptr, nullptr, "", -1},
        {scanjob::Quick(imageVolumeWithout.get()), kSkipped, nullptr, nullptr, "", -1},
        // A disk ignores the quick flag: always the device scan in the job's mode.
        {scanjob::Quick(disk.get()), kDeviceScan, "AdvanceScanDevice", nullptr, "\\\\.\\PhysicalDrive1",
         ScanModeFileSystems},
        {scanjob::Deep(disk.get(), ScanModeSignatures), kDeviceScan, "AdvanceScanDevice", nullptr,
         "\\\\.\\PhysicalDrive1", 1},
        {scanjob::Deep(image.get(), ScanModeBoth), kDeviceScan, "AdvanceScanDevice", nullptr,
         "C:\\scans\\card.img", 2},
        {scanjob::Deep(foreignImage.get(), ScanModeBoth), kSkipped, nullptr, nullptr, "", -1},
        {scanjob::Deep(set.get(), ScanModeBoth), kSkipped, nullptr, nullptr, "", -1},
        {ScanJob(), kSkipped, nullptr, nullptr, "", -1},
    };
    for (const Case& c : cases) {
        // The engine is shared by all rows, so its record is emptied to leave only this job's
        // calls.
        engine.calls.clear();
        EXPECT_EQ(RunJob(c.job, context), c.call) << scanjob::Describe(c.job).c_str();
        std::vector<scantest::ScanCall> scans;
        // A lettered volume is opened before it is scanned. Leaving the open calls out lets each
        // row expect exactly one scan call or none.
        for (const auto& call : engine.Calls())
            if (call.what != "OpenPartition") scans.push_back(call);
        if (!c.what) {
            EXPECT_TRUE(scans.empty());
            continue;
        }
        // Stops the test here if the count is wrong, because the next line reads the first
        // element.
        ASSERT_EQ(scans.size(), 1u);
        const scantest::ScanCall& s = scans[0];
        EXPECT_EQ(s.what, c.what);
        EXPECT_EQ(s.volume, c.volume);
        EXPECT_EQ(s.path, c.path);
        // Addresses are compared, not contents: the engine must write to the caller's own result
        // pointer and watch the caller's own cancel flag, or a cancel would not reach the scan.
        EXPECT_EQ(s.result, &result);
        EXPECT_EQ(s.cancel, &cancel);
        EXPECT_EQ(s.sink, &sink);
        // The quick scan is not checked for a mode, file systems or raw settings; both kinds of
        // advanced scan must get them from the job and the context.
        if (s.what != "Scan") {
            EXPECT_EQ(s.mode, c.mode);
            EXPECT_EQ(s.fileSystems, &fileSystems);
            EXPECT_EQ(s.raw, &raw);
        }
        if (s.what == "AdvanceScan") EXPECT_TRUE(s.freeSpaceOnly);
    }
    // Each job of a lettered volume opens its own volume.
    engine.calls.clear();
    RunJob(scanjob::Quick(letterF.get()), context);
    RunJob(scanjob::Quick(letterF.get()), context);
    int opens = 0;
    // The comparison counts as 1 or 0, so the sum is the number of times F: was opened.
    for (const auto& call : engine.Calls()) opens += call.what == "OpenPartition" && call.path == "\\\\.\\F:";
    EXPECT_EQ(opens, 2);
    // The opened volume is not stored in the item, which is why the second run had to open it
    // again.
    EXPECT_EQ(letterF->volume.partition, nullptr);
    // Without an engine nothing is called.
    context.engine = nullptr;
    // The same job ran in the first row of the table, so the missing engine is the only reason for
    // skipping it.
    EXPECT_EQ(RunJob(scanjob::Quick(withVolume.get()), context), kSkipped);
}
