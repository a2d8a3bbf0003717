// The image copier on real image files and on volumes of the test's own:
// byte-identical copies, start codes, chunking, allocation fall-back, read
// failures, pause and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

#include "EngineLibrary.h"
#include "TestSupport.h"
#include "model/ImageCreator.h"
#include "model/ScanSourceItem.h"

namespace {

// Widens char by char, so it is right for ASCII paths only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Collects what the copier reports from its worker thread. The two counters are atomic, but the
// vectors have no lock, so tests read them only after WaitEnd or Stop has returned. Where a copy
// starts, the Recorder is declared before the copier and so outlives it.
struct Recorder : CImageCreator::IImageCreateNotify {
    std::atomic<int> starts{0}, ends{0};
    std::vector<uint64_t> progress;
    std::vector<int> errors;
    // A manual-reset event stays set once signalled, so a WaitEnd that comes after the end returns
    // at once, however often it is called.
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Recorder() { CloseHandle(ended); }
    void OnStart() override { ++starts; }
    void OnProgress(uint64_t bytes) override { progress.push_back(bytes); }
    void OnError(int code) override { errors.push_back(code); }
    void OnEnd() override {
        // Counted before the event is set, so a test woken by WaitEnd already sees this end in the
        // count.
        ++ends;
        SetEvent(ended);
    }
    bool WaitEnd(DWORD ms = 20000) { return WaitForSingleObject(ended, ms) == WAIT_OBJECT_0; }
};

// A volume whose byte i is a function of i; reads can fail or hold.
class PatternVolume : public Partition {
public:
    explicit PatternVolume(uint64_t length) { property.length = length; }
    // A test creates the release event and hands it over; the volume closes it.
    ~PatternVolume() override {
        if (release) CloseHandle(release);
    }
    // The byte depends on the offset alone, so a test can work out any expected byte without
    // keeping a second copy. Offset 0 gives 0 and offset 1 gives 187.
    static uint8_t At(uint64_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13); }
    PartProperty* GetProperty() override { return &property; }
    // The position is given in sectors of 512 bytes, but count and got are in bytes.
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        reads.push_back(count);
        // Counted before the wait below, so a test that polls this atomic knows the worker has
        // entered the read and is held there.
        ++readCount;
        if (release) WaitForSingleObject(release, INFINITE);
        uint64_t at = first * 512;
        // Tests whether [at, at + count) overlaps the failing range. The 4 MiB chunk at 4 MiB with
        // failAt at 5 MiB + 1024 does: it ends at 8 MiB and starts before failEnd.
        if (failAt != ~0ull && at + count > failAt && at < failEnd) {
            // In that example 1 MiB + 1024 good bytes are delivered ahead of the failure. A read
            // that starts inside the range delivers none.
            uint32_t part = at < failAt ? static_cast<uint32_t>(failAt - at) : 0;
            Fill(at, buffer, part);
            *got = part;
            return false;
        }
        Fill(at, buffer, count);
        *got = count;
        return true;
    }
    static void Fill(uint64_t at, void* buffer, uint32_t count) {
        uint8_t* b = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < count; ++i) b[i] = At(at + i);
    }
    PartProperty property;
    std::vector<uint32_t> reads;
    std::atomic<int> readCount{0};
    // Reads that touch [failAt, failEnd) fail, delivering the bytes before failAt.
    uint64_t failAt = ~0ull;
    // Left at its default, everything from failAt on fails.
    uint64_t failEnd = ~0ull;
    HANDLE release = nullptr;  // reads wait for it when set
};

class ImageCopy : public ::testing::Test {
protected:
    void SetUp() override {
        // The copier refuses a target that already exists, so an image left by an earlier run has
        // to go first.
        image = testsupport::ScratchPath("copy.img");
        DeleteFileA(image.c_str());
    }
    void TearDown() override {
        // The allocator hook is static and shared by all copiers. TearDown also runs after a
        // failed assertion, so a refusing allocator does not leak into the next test.
        CImageCreator::allocateBuffer = std::malloc;
        DeleteFileA(image.c_str());
    }
    std::string image;
};

// The 64-bit type lets sums such as 10 * kMiB + 512 be compared directly with file sizes and
// progress values.
const uint64_t kMiB = 1 << 20;

