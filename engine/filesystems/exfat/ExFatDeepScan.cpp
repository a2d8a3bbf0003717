/*
 * Rebuilds lost exFAT volumes in two phases. While the scan runs, ParseSector sorts sectors into
 * lists of boot sectors, up-case tables, root starts and directory runs. BuildResult then turns
 * the lists into volumes through FindLostVolumes, orders them, sets their lengths and calls
 * BuildLostTree for each, which reads the directories and adds at most one root to the result.
 * Lengths must be set before the trees are built, because they decide which directory runs lie too
 * far out to belong to a volume.
 */
#include "ExFatDeepScan.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "../FileSystems.h"
#include "ScanHelpers.h"
#include "SectorReads.h"

namespace {

const uint8_t kUpcaseStart[16] = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0};
// Directory clusters read for one lost volume, at most.
const uint64_t kMaxDirectoryBytes = 1ull << 30;

bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

}  // namespace

ExFatDeepScan::ExFatDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink)
    : DeepParseFileSystem(volume, cancel, sink) {}

ExFatDeepScan::~ExFatDeepScan() {}

bool ExFatDeepScan::IsFatSector(const uint8_t* d) {
    static const uint8_t head[8] = {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return std::memcmp(d, head, 8) == 0;
}

bool ExFatDeepScan::IsBootSector(const uint8_t* d) { return d[0] == 0xEB && std::memcmp(d + 3, "EXFAT", 5) == 0; }

bool ExFatDeepScan::IsUpcaseSector(const uint8_t* d) { return std::memcmp(d, kUpcaseStart, 16) == 0; }

// Expects the volume label, allocation bitmap and up-case table as the first three 32-byte
// entries, in that order. The label may also be in its deleted form, 0x03.
bool ExFatDeepScan::IsRootDirStart(const uint8_t* d) {
    return (d[0] == 0x83 || d[0] == 0x03) && d[32] == 0x81 && d[64] == 0x82;
}

// Tells a directory sector by the order of its entry types: file (0x85), stream (0xC0), then names
// (0xC1), or the deleted forms without the top bit. The types vector holds the set being followed
// and restarts at each file entry. For example, 85 C0 C1 C1 followed by a zero entry is accepted,
// while 85 followed by zeros is not. A set cut off by the sector's end is accepted, as it may go
// on in the next one.
bool ExFatDeepScan::ClassifyDirSector(const uint8_t* d, bool* rootStart) {
    *rootStart = false;
    uint32_t start = 0;
    if (IsRootDirStart(d)) {
        *rootStart = true;
        // A root with nothing after its three system entries holds no file set to check, yet still
        // counts.
        if (AllZero(d + 96, 32)) return true;
        start = 96;
    }
    std::vector<uint8_t> types;
    for (uint32_t at = start; at < 512; at += 32) {
        uint8_t t = d[at];
        uint8_t last = types.empty() ? 0 : types.back();
        // A set can cross a sector border, so the first entry may be a stream or name entry with
        // no file entry before it.
        bool first = at == 0;
        if (t == 0x85 || t == 0x05) {
            if (!types.empty() && last != 0xC1 && last != 0x41) return false;
            types.clear();
            types.push_back(t);
        } else if (t == 0xC0 || t == 0x40) {
            if ((last == 0x85 && t == 0xC0) || (last == 0x05 && t == 0x40) || first) types.push_back(t);
            else return false;
        } else if (t == 0xC1 || t == 0x41) {
            if ((last == 0xC0 && t == 0xC1) || (last == 0x40 && t == 0x41) || first) types.push_back(t);
            else if (types.size() > 19) return false;
        } else if (t == 0x00) {
            // Zeros end a directory only after a name entry. An entirely blank sector therefore
            // fails, since no type has been seen.
            if (AllZero(d + at, 32) && (last == 0xC1 || last == 0x41)) break;
            return false;
        } else {
            return false;
        }
    }
    return !types.empty();
}

void ExFatDeepScan::ParseSector(uint64_t s, const uint8_t* d) {
    if (IsFatSector(d)) return;
    if (IsBootSector(d)) {
        bootSectors.push_back(s);
        return;
    }
    // A directory sector extends a run only when it directly follows that run's last sector, which
    // relies on sectors arriving in ascending order. A root start at 2048 followed by directory
    // sectors 2049 and 2050 gives {2048, 3}; a directory sector at 2060 then opens a run of its
    // own in directoryRuns.
    bool root = false;
    if (ClassifyDirSector(d, &root)) {
        if (root) rootStarts.push_back(ExFatDirRun{s, 1});
        else if (!rootStarts.empty() && rootStarts.back().first + rootStarts.back().count == s) rootStarts.back().count++;
        else if (!directoryRuns.empty() && directoryRuns.back().first + directoryRuns.back().count == s)
            directoryRuns.back().count++;
        else directoryRuns.push_back(ExFatDirRun{s, 1});
        return;
    }
    if (IsUpcaseSector(d)) upcaseSectors.push_back(s);
}

// Works out a volume's geometry from an up-case table start and a root directory
// start. The root names the up-case table's cluster and length and the bitmap's
// cluster; a cluster size is taken only when the root lies past the whole table
// and the bitmap it names marks the bitmap, the table and the root as in use.
bool ExFatDeepScan::GeometryFromUpcase(const ExFatDirRun& root, uint64_t upcase, uint32_t* clusterBytes,
                                       uint32_t* rootCluster, uint64_t* cluster0) {
    uint8_t sector[512];
    ReadOrZeroFill(volume, root.first, sector, 512);
    // The bitmap entry is the second in the root and the up-case entry the third; in both, the
    // first cluster is at offset 20 and the length at offset 24.
    uint32_t bitmapCluster = ReadU32(sector + 32 + 20, true);
    uint32_t upcaseCluster = ReadU32(sector + 64 + 20, true);
    uint64_t upcaseLength = ReadU64(sector + 64 + 24, true);
    // The caller passes only tables that lie before the root; otherwise this difference would
    // wrap.
    uint64_t distance = root.first - upcase;
    if (upcaseCluster < 2 || bitmapCluster < 2 || upcaseLength == 0 || upcaseLength > (1u << 20)) return false;
    // Tries each power of two as sectors per cluster, smallest first. Take a 5836-byte table in
    // cluster 3 at sector 4120 and a root at sector 4136. With 8 sectors per cluster the distance
    // is 2 clusters, the table fills 2, the root is cluster 5 and cluster 0 would fall at sector
    // 4120 - 24 = 4096. The bitmap then has to confirm it.
    for (uint32_t spc = 1; spc <= (1u << 16); spc <<= 1) {
        if (distance % spc) continue;
        uint64_t k = distance / spc;
        uint64_t tableClusters = (upcaseLength + spc * 512ull - 1) / (spc * 512ull);
        if (k < tableClusters) continue;
        uint64_t rc = upcaseCluster + k;
        // The table cannot lie closer to the start of the disk than its cluster number implies;
        // without this test the next subtraction would wrap.
        if (static_cast<uint64_t>(upcaseCluster) * spc > upcase) continue;
        uint64_t z = upcase - static_cast<uint64_t>(upcaseCluster) * spc;
        uint64_t bitmapSector = z + static_cast<uint64_t>(bitmapCluster) * spc;
        uint8_t bitmap[512];
        ReadOrZeroFill(volume, bitmapSector, bitmap, 512);
        // Bit 0 of the bitmap stands for cluster 2, so cluster 5 is bit 3 of byte 0. Just one
        // sector of the bitmap is read, which covers clusters 2 to 4097; anything beyond counts as
        // unused, and that cluster size is passed over.
        auto used = [&](uint64_t c) { return c >= 2 && (c - 2) / 8 < 512 && (bitmap[(c - 2) / 8] >> ((c - 2) % 8)) & 1; };
        if (!used(bitmapCluster) || !used(upcaseCluster) || !used(rc)) continue;
        bool tableUsed = true;
        for (uint64_t c = upcaseCluster; c < upcaseCluster + tableClusters && tableUsed; ++c) tableUsed = used(c);
        if (!tableUsed) continue;
        if (rc > 0xFFFFFFF0ull) continue;
        *clusterBytes = spc * 512;
        *rootCluster = static_cast<uint32_t>(rc);
        *cluster0 = z;
        return true;
    }
    return false;
}

// Volumes with a boot sector come first, because it gives their geometry directly. Pairs of root
// and up-case table then add those whose boot sector is gone.
bool ExFatDeepScan::FindLostVolumes() {
    // exFAT keeps a backup boot region 12 sectors after the main one, so such a hit is the same
    // volume again. Walking from the back means an erase does not shift the entries still to be
    // compared.
    for (size_t i = bootSectors.size(); i-- > 1;)
        if (bootSectors[i] == bootSectors[i - 1] + 12) bootSectors.erase(bootSectors.begin() + i);

    for (uint64_t b : bootSectors) {
        uint8_t sector[512];
        ReadOrZeroFill(volume, b, sector, 512);
        uint32_t clusterBytes, fatStart, heapStart, rootCluster;
        uint64_t volumeBytes;
        ParseExFatBootSector(sector, &clusterBytes, &fatStart, &heapStart, &rootCluster, &volumeBytes);
        if (clusterBytes == 0 || rootCluster < 2) continue;
        uint64_t spc = clusterBytes / 512;
        if (heapStart < 2 * spc) continue;
        // The heap begins with cluster 2, so stepping back two clusters lets cluster c be found at
        // cluster0 + c x spc. With a heap at 4096 and spc 8, cluster0 is 4080 and cluster 5 lies
        // at 4120. The check above keeps this from wrapping.
        uint64_t cluster0 = heapStart - 2 * spc;
        uint64_t rootSector = b + heapStart + (static_cast<uint64_t>(rootCluster) - 2) * spc;
        bool seen = false;
        // A boot sector is believed only if the scan also met a root directory at the place it
        // points to.
        for (const ExFatDirRun& r : rootStarts) seen = seen || r.first == rootSector;
        if (seen)
            lostVolumes.push_back(
                new ExFatLostPartition(volume, b, cluster0, rootCluster, clusterBytes, fatStart, volumeBytes));
    }

    if (!rootStarts.empty() && !upcaseSectors.empty()) {
        for (const ExFatDirRun& r : rootStarts) {
            // Going backwards tries the up-case table nearest before the root first, given that
            // sectors were recorded in ascending order.
            for (size_t i = upcaseSectors.size(); i-- > 0;) {
                uint64_t u = upcaseSectors[i];
                if (u >= r.first) continue;
                uint32_t clusterBytes = 0, rootCluster = 0;
                uint64_t z = 0;
                if (!GeometryFromUpcase(r, u, &clusterBytes, &rootCluster, &z)) continue;
                bool known = false;
                // Two volumes are the same when their cluster 0 falls on the same disk sector. A
                // new volume gets that sector as its start, with zeros for the FAT and the length,
                // which later steps read as unknown.
                for (ExFatLostPartition* v : lostVolumes) known = known || v->startSector + v->cluster0Sector == z;
                if (!known) lostVolumes.push_back(new ExFatLostPartition(volume, z, 0, rootCluster, clusterBytes, 0, 0));
                // The first table that fits settles this root, whether or not its volume was
                // already known.
                break;
            }
        }
    }
    return !lostVolumes.empty();
}

// Takes the node out of the set, so a second call on the same set does nothing and returns false.
// The return value tells that a node was there, not that it was kept: a file turned down by the
// filter also gives true.
bool ExFatDeepScan::FinishNode(ExFatPending& set, ExFatLostPartition* v, uint64_t parent,
                               std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    FileNode* node = set.node;
    set.node = nullptr;
    if (!node) return false;
    node->volume = v;
    node->parentId = parent;
    // At this point dataOffset still holds the first cluster number. Using it as id lets children
    // match their directory, since their parentId is the first cluster of the directory they were
    // read from.
    node->id = node->dataOffset;
    if (node->directory) {
        directories->push_back(node);
        return true;
    }
    // Found files pass the scan's filter like those of the quick listing.
    if (!AcceptFoundFile(&node)) return true;
    uint32_t first = static_cast<uint32_t>(node->dataOffset);
    // The set's own data length is preferred; the node's size stands in when that is zero.
    v->PlaceFileData(node, first, set.dataLength ? set.dataLength : node->size, set.contiguous);
    if (first < 2) node->dataOffset = v->cluster0Sector * 512 + static_cast<uint64_t>(first) * v->clusterBytes;
    files->push_back(node);
    return true;
}

// The caller keeps pending from one block to the next, so a file set split across two clusters is
// still joined. False means an entry ended the directory and no further cluster should be read.
bool ExFatDeepScan::DecodeDirBlock(ExFatLostPartition* v, uint64_t parent, const uint8_t* bytes, uint32_t length,
                                   std::vector<FileNode*>* directories, std::vector<FileNode*>* files,
                                   ExFatPending& pending) {
    for (uint32_t at = 0; at + 32 <= length; at += 32) {
        ExFatPending done;
        if (!ExFatEntryToNode(bytes + at, pending, &done)) return false;
        if (done.node) FinishNode(done, v, parent, directories, files);
    }
    return true;
}

void ExFatDeepScan::ReadDirectoryClusters(ExFatLostPartition* v, uint32_t first, uint64_t sectors, uint64_t parent,
                                          std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    // Clusters needed to cover the scanned sectors, rounded up: 9 sectors with 4096-byte clusters
    // make 2. The count is used only when no cluster chain can be had, and the directory is then
    // taken to lie in consecutive clusters.
    uint64_t n = (sectors * 512 + v->clusterBytes - 1) / v->clusterBytes;
    SectionDatas runs;
    if (!v->GetClusterRuns(first, &runs) || runs.extents.empty()) runs.AddRange64(first, n);
    std::vector<uint8_t> cluster(v->clusterBytes);
    ExFatPending pending;
    uint64_t read = 0;
    bool more = true;
    for (const SectionData& r : runs.extents) {
        for (uint64_t c = r.first; c < r.first + r.count && more; ++c) {
            // Counts the cluster about to be read, so the total stays within the limit however
            // long a damaged chain claims to be.
            if (++read * v->clusterBytes > kMaxDirectoryBytes) {
                more = false;
                break;
            }
            ReadOrZeroFill(v, v->cluster0Sector + c * (v->clusterBytes / 512), cluster.data(), v->clusterBytes);
            more = DecodeDirBlock(v, parent, cluster.data(), v->clusterBytes, directories, files, pending);
        }
        if (!more) break;
    }
    // The last set has no later entry to push it out of pending, so it must be finished here or
    // its file would be lost.
    FinishNode(pending, v, parent, directories, files);
}

// Reads the root directory first, then the directory runs that can belong to this volume, and
// links the collected nodes by their cluster numbers. Sector positions are made relative to the
// volume's start before they are compared.
void ExFatDeepScan::BuildLostTree(CRecoverScanResult* result, ExFatLostPartition* v) {
    std::vector<FileNode*> directories, files;
    uint64_t spc = v->clusterBytes / 512;
    uint64_t rs = v->cluster0Sector + static_cast<uint64_t>(v->rootCluster) * spc;
    for (const ExFatDirRun& r : rootStarts) {
        // The first test keeps the subtraction from wrapping when the run lies before the volume.
        if (r.first < v->startSector || r.first - v->startSector != rs) continue;
        ReadDirectoryClusters(v, v->rootCluster, r.count, v->rootCluster, &directories, &files);
        break;
    }
    struct Head {
        uint64_t first;
        uint64_t sectors;
    };
    std::vector<Head> heads;
    for (const ExFatDirRun& r : directoryRuns) {
        if (r.first < v->startSector) continue;
        uint64_t rel = r.first - v->startSector;
        // Runs ahead of the root are left out. This also keeps the subtraction of cluster0Sector
        // below from going negative.
        if (rel < rs) continue;
        if (v->property.length != 0 && rel > v->property.length / 512) continue;
        // A directory begins on a cluster border, so a run that starts inside a cluster is
        // dropped. With cluster0Sector 4080 and 8 sectors per cluster, a run at 4136 lies 56
        // sectors in and becomes cluster 7.
        if (((rel - v->cluster0Sector) * 512) % v->clusterBytes) continue;
        uint64_t first = (rel - v->cluster0Sector) * 512 / v->clusterBytes;
        if (first > 0xFFFFFFFFull) continue;
        heads.push_back(Head{first, r.count});
    }
    // A run that continues another directory's chain is read with that directory,
    // not once more on its own.
    std::set<uint64_t> continued;
    SectionDatas chain;
    // Chains can be followed only with a FAT. Volumes worked out from an up-case table have
    // fatStart 0, so each of their runs is read on its own.
    if (v->fatStart) {
        for (uint32_t c : {v->rootCluster}) {
            v->GetClusterRuns(c, &chain);
            for (const SectionData& e : chain.extents)
                for (uint64_t k = e.first; k < e.first + e.count; ++k) continued.insert(k);
        }
        for (const Head& h : heads) {
            v->GetClusterRuns(static_cast<uint32_t>(h.first), &chain);
            // A head's own first cluster is left out; otherwise every directory with a chain would
            // mark itself as a continuation and be skipped.
            for (const SectionData& e : chain.extents)
                for (uint64_t k = e.first; k < e.first + e.count; ++k)
                    if (k != h.first) continued.insert(k);
        }
    }
    for (const Head& h : heads) {
        if (continued.count(h.first)) continue;
        ReadDirectoryClusters(v, static_cast<uint32_t>(h.first), h.sectors, h.first, &directories, &files);
    }
    v->ReleaseClusterMap();
    FileNode* root = BuildTree(directories, files, v->rootCluster, nullptr, nullptr);
    // Pruning can leave no root at all, in which case the volume adds nothing to the result.
    PruneEmptyDirs(&root);
    if (!root) return;
    root->volume = v;
    // The number given to the name is the count of roots already present, so it must be taken
    // before this root is appended.
    NameRoot(FsExFat, &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
}

uint64_t ExFatDeepScan::HeapEndFromBitmap(ExFatLostPartition* v) {
    uint8_t sector[512];
    std::memset(sector, 0, sizeof sector);
    uint64_t spc = v->clusterBytes / 512;
    if (!spc) return 0;
    ReadOrZeroFill(v, v->cluster0Sector + static_cast<uint64_t>(v->rootCluster) * spc, sector, 512);
    for (uint32_t at = 0; at < 512; at += 32) {
        if (sector[at] != 0x81) continue;
        uint64_t bitmapBytes = ReadU64(sector + at + 24, true);
        // A bitmap of 1 << 29 bytes already describes 2^32 clusters, as many as 32-bit cluster
        // numbers can tell apart; a larger value is taken as damage.
        if (bitmapBytes == 0 || bitmapBytes > (1ull << 29)) return 0;
        // Counts eight clusters for each bitmap byte, plus the two numbers before the heap. With
        // cluster0Sector 0, 8 sectors per cluster and 1000 bitmap bytes, the end is 8002 x 8 x 512
        // = 32776192.
        return (v->cluster0Sector + (2 + bitmapBytes * 8) * spc) * 512;
    }
    return 0;
}

bool ExFatDeepScan::BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) {
    FindLostVolumes();
    // The order matters below: a volume without a boot sector is first taken to reach up to the
    // start of the next one in the list.
    std::stable_sort(lostVolumes.begin(), lostVolumes.end(),
                     [](const ExFatLostPartition* a, const ExFatLostPartition* b) { return a->startSector < b->startSector; });
    uint64_t scannedBytes = volume->GetProperty() ? volume->GetProperty()->length : 0;
    size_t n = lostVolumes.size();
    for (size_t i = 0; i < n; ++i) {
        ExFatLostPartition* v = lostVolumes[i];
        uint64_t start = v->startSector * 512;
        if (v->volumeBytes) {
            // The boot sector's length: the volumes after this one (of any file
            // system) begin where it ends, not where the next exFAT volume does.
            v->property.length = std::min(v->volumeBytes, scannedBytes > start ? scannedBytes - start : 0);
            continue;
        }
        uint64_t end = i + 1 < n ? lostVolumes[i + 1]->startSector * 512 : scannedBytes;
        v->property.length = end > start ? end - start : 0;
        // Without a boot sector the allocation bitmap's length bounds the volume:
        // one bit for every cluster of its heap.
        uint64_t heapEnd = HeapEndFromBitmap(v);
        // The bitmap can only shorten the volume. A result of zero means unknown and leaves the
        // length alone.
        if (heapEnd && heapEnd < v->property.length) v->property.length = heapEnd;
        v->volumeBytes = v->property.length;
    }
    for (size_t i = 0; i < n; ++i) {
        // Progress is a whole percentage reported before each volume: three volumes give 0, 33 and
        // 66.
        if (progress) progress(static_cast<double>(i * 100 / n), user);
        BuildLostTree(result, lostVolumes[i]);
    }
    return true;
}

DeepParseFileSystem* NewExFatDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink) {
    return new ExFatDeepScan(volume, cancel, sink);
}
