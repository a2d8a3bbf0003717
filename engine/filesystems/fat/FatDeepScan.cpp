#include "FatDeepScan.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "FileNode.h"
#include "../../core/ScanHelpers.h"
#include "../../core/SectorReads.h"
#include "../FileSystems.h"
#include "FatPartition.h"

namespace {

// A FAT directory holds at most 65536 entries.
const uint32_t kMaxDirSectors = 65536 * 32 / 512;
// Pairs tried per directory start: every pair of one volume gives the same geometry,
// so a few neighbours find it without pairing every start with every other.
const size_t kPairWindow = 8;
// The largest FAT12/16 root area looked for before the data area (1024 entries).
const uint64_t kMaxRootAreaSectors = 64;
const size_t kMaxFatStarts = 1 << 16;
// FAT12 needs at most 12 sectors per FAT (4084 clusters), FAT16 at least 16 (4085).
const uint64_t kMinFat16Sectors = 16;
// The reserved area before the first FAT that is searched for the volume's start.
const uint64_t kMaxReservedSectors = 64;

bool IsPowerOfTwo(uint64_t v) { return v && !(v & (v - 1)); }

// The entries that one copy of a FAT of this many sectors holds.
uint64_t FatEntries(uint32_t type, uint64_t sectors) {
    return type == FsFat32 ? sectors * 128 : type == FsFat16 ? sectors * 256 : sectors * 512 * 2 / 3;
}

}  // namespace

FatDeepScan::FatDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink)
    : DeepParseFileSystem(volume, cancel, sink) {}

// The lost volumes stay alive: the nodes of the result point at them.
FatDeepScan::~FatDeepScan() {}

bool FatDeepScan::IsFatSector(const uint8_t* d) {
    static const uint8_t fat1216[8] = {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static const uint8_t fat32[7] = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF};
    return std::memcmp(d, fat1216, 8) == 0 || (std::memcmp(d, fat32, 7) == 0 && (d[7] == 0x0F || d[7] == 0xFF));
}

bool FatDeepScan::IsBootSector(const uint8_t* d) {
    // Recognised by its structure, whatever the formatter wrote as its OEM name.
    if (d[0] != 0xEB && d[0] != 0xE9) return false;
    if (d[510] != 0x55 || d[511] != 0xAA) return false;
    if (std::memcmp(d + 82, "FAT", 3) != 0 && std::memcmp(d + 54, "FAT", 3) != 0) return false;
    FatGeometry g;
    return ParseFatBootSector(d, &g);
}

bool FatDeepScan::ClassifyDirSector(const uint8_t* d, bool* labelFirst, bool* dotFirst, bool* plain) {
    *labelFirst = *dotFirst = *plain = false;
    if (IsFatDirEnd(d)) return false;
    FatEntryKind first = ClassifyFatEntry(d);
    if (first == FatEntryEmpty) return false;
    if (first == FatEntryDot && ClassifyFatEntry(d + 32) != FatEntryDotDot) return false;
    size_t i = 0;
    for (; i < 512; i += 32) {
        FatEntryKind k = ClassifyFatEntry(d + i);
        if (k == FatEntryEmpty) break;
        if (k == FatEntryLabel) {
            if (i != 0) break;
            *labelFirst = true;
        }
        if (k == FatEntryDot) {
            if (i != 0) break;
            *dotFirst = true;
        }
    }
    *plain = !*labelFirst && !*dotFirst;
    if (i == 512) return true;
    for (size_t k = i; k < i + 32; ++k)
        if (d[k]) return false;
    return true;
}

