// The deep-scan drivers, proven with scanners that record what they are handed,
// over stamped images whose every sector starts with its own number.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AdvanceScanImp.h"
#include "AdvanceScanImpEx.h"
#include "DeepScanners.h"
#include "varnis/FileNode.h"
#include "KVThread.h"
#include "PartitionManager.h"
#include "RecoverImp.h"
#include "TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The largest 64-bit value, a sector number no fixture reaches, so a scanner left at this default
// does not cancel.
const uint64_t Unset = ~0ull;

// Reads the sector number stamped in the first eight bytes, low byte first. Going from p[7] down
// to p[0], the bytes 2C 01 00 ... give 1 and then (1 << 8) | 0x2C = 300.
uint64_t Stamp(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Atomic because the flag may be set in one thread while a scan polls it in another. Relaxed order
// is enough, as the flag publishes no other data.
void SetCancel(char* cancel) { __atomic_store_n(cancel, 1, __ATOMIC_RELAXED); }

// One ParseSector call: which scanner was called, by the id the test gave it, and for which
// sector.
struct Call {
    int scanner;
    uint64_t sector;
};

// Every scanner of one scan appends here, so the order across scanners shows.
struct ScanLog {
    std::vector<Call> calls;
};

// Stands in for a real scanner and notes each sector it is handed, with the stamps found in it and
// right behind it. A driver deletes its scanners, so tests that look at the records afterwards use
// KeepingScanner instead.
class RecordingScanner : public DeepParseFileSystem {
public:
    RecordingScanner(Partition* volume, char* cancelByte, int id, int32_t kind, ScanLog* log)
        : DeepParseFileSystem(volume, cancelByte, nullptr), cancelByte(cancelByte), id(id), kind(kind), log(log) {}

    // Reads eight bytes beyond the 512 of the sector, so a driver has to keep readable memory
    // behind every sector, the last one included. The cancel is set after recording, so the
    // cancelling sector itself is in the lists.
    void ParseSector(uint64_t sector, const uint8_t* data) override {
        if (log) log->calls.push_back(Call{id, sector});
        sectors.push_back(sector);
        stamps.push_back(Stamp(data));
        behind.push_back(Stamp(data + 512));
        std::memcpy(last, data, 512);
        if (sector == cancelAtSector) SetCancel(cancelByte);
    }
    // Sends a fixed 0, 50 and 100 so that tests can work out how a driver maps one scanner's share
    // onto the whole scan. The cancel comes last, when this scanner's own building is already
    // done.
    bool BuildResult(CRecoverScanResult*, ProgressCallback progress, void* user) override {
        built = true;
        progress(0, user);
        progress(50, user);
        progress(100, user);
        if (cancelOnBuild) SetCancel(cancelByte);
        return true;
    }
    int32_t GetKind() override { return kind; }

    char* cancelByte;
    int id;
    // Decides which sectors a free-space scan hands over: in these tests kind 0 gets the whole
    // volume and kind 1 just the free extents.
    int32_t kind;
    ScanLog* log;
    uint64_t cancelAtSector = Unset;
    bool cancelOnBuild = false;
    bool built = false;
    std::vector<uint64_t> sectors, stamps, behind;
    // Overwritten by each call, so at the end it holds the final sector, where the zero fill past
    // the volume's end can be checked.
    uint8_t last[512];
};

// Collects progress reports under a lock, so reports may arrive from a thread other than the one
// that reads them.
class RecordingSink : public IRecoverSink {
public:
    void OnProgress(double percent) override {
        std::lock_guard<std::mutex> hold(lock);
        progress.push_back(percent);
    }
    // Returns a copy made while the lock is held; a reference would let the vector change under
    // the reader.
    std::vector<double> Progress() {
        std::lock_guard<std::mutex> hold(lock);
        return progress;
    }

private:
    std::mutex lock;
    std::vector<double> progress;
};

// Equal neighbours are accepted, since a stage may start on the value where the previous one
// ended, but a step back is not. The last report must be exactly 100.
void ExpectMonotoneToHundred(const std::vector<double>& progress) {
    ASSERT_FALSE(progress.empty());
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]) << "at report " << i;
    EXPECT_EQ(100.0, progress.back());
}

// A volume over a fixture image that records its reads and lists given free extents.
class ImageVolume : public CommonPartition {
public:
    // The length may be smaller than the image file, which lets a test see whether a driver reads
    // past the volume's end.
    ImageVolume(const std::string& image, uint64_t length)
        : CommonPartition(PartProperty("part1", testsupport::FixturePath(image), 0, length, 14, 0)) {}

    // Notes the request before passing it on, so a failing read is recorded as well. The first
    // number is a sector, the second a count of bytes.
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        reads.push_back(std::make_pair(first, count));
        return CommonPartition::ReadSectors(first, buffer, count, got);
    }
    // Marks the request before it may refuse, so listed tells that the driver asked, not that it
    // got a list. On refusal *out is left untouched.
    bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) override {
        listed = true;
        if (!hasFree) return false;
        // Ownership goes to the caller through *out. The total adds up the extents as given, so
        // overlapping sectors count twice and sectors past the end are included.
        SectionDatas* list = new SectionDatas;
        // Extents are taken as a damaged map may give them: unsorted, overlapping, past the end.
        for (const SectionData& e : free) {
            list->extents.push_back(e);
            list->total += e.count;
        }
        progress(100, user);
        *out = list;
        return true;
    }

    std::vector<std::pair<uint64_t, uint32_t> > reads;
    std::vector<SectionData> free;
    bool hasFree = true;
    bool listed = false;
};

