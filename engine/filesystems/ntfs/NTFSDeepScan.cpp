#include "NTFSDeepScan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "NTFSFileRecord.h"
#include "NtfsParser.h"
#include "NtfsPartition.h"
#include "FileNode.h"
#include "core/ScanHelpers.h"
#include "core/SectorReads.h"
#include "filesystems/FileSystems.h"

namespace {

const uint64_t RootRecord = 5;
// Records 0 to 16 of a run: the system files and the first user record.
const uint64_t DiscoverySectors = 32;
// A damaged or hostile disk can look like a record or a boot sector at every
// sector: past these counts further evidence is dropped, so memory stays
// bounded (a real MFT costs one run however long it is).
const size_t MaxRuns = size_t(1) << 22;
const size_t MaxBootSectors = size_t(1) << 16;

enum SystemFileKey { KeyMft, KeyMftMirr, KeyBoot, KeyAttrDef, KeyBitmap, KeyLogFile, KeyUpCase };

struct SystemFileName {
    int key;
    const char* name;
};
const SystemFileName SystemFiles[] = {{KeyMft, "$MFT"},         {KeyMftMirr, "$MFTMirr"}, {KeyBoot, "$Boot"},
                                      {KeyAttrDef, "$AttrDef"}, {KeyBitmap, "$Bitmap"},   {KeyLogFile, "$LogFile"},
                                      {KeyUpCase, "$UpCase"}};

bool IsBootSector(const uint8_t* data) { return data[0] == 0xEB && std::memcmp(data + 3, "NTFS", 4) == 0; }
bool IsRecordStart(const uint8_t* data) { return std::memcmp(data, "FILE0", 5) == 0; }

// Compares a UTF-16LE name (with its zero unit) with ASCII text.
bool NameIs(const uint8_t* name, uint32_t units, const char* text) {
    uint32_t n = static_cast<uint32_t>(std::strlen(text));
    if (units != n + 1) return false;
    for (uint32_t i = 0; i <= n; ++i) {
        uint16_t c = static_cast<uint16_t>(name[2 * i] | (name[2 * i + 1] << 8));
        if (c != static_cast<uint8_t>(text[i])) return false;
    }
    return true;
}

// The best name of a record with its terminating zero unit, or false.
bool BestName(NTFSFileRecord& record, std::vector<uint8_t>* name, uint32_t* units) {
    if (!record.IsValid() || !record.Parse(NtfsReaderMask)) return false;
    *units = record.GetFileNameLength();
    if (*units < 1 || *units > 512) return false;
    name->assign(2 * *units + 4, 0);
    record.GetFileName(name->data(), static_cast<uint32_t>(name->size()));
    return true;
}

bool IsMftRecord(const uint8_t* bytes) {
    if (!IsRecordStart(bytes)) return false;
    NTFSFileRecord record(bytes);
    std::vector<uint8_t> name;
    uint32_t units = 0;
    return BestName(record, &name, &units) && NameIs(name.data(), units, "$MFT");
}

bool BeginsWithUpCase(const uint8_t* data) {
    for (uint32_t i = 0; i < 127; ++i) {
        uint16_t expected = static_cast<uint16_t>(i >= 0x61 && i <= 0x7A ? i - 0x20 : i);
        if (ReadU16(data + 2 * i, true) != expected) return false;
    }
    return true;
}

bool BeginsWithStdInfoName(const uint8_t* data) {
    const char* text = "$STANDARD_INFORMATION";
    for (uint32_t i = 0; i <= std::strlen(text); ++i)
        if (ReadU16(data + 2 * i, true) != static_cast<uint8_t>(text[i])) return false;
    return true;
}

// a * b, or false when it does not fit 64 bits.
bool Multiply(uint64_t a, uint64_t b, uint64_t* out) {
    if (a && b > ~uint64_t(0) / a) return false;
    *out = a * b;
    return true;
}

}  // namespace

NTFSDeepScan::NTFSDeepScan(Partition* source, const char* cancel, IRecoverSink* sink)
    : DeepParseFileSystem(source, cancel, sink) {}

NTFSDeepScan::~NTFSDeepScan() {}