TEST_F(ImageCopy, FileCopyIsByteIdenticalInFourMebibyteChunks) {
    std::string source = testsupport::FixturePath("imagecopy/fat16.img");
    std::vector<uint8_t> original = testsupport::ReadWholeFile(source);
    ASSERT_EQ(original.size(), 10 * kMiB + 512);
    Recorder r;
    {
        CImageCreator copier;
        ASSERT_EQ(copier.CreateFromFile(Wide(source), Wide(image), &r), CImageCreator::kStarted);
        ASSERT_TRUE(r.WaitEnd());
    }
    EXPECT_EQ(r.starts, 1);
    EXPECT_EQ(r.ends, 1);
    EXPECT_TRUE(r.errors.empty());
    // Progress reports the total copied so far, not the size of each chunk: two chunks of 4 MiB,
    // then the remaining 2 MiB + 512.
    EXPECT_EQ(r.progress, (std::vector<uint64_t>{4 * kMiB, 8 * kMiB, 10 * kMiB + 512}));
    EXPECT_TRUE(testsupport::ReadWholeFile(image) == original);
    // The source is only read.
    EXPECT_TRUE(testsupport::ReadWholeFile(source) == original);
}

TEST_F(ImageCopy, VolumeCopyChunksProgressAndBytes) {
    PatternVolume volume(10 * kMiB + 512);
    Recorder r;
    {
        CImageCreator copier;
        ASSERT_EQ(copier.CreateFromPartition(&volume, Wide(image), &r), CImageCreator::kStarted);
        ASSERT_TRUE(r.WaitEnd());
    }
    // The last read asks for just what is left, 2 MiB + 512 bytes or 4097 sectors, and does not
    // run past the volume's length.
    EXPECT_EQ(volume.reads, (std::vector<uint32_t>{4 * kMiB, 4 * kMiB, 2 * kMiB + 512}));
    EXPECT_EQ(r.progress, (std::vector<uint64_t>{4 * kMiB, 8 * kMiB, 10 * kMiB + 512}));
    EXPECT_EQ(r.ends, 1);
    std::vector<uint8_t> copy = testsupport::ReadWholeFile(image);
    ASSERT_EQ(copy.size(), 10 * kMiB + 512);
    for (size_t i = 0; i < copy.size(); ++i)
        if (copy[i] != PatternVolume::At(i)) FAIL() << "byte " << i;
}

TEST_F(ImageCopy, EngineVolumeOfAnImageCopiesItsByteRange) {
    IRecover* engine = LoadEngineLibrary();
    ASSERT_NE(engine, nullptr);
    std::string disk = testsupport::FixturePath("imagecopy/disk.img");
    VPartition* list = nullptr;
    ASSERT_TRUE(engine->EnumPartitions(&disk, &list));
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->partitions.empty());
    Partition* volume = list->partitions[0];
    PartProperty* property = volume->GetProperty();
    // The partition begins at sector 2048, 1048576 bytes into the image, so a copy wrongly taken
    // from the start of the disk would not match below.
    ASSERT_EQ(property->start, 2048u * 512);
    ASSERT_GT(property->length, 0u);
    Recorder r;
    {
        CImageCreator copier;
        ASSERT_EQ(copier.CreateFromPartition(volume, Wide(image), &r), CImageCreator::kStarted);
        ASSERT_TRUE(r.WaitEnd());
    }
    EXPECT_TRUE(r.errors.empty());
    std::vector<uint8_t> whole = testsupport::ReadWholeFile(disk);
    // Checked before the iterators are formed: a range past the end of the file would make them
    // invalid.
    ASSERT_LE(property->start + property->length, whole.size());
    std::vector<uint8_t> expected(whole.begin() + property->start,
                                  whole.begin() + property->start + property->length);
    EXPECT_TRUE(testsupport::ReadWholeFile(image) == expected);
    // Ties the two fixtures together: the partition inside disk.img starts with the bytes of
    // fat16.img, so one cannot be regenerated without the other.
    EXPECT_TRUE(testsupport::ReadWholeFile(testsupport::FixturePath("imagecopy/fat16.img")) ==
                std::vector<uint8_t>(expected.begin(), expected.begin() + 10 * kMiB + 512));
}