void FatDeepScan::ParseSector(uint64_t s, const uint8_t* data) {
    if (!data) return;
    // The first sector of each FAT copy: a volume rebuilt from its directories reads
    // its chains from them when two copies stand where its geometry puts them.
    if (data[0] == 0xF8 && data[1] == 0xFF && data[2] == 0xFF) {
        if (fatStarts.size() < kMaxFatStarts) fatStarts.insert(s);
    }
    // A FAT32 volume's FSInfo sector, conventionally the sector after its boot sector.
    if (std::memcmp(data, "RRaA", 4) == 0 && std::memcmp(data + 484, "rrAa", 4) == 0 && data[510] == 0x55 &&
        data[511] == 0xAA && fsInfoSectors.size() < kMaxFatStarts)
        fsInfoSectors.insert(s);
    if (IsFatSector(data)) return;
    if (IsBootSector(data)) {
        bootSectors.push_back(s);
        return;
    }
    bool label, dot, plain;
    if (!ClassifyDirSector(data, &label, &dot, &plain)) return;
    if (dot) {
        FatDirRun run = {s, FatEntryFirstCluster(data), FatEntryFirstCluster(data + 32), 1};
        subdirStarts.push_back(run);
    } else if (label) {
        FatDirRun run = {s, 0, 0, 1};
        rootStarts.push_back(run);
    } else if (!subdirStarts.empty() && subdirStarts.back().firstSector + subdirStarts.back().sectorCount == s) {
        if (subdirStarts.back().sectorCount < kMaxDirSectors) ++subdirStarts.back().sectorCount;
    } else if (!rootStarts.empty() && rootStarts.back().firstSector + rootStarts.back().sectorCount == s) {
        if (rootStarts.back().sectorCount < kMaxDirSectors) ++rootStarts.back().sectorCount;
    }
}

const FatDirRun* FatDeepScan::FindRootStart(uint64_t sector) const {
    auto it = rootBySector.find(sector);
    return it == rootBySector.end() ? nullptr : &rootStarts[it->second];
}

bool FatDeepScan::FindLostVolumes() {
    rootBySector.clear();
    for (size_t i = 0; i < rootStarts.size(); ++i) rootBySector.insert(std::make_pair(rootStarts[i].firstSector, i));
    knownCluster0.clear();

    // A FAT32 boot sector's backup stands 6 sectors after it.
    for (size_t i = bootSectors.size(); i-- > 1;)
        if (bootSectors[i] == bootSectors[i - 1] + 6) bootSectors.erase(bootSectors.begin() + i);
    for (uint64_t b : bootSectors) {
        uint8_t boot[512];
        ReadOrZeroFill(volume, b, boot, sizeof boot);
        FatGeometry g;
        if (!ParseFatBootSector(boot, &g)) continue;
        // A FAT32 backup boot sector whose primary is gone: its FATs lie where the
        // primary's geometry puts them, the backup's distance before.
        uint32_t backupAt = ReadU16(boot + 50, true) * (g.sectorBytes / 512);
        if (g.type == FsFat32 && backupAt && backupAt <= b && !fatStarts.count(b + g.fatStart) &&
            fatStarts.count(b - backupAt + g.fatStart))
            b -= backupAt;
        uint64_t cluster0 = g.dataStart - 2ull * g.sectorsPerCluster;
        if (!knownCluster0.insert(b + cluster0).second) continue;
        uint64_t fat = g.fatStart;
        if (boot[16] >= 2)
            fat = ConsistentFatCopy(b + g.fatStart, g.fatSectors, g.type, b + cluster0, g.sectorsPerCluster) - b;
        lostVolumes.push_back(FatLostPartition::Create(volume, b, cluster0, g.rootDirSector, g.clusterBytes,
                                                   static_cast<uint32_t>(fat),
                                                   g.totalSectors * 512, g.type, g.rootCluster, g.rootEntries,
                                                   g.fatSectors));
    }

    std::map<uint32_t, std::vector<size_t>> byOwnCluster;
    for (size_t j = 0; j < subdirStarts.size(); ++j) {
        const FatDirRun& run = subdirStarts[j];
        if (run.parentCluster != 0) {
            if (run.ownCluster > run.parentCluster) {
                // The parent's own first sector, seen before: the nearest few.
                auto it = byOwnCluster.find(run.parentCluster);
                if (it != byOwnCluster.end()) {
                    const std::vector<size_t>& earlier = it->second;
                    size_t tried = 0;
                    for (size_t k = earlier.size(); k-- > 0 && tried < kPairWindow; ++tried)
                        PairDirectories(earlier[k], j, j);
                }
            } else {
                for (size_t m = j + 1; m < subdirStarts.size() && m <= j + kPairWindow; ++m) PairDirectories(j, m, j);
            }
        }
        byOwnCluster[run.ownCluster].push_back(j);
    }
    FindVolumesByFats();
    return true;
}

