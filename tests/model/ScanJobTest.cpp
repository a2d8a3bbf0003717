// The jobs, file systems and scan scope the wizard builds for the scanning page.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/ScanJob.h"

namespace {

// Integers of section "Dovrane"; a key not set answers the default.
class IntSettings : public ISettingsService {
public:
    HRESULT STREL_CALL QueryInterface(REFGUID, void**) override { return E_NOTIMPL; }
    // The count is a constant because the tests keep this object on the stack; a Release must not
    // destroy it.
    ULONG STREL_CALL AddRef() override { return 1; }
    ULONG STREL_CALL Release() override { return 1; }
    // Answers the default whatever is stored, so values set by a test are visible through GetInt
    // alone.
    int STREL_CALL GetKeyInt(LPCWSTR, int d, int) override { return d; }
    HRESULT STREL_CALL SetKeyInt(LPCWSTR, int, int) override { return S_OK; }
    // Writes an empty string so that a caller reads a terminated buffer.
    HRESULT STREL_CALL GetString(LPCWSTR, LPWSTR b, int, int) override { b[0] = 0; return S_OK; }
    HRESULT STREL_CALL SetString(LPCWSTR, LPCWSTR, int) override { return S_OK; }
    HRESULT STREL_CALL ShowDialog(int, int) override { return S_OK; }
    HRESULT STREL_CALL Reserved9() override { return S_OK; }
    // Section and key are joined with a slash, so the value of NTFS in section Dovrane is stored
    // as Dovrane/NTFS. The section is part of the key, which lets a test show that the same name
    // elsewhere has no effect. The last two arguments are ignored.
    int STREL_CALL GetInt(LPCWSTR section, LPCWSTR key, int d, int, int) override {
        auto it = values.find(std::wstring(section) + L"/" + key);
        return it == values.end() ? d : it->second;
    }
    // Reports success but stores nothing; the map changes only when a test fills it.
    HRESULT STREL_CALL SetInt(LPCWSTR, LPCWSTR, int, int, int) override { return S_OK; }
    HRESULT STREL_CALL GetSectionString(LPCWSTR, LPCWSTR, LPWSTR b, int, int, int) override { b[0] = 0; return S_OK; }
    HRESULT STREL_CALL SetSectionString(LPCWSTR, LPCWSTR, LPCWSTR, int, int) override { return S_OK; }
    HRESULT STREL_CALL OpenOnlineHelp() override { return S_OK; }
    HRESULT STREL_CALL CheckForUpdates() override { return S_OK; }

    std::map<std::wstring, int> values;
};

// Turns jobs into readable lines, so that a failed comparison prints which jobs differ.
std::vector<std::wstring> Texts(const std::vector<ScanJob>& jobs) {
    std::vector<std::wstring> texts;
    for (const ScanJob& job : jobs) texts.push_back(scanjob::Describe(job));
    return texts;
}

}  // namespace

// A disk with two volumes, an image file, a lone volume and a disk set, each
// scanned from the drive page in both modes and every scan type.
TEST(ScanRequest, DriveScanJobsBySourceModeAndScanType) {
    ScanSourceItem disk(SourceKindDisk), image(SourceKindImage), set(SourceKindDiskSet);
    ScanSourceItem* first = new ScanSourceItem(SourceKindVolume);
    ScanSourceItem* second = new ScanSourceItem(SourceKindVolume);
    disk.disk.diskVolumes = {first, second};
    ScanSourceItem volume(SourceKindVolume);
    // Taken from the disk itself, so the expected jobs for first and second also check that the
    // volumes come through in their order.
    const std::vector<ScanSourceItem*> diskChildren = disk.Children();

    struct Case {
        const char* what;
        ScanSourceItem* source;
        std::vector<ScanSourceItem*> children;
        bool simple;
        int scanType;
        std::vector<ScanJob> jobs;
    };
    using namespace scanjob;
    // In the table, Deep with 0 searches structures, 1 signatures and 2 both. Simple mode
    // overrides the scan type: a disk with kUndelete gets the same jobs as with kAll. The order
    // depends on the source: a disk is scanned deep before its volumes get their quick scans,
    // while a lone volume has its quick scan first. A disk set or a null source gives no jobs.
    const Case cases[] = {
        {"disk, all: deep both, then each volume quick", &disk, diskChildren, false, kAll,
         {Deep(&disk, 2), Quick(first), Quick(second)}},
        {"disk, undelete: quick, no volumes", &disk, diskChildren, false, kUndelete, {Quick(&disk)}},
        {"disk, format: structures only", &disk, diskChildren, false, kFormat, {Deep(&disk, 0)}},
        {"disk, raw: signatures only", &disk, diskChildren, false, kRaw, {Deep(&disk, 1)}},
        {"disk, simple: deep both and the volumes", &disk, diskChildren, true, kUndelete,
         {Deep(&disk, 2), Quick(first), Quick(second)}},
        {"image file, raw", &image, {}, false, kRaw, {Deep(&image, 1)}},
        {"image file, simple, no volumes", &image, {}, true, kRaw, {Deep(&image, 2)}},
        {"volume, raw", &volume, {}, false, kRaw, {Deep(&volume, 1)}},
        {"volume, undelete", &volume, {}, false, kUndelete, {Quick(&volume)}},
        {"volume, format", &volume, {}, false, kFormat, {Deep(&volume, 0)}},
        {"volume, all: quick then deep both", &volume, {}, false, kAll, {Quick(&volume), Deep(&volume, 2)}},
        {"volume, simple", &volume, {}, true, kFormat, {Quick(&volume), Deep(&volume, 2)}},
        {"disk set: nothing to scan", &set, {}, true, kAll, {}},
        {"no selection", nullptr, {}, false, kAll, {}},
    };
    for (const Case& c : cases) {
        const std::vector<ScanJob> jobs = DriveScanJobs(c.source, c.children, c.simple, c.scanType);
        EXPECT_EQ(Texts(jobs), Texts(c.jobs)) << c.what;
        // The texts above explain a failure; this comparison of the jobs themselves is the one
        // that settles source and order.
        EXPECT_TRUE(jobs == c.jobs) << c.what << ": the same sources in the same order";
    }
}