void NTFSDeepScan::ParseSector(uint64_t sector, const uint8_t* data) {
    if (!data) return;
    if (IsBootSector(data)) {
        if (bootSectors.size() < MaxBootSectors) bootSectors.push_back(sector);
        return;
    }
    if (!IsRecordStart(data)) return;
    if (!runs.empty() && runs.back().first + runs.back().count == sector) runs.back().count += 2;
    else if (runs.size() < MaxRuns) runs.push_back(NtfsRecordRun{sector, 2});
}

// Runs are found in ascending sector order, so the queue is sorted by first sector.
std::deque<NtfsRecordRun>::iterator NTFSDeepScan::FindRun(uint64_t first) {
    auto it = std::lower_bound(runs.begin(), runs.end(), first,
                               [](const NtfsRecordRun& r, uint64_t s) { return r.first < s; });
    return it != runs.end() && it->first == first ? it : runs.end();
}

// A later fragment of the table can lie just before its first cluster, so the
// two read as one run: a run that holds `first` at a record boundary is cut there.
std::deque<NtfsRecordRun>::iterator NTFSDeepScan::SplitRunAt(uint64_t first) {
    auto it = std::upper_bound(runs.begin(), runs.end(), first,
                               [](uint64_t s, const NtfsRecordRun& r) { return s < r.first; });
    if (it == runs.begin()) return runs.end();
    --it;
    if (it->first == first) return it;
    uint64_t within = first - it->first;
    if (within >= it->count || (within & 1)) return runs.end();
    NtfsRecordRun tail{first, it->count - within};
    it->count = within;
    return runs.insert(it + 1, tail);
}

bool NTFSDeepScan::ReadSource(uint64_t sector, void* buffer, uint32_t bytes) {
    return ReadOrZeroFill(volume, sector, buffer, bytes);
}

bool NTFSDeepScan::BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) {
    CollectVolumes();
    std::stable_sort(lostVolumes.begin(), lostVolumes.end(),
                     [](NTFSLostPartition* a, NTFSLostPartition* b) { return a->start < b->start; });
    PartProperty* property = volume ? volume->GetProperty() : nullptr;
    uint64_t sourceLength = property ? property->length : 0;
    for (size_t i = 0; i < lostVolumes.size(); ++i) {
        NTFSLostPartition* v = lostVolumes[i];
        if (i + 1 < lostVolumes.size()) {
            v->extent = (lostVolumes[i + 1]->start - v->start) * 512;
        } else {
            uint64_t startByte = v->start * 512;
            v->extent = sourceLength > startByte ? sourceLength - startByte : 0;
        }
        // Placed without a boot sector, the volume is as long as its extent: up
        // to the next one found, or the end of the scanned volume.
        if (v->property.length == 0) v->property.length = v->extent;
    }
    if (result) BuildLostVolumes(result, progress, user);
    return true;
}