// Takes the size of the whole image as the volume's length. The caller checks for null, as nothing
// here looks at whether creation worked, and gives the volume back with Release.
Partition* OpenPlainVolume(const std::string& image) {
    std::string path = testsupport::FixturePath(image);
    uint64_t length = testsupport::ReadWholeFile(path).size();
    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, length, 14, 0), &volume);
    return volume;
}

// Threaded stands for AdvanceScanImpEx and Device for AdvanceScanImp; RunDriver turns the value
// into the object.
enum Driver { Threaded, Device };

// Runs one driver over the volume with the given recording scanners added.
bool RunDriver(Driver driver, Partition* volume, int32_t mode, const std::vector<RecordingScanner*>& scanners,
               const char* cancel, IRecoverSink* sink, bool freeSpaceOnly = false) {
    // Empty types and raw settings keep the driver from choosing scanners of its own, so the
    // recorders are the only ones in the scan.
    FileSystemTypeSet noTypes;
    RawTypeSettings noRaw;
    CRecoverScanResult result(cancel, sink);
    // The scan object is local and dies on return, taking its scanners with it. That is when
    // KeepingScanner copies its records, so they are complete once RunDriver has returned.
    if (driver == Threaded) {
        AdvanceScanImpEx scan(volume, cancel, sink, mode, noTypes, noRaw, freeSpaceOnly);
        for (RecordingScanner* s : scanners) scan.AddScanner(s);
        return scan.Run(&result);
    }
    // This driver has no free-space parameter, so freeSpaceOnly has no effect on it.
    AdvanceScanImp scan(volume, cancel, sink, mode, noTypes, noRaw);
    for (RecordingScanner* s : scanners) scan.AddScanner(s);
    return scan.Run(&result);
}

// The drivers own and destroy their scanners; a test keeps what they recorded.
struct Recorded {
    std::vector<uint64_t> sectors, stamps, behind;
    bool built = false;
    uint8_t last[512];
};

// Copies its records out in the destructor, the last moment before the driver's delete takes them
// away. The Recorded it points to must outlive the driver; a second scanner given the same one
// overwrites the first one's records.
class KeepingScanner : public RecordingScanner {
public:
    KeepingScanner(Partition* volume, char* cancel, int id, int32_t kind, ScanLog* log, Recorded* keep)
        : RecordingScanner(volume, cancel, id, kind, log), keep(keep) {}
    ~KeepingScanner() override {
        keep->sectors = sectors;
        keep->stamps = stamps;
        keep->behind = behind;
        keep->built = built;
        std::memcpy(keep->last, last, 512);
    }
    // Not owned; usually a local of the test.
    Recorded* keep;
};

// ---------------------------------------------------------------------------

TEST(DeepScanSelect, ScannersFollowModeTypesAndRawSettings) {
    typedef std::vector<DeepScannerKind> Kinds;
    RawTypeSettings none;
    RawTypeSettings someRaw;
    // The setting itself is false and 0, yet the table expects DeepScannerRaw wherever the mode
    // allows it: having an entry is what counts.
    someRaw[3] = RawTypeSetting{false, 0};
    // Mode 0 follows the types, mode 1 the raw settings, mode 2 both, and other modes choose
    // nothing. Several types can share a scanner, so {0, 1, 2} gives one DeepScannerFat, and a
    // type such as 7 alone gives none. The order of the result is fixed, not that of the types:
    // {13, 8, 6, 3, 2, 4} still starts with DeepScannerNtfs.
    struct Case {
        int32_t mode;
        FileSystemTypeSet types;
        bool raw;
        Kinds expected;
    } cases[] = {
        {0, {0, 1, 2}, false, {DeepScannerFat}},
        {0, {0}, false, {DeepScannerFat}},
        {0, {1}, false, {DeepScannerFat}},
        {0, {7}, false, {}},
        {0, {9}, false, {}},
        {0, {7, 8, 9}, false, {DeepScannerExt}},
        {0, {13}, false, {DeepScannerUfs}},
        {0, {12, 13}, false, {DeepScannerUfs}},
        {0, {5, 10, 11, 14}, false, {}},
        {0, {}, true, {}},
        {1, {}, false, {}},
        {1, {4, 2}, true, {DeepScannerRaw}},
        {0, {4, 2}, true, {DeepScannerNtfs, DeepScannerFat}},
        {2, {13, 8, 6, 3, 2, 4}, true,
         {DeepScannerNtfs, DeepScannerFat, DeepScannerExFat, DeepScannerHfsPlus, DeepScannerExt, DeepScannerUfs,
          DeepScannerRaw}},
        {2, {}, true, {DeepScannerRaw}},
        {3, {4}, true, {}},
        {-1, {4}, true, {}},
    };
    for (const Case& c : cases) {
        Kinds got = ChooseDeepScanners(c.mode, c.types, c.raw ? someRaw : none);
        EXPECT_EQ(c.expected, got) << "mode " << c.mode << ", " << c.types.size() << " types";
    }
}

// ---------------------------------------------------------------------------

struct VolumeCase {
    const char* image;
    // Must equal the fixture's file size: the volume is opened with the file's own length, while
    // the expected sector count is worked out from this one.
    uint64_t length;
};