// Every call here must be turned down before a worker starts. The order of the steps matters,
// since an image left in place would turn the later answers into kNoImage.
TEST_F(ImageCopy, StartCodes) {
    std::string source = testsupport::FixturePath("imagecopy/fat16.img");
    CImageCreator copier;
    Recorder r;

    // A missing source leaves no empty image behind.
    EXPECT_EQ(copier.CreateFromFile(Wide(source + ".missing"), Wide(image), &r), CImageCreator::kNoSource);
    EXPECT_EQ(GetFileAttributesA(image.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(copier.CreateFromPartition(nullptr, Wide(image), &r), CImageCreator::kNoSource);

    // An existing image file is never touched.
    std::vector<uint8_t> mine(3000, 0x5a);
    // Known content of 3000 bytes, so that truncation as well as overwriting would show in the
    // comparison.
    testsupport::WriteWholeFile(image, mine);
    PatternVolume volume(64 * 1024);
    EXPECT_EQ(copier.CreateFromFile(Wide(source), Wide(image), &r), CImageCreator::kNoImage);
    EXPECT_EQ(copier.CreateFromPartition(&volume, Wide(image), &r), CImageCreator::kNoImage);
    EXPECT_TRUE(testsupport::ReadWholeFile(image) == mine);
    DeleteFileA(image.c_str());

    // More than the image's drive can hold.
    PatternVolume huge(1ull << 60);
    EXPECT_EQ(copier.CreateFromPartition(&huge, Wide(image), &r), CImageCreator::kNoSpace);
    EXPECT_EQ(GetFileAttributesA(image.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(huge.reads.empty());

    std::string sparse = testsupport::ScratchPath("sparse.bin");
    HANDLE h = CreateFileA(sparse.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    // 15 TiB, reached by moving the end of the file and without writing data.
    end.QuadPart = 15ll << 40;
    bool grown = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    // The file system may refuse such a length, and a drive with that much room would really start
    // the copy, so the check runs only when the answer has to be kNoSpace.
    if (grown && FreeBytesForFile(Wide(image)) < (15ull << 40)) {
        EXPECT_EQ(copier.CreateFromFile(Wide(sparse), Wide(image), &r), CImageCreator::kNoSpace);
        EXPECT_EQ(GetFileAttributesA(image.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    DeleteFileA(sparse.c_str());
    // A refused start sends no notice at all, so a caller must go by the return code and not wait
    // for OnEnd.
    EXPECT_EQ(r.starts, 0);
    EXPECT_EQ(r.ends, 0);
}

// The limit itself is granted: a request of 4 MiB is refused and one of exactly 1 MiB succeeds,
// which gives the chunk size expected below.
void* RefuseOverOneMebibyte(size_t size) { return size > (1u << 20) ? nullptr : std::malloc(size); }
void* RefuseAll(size_t) { return nullptr; }

TEST_F(ImageCopy, BufferFallsBackToSmallerChunks) {
    CImageCreator::allocateBuffer = RefuseOverOneMebibyte;
    PatternVolume volume(3 * kMiB + 1024);
    Recorder r;
    {
        CImageCreator copier;
        ASSERT_EQ(copier.CreateFromPartition(&volume, Wide(image), &r), CImageCreator::kStarted);
        ASSERT_TRUE(r.WaitEnd());
    }
    EXPECT_EQ(volume.reads, (std::vector<uint32_t>{kMiB, kMiB, kMiB, 1024}));
    EXPECT_EQ(testsupport::ReadWholeFile(image).size(), 3 * kMiB + 1024);
}

TEST_F(ImageCopy, NoBufferReportsErrorFourAndCopiesNothing) {
    CImageCreator::allocateBuffer = RefuseAll;
    PatternVolume volume(kMiB);
    Recorder r;
    {
        CImageCreator copier;
        // The missing buffer is not a start code: the start succeeds, and the failure arrives
        // later through OnError, still followed by one OnEnd.
        ASSERT_EQ(copier.CreateFromPartition(&volume, Wide(image), &r), CImageCreator::kStarted);
        ASSERT_TRUE(r.WaitEnd());
    }
    EXPECT_EQ(r.errors, std::vector<int>{CImageCreator::kErrorNoBuffer});
    EXPECT_EQ(r.ends, 1);
    EXPECT_TRUE(volume.reads.empty());
    EXPECT_TRUE(testsupport::ReadWholeFile(image).empty());
}

// A source with bad sectors in the middle is copied to its end: the chunk that
// fails is read again sector by sector, the sectors that still fail are zeros
// in an image of full size, and a log beside the image lists them.
TEST_F(ImageCopy, UnreadableSectorsBecomeZerosInAWholeImageAndAreListed) {
    const std::string log = image + ".unreadable.txt";
    // TearDown removes only the image, so the test clears the log itself; an old one could satisfy
    // the checks below.
    DeleteFileA(log.c_str());
    const struct {
        const char* what;
        // The range is in bytes and half open, while the log counts sectors: 5 MiB + 1024 is
        // 5243904, divided by 512 is 10242, and three sectors end at 10244.
        uint64_t failAt, failEnd;
        uint64_t unreadable;
        const char* listed;
    } cases[] = {
        // Three sectors inside the second chunk, the first read delivering the bytes before them.
        {"a run of three", 5 * kMiB + 1024, 5 * kMiB + 1024 + 3 * 512, 3, "10242-10244\r\n3 sectors in all.\r\n"},
        // The last sector of the source.
        {"the last sector", 10 * kMiB - 512, 10 * kMiB, 1, "20479\r\n1 sectors in all.\r\n"},
        // Every sector from the start on.
        {"the whole source", 0, ~0ull, 20480, "0-20479\r\n20480 sectors in all.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(image.c_str());
        DeleteFileA(log.c_str());
        PatternVolume volume(10 * kMiB);
        // The log's first line names the source by this path.
        volume.property.path = "\\\\.\\PhysicalDrive3";
        volume.failAt = c.failAt;
        volume.failEnd = c.failEnd;
        Recorder r;
        CImageCreator copier;
        ASSERT_EQ(copier.CreateFromPartition(&volume, Wide(image), &r), CImageCreator::kStarted);
        // Longer than the default because the failing chunks are read again one sector at a time,
        // up to 20480 single reads when the whole source fails.
        ASSERT_TRUE(r.WaitEnd(60000));
        // Sectors that cannot be read do not count as an error of the copy; they show only in the
        // sector count and the log, and progress runs as for a healthy source.
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.ends, 1);
        EXPECT_EQ(r.progress, (std::vector<uint64_t>{4 * kMiB, 8 * kMiB, 10 * kMiB}));
        EXPECT_EQ(copier.UnreadableSectors(), c.unreadable);
        EXPECT_EQ(copier.UnreadableLog(), Wide(log));
        std::vector<uint8_t> copy = testsupport::ReadWholeFile(image);
        ASSERT_EQ(copy.size(), 10 * kMiB) << "full size";
        for (size_t i = 0; i < copy.size(); ++i) {
            const bool bad = i >= c.failAt && i < c.failEnd;
            if (copy[i] != (bad ? 0 : PatternVolume::At(i))) FAIL() << "byte " << i;
        }
        std::vector<uint8_t> listed = testsupport::ReadWholeFile(log);
        const std::string text(listed.begin(), listed.end());
        // A find result of 0 means the text begins with this sentence; the list after it may stand
        // anywhere.
        EXPECT_EQ(text.find("Sectors of 512 bytes that could not be read from \\\\.\\PhysicalDrive3"), 0u) << text;
        EXPECT_NE(text.find(c.listed), std::string::npos) << text;
    }
    DeleteFileA(log.c_str());

    // A healthy source makes no log.
    DeleteFileA(image.c_str());
    PatternVolume healthy(2 * kMiB);
    Recorder r;
    CImageCreator copier;
    ASSERT_EQ(copier.CreateFromPartition(&healthy, Wide(image), &r), CImageCreator::kStarted);
    ASSERT_TRUE(r.WaitEnd());
    EXPECT_EQ(copier.UnreadableSectors(), 0u);
    EXPECT_TRUE(copier.UnreadableLog().empty());
    // The log was deleted just before this copy, so a file here could only come from the healthy
    // run.
    EXPECT_EQ(GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ImageCopy, StopInsideAHeldReadReturnsPromptlyWithOneEnd) {
    PatternVolume volume(10 * kMiB);
    // Created unsignalled, so the worker stays inside its first read until the test sets the
    // event.
    volume.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Recorder r;
    {
        CImageCreator copier;
        ASSERT_EQ(copier.CreateFromPartition(&volume, Wide(image), &r), CImageCreator::kStarted);
        while (volume.readCount == 0) Sleep(1);
        DWORD before = GetTickCount();
        // Stop has to return while the read is still held. It cannot wait for the worker to come
        // back, and the end notice is already out when it returns.
        EXPECT_EQ(copier.Stop(), 1);
        DWORD took = GetTickCount() - before;
        EXPECT_LT(took, 1500u);
        EXPECT_EQ(r.ends, 1);
        // A second Stop gives the same answer and sends no second end notice.
        EXPECT_EQ(copier.Stop(), 1);
        // Lets the held read return before the copier goes out of scope.
        SetEvent(volume.release);
    }
    // The worker came back from its read after the end notice and wrote nothing more.
    EXPECT_EQ(r.ends, 1);
    // The chunk that arrived after Stop is dropped: it is neither reported as progress nor
    // followed by another read.
    EXPECT_TRUE(r.progress.empty());
    EXPECT_EQ(volume.reads.size(), 1u);
}

TEST_F(ImageCopy, PauseHoldsTheCopyBetweenChunksUntilResumeOrStop) {
    for (bool resume : {true, false}) {
        DeleteFileA(image.c_str());
        PatternVolume volume(10 * kMiB + 512);
        volume.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        Recorder r;
        CImageCreator copier;
        ASSERT_EQ(copier.CreateFromPartition(&volume, Wide(image), &r), CImageCreator::kStarted);
        while (volume.readCount == 0) Sleep(1);
        // Pause is called while the first read is held, so it is sure to be in force before the
        // second chunk. Setting the event first would let the copy run on by an unknown amount.
        copier.Pause();
        SetEvent(volume.release);
        // Paused after the first chunk: nothing more is read and no end comes.
        EXPECT_FALSE(r.WaitEnd(300));
        EXPECT_EQ(volume.readCount, 1);
        if (resume) {
            copier.Resume();
            ASSERT_TRUE(r.WaitEnd());
            EXPECT_EQ(r.progress, (std::vector<uint64_t>{4 * kMiB, 8 * kMiB, 10 * kMiB + 512}));
        } else {
            DWORD before = GetTickCount();
            EXPECT_EQ(copier.Stop(), 1);
            EXPECT_LT(GetTickCount() - before, 1500u);
            ASSERT_TRUE(r.WaitEnd(1000));
            // Unlike a stop during a read, the first chunk was already complete when Stop came, so
            // it is reported and the image keeps its 4 MiB.
            EXPECT_EQ(r.progress, std::vector<uint64_t>{4 * kMiB});
            EXPECT_EQ(testsupport::ReadWholeFile(image).size(), 4 * kMiB);
        }
        EXPECT_EQ(r.ends, 1);
    }
}

TEST_F(ImageCopy, EachKindOfSourceIsCopiedItsOwnWay) {
    std::string disk = testsupport::FixturePath("imagecopy/disk.img");
    IRecover* engine = LoadEngineLibrary();
    ASSERT_NE(engine, nullptr);
    VPartition* list = nullptr;
    ASSERT_TRUE(engine->EnumPartitions(&disk, &list));
    ASSERT_TRUE(list && !list->partitions.empty());
    Partition* engineVolume = list->partitions[0];

    ScanSourceItem imageItem(SourceKindImage);
    imageItem.image.imagePath = Wide(disk);
    ScanSourceItem volumeItem(SourceKindVolume);
    // The item only points to the engine's own partition; the copy reads through it.
    volumeItem.volume.partition = engineVolume;
    ScanSourceItem set(SourceKindDiskSet);
    std::vector<uint8_t> whole = testsupport::ReadWholeFile(disk);
    PartProperty* property = engineVolume->GetProperty();
    struct Case {
        const ScanSourceItem* item;
        int code;
        const wchar_t* format;
        std::wstring source;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {&imageItem, CImageCreator::kStarted, L"Clone Image File %s to %s", Wide(disk), whole},
        {&volumeItem, CImageCreator::kStarted, L"Clone %s to %s", Wide(disk),
         std::vector<uint8_t>(whole.begin() + property->start, whole.begin() + property->start + property->length)},
        {&set, CImageCreator::kNoSource, L"", L"", {}},
    };
    for (const Case& c : cases) {
        DeleteFileA(image.c_str());
        Recorder r;
        ImageCopyName name;
        {
            CImageCreator copier;
            // Takes out the pause between the chunks of a file copy, which would only slow the
            // test.
            copier.fileChunkPauseMs = 0;
            ASSERT_EQ(StartImageCopyOfSource(copier, *c.item, Wide(image), &r, &name), c.code);
            if (c.code == CImageCreator::kStarted) {
                ASSERT_TRUE(r.WaitEnd());
            }
        }
        // Compared for the refused disk set too, where the format and the source must both be left
        // empty.
        EXPECT_EQ(name.format, c.format);
        EXPECT_EQ(name.source, c.source);
        if (c.code == CImageCreator::kStarted) {
            EXPECT_TRUE(testsupport::ReadWholeFile(image) == c.bytes);
        }
    }

    // A disk and a lettered volume name their device; Wine has neither to read.
    ScanSourceItem missingDisk(SourceKindDisk);
    // A number chosen so that no such disk is expected on the test machine, which makes opening it
    // fail.
    missingDisk.disk.diskNumber = 77;
    missingDisk.disk.friendlyName = L"Test Disk";
    ScanSourceItem letter(SourceKindVolume);
    letter.volume.driveLetter = L'Q';
    CImageCreator copier;
    ImageCopyName name;
    Recorder r;
    DeleteFileA(image.c_str());
    EXPECT_EQ(StartImageCopyOfSource(copier, missingDisk, Wide(image), &r, &name), CImageCreator::kNoSource);
    EXPECT_EQ(name.format, L"Clone %s to %s");
    EXPECT_EQ(name.source, L"Test Disk");
    EXPECT_EQ(StartImageCopyOfSource(copier, letter, Wide(image), &r, &name), CImageCreator::kNoSource);
    // A lettered volume is named through %c and driveLetter, where the other kinds fill %s from
    // source.
    EXPECT_EQ(name.format, L"Clone Drive %c to %s");
    EXPECT_EQ(name.driveLetter, L'Q');
}

TEST_F(ImageCopy, ATargetOnTheCopiedVolumeOrDiskIsRefusedBeforeAnythingIsMade) {
    // The scratch image lies on the drive of the temporary folder.
    const wchar_t letter = static_cast<wchar_t>(Wide(image)[0]);
    ScanSourceItem volume(SourceKindVolume);
    volume.volume.volumeSource = VolumeSourceLetter;
    // Given in lower case to show that the letter is compared with the target's drive without
    // regard to case.
    volume.volume.driveLetter = static_cast<wchar_t>(towlower(letter));
    ScanSourceItem disk(SourceKindDisk);
    disk.disk.diskNumber = 77;
    ScanSourceItem* other = new ScanSourceItem(SourceKindVolume);
    other->volume.volumeSource = VolumeSourceLetter;
    other->volume.driveLetter = L'Q';
    disk.disk.diskVolumes.push_back(other);
    // With only volume Q on the disk the target lies elsewhere. Adding the volume that holds the
    // temporary folder is the one change that makes the same disk a refused source below.
    EXPECT_FALSE(ImageTargetOnSource(disk, Wide(image)));
    ScanSourceItem* same = new ScanSourceItem(SourceKindVolume);
    same->volume.volumeSource = VolumeSourceLetter;
    same->volume.driveLetter = letter;
    disk.disk.diskVolumes.push_back(same);
    for (const ScanSourceItem* item : {&volume, &disk}) {
        DeleteFileA(image.c_str());
        Recorder r;
        CImageCreator copier;
        ImageCopyName name;
        // The refusal comes ahead of opening the source: disk 77 would otherwise answer kNoSource.
        EXPECT_EQ(StartImageCopyOfSource(copier, *item, Wide(image), &r, &name), CImageCreator::kTargetOnSource);
        EXPECT_FALSE(name.format.empty()) << "the page still names the copy";
        EXPECT_EQ(GetFileAttributesA(image.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing was created";
        EXPECT_EQ(r.ends, 0);
    }
}

}  // namespace