void NTFSDeepScan::CollectVolumes() {
    std::vector<uint8_t> sector(512);
    for (uint64_t boot : bootSectors) {
        ReadSource(boot, sector.data(), 512);
        uint64_t mftStart = 0, totalBytes = 0;
        uint32_t clusterSize = 0;
        ParseNtfsBootSector(sector.data(), &mftStart, &clusterSize, &totalBytes);
        // The whole 64-bit size: the low half alone would cut volumes of 2 TiB and more short.
        totalBytes = NtfsBootTotalBytes(sector.data());
        uint64_t mirrorCluster = ReadU64(sector.data() + 0x38, true);
        if (clusterSize == 0) continue;
        uint64_t start = boot;
        if (SplitRunAt(boot + mftStart) == runs.end()) {
            // A backup boot sector lies at the volume's last sector, the boot sector's count of sectors after
            // its start: a volume whose first sector is gone is still placed by it.
            uint64_t count = totalBytes / 512;
            if (count == 0 || count > boot) continue;
            start = boot - count;
            if (SplitRunAt(start + mftStart) == runs.end()) continue;
            if (std::any_of(lostVolumes.begin(), lostVolumes.end(),
                            [start](NTFSLostPartition* v) { return v->start == start; }))
                continue;
        }
        uint64_t mirrorSector = 0;
        if (Multiply(mirrorCluster, clusterSize / 512, &mirrorSector) && mirrorSector <= ~uint64_t(0) - start) {
            mirrorSector += start;
            auto mirror = FindRun(mirrorSector);
            if (mirror != runs.end()) runs.erase(mirror);
        }
        NTFSLostPartition* lost = NTFSLostPartition::Create(volume, start, clusterSize, mftStart, totalBytes);
        lost->recordSize = NtfsRecordSizeOf(sector.data(), clusterSize);
        lostVolumes.push_back(lost);
    }

    std::vector<uint8_t> record(NtfsRecordSize);
    std::vector<uint64_t> splits;
    struct Candidate {
        uint64_t start;
        uint32_t clusterSize;
        uint64_t mftSector;
        uint64_t length;
        uint64_t mirrorSector;
        bool hasMirror;
    };
    std::vector<Candidate> candidates;
    for (const NtfsRecordRun& run : runs) {
        if (run.count < DiscoverySectors) continue;
        std::map<int, uint64_t> systemFiles;
        bool haveMft = false;
        uint64_t mftSector = 0;
        uint64_t base = MftStartInRun(run);
        for (uint64_t k = 0; k <= DiscoverySectors; k += 2) {
            ReadSource(base + k, record.data(), NtfsRecordSize);
            NTFSFileRecord parsed(record.data());
            std::vector<uint8_t> name;
            uint32_t units = 0;
            if (!parsed.IsValid() || !parsed.Parse(NtfsReaderMask)) {
                if (k == 0) break;
                continue;
            }
            if (!BestName(parsed, &name, &units)) continue;
            if (k == 0 && !NameIs(name.data(), units, "$MFT")) break;
            for (const SystemFileName& file : SystemFiles) {
                if (!NameIs(name.data(), units, file.name)) continue;
                FileDataList* list = parsed.GetDataRuns();
                if (list && list->start != NtfsHoleCluster) {
                    systemFiles[file.key] = list->start;
                    if (file.key == KeyMft) {
                        haveMft = true;
                        mftSector = base;
                    }
                }
                FileDataList::DeleteChain(&list);
            }
        }
        if (!haveMft) continue;
        Candidate c{0, 0, mftSector, 0, 0, false};
        if (!InferVolumeStart(systemFiles, mftSector, &c.clusterSize, &c.start, &c.length)) continue;
        bool known = std::any_of(lostVolumes.begin(), lostVolumes.end(), [&](NTFSLostPartition* v) {
            return v->start == c.start && v->start + v->mftStart == mftSector;
        });
        known = known || std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& o) {
            return o.start == c.start && o.mftSector == mftSector;
        });
        if (known) continue;
        if (mftSector != run.first) splits.push_back(mftSector);
        auto mirror = systemFiles.find(KeyMftMirr);
        uint64_t mirrorOffset = 0;
        if (mirror != systemFiles.end() && Multiply(mirror->second, c.clusterSize / 512, &mirrorOffset) &&
            mirrorOffset <= ~uint64_t(0) - c.start) {
            c.mirrorSector = c.start + mirrorOffset;
            c.hasMirror = true;
        }
        candidates.push_back(c);
    }
    // The mirror's copy of the first records is no table of its own: a candidate
    // that stands on another one's mirror was placed by a false match.
    for (const Candidate& c : candidates) {
        bool onMirror = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& o) {
            return &o != &c && o.hasMirror && o.mirrorSector == c.mftSector;
        });
        if (!onMirror)
            lostVolumes.push_back(
                NTFSLostPartition::Create(volume, c.start, c.clusterSize, c.mftSector - c.start, c.length));
    }
    // As for volumes placed by their boot sector, the mirror's records are not strays of the volume.
    for (uint64_t sector : splits) SplitRunAt(sector);
    for (const Candidate& c : candidates) {
        if (!c.hasMirror) continue;
        auto mirror = FindRun(c.mirrorSector);
        if (mirror != runs.end()) runs.erase(mirror);
    }
}

uint64_t NTFSDeepScan::RecordNumberAt(uint64_t sector) {
    uint8_t header[512];
    ReadSource(sector, header, sizeof header);
    return ReadU32(header + 0x2C, true);
}

// Records of one extent of a table are numbered one after another; where the
// numbering of a run's first records breaks, a fragment ends and the next
// extent begins. A run that begins with a later fragment of a table has the
// table's record 0 there: found by halving, in a few reads.
uint64_t NTFSDeepScan::MftStartInRun(const NtfsRecordRun& run) {
    uint64_t first = RecordNumberAt(run.first);
    if (first == 0) return run.first;
    uint64_t low = 0, high = run.count / 2;
    while (high - low > 1) {
        uint64_t middle = low + (high - low) / 2;
        if (RecordNumberAt(run.first + 2 * middle) == first + middle) low = middle;
        else high = middle;
    }
    if (high >= run.count / 2 || RecordNumberAt(run.first + 2 * high) != 0) return run.first;
    return run.first + 2 * high;
}