// In order 512, 20, 258 and 129 sectors: whole blocks, less than one block, and two volumes whose
// last sector is partial, with 188 and 100 bytes.
const VolumeCase Volumes[] = {
    {"deepscan/blocks4.img", 4 * 65536},
    {"deepscan/short.img", 20 * 512},
    {"deepscan/odd.img", 2 * 65536 + 700},
    {"deepscan/tail.img", 65536 + 100},
};

// Every sector reaches every scanner once, in order, all scanners per sector in
// creation order, with the next sector behind it and the tail past the end zero.
void CheckWholeVolume(Driver driver, int32_t mode, bool nextAlwaysBehind) {
    for (const VolumeCase& v : Volumes) {
        SCOPED_TRACE(std::string(v.image) + (driver == Threaded ? " threaded" : " device") + " mode " +
                     std::to_string(mode));
        Partition* volume = OpenPlainVolume(v.image);
        ASSERT_NE(nullptr, volume);
        char cancel = 0;
        // Both scanners write to this one log, which is what makes their relative order visible.
        ScanLog log;
        Recorded first, second;
        RecordingSink sink;
        EXPECT_TRUE(RunDriver(driver, volume, mode,
                              {new KeepingScanner(volume, &cancel, 0, 0, &log, &first),
                               new KeepingScanner(volume, &cancel, 1, 1, &log, &second)},
                              &cancel, &sink));
        volume->Release();

        // Rounds up so that a partial last sector counts: for odd.img (131772 + 511) / 512 = 258.
        uint64_t count = (v.length + 511) / 512;
        // Must hold before the loop, which indexes two log entries per sector.
        ASSERT_EQ(2 * count, log.calls.size());
        for (uint64_t s = 0; s < count; ++s) {
            ASSERT_EQ(0, log.calls[2 * s].scanner);
            ASSERT_EQ(s, log.calls[2 * s].sector);
            ASSERT_EQ(1, log.calls[2 * s + 1].scanner);
            ASSERT_EQ(s, log.calls[2 * s + 1].sector);
        }
        for (Recorded* r : {&first, &second}) {
            for (uint64_t s = 0; s < count; ++s) {
                ASSERT_EQ(s, r->stamps[s]) << "bytes handed with sector " << s;
                // A block has 128 sectors, so 127, 255 and so on are the last of theirs. Without
                // nextAlwaysBehind the bytes behind those are not checked.
                bool together = nextAlwaysBehind || (s + 1) % 128 != 0;
                if (s + 1 < count && together) {
                    ASSERT_EQ(s + 1, r->behind[s]) << "behind sector " << s;
                }
            }
            // Starts at the first byte past the volume's end, 188 for odd.img, and runs to the end
            // of the sector. A length that is a multiple of 512 gives 0 and skips the loop.
            for (uint64_t b = v.length % 512; b != 0 && b < 512; ++b) ASSERT_EQ(0, r->last[b]) << "tail byte " << b;
            EXPECT_TRUE(r->built);
        }
        ExpectMonotoneToHundred(sink.Progress());
    }
}

TEST(AdvanceScanVolume, EverySectorReachesEveryScannerOnceInOrder) { CheckWholeVolume(Threaded, 2, true); }

TEST(DeviceScan, EverySectorReachesEveryScannerOnceInOrder) {
    CheckWholeVolume(Device, 2, true);
    CheckWholeVolume(Device, 1, true);
    // In mode 0 this driver is not required to have the next block's first sector behind the last
    // sector of a block.
    CheckWholeVolume(Device, 0, false);
}