namespace {

// Entries of one FAT copy, read a sector at a time.
class FatTableReader {
public:
    FatTableReader(Partition* volume, uint64_t firstSector, uint32_t type)
        : volume(volume), first(firstSector), type(type), cached(UINT64_MAX) {}

    uint32_t Next(uint32_t cluster) {
        uint64_t at = type == FsFat32 ? cluster * 4ull : type == FsFat16 ? cluster * 2ull : cluster * 3ull / 2;
        uint8_t v[4] = {0, 0, 0, 0};
        for (int i = 0; i < (type == FsFat32 ? 4 : 2); ++i) v[i] = Byte(at + i);
        if (type == FsFat32) return ReadU32(v, true) & 0x0FFFFFFF;
        uint32_t w = ReadU16(v, true);
        if (type == FsFat16) return w;
        return cluster & 1 ? w >> 4 : w & 0xFFF;
    }
    bool IsEnd(uint32_t next) const {
        return next < 2 || next >= (type == FsFat32 ? 0x0FFFFFF7u : type == FsFat16 ? 0xFFF7u : 0xFF7u);
    }
    // Clusters in the chain from first, counting at most limit.
    uint64_t ChainLength(uint32_t first, uint64_t limit) {
        uint64_t n = 0;
        for (uint32_t c = first; n < limit;) {
            ++n;
            uint32_t next = Next(c);
            if (IsEnd(next)) break;
            c = next;
        }
        return n;
    }

private:
    uint8_t Byte(uint64_t at) {
        uint64_t sector = first + at / 512;
        if (sector != cached) {
            ReadOrZeroFill(volume, sector, sector_, 512);
            cached = sector;
        }
        return sector_[at % 512];
    }

    Partition* volume;
    uint64_t first;
    uint32_t type;
    uint64_t cached;
    uint8_t sector_[512];
};

// What a root directory entry tells about the volume's geometry.
struct RootEvidence {
    bool directory;
    uint32_t cluster;
    uint64_t size;
    uint64_t chain;  // clusters of the file's FAT chain
};

}  // namespace

// FAT12/16 root areas tried, in sectors, most common first (512, 224 and 1024 entries).
static const uint64_t kRootAreaSectors[] = {32, 14, 64, 16, 8, 7, 4, 2, 1};
// FAT copies whose volume is worked out, at most; each costs a few sector reads.
static const size_t kMaxFatPairs = 256;
// FAT starts looked at, and later ones compared with each, at most: a stream of
// forged FAT starts costs a bounded number of reads.
static const size_t kMaxFatCandidates = 4096;
static const size_t kMaxSecondCopies = 16;