bool NTFSDeepScan::InferVolumeStart(const std::map<int, uint64_t>& systemFiles, uint64_t mftSector,
                                    uint32_t* clusterSize, uint64_t* volumeStart, uint64_t* lengthBytes) {
    auto mft = systemFiles.find(KeyMft);
    if (mft == systemFiles.end()) return false;
    static const int keys[] = {KeyBoot, KeyMftMirr, KeyAttrDef, KeyLogFile, KeyUpCase, KeyBitmap};
    // The common sizes first; then the larger ones mkntfs can make (up to 2 MiB).
    static const uint32_t sizes[] = {4096, 2048, 1024, 512, 8192, 16384, 32768, 65536, 131072, 262144, 524288,
                                     1048576, 2097152};
    std::vector<uint8_t> buffer(NtfsRecordSize);
    for (int key : keys) {
        auto file = systemFiles.find(key);
        if (file == systemFiles.end()) continue;
        for (uint32_t c : sizes) {
            uint64_t mftOffset = 0;
            if (!Multiply(mft->second, c / 512, &mftOffset) || mftOffset > mftSector) continue;
            uint64_t start = mftSector - mftOffset;
            uint64_t sector = start;
            if (key != KeyBoot) {
                uint64_t fileOffset = 0;
                if (!Multiply(file->second, c / 512, &fileOffset) || fileOffset > ~uint64_t(0) - start) continue;
                sector = start + fileOffset;
            }
            ReadSource(sector, buffer.data(), key == KeyMftMirr ? NtfsRecordSize : 512);
            const uint8_t* b = buffer.data();
            bool match = false;
            switch (key) {
                case KeyBoot: match = b[0] == 0xEB && b[1] == 0x52 && std::memcmp(b + 3, "NTFS", 4) == 0; break;
                case KeyMftMirr: match = IsMftRecord(b); break;
                case KeyAttrDef: match = BeginsWithStdInfoName(b); break;
                case KeyLogFile: match = std::memcmp(b, "RSTR", 4) == 0; break;
                case KeyUpCase: match = BeginsWithUpCase(b); break;
                case KeyBitmap: match = std::all_of(b, b + 16, [](uint8_t x) { return x == 0xFF; }); break;
            }
            if (!match) continue;
            *clusterSize = c;
            *volumeStart = start;
            if (key == KeyBoot) *lengthBytes = NtfsBootTotalBytes(b);
            return true;
        }
    }
    return false;
}

bool NTFSDeepScan::WasRead(uint64_t sector) const {
    auto it = readRecords.upper_bound(sector);
    if (it == readRecords.begin()) return false;
    --it;
    return sector < it->second;
}

void NTFSDeepScan::MarkRead(uint64_t first, uint64_t count) {
    if (!count) return;
    uint64_t end = first + count;
    auto it = readRecords.find(first);
    if (it != readRecords.end()) it->second = std::max(it->second, end);
    else readRecords[first] = end;
}

uint64_t NTFSDeepScan::ClusterLimitOf(NTFSLostPartition* v) {
    // The boot sector's size when it is known, else how far the volume reaches on its source.
    uint64_t bytes = v->totalBytes ? v->totalBytes : v->extent;
    PartProperty* property = volume ? volume->GetProperty() : nullptr;
    uint64_t sourceLength = property ? property->length : 0;
    uint64_t startByte = v->start * 512;
    uint64_t room = sourceLength > startByte ? sourceLength - startByte : 0;
    if (sourceLength && (!bytes || room < bytes)) bytes = room;
    return NtfsClusterLimit(bytes, 0, v->clusterSize);
}

bool NTFSDeepScan::AddRecords(NTFSLostPartition* v, uint64_t firstSector, const uint8_t* buffer, uint32_t length,
                              std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    uint64_t limit = ClusterLimitOf(v);
    uint32_t size = reader ? reader->RecordSize() : NtfsRecordSize;
    for (uint32_t offset = 0; offset + size <= length; offset += size) {
        if (reader) reader->Add(firstSector + offset / 512, buffer + offset);
        else AddNtfsRecord(v, firstSector + offset / 512, buffer + offset, v->clusterSize, limit, directories, files);
    }
    return true;
}