TEST(AdvanceScanVolume, ReadsInBlocksOf64KiBWithinTheVolume) {
    // Each read is {first sector, bytes}. The last is cut to the volume's length in bytes, not
    // rounded up to a sector: odd.img ends with 700 bytes at sector 256. A volume of length 0
    // gives no read and no sector, yet the run succeeds.
    struct Case {
        const char* image;
        uint64_t length;
        std::vector<std::pair<uint64_t, uint32_t> > reads;
    } cases[] = {
        {"deepscan/blocks4.img", 4 * 65536, {{0, 65536}, {128, 65536}, {256, 65536}, {384, 65536}}},
        {"deepscan/short.img", 20 * 512, {{0, 10240}}},
        {"deepscan/odd.img", 2 * 65536 + 700, {{0, 65536}, {128, 65536}, {256, 700}}},
        // A volume inside a larger image: nothing past its end is read.
        {"deepscan/free.img", 65536 + 100, {{0, 65536}, {128, 100}}},
        {"deepscan/free.img", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        ImageVolume volume(c.image, c.length);
        char cancel = 0;
        Recorded kept;
        EXPECT_TRUE(RunDriver(Threaded, &volume, 0, {new KeepingScanner(&volume, &cancel, 0, 0, nullptr, &kept)},
                              &cancel, nullptr));
        EXPECT_EQ(c.reads, volume.reads);
        // A partial last sector is handed over too, so 700 remaining bytes count as two sectors.
        EXPECT_EQ((c.length + 511) / 512, kept.sectors.size());
    }
}

TEST(AdvanceScanVolume, ReadsEvenWithoutScannersOrWithAnUnknownMode) {
    // 7 is no known mode. The threaded driver still reads all four blocks, whereas the device
    // driver reads nothing for a mode it does not know.
    for (int32_t mode : {0, 1, 2, 7}) {
        ImageVolume volume("deepscan/blocks4.img", 4 * 65536);
        RecordingSink sink;
        CRecoverScanResult result(nullptr, &sink);
        // Neither type leads to a scanner, as the selection table shows, so the reading happens
        // with nobody to receive the sectors.
        FileSystemTypeSet types = {7, 9};
        RawTypeSettings raw;
        AdvanceScanImpEx scan(&volume, nullptr, &sink, mode, types, raw, false);
        EXPECT_TRUE(scan.Run(&result));
        EXPECT_EQ(4u, volume.reads.size()) << "mode " << mode;
        EXPECT_TRUE(result.roots.empty());
        ExpectMonotoneToHundred(sink.Progress());
    }
}

// Through the engine object: scanners chosen from types and raw settings, the
// result handed back only when it holds a tree, and the final 100 either way.
TEST(AdvanceScanVolume, EngineScansVolumesAndDevicesToTheEnd) {
    RecoverImp engine;
    // No scanner belongs to these types, so the scan cannot find a tree. The engine then returns
    // false and leaves the result pointer null, although the scan itself ran to its end.
    FileSystemTypeSet types = {7, 9, 14};
    RawTypeSettings raw;
    std::string image = testsupport::FixturePath("deepscan/odd.img");
    for (int32_t mode : {0, 2}) {
        Partition* volume = OpenPlainVolume("deepscan/odd.img");
        ASSERT_NE(nullptr, volume);
        RecordingSink sink;
        CRecoverScanResult* result = nullptr;
        // The mode 2 round also asks for free space only, so both ways of reading a volume are run
        // through the engine.
        EXPECT_FALSE(engine.AdvanceScan(volume, &result, mode, &types, &raw, mode == 2, nullptr, &sink));
        EXPECT_EQ(nullptr, result);
        ExpectMonotoneToHundred(sink.Progress());
        volume->Release();

        RecordingSink deviceSink;
        EXPECT_FALSE(engine.AdvanceScanDevice(&image, &result, mode, &types, &raw, nullptr, &deviceSink));
        EXPECT_EQ(nullptr, result);
        ExpectMonotoneToHundred(deviceSink.Progress());
    }
}

// One line per node: depth, name, size, extents; the whole result in tree order.
void Describe(const FileNode* node, int depth, std::vector<std::string>* lines) {
    // Walks the siblings in a loop and recurses for children, so a parent's line comes before
    // those of its subtree. A file of 5 bytes at 4096 one level down gives "1 name 5 4096+5".
    for (; node; node = node->nextSibling) {
        // The name's raw bytes are taken by length, so a UTF-16 name keeps its NUL bytes and still
        // compares exactly.
        std::string line = std::to_string(depth) + " " + std::string(reinterpret_cast<const char*>(node->name.bytes),
                                                                    node->name.length) +
                           " " + std::to_string(node->size);
        for (const FileDataList* e = node->extents; e; e = e->next)
            line += " " + std::to_string(e->start) + "+" + std::to_string(e->length);
        lines->push_back(line);
        Describe(node->firstChild, depth + 1, lines);
    }
}

// A null result gives an empty list, so a scan that found nothing can be compared like any other.
std::vector<std::string> Describe(const CRecoverScanResult* result) {
    std::vector<std::string> lines;
    if (result)
        for (const FileNode* root : result->roots) Describe(root, 0, &lines);
    return lines;
}

// The real scanners see the same sector stream from both drivers, so a whole
// image scanned as a volume and as a device gives the same trees.
TEST(AdvanceScanVolume, RealScannersFindTheSameInBothDrivers) {
    struct Case {
        const char* image;
        int32_t mode;
        FileSystemTypeSet types;
        std::vector<int32_t> raw;
    } cases[] = {
        {"carving/disk.img", 1, {}, {0, 1, 3, 21}},
        {"exfat/volume-4096.img", 0, {3}, {}},
        {"exfat/wiped-boot-4096.img", 2, {3}, {0, 3}},
    };
    RecoverImp engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // A missing image is passed over without a failure, so a pass does not prove that each of
        // the cases ran.
        if (!testsupport::FixtureExists(c.image)) continue;
        RawTypeSettings raw;
        for (int32_t type : c.raw) raw[type] = RawTypeSetting{true, 64ull << 20};
        Partition* volume = OpenPlainVolume(c.image);
        ASSERT_NE(nullptr, volume);
        CRecoverScanResult* threaded = nullptr;
        engine.AdvanceScan(volume, &threaded, c.mode, &c.types, &raw, false, nullptr, nullptr);
        CRecoverScanResult* device = nullptr;
        std::string path = testsupport::FixturePath(c.image);
        engine.AdvanceScanDevice(&path, &device, c.mode, &c.types, &raw, nullptr, nullptr);
        std::vector<std::string> fromVolume = Describe(threaded), fromDevice = Describe(device);
        EXPECT_EQ(fromDevice, fromVolume);
        // Without this, two drivers that both found nothing would count as equal.
        EXPECT_FALSE(fromVolume.empty());
        // A pointer is still null if its scan found no tree, hence the checks.
        if (threaded) threaded->Release();
        if (device) device->Release();
        volume->Release();
    }
}