void FatDeepScan::FindVolumesByFats() {
    // A volume without its boot sector and without two folders that place each
    // other: its two FAT copies stand one after the other, its root directory
    // right behind them (FAT12/16) or in cluster 2 (FAT32), and the folders and
    // files the root lists fix where the data area begins and how large a
    // cluster is.
    size_t pairs = 0, looked = 0;
    std::vector<uint8_t> a(512), b(512);
    for (auto f = fatStarts.begin(); f != fatStarts.end() && pairs < kMaxFatPairs && looked < kMaxFatCandidates;
         ++f, ++looked) {
        uint64_t f1 = *f;
        if (f1 == 0) continue;
        bool explained = false;
        for (FatLostPartition* v : lostVolumes)
            explained = explained || (f1 >= v->startSector && f1 < v->startSector + v->dataStart);
        if (explained) continue;
        ReadOrZeroFill(volume, f1, a.data(), 512);
        // The second copy: the next FAT start whose first sector is the same.
        uint64_t f2 = 0;
        size_t compared = 0;
        for (auto g = std::next(f); g != fatStarts.end() && *g - f1 <= (1u << 21) && compared < kMaxSecondCopies;
             ++g, ++compared) {
            ReadOrZeroFill(volume, *g, b.data(), 512);
            if (a == b) {
                f2 = *g;
                break;
            }
        }
        if (!f2) continue;
        ++pairs;
        uint64_t fatSectors = f2 - f1;
        uint32_t type;
        if (fatSectors < kMinFat16Sectors) type = FsFat12;
        else if (a[3] == 0x0F && a[7] >= 0x0F && a[4] == 0xFF && a[5] == 0xFF && a[6] == 0xFF) type = FsFat32;
        else if (a[3] == 0xFF) type = FsFat16;
        else continue;
        PlaceByFats(f1, fatSectors, type);
    }
}

void FatDeepScan::PlaceByFats(uint64_t f1, uint64_t fatSectors, uint32_t type) {
    uint64_t behind = f1 + 2 * fatSectors;
    // Chains come from the copy whose entries hold together (the cluster size is not
    // known yet: any cluster behind the FATs may be addressed).
    uint64_t copy = ConsistentFatCopy(f1, fatSectors, type, behind, 1);
    FatTableReader table(volume, copy, type);
    // The root's live entries: FAT12/16 from the area behind the FATs, FAT32 from
    // the first sector of cluster 2 (the same whatever the cluster size).
    std::vector<RootEvidence> evidence;
    std::vector<uint8_t> root(static_cast<size_t>(kMaxRootAreaSectors * 512), 0);
    uint64_t rootSectors = type == FsFat32 ? 1 : kMaxRootAreaSectors;
    ReadOrZeroFill(volume, behind, root.data(), static_cast<uint32_t>(rootSectors * 512));
    uint64_t used = 0;
    for (uint64_t at = 0; at + 32 <= rootSectors * 512; at += 32) {
        const uint8_t* e = &root[at];
        if (IsFatDirEnd(e)) break;
        used = at / 512 + 1;
        FatEntryKind kind = ClassifyFatEntry(e);
        if ((kind != FatEntryFile && kind != FatEntryDirectory) || e[0] == 0xE5) continue;
        uint32_t cluster = FatEntryFirstCluster(e);
        if (cluster < 2) continue;
        uint64_t size = ReadU32(e + 28, true);
        RootEvidence r = {kind == FatEntryDirectory, cluster, size, 0};
        if (!r.directory && size > 512) r.chain = table.ChainLength(cluster, size / 512 + 2);
        evidence.push_back(r);
    }
    if (evidence.empty()) return;

    // Every candidate geometry is scored: a folder whose "." sector stands where
    // the geometry puts it, and a file whose chain is as long as its size needs
    // in clusters of that size, speak for it; one that does not rules it out.
    uint64_t bestData = 0, bestSpc = 0, bestRoot = 0;
    size_t bestHits = 0;
    for (uint64_t rootArea : kRootAreaSectors) {
        if (type == FsFat32) rootArea = 0;
        else if (rootArea < used) continue;
        uint64_t data = behind + rootArea;
        for (uint64_t spc = 1; spc <= 128; spc <<= 1) {
            size_t hits = 0;
            bool ruledOut = false;
            for (const RootEvidence& r : evidence) {
                if (r.directory) {
                    uint64_t at = data + (r.cluster - 2ull) * spc;
                    auto it = std::lower_bound(subdirStarts.begin(), subdirStarts.end(), at,
                                               [](const FatDirRun& run, uint64_t s) { return run.firstSector < s; });
                    if (it != subdirStarts.end() && it->firstSector == at && it->ownCluster == r.cluster) ++hits;
                    else ruledOut = true;
                } else if (r.chain) {
                    uint64_t bytes = spc * 512;
                    if ((r.chain - 1) * bytes < r.size && r.size <= r.chain * bytes) ++hits;
                    else ruledOut = true;
                }
                if (ruledOut) break;
            }
            if (!ruledOut && hits > bestHits) {
                bestHits = hits;
                bestData = data;
                bestSpc = spc;
                bestRoot = rootArea;
            }
        }
        if (type == FsFat32) break;
    }
    if (!bestHits) return;
    uint64_t z = bestData - 2 * bestSpc;
    if (!knownCluster0.insert(z).second) return;
    uint64_t start = StartBeforeFat(f1, type);
    uint64_t rootSector = (type == FsFat32 ? bestData : behind) - start;
    lostVolumes.push_back(FatLostPartition::Create(volume, start, z - start, rootSector,
                                                   static_cast<uint32_t>(bestSpc * 512),
                                                   static_cast<uint32_t>(copy - start), 0, type, type == FsFat32 ? 2 : 0,
                                                   static_cast<uint32_t>(bestRoot * 16),
                                                   static_cast<uint32_t>(fatSectors)));
}