// JobsPerSource makes a single job for each source and skips null entries. With kAll a volume gets
// just the deep scan here, whereas DriveScanJobs gives it a quick one as well.
TEST(ScanRequest, NextOnTheDrivePageAndRemovableMedia) {
    ScanSourceItem a(SourceKindVolume), b(SourceKindDisk), c(SourceKindVolume);
    using namespace scanjob;
    EXPECT_TRUE(JobsPerSource({&a, &b}, kUndelete) == (std::vector<ScanJob>{Quick(&a), Quick(&b)}));
    EXPECT_TRUE(JobsPerSource({&a, nullptr, &b}, kAll) == (std::vector<ScanJob>{Deep(&a, 2), Deep(&b, 2)}));
    EXPECT_TRUE(JobsPerSource({&b}, kRaw) == (std::vector<ScanJob>{Deep(&b, 1)}));
    EXPECT_TRUE(JobsPerSource({}, kRaw).empty());

    // Disks get a deep scan for both structures and signatures, volumes a quick one. The first
    // list holds the disks.
    EXPECT_TRUE(RemovableJobs({&b}, {&a, &c}) == (std::vector<ScanJob>{Deep(&b, 2), Quick(&a), Quick(&c)}))
        << "disks first, then their volumes";
    EXPECT_TRUE(RemovableJobs({}, {}).empty());
}

// A file system is left out when its key holds 1; a missing key or a 2 keeps it. One key can
// govern several codes: NTFS takes out 4, EXTX takes out 7, 8 and 9. For ScanAllFile, a missing
// key, 0 and 1 mean all files, and other values such as 2 or -5 limit the scan to free space.
TEST(ScanRequest, FileSystemsAndScanScopeFromTheSettings) {
    using FS = FileSystemTypeSet;
    struct Case {
        const char* what;
        std::map<std::wstring, int> values;
        FS fileSystems;
        uint8_t freeSpaceOnly;
    } cases[] = {
        {"nothing stored: every file system, all files", {}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}, 0},
        {"NTFS off", {{L"Dovrane/NTFS", 1}}, {0, 1, 2, 3, 6, 7, 8, 9, 10}, 0},
        {"stored on (2) and off (1)",
         {{L"Dovrane/EXTX", 2}, {L"Dovrane/FAT12", 1}, {L"Dovrane/nexFAT", 1}, {L"Dovrane/ISO9660", 1}},
         {1, 2, 4, 6, 7, 8, 9},
         0},
        {"EXTX off takes its three codes", {{L"Dovrane/EXTX", 1}}, {0, 1, 2, 3, 4, 6, 10}, 0},
        {"every key off",
         {{L"Dovrane/FAT12", 1}, {L"Dovrane/FAT16", 1}, {L"Dovrane/FAT32", 1}, {L"Dovrane/nexFAT", 1},
          {L"Dovrane/NTFS", 1}, {L"Dovrane/HFSPLUS", 1}, {L"Dovrane/EXTX", 1}, {L"Dovrane/ISO9660", 1}},
         {},
         0},
        {"another section's key counts for nothing", {{L"Other/NTFS", 1}}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}, 0},
        {"deleted files only (2): free space", {{L"Dovrane/ScanAllFile", 2}}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}, 1},
        {"all files (1)", {{L"Dovrane/ScanAllFile", 1}}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}, 0},
        {"ScanAllFile 0", {{L"Dovrane/ScanAllFile", 0}}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}, 0},
        {"ScanAllFile other", {{L"Dovrane/ScanAllFile", -5}}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}, 1},
    };
    for (const Case& c : cases) {
        // New settings per case, so that no stored key carries over to the next.
        IntSettings settings;
        settings.values = c.values;
        EXPECT_EQ(scanjob::FileSystemsFromSettings(&settings), c.fileSystems) << c.what;
        EXPECT_EQ(scanjob::FreeSpaceOnlyFromSettings(&settings), c.freeSpaceOnly) << c.what;
    }
    // A missing service differs from a service with nothing stored: the first gives an empty set,
    // the second the full one.
    EXPECT_TRUE(scanjob::FileSystemsFromSettings(nullptr).empty()) << "no settings service";
    EXPECT_EQ(scanjob::FreeSpaceOnlyFromSettings(nullptr), 0);
    // The full set equals the one used when nothing is stored. Code 5 is not part of it.
    EXPECT_EQ(scanjob::AllFileSystems(), (FS{0, 1, 2, 3, 4, 6, 7, 8, 9, 10}));
}

// Maps a category to the names of its type classes. Documents cover two classes, and their order
// is checked too. A category without classes, such as kRemovable, and an unknown number such as -1
// both give an empty list.
TEST(ScanRequest, CategoryClasses) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(scanjob::CategoryClasses(scanjob::kPictures), V{L"Picture"});
    EXPECT_EQ(scanjob::CategoryClasses(scanjob::kEmail), V{L"Email"});
    EXPECT_EQ(scanjob::CategoryClasses(scanjob::kDocuments), (V{L"Microsoft Office", L"Document"}));
    EXPECT_TRUE(scanjob::CategoryClasses(scanjob::kRemovable).empty());
    EXPECT_TRUE(scanjob::CategoryClasses(-1).empty());
}