void NTFSDeepScan::BuildLostVolumes(CRecoverScanResult* result, ProgressCallback progress, void* user) {
    if (lostVolumes.empty()) return;
    size_t n = lostVolumes.size();
    std::map<NTFSLostPartition*, FileNode*> roots;
    // The rebuilt trees' nodes live in one arena that the result takes with their roots.
    std::unique_ptr<NodeArena> arena(new NodeArena());
    bool kept = false;
    std::vector<uint8_t> record(NtfsMaxRecordSize);

    for (size_t i = 0; i < n; ++i) {
        NTFSLostPartition* v = lostVolumes[i];
        if (progress) progress(i * 50.0 / n, user);
        if (v->clusterSize < 512) continue;
        FileDataList* extents = ReadMftRuns(v, v->mftStart, v->clusterSize, ClusterLimitOf(v), v->recordSize);
        std::vector<FileNode*> directories, files;
        NtfsRecordReader records(v, v->clusterSize, ClusterLimitOf(v), &directories, &files, v->recordSize);
        records.SetArena(arena.get());
        reader = &records;
        if (extents) {
            uint64_t perCluster = v->clusterSize / 512;
            uint32_t unit = v->clusterSize < v->recordSize ? v->recordSize : v->clusterSize;
            std::vector<uint8_t> buffer(unit);
            for (FileDataList* e = extents; e; e = e->next) {
                if (Cancelled()) break;
                if (e->start == NtfsHoleCluster) continue;
                uint64_t first = e->start * perCluster;
                uint64_t count = e->length * perCluster;
                for (uint64_t s = first; s < first + count; s += unit / 512) {
                    ReadOrZeroFill(v, s, buffer.data(), unit);
                    AddRecords(v, s, buffer.data(), unit, &directories, &files);
                }
                MarkRead(v->start + first, count);
            }
            FileDataList::DeleteChain(&extents);
        }
        records.Finish();
        reader = nullptr;
        FileNode* root = BuildTree(directories, files, RootRecord, nullptr, nullptr);
        if (root) {
            root->volume = v;
            roots[v] = root;
        }
    }

    for (size_t j = 0; j < n; ++j) {
        NTFSLostPartition* v = lostVolumes[j];
        if (progress) progress(50 + j * 50.0 / n, user);
        std::vector<FileNode*> directories, files;
        NtfsRecordReader records(v, v->clusterSize, ClusterLimitOf(v), &directories, &files, v->recordSize);
        records.SetArena(arena.get());
        reader = &records;
        uint64_t last = v->start + v->extent / 512;
        // Only runs that reach the volume: the one that may straddle its start, and those after it.
        auto from = std::lower_bound(runs.begin(), runs.end(), v->start,
                                     [](const NtfsRecordRun& r, uint64_t s) { return r.first < s; });
        if (from != runs.begin()) --from;
        for (auto run = from; run != runs.end(); ++run) {
            if (v->extent != 0 && run->first > last) break;
            for (uint64_t k = 0; k < run->count; k += 2) {
                uint64_t s = run->first + k;
                if (s < v->start || (v->extent != 0 && s > last) || WasRead(s)) continue;
                ReadSource(s, record.data(), v->recordSize);
                if (ReadU32(record.data() + 0x2C, true) == 0) break;
                AddRecords(v, s - v->start, record.data(), v->recordSize, &directories, &files);
            }
        }
        records.Finish();
        reader = nullptr;
        FileNode*& root = roots[v];
        if (!root) {
            root = new FileNode();
            root->directory = 1;
            root->volume = v;
        }
        FileNode* folder = new FileNode();
        folder->directory = 1;
        folder->name.narrow = 1;
        folder->name.Append("orphan files", 12);
        BuildOrphanTree(directories, files, folder);
        root->AddChild(folder);
        PruneEmptyDirs(&root);
        if (!root) continue;
        NameRoot(FsNtfs, &root->name, static_cast<int32_t>(result->roots.size()));
        result->roots.push_back(root);
        kept = true;
    }
    if (kept) result->AdoptArena(arena.release());
}

DeepParseFileSystem* NewNTFSDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink) {
    return new NTFSDeepScan(volume, cancel, sink);
}