void FatDeepScan::PairDirectories(size_t e, size_t l, size_t j) {
    const FatDirRun& early = subdirStarts[e];
    const FatDirRun& late = subdirStarts[l];
    if (late.firstSector <= early.firstSector) return;
    uint64_t d = late.firstSector - early.firstSector;
    int32_t k = static_cast<int32_t>(late.ownCluster - early.ownCluster);
    if (k <= 0) return;
    uint64_t clusterBytes = d * 512 / static_cast<uint64_t>(k);
    // Only a whole number of clusters between the two, of a size FAT knows.
    if (clusterBytes * static_cast<uint64_t>(k) != d * 512) return;
    if (clusterBytes < 512 || clusterBytes > 65536 || !IsPowerOfTwo(clusterBytes)) return;
    uint64_t spc = clusterBytes / 512;
    const FatDirRun& self = subdirStarts[j];
    if (static_cast<uint64_t>(self.ownCluster) * spc > self.firstSector) return;
    uint64_t z = self.firstSector - self.ownCluster * spc;
    if (knownCluster0.count(z)) return;
    knownCluster0.insert(z);

    // The root: a FAT12/16 root area just before cluster 2, or a FAT32 root in cluster 2.
    uint64_t a = z + 2 * spc;
    uint64_t r = 0;
    bool found = false;
    auto it = rootBySector.upper_bound(a);
    if (it != rootBySector.begin()) {
        --it;
        if (it->first + kMaxRootAreaSectors >= a) {
            r = it->first;
            found = true;
        }
    }
    uint32_t type = FsFat32, rootEntries = 0;
    if (found && r < a) {
        type = FsFat16;
        rootEntries = static_cast<uint32_t>((a - r) * 512 / 32);
    }
    // Two FAT copies right before the root area (FAT12/16) or cluster 2 (FAT32).
    uint64_t end = type == FsFat16 ? r : a;
    uint64_t fat = 0, fatSize = 0;
    auto f = fatStarts.lower_bound(end);
    for (int tried = 0; tried < 4 && f != fatStarts.begin(); ++tried) {
        --f;
        uint64_t f2 = *f, size = end - f2;
        if (f2 >= size && fatStarts.count(f2 - size) && f2 - size >= 1) {
            fat = f2 - size;
            fatSize = size;
            break;
        }
    }
    f = fatStarts.lower_bound(end);
    if (!fat && f != fatStarts.begin()) {
        // Only the second copy begins like a FAT: the first one, just before it, is
        // damaged. The second serves when it is large enough for the folders seen.
        uint64_t f2 = *--f, size = end - f2;
        if (f2 > size && FatEntries(type, size) > self.ownCluster) {
            fat = f2 - size;
            fatSize = size;
        }
    }
    if (fat && type == FsFat16 && fatSize < kMinFat16Sectors) type = FsFat12;
    uint64_t start, cluster0, rootSector;
    // The copy whose entries hold together; the volume's layout still follows the first.
    uint64_t used = fat ? ConsistentFatCopy(fat, fatSize, type, z, spc) : 0;
    if (fat) {
        start = StartBeforeFat(fat, type);
        cluster0 = z - start;
        rootSector = (found ? r : a) - start;
    } else if (r < z) {
        start = r;
        cluster0 = z - r;
        rootSector = 0;
    } else {
        start = z;
        cluster0 = 0;
        rootSector = r - z;
    }
    lostVolumes.push_back(FatLostPartition::Create(volume, start, cluster0, rootSector, static_cast<uint32_t>(clusterBytes),
                                               fat ? static_cast<uint32_t>(used - start) : 0, 0, type, type == FsFat32 ? 2 : 0, rootEntries,
                                               static_cast<uint32_t>(fatSize)));
}