// An unknown mode counts as a finished scan and returns true, while a cancel set before the start
// returns false, builds nothing and reports no progress, not even the final 100.
TEST(DeviceScan, UnknownModeOrEarlyCancelReadsNothing) {
    ImageVolume volume("deepscan/blocks4.img", 4 * 65536);
    char cancel = 0;
    Recorded kept;
    RecordingSink sink;
    EXPECT_TRUE(RunDriver(Device, &volume, 5, {new KeepingScanner(&volume, &cancel, 0, 0, nullptr, &kept)}, &cancel,
                          &sink));
    EXPECT_TRUE(volume.reads.empty());
    EXPECT_TRUE(kept.sectors.empty());

    // The volume's read list is never cleared, so the check after this run covers both runs. The
    // records in kept are replaced when the second scanner is destroyed.
    cancel = 1;
    RecordingSink quiet;
    EXPECT_FALSE(RunDriver(Device, &volume, 2, {new KeepingScanner(&volume, &cancel, 0, 0, nullptr, &kept)},
                           &cancel, &quiet));
    EXPECT_TRUE(volume.reads.empty());
    EXPECT_FALSE(kept.built);
    EXPECT_TRUE(quiet.Progress().empty());
}

// ---------------------------------------------------------------------------

struct FreeCase {
    const char* name;
    // Each entry is {first sector, number of sectors}, handed to the driver just as written.
    std::vector<SectionData> free;
    std::vector<std::pair<uint64_t, uint32_t> > reads;  // {first sector, bytes}
    // The sectors the scanner must receive, in this order and without repeats.
    std::vector<uint64_t> handed;
};

// The sectors from first up to but not including first + count: Range(1000, 300) ends with 1299,
// and a count of 0 gives an empty list.
std::vector<uint64_t> Range(uint64_t first, uint64_t count) {
    std::vector<uint64_t> v;
    for (uint64_t s = first; s < first + count; ++s) v.push_back(s);
    return v;
}