uint64_t FatDeepScan::ConsistentFatCopy(uint64_t first, uint64_t sectors, uint32_t type, uint64_t cluster0,
                                        uint64_t sectorsPerCluster) {
    // Entries that only damage gives: a pointer to no cluster of the volume, or a
    // free cluster where the other copy chains one. Copies that agree cost one read
    // of each; only where they differ are entries judged.
    uint64_t scanned = volume->GetProperty() ? volume->GetProperty()->length / 512 : 0;
    // All comparisons of a scan together read at most about the scanned volume once
    // more, however many FAT copies a damaged or forged disk shows.
    if (fatSectorsCompared + 2 * sectors > std::max<uint64_t>(scanned, 1u << 22)) return first;
    fatSectorsCompared += 2 * sectors;
    uint64_t limit = FatEntries(type, sectors);
    if (scanned > cluster0 && (scanned - cluster0) / sectorsPerCluster < limit)
        limit = (scanned - cluster0) / sectorsPerCluster;
    uint32_t mask = type == FsFat32 ? 0x0FFFFFFF : type == FsFat16 ? 0xFFFF : 0xFFF;
    uint32_t reserved = mask - 8;  // bad-cluster and end marks
    auto suspect = [&](uint32_t v) { return v == 0 || v == 1 || (v >= limit && v < reserved); };
    const uint32_t kBlock = 3 * 128 * 512;  // whole entries of every width
    std::vector<uint8_t> one(kBlock), two(kBlock);
    uint64_t againstFirst = 0, againstSecond = 0;
    for (uint64_t at = 0; at < sectors && !Cancelled(); at += kBlock / 512) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kBlock / 512, sectors - at)) * 512;
        ReadOrZeroFill(volume, first + at, one.data(), n);
        ReadOrZeroFill(volume, first + sectors + at, two.data(), n);
        if (std::memcmp(one.data(), two.data(), n) == 0) continue;
        uint32_t count = type == FsFat32 ? n / 4 : type == FsFat16 ? n / 2 : n * 2 / 3;
        for (uint32_t e = 0; e < count; ++e) {
            uint32_t x, y;
            if (type == FsFat32) {
                x = ReadU32(&one[e * 4], true) & mask;
                y = ReadU32(&two[e * 4], true) & mask;
            } else if (type == FsFat16) {
                x = ReadU16(&one[e * 2], true);
                y = ReadU16(&two[e * 2], true);
            } else {
                uint32_t o = e * 3 / 2;
                x = ReadU16(&one[o], true);
                y = ReadU16(&two[o], true);
                x = e & 1 ? x >> 4 : x & 0xFFF;
                y = e & 1 ? y >> 4 : y & 0xFFF;
            }
            if (x == y) continue;
            againstFirst += suspect(x);
            againstSecond += suspect(y);
        }
    }
    return againstSecond < againstFirst ? first + sectors : first;
}

uint64_t FatDeepScan::StartBeforeFat(uint64_t fat, uint32_t type) const {
    // The boot sector is gone. A FAT32 volume starts the sector before its FSInfo
    // sector; otherwise at the partition boundary (1 MiB or one track of 63
    // sectors) that its reserved area reaches back to; otherwise where the
    // formatters put the first FAT: 32 sectors in on FAT32, 1 on FAT12/16. The
    // start always lies before the FAT, so that its sector is not 0 ("no FAT").
    uint64_t low = fat > kMaxReservedSectors ? fat - kMaxReservedSectors : 0;
    if (type == FsFat32) {
        auto info = fsInfoSectors.lower_bound(low ? low : 1);
        if (info != fsInfoSectors.end() && *info < fat) return *info - 1;
    }
    for (uint64_t s = fat; s-- > low;)
        if (s % 2048 == 0 || s % 63 == 0) return s;
    uint64_t reserved = type == FsFat32 ? 32 : 1;
    return fat > reserved ? fat - reserved : fat - 1;
}

bool FatDeepScan::BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) {
    if (!result || !volume) return true;
    FindLostVolumes();
    std::stable_sort(lostVolumes.begin(), lostVolumes.end(),
                     [](const FatLostPartition* x, const FatLostPartition* y) { return x->startSector < y->startSector; });
    uint64_t scannedBytes = volume->GetProperty() ? volume->GetProperty()->length : 0;
    for (size_t i = 0; i < lostVolumes.size(); ++i) {
        FatLostPartition* v = lostVolumes[i];
        uint64_t end = i + 1 < lostVolumes.size() ? lostVolumes[i + 1]->startSector * 512 : scannedBytes;
        v->volumeBytes = end > v->startSector * 512 ? end - v->startSector * 512 : 0;
        if (!v->property.length) {
            // Rebuilt without a boot sector: the volume reaches at most as far as
            // its FAT can address clusters.
            if (v->fatStart && v->clusterLimit < 0xFFFFFFFFull && v->HasGeometry()) {
                uint64_t fatEnd = v->ClusterSector(v->clusterLimit) * 512;
                if (fatEnd < v->volumeBytes) v->volumeBytes = fatEnd;
            }
            v->property.length = v->volumeBytes;
        }
        // No cluster lies past where the volume ends: a deleted file is not read beyond it.
        uint64_t sectors = v->volumeBytes / 512;
        if (v->volumeBytes && v->sectorsPerCluster) {
            uint64_t fit = sectors > v->cluster0Sector ? (sectors - v->cluster0Sector) / v->sectorsPerCluster : 0;
            if (v->clusterLimit > fit) v->clusterLimit = fit;
        }
    }
    size_t n = lostVolumes.size();
    for (size_t i = 0; i < n; ++i) {
        if (progress) progress(static_cast<double>(i * 100 / n), user);
        BuildLostTree(result, lostVolumes[i]);
    }
    return true;
}

void FatDeepScan::ReadDirClusters(FatLostPartition* v, uint32_t first, uint64_t clusters, uint64_t parent,
                                  std::vector<FileNode*>* dirs, std::vector<FileNode*>* files) {
    if (!v->HasGeometry()) return;
    std::vector<uint64_t> order;
    uint64_t limit = 65536ull * 32 / v->clusterBytes;
    if (limit == 0) limit = 1;
    SectionDatas runs;
    if (v->GetClusterRuns(first, &runs, limit)) {
        for (const SectionData& r : runs.extents)
            for (uint64_t c = r.first; c < r.first + r.count; ++c) order.push_back(c);
    } else {
        if (clusters > limit) clusters = limit;
        for (uint64_t c = first; c < first + clusters; ++c) order.push_back(c);
    }
    std::vector<uint8_t> buffer(v->clusterBytes);
    FatLongName longName;
    for (uint64_t c : order) {
        ReadOrZeroFill(v, v->ClusterSector(c), buffer.data(), v->clusterBytes);
        if (!DecodeDirBlock(v, parent, buffer.data(), buffer.size(), dirs, files, longName)) break;
    }
}