// Appends b to its own copy of a, without sorting or removing duplicates, so the expected order is
// the order written in the test.
std::vector<uint64_t> Join(std::vector<uint64_t> a, const std::vector<uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(AdvanceScanFreeSpace, SignaturesOnlyReadsJustTheFreeExtents) {
    const uint64_t sectors = 4096;
    // Long extents are split at 128 sectors: 300 = 128 + 128 + 44. Touching extents stay separate
    // reads, but overlapping ones merge after sorting: 50 to 53 and 51 to 56 become 7 sectors from
    // 50. An extent over the end is cut, so 4090 with 100 keeps 6 of the 4096 sectors; one wholly
    // outside and an empty one are dropped.
    FreeCase cases[] = {
        {"300 sectors", {{1000, 300}}, {{1000, 65536}, {1128, 65536}, {1256, 44 * 512}}, Range(1000, 300)},
        {"apart", {{10, 5}, {20, 3}}, {{10, 5 * 512}, {20, 3 * 512}}, Join(Range(10, 5), Range(20, 3))},
        {"touching", {{10, 5}, {15, 3}}, {{10, 5 * 512}, {15, 3 * 512}}, Range(10, 8)},
        {"one sector at 0", {{0, 1}}, {{0, 512}}, {0}},
        {"one sector then more", {{0, 1}, {1, 2}, {7, 1}}, {{0, 512}, {1, 1024}, {7, 512}}, {0, 1, 2, 7}},
        {"empty extent", {{5, 0}, {9, 2}}, {{9, 1024}}, {9, 10}},
        {"past the end", {{4090, 100}, {5000, 10}}, {{4090, 6 * 512}}, Range(4090, 6)},
        {"unsorted and overlapping", {{50, 4}, {10, 2}, {51, 6}}, {{10, 1024}, {50, 7 * 512}},
         Join(Range(10, 2), Range(50, 7))},
    };
    for (const FreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImageVolume volume("deepscan/free.img", sectors * 512);
        volume.free = c.free;
        char cancel = 0;
        Recorded kept;
        RecordingSink sink;
        EXPECT_TRUE(RunDriver(Threaded, &volume, 1, {new KeepingScanner(&volume, &cancel, 0, 1, nullptr, &kept)},
                              &cancel, &sink, true));
        EXPECT_EQ(c.reads, volume.reads);
        EXPECT_EQ(c.handed, kept.sectors);
        for (size_t k = 0; k < kept.sectors.size(); ++k) {
            ASSERT_EQ(kept.sectors[k], kept.stamps[k]);
            // The sector behind holds its successor only when that one was read with it.
            bool next = k + 1 < kept.sectors.size() && kept.sectors[k + 1] == kept.sectors[k] + 1;
            // Touching extents are two reads, yet sector 14 must still have 15 behind it. When the
            // next sector is not free, as 15 in "apart", its stamp must not show up behind 14,
            // since it was not part of the scan.
            if (next) EXPECT_EQ(kept.sectors[k] + 1, kept.behind[k]) << "behind " << kept.sectors[k];
            else EXPECT_NE(kept.sectors[k] + 1, kept.behind[k]) << "behind " << kept.sectors[k];
        }
        ExpectMonotoneToHundred(sink.Progress());
    }
}

TEST(AdvanceScanFreeSpace, BothModesGiveFileSystemScannersEverySector) {
    const uint64_t sectors = 4096;
    ImageVolume volume("deepscan/free.img", sectors * 512);
    // 305 free sectors of 4096. Mode 2 needs the whole volume for the kind 0 scanner, so the free
    // list only limits what the kind 1 scanner is handed.
    volume.free = {{100, 300}, {3000, 5}};
    char cancel = 0;
    Recorded fs, sig;
    RecordingSink sink;
    EXPECT_TRUE(RunDriver(Threaded, &volume, 2,
                          {new KeepingScanner(&volume, &cancel, 0, 0, nullptr, &fs),
                           new KeepingScanner(&volume, &cancel, 1, 1, nullptr, &sig)},
                          &cancel, &sink, true));
    EXPECT_TRUE(volume.listed);
    EXPECT_EQ(Range(0, sectors), fs.sectors);
    EXPECT_EQ(Join(Range(100, 300), Range(3000, 5)), sig.sectors);
    std::vector<double> progress = sink.Progress();
    ExpectMonotoneToHundred(progress);
    EXPECT_DOUBLE_EQ(5.0, progress.front());  // the listing's own 100 % is the end of its stage

    // Without a free list the signature scanner sees nothing, the file-system scanner all.
    ImageVolume unlisted("deepscan/free.img", sectors * 512);
    // The volume refuses the list. That does not fail the scan or widen the signature scanner's
    // share to the whole volume.
    unlisted.hasFree = false;
    Recorded fs2, sig2;
    EXPECT_TRUE(RunDriver(Threaded, &unlisted, 2,
                          {new KeepingScanner(&unlisted, &cancel, 0, 0, nullptr, &fs2),
                           new KeepingScanner(&unlisted, &cancel, 1, 1, nullptr, &sig2)},
                          &cancel, nullptr, true));
    EXPECT_EQ(sectors, fs2.sectors.size());
    EXPECT_TRUE(sig2.sectors.empty());

    // Signatures only without a free list: nothing is read.
    ImageVolume nothing("deepscan/free.img", sectors * 512);
    nothing.hasFree = false;
    Recorded sig3;
    EXPECT_TRUE(RunDriver(Threaded, &nothing, 1, {new KeepingScanner(&nothing, &cancel, 0, 1, nullptr, &sig3)},
                          &cancel, nullptr, true));
    EXPECT_TRUE(nothing.reads.empty());
    EXPECT_TRUE(sig3.sectors.empty());
    // Building still takes place, as having seen no sectors is not a cancel.
    EXPECT_TRUE(sig3.built);
}

// ---------------------------------------------------------------------------

TEST(AdvanceScanProgress, BuildingSharesTheLastStagesAmongScanners) {
    // Building covers 95 to 100 in the threaded driver and 70 to 100 in the device driver. Stage
    // bounds are rounded down to whole percents: three scanners sharing 5 get bounds at 5 * 1 / 3
    // = 1 and 5 * 2 / 3 = 3, hence 96 and 98. With ten, the first stage runs from 95 to 95, so its
    // three reports are all 95.
    struct Case {
        Driver driver;
        int scanners;
        std::vector<double> building;  // each scanner reports 0, 50 and 100
    } cases[] = {
        {Threaded, 3, {95, 95.5, 96, 96, 97, 98, 98, 99, 100}},
        {Device, 2, {70, 77.5, 85, 85, 92.5, 100}},
        {Threaded, 10, {95, 95, 95, 95, 95.5, 96}},  // first two of ten: empty stages show their start
    };
    for (const Case& c : cases) {
        ImageVolume volume("deepscan/short.img", 20 * 512);
        char cancel = 0;
        RecordingSink sink;
        std::vector<RecordingScanner*> scanners;
        // The driver deletes these, so the pointers in the vector must not be used after
        // RunDriver.
        for (int i = 0; i < c.scanners; ++i) scanners.push_back(new RecordingScanner(&volume, &cancel, i, 0, nullptr));
        EXPECT_TRUE(RunDriver(c.driver, &volume, 0, scanners, &cancel, &sink));
        std::vector<double> progress = sink.Progress();
        ExpectMonotoneToHundred(progress);
        // Reading a one-block volume reports 0 once, then building, then the final 100.
        ASSERT_EQ(1 + 3u * c.scanners + 1, progress.size());
        EXPECT_EQ(0.0, progress[0]);
        // Index 0 is the report from reading, so building starts at 1. Only the listed values are
        // compared; the case of ten scanners lists 6 of its 30.
        for (size_t k = 0; k < c.building.size(); ++k) EXPECT_DOUBLE_EQ(c.building[k], progress[1 + k]) << k;
    }
}

TEST(AdvanceScanProgress, ReadingReportsOncePerBlockBeforeIt) {
    for (Driver driver : {Threaded, Device}) {
        ImageVolume volume("deepscan/blocks4.img", 4 * 65536);
        RecordingSink sink;
        EXPECT_TRUE(RunDriver(driver, &volume, 2, {}, nullptr, &sink));
        // Reading ends at 95 or 70, where building would begin. Each of the four blocks reports
        // its start, so the threaded driver gives 0, 23.75, 47.5 and 71.25. With no scanners
        // nothing is reported for building, and the final 100 follows directly.
        double top = driver == Threaded ? 95 : 70;
        std::vector<double> expected = {0, top / 4, top / 2, top * 3 / 4, 100};
        std::vector<double> got = sink.Progress();
        ASSERT_EQ(expected.size(), got.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_DOUBLE_EQ(expected[k], got[k]) << k;
    }
}

// ---------------------------------------------------------------------------

// The threaded scan builds nothing after a cancel during reading; the device
// scan still lets its scanners build from what they saw (it reads the 256 KiB
// image as one chunk).
TEST(AdvanceScanCancel, CancelDuringReadingStopsAtTheNextSector) {
    // The sectors lie at the start, inside and at the edges of 128-sector blocks, and at the
    // volume's last sector. A reads value of 0 means the number of reads is not checked, not that
    // none is expected.
    struct Case {
        Driver driver;
        uint64_t at;
        size_t reads;
    } cases[] = {
        {Threaded, 0, 0}, {Threaded, 5, 0}, {Threaded, 127, 0}, {Threaded, 128, 0}, {Threaded, 300, 0},
        {Threaded, 511, 0}, {Device, 0, 1}, {Device, 200, 1}, {Device, 511, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver == Threaded ? "threaded" : "device") + ", cancel at sector " +
                     std::to_string(c.at));
        ImageVolume volume("deepscan/blocks4.img", 4 * 65536);
        char cancel = 0;
        Recorded first, second;
        RecordingSink sink;
        KeepingScanner* trigger = new KeepingScanner(&volume, &cancel, 0, 0, nullptr, &first);
        // Has to be set before RunDriver, which takes the scanner over and has deleted it by the
        // time it returns.
        trigger->cancelAtSector = c.at;
        EXPECT_TRUE(RunDriver(c.driver, &volume, 2,
                              {trigger, new KeepingScanner(&volume, &cancel, 1, 1, nullptr, &second)}, &cancel,
                              &sink));
        // The first scanner sets the cancel while it handles sector c.at, and the second still
        // receives that sector. The flag thus takes effect between sectors, never between two
        // scanners of the same sector, so both hold 0 to c.at.
        EXPECT_EQ(Range(0, c.at + 1), first.sectors);
        EXPECT_EQ(Range(0, c.at + 1), second.sectors);
        bool builds = c.driver == Device;
        EXPECT_EQ(builds, first.built);
        EXPECT_EQ(builds, second.built);
        if (c.reads) {
            EXPECT_EQ(c.reads, volume.reads.size());
        }
        // A scan that has started ends with 100 even when cancelled, and returns true.
        ExpectMonotoneToHundred(sink.Progress());
    }
}

TEST(AdvanceScanCancel, CancelDuringBuildingStartsNoFurtherScanner) {
    ImageVolume volume("deepscan/short.img", 20 * 512);
    char cancel = 0;
    Recorded first, second;
    RecordingSink sink;
    KeepingScanner* trigger = new KeepingScanner(&volume, &cancel, 0, 0, nullptr, &first);
    // The cancel is set at the end of the first scanner's building, so the second has seen all 20
    // sectors but must not be asked to build.
    trigger->cancelOnBuild = true;
    EXPECT_TRUE(RunDriver(Threaded, &volume, 0, {trigger, new KeepingScanner(&volume, &cancel, 1, 0, nullptr, &second)},
                          &cancel, &sink));
    EXPECT_TRUE(first.built);
    EXPECT_FALSE(second.built);
    EXPECT_EQ(20u, second.sectors.size());
    ExpectMonotoneToHundred(sink.Progress());
}

// A cancel from another thread at any moment: no hang, sectors a prefix in
// order, trees only from a complete reading, and always the final 100.
TEST(AdvanceScanCancel, CancelAtRandomMomentsNeverHangsOrBuildsEarly) {
    // The fixed seed repeats the same delays in every run of the test; the exact moment of each
    // cancel still depends on how the threads are scheduled.
    std::mt19937 random(4);
    const uint64_t count = 4 * 65536 / 512;
    for (int run = 0; run < 150; ++run) {
        ImageVolume volume("deepscan/blocks4.img", 4 * 65536);
        char cancel = 0;
        Recorded first, second;
        RecordingSink sink;
        // A power of two from 1 to 2^23 = 8388608 loop turns, so cancels fall anywhere from before
        // the first sector to after the end.
        uint32_t spin = 1u << (random() % 24);
        std::atomic<bool> go(false);
        class Canceller : public KVWinThread {
        public:
            Canceller(char* cancel, uint32_t spin, std::atomic<bool>* go) : cancel(cancel), spin(spin), go(go) {}
            void Run() override {
                // Spins until released, so the time it takes to start the thread is not part of
                // the delay.
                while (!go->load()) {
                }
                // The volatile counter keeps the compiler from removing the empty loop.
                for (volatile uint32_t i = 0; i < spin; ++i) {
                }
                SetCancel(cancel);
            }
            char* cancel;
            uint32_t spin;
            std::atomic<bool>* go;
        } canceller(&cancel, spin, &go);
        ASSERT_TRUE(canceller.Start());
        go = true;
        // Every third run scans free space only; the extents set below are ignored in the others.
        bool free = run % 3 == 0;
        volume.free = {{10, 100}, {300, 50}};
        EXPECT_TRUE(RunDriver(Threaded, &volume, 2,
                              {new KeepingScanner(&volume, &cancel, 0, 0, nullptr, &first),
                               new KeepingScanner(&volume, &cancel, 1, 1, nullptr, &second)},
                              &cancel, &sink, free));
        // The thread writes to cancel and reads go, both locals of this round, so it must have
        // ended before they go out of scope, even if the scan finished first.
        canceller.Join();
        // Kind 0 receives the whole volume in both kinds of run, so its sectors must be 0, 1, 2
        // and so on without a gap, wherever the cancel fell.
        for (size_t k = 0; k < first.sectors.size(); ++k) ASSERT_EQ(k, first.sectors[k]);
        if (!free) {
            EXPECT_EQ(first.sectors, second.sectors);
        }
        // Building may start only after a complete reading, so a scanner that has built must have
        // seen all 512 sectors.
        if (first.built) {
            EXPECT_EQ(count, first.sectors.size());
        }
        // Scanners build in the order they were added, so the second cannot have built without the
        // first.
        if (second.built) {
            EXPECT_TRUE(first.built);
        }
        ExpectMonotoneToHundred(sink.Progress());
    }
}

#ifdef _WIN32
// The process's open handles, from the system's handle table (Wine's
// GetProcessHandleCount always answers 0).
int OpenHandles() {
    // Mirrors one record of the table the system call fills in, so the order and size of the
    // fields must stay as they are.
    struct Entry {
        ULONG process;
        BYTE type;
        BYTE flags;
        USHORT handle;
        PVOID object;
        ACCESS_MASK access;
    };
    typedef LONG(WINAPI * QueryFunction)(ULONG, PVOID, ULONG, PULONG);
    QueryFunction query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    // -1 tells the caller that no count could be made; the test then stops at its check for a
    // positive number.
    if (!query) return -1;
    const ULONG SystemHandleInformation = 16;
    std::vector<char> buffer(1 << 20);
    ULONG length = 0;
    LONG status;
    // This status says that the table did not fit. The buffer starts at 1 MiB and doubles until
    // the call gives another answer.
    while ((status = query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length)) ==
           static_cast<LONG>(0xC0000004L))
        buffer.resize(buffer.size() * 2);
    if (status != 0) return -1;
    ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
    const Entry* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG));
    int mine = 0;
    for (ULONG k = 0; k < count; ++k)
        if (entries[k].process == GetCurrentProcessId()) ++mine;
    return mine;
}