void FatDeepScan::BuildLostTree(CRecoverScanResult* result, FatLostPartition* v) {
    if (!v->HasGeometry()) return;
    std::vector<FileNode*> dirs, files;
    uint32_t type = v->GetFileSystemType();
    const FatDirRun* rootStart = FindRootStart(v->startSector + v->rootDirSector);
    // A volume with its boot sector reads its root where the geometry puts it, label or not.
    bool fromBootSector = v->fatStart != 0;
    if (type == FsFat32 && (fromBootSector || rootStart)) {
        uint64_t n = rootStart ? (rootStart->sectorCount * 512ull + v->clusterBytes - 1) / v->clusterBytes : 1;
        ReadDirClusters(v, v->rootCluster ? v->rootCluster : 2, n, 0, &dirs, &files);
    } else if (type != FsFat32 && (fromBootSector || rootStart)) {
        uint64_t bytes = v->rootEntries ? v->rootEntries * 32ull : 32768;
        bytes = (bytes + 511) / 512 * 512;
        std::vector<uint8_t> area(static_cast<size_t>(bytes), 0);
        ReadOrZeroFill(v, v->rootDirSector, area.data(), static_cast<uint32_t>(bytes));
        FatLongName longName;
        DecodeDirBlock(v, 0, area.data(), area.size(), &dirs, &files, longName);
    }

    // Directory starts inside this volume, each where its own cluster puts it.
    uint64_t first = v->startSector;
    uint64_t last = v->volumeBytes ? v->startSector + v->volumeBytes / 512 : UINT64_MAX;
    auto lower = std::lower_bound(subdirStarts.begin(), subdirStarts.end(), first,
                                  [](const FatDirRun& r, uint64_t s) { return r.firstSector < s; });
    for (auto it = lower; it != subdirStarts.end() && it->firstSector <= last; ++it) {
        uint64_t rel = it->firstSector - v->startSector;
        if (rel < v->rootDirSector || !v->IsClusterNumber(it->ownCluster)) continue;
        if (v->ClusterSector(it->ownCluster) != rel) continue;
        uint64_t n = (it->sectorCount * 512ull + v->clusterBytes - 1) / v->clusterBytes;
        ReadDirClusters(v, it->ownCluster, n, it->ownCluster, &dirs, &files);
    }

    v->ReleaseClusterMap();
    FileNode* root = BuildTree(dirs, files, 0, nullptr, nullptr);
    PruneEmptyDirs(&root);
    if (!root) return;
    root->directory = 1;
    root->volume = v;
    NameRoot(FsFat32, &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
}

bool FatDeepScan::DecodeDirBlock(FatLostPartition* v, uint64_t parent, const uint8_t* bytes, size_t length,
                                 std::vector<FileNode*>* dirs, std::vector<FileNode*>* files, FatLongName& longName) {
    if (length < 32 || IsFatDirEnd(bytes)) return false;
    for (size_t i = 0; i + 32 <= length; i += 32) {
        const uint8_t* e = bytes + i;
        FatEntryKind kind = ClassifyFatEntry(e);
        if (kind == FatEntryEmpty) {
            if (IsFatDirEnd(e)) return false;
            longName.length = 0;
            continue;
        }
        if (kind == FatEntryLongName) {
            CollectFatLongName(e, longName);
            continue;
        }
        if (kind != FatEntryFile && kind != FatEntryDirectory) {
            longName.length = 0;
            continue;
        }
        FileNode* node = nullptr;
        uint32_t cluster = FatEntryToNode(e, &node, longName);
        node->volume = v;
        node->parentId = parent;
        if (node->directory) {
            // Cluster 0 is the root's identifier: such an entry names no folder of its own.
            if (cluster < 2) {
                node->Release();
                continue;
            }
            dirs->push_back(node);
            continue;
        }
        // Found files pass the scan's filter like those of the quick listing.
        if (!AcceptFoundFile(&node)) continue;
        v->PlaceFileData(node, cluster);
        files->push_back(node);
    }
    return true;
}

DeepParseFileSystem* NewFatDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink) {
    return new FatDeepScan(volume, cancel, sink);
}