TEST(AdvanceScanHandles, HundredScansLeaveNoHandleBehind) {
    ImageVolume volume("deepscan/short.img", 20 * 512);
    char cancel = 0;
    // One scan before counting, so handles that a first scan opens once for the whole process are
    // already in the starting number.
    RunDriver(Threaded, &volume, 0, {new RecordingScanner(&volume, &cancel, 0, 0, nullptr)}, &cancel, nullptr);
    int before = OpenHandles();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 100; ++i) {
        // Even rounds start with the cancel already set and odd rounds run to the end, so both
        // ways out of a scan are repeated 50 times.
        char c = i % 2 ? 0 : 1;
        RunDriver(Threaded, &volume, 0, {new RecordingScanner(&volume, &c, 0, 0, nullptr)}, &c, nullptr);
    }
    EXPECT_EQ(before, OpenHandles());
}
#endif

// ---------------------------------------------------------------------------

class OrderThread : public KVWinThread {
public:
    void OnStart() override { steps.push_back("start"); }
    void Run() override { steps.push_back("run"); }
    void OnEnd() override { steps.push_back("end"); }
    // Filled by the thread without a lock, so it may be read only after Join.
    std::vector<std::string> steps;
};

class WaitingThread : public KVWinThread {
public:
    explicit WaitingThread(KVSemaphore* s) : semaphore(s) {}
    void Run() override { passed = semaphore->Wait(); }
    KVSemaphore* semaphore;
    // Written by the thread when its wait ends; read it only after Join.
    bool passed = false;
};

TEST(KVThread, RunsStartRunEndOnceAndJoins) {
    OrderThread thread;
    EXPECT_TRUE(thread.Wait(0));  // not started: nothing to wait for
    ASSERT_TRUE(thread.Start());
    // A thread that has been started and not yet joined refuses a second start, whether or not its
    // Run has already returned.
    EXPECT_FALSE(thread.Start());
    thread.Join();
    EXPECT_EQ((std::vector<std::string>{"start", "run", "end"}), thread.steps);
    EXPECT_FALSE(thread.Started());
    // The base class has no thread behind it, so starting and killing both report failure.
    KVThread base;
    EXPECT_FALSE(base.Start());
    EXPECT_FALSE(base.Kill());
}

TEST(KVThread, SemaphoreCountsToItsMaximum) {
    // A new semaphore has its full count available: five waits pass at once, and the sixth blocks
    // until a Post.
    std::unique_ptr<KVSemaphore> five(new KVWinSemaphore(5));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(five->Wait());
    WaitingThread sixth(five.get());
    ASSERT_TRUE(sixth.Start());
    // The wait on the thread runs out because the thread is itself still blocked in the semaphore.
    EXPECT_FALSE(sixth.Wait(30));
    EXPECT_TRUE(five->Post());
    sixth.Join();
    EXPECT_TRUE(sixth.passed);

    // The count starts at its maximum, so a Post is refused until a Wait has made room, and only
    // one Post fits after one Wait.
    KVWinSemaphore full(20);
    EXPECT_FALSE(full.Post());
    EXPECT_TRUE(full.Wait());
    EXPECT_TRUE(full.Post());
    EXPECT_FALSE(full.Post());

    // 20 is the highest count accepted. Beyond it the object is invalid, and Wait returns false at
    // once instead of blocking.
    KVWinSemaphore tooMany(21);
    EXPECT_FALSE(tooMany.Valid());
    EXPECT_FALSE(tooMany.Wait());
    EXPECT_FALSE(tooMany.Post());
}

}  // namespace
