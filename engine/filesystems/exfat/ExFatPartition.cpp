/*
 * Maps the files of an exFAT volume to runs of clusters and finds the clusters that are free. The
 * constructor opens the devices and reads the boot sector into the geometry fields, where a
 * clusterBytes of 0 marks the volume unusable. GetDataRuns lists clusters from the FAT chain or
 * the length, while GetDeletedFileRuns also asks the allocation bitmap, which ClusterInUse loads
 * once and keeps until ReleaseClusterMap. PlaceFileData chooses between the two and writes the
 * outcome into a file node. ExFatLostPartition reuses this with a geometry supplied by its creator
 * instead of a boot sector.
 */
#include "ExFatPartition.h"

#include <cstring>
#include <vector>

#include "../FileSystems.h"
#include "FileNode.h"
#include "Progress.h"
#include "ScanHelpers.h"
#include "SectorReads.h"

namespace {

// The format allows sectors of 512 to 4096 bytes and clusters of at most 32 MiB.
const uint32_t kMinSectorShift = 9, kMaxSectorShift = 12, kMaxClusterShift = 25;

}  // namespace

bool ParseExFatBootSector(const uint8_t* s, uint32_t* clusterBytes, uint32_t* fatStart, uint32_t* heapStart,
                          uint32_t* rootCluster, uint64_t* volumeBytes) {
    // Every sector count of the boot sector is in the volume's own sectors; they are
    // handed out in 512-byte ones. A sector size outside the format's is read as 512.
    uint32_t sectorShift = s[108];
    if (sectorShift < kMinSectorShift || sectorShift > kMaxSectorShift) sectorShift = kMinSectorShift;
    // With 4096-byte sectors the scale shift is 3, so a FAT offset of 128 becomes 1024; a cluster
    // shift of 3 on top gives 32 KiB clusters.
    const uint32_t scaleShift = sectorShift - kMinSectorShift;
    uint32_t shift = s[109];
    *clusterBytes = sectorShift + shift <= kMaxClusterShift ? 1u << (sectorShift + shift) : 0;
    uint64_t fat = static_cast<uint64_t>(ReadU32(s + 80, true)) << scaleShift;
    uint64_t heap = static_cast<uint64_t>(ReadU32(s + 88, true)) << scaleShift;
    // Positions that 512-byte sectors cannot count leave the volume without clusters.
    if (fat > 0xFFFFFFFFull || heap > 0xFFFFFFFFull) *clusterBytes = 0;
    *fatStart = static_cast<uint32_t>(fat);
    *heapStart = static_cast<uint32_t>(heap);
    *rootCluster = ReadU32(s + 96, true);
    uint64_t sectors = ReadU64(s + 72, true);
    *volumeBytes = sectors > (~0ull >> sectorShift) ? 0 : sectors << sectorShift;
    return true;
}

ExFatPartition::ExFatPartition()
    : sectorsPerCluster(0), clusterBytes(0), fatStart(0), heapStart(0), rootCluster(0), volumeBytes(0),
      cachedFatSector(-1) {
    std::memset(fatCache, 0, sizeof fatCache);
}

// The delegated constructor zeroes the geometry first. ReadBootSector called from here is this
// class's own, even when a derived object is being built.
ExFatPartition::ExFatPartition(const PartProperty& property) : ExFatPartition() {
    this->property = property;
    OpenDevices();
    ReadBootSector();
}

ExFatPartition::~ExFatPartition() {}

void ExFatPartition::SetGeometry(uint32_t bytes, uint32_t fat, uint32_t heap, uint32_t root, uint64_t volume) {
    clusterBytes = bytes;
    sectorsPerCluster = bytes / 512;
    fatStart = fat;
    heapStart = heap;
    rootCluster = root;
    volumeBytes = volume;
    cachedFatSector = -1;
}

bool ExFatPartition::ReadBootSector() {
    uint8_t sector[512];
    ReadOrZeroFill(this, 0, sector, 512);
    uint32_t bytes, fat, heap, root;
    uint64_t volume;
    ParseExFatBootSector(sector, &bytes, &fat, &heap, &root, &volume);
    SetGeometry(bytes, fat, heap, root, volume);
    return true;
}

// An upper bound for cluster numbers: the space before the cluster heap is not deducted. A 1 GiB
// volume with 32 KiB clusters gives 32768 + 2 = 32770, as numbering starts at 2.
uint64_t ExFatPartition::MaxClusters() const {
    if (!clusterBytes) return 0;
    uint64_t bytes = volumeBytes ? volumeBytes : property.length;
    return bytes / clusterBytes + 2;
}

bool ExFatPartition::ReadCluster(uint64_t cluster, uint8_t* buffer, uint8_t fill) {
    if (!clusterBytes) return false;
    if (cluster < 2) {
        std::memset(buffer, fill, clusterBytes);
        return false;
    }
    return ReadOrFill(this, ClusterSector(cluster), buffer, clusterBytes, fill);
}

// Walks the FAT and merges neighbours as it goes: the chain 5, 6, 9 becomes the runs {5, 2} and
// {9, 1} with a total of 3. The first cluster is listed before its entry is read, so even an empty
// chain yields one cluster.
bool ExFatPartition::FollowChain(uint64_t fatSectorBase, uint32_t first, SectionDatas* runs) {
    runs->extents.clear();
    runs->total = 1;
    SectionData run{first, 1};
    uint32_t c = first;
    uint32_t previous = 0xFFFFFFFF;
    // A chain never holds more clusters than the volume: a loop ends there.
    uint64_t limit = MaxClusters();
    if (limit == 0) limit = 0x10000000;
    while (runs->total < limit) {
        uint32_t next = ReadFatEntryAt(fatSectorBase, c);
        // Stops at an entry that repeats the one before, at values below 2, and at values above
        // the bound, end marks included.
        if (next == previous || next < 2 || next > 0x0FFFFFEF) break;
        previous = next;
        runs->total += 1;
        if (next == run.first + run.count) {
            run.count += 1;
        } else {
            runs->extents.push_back(run);
            run = SectionData{next, 1};
        }
        c = next;
    }
    runs->extents.push_back(run);
    return true;
}

// Entries are 4 bytes: cluster 200 lies at byte 800, in FAT sector 1 at offset 288. The cache is
// keyed by that sector alone, so one object must keep to one fatSectorBase unless cachedFatSector
// is reset.
uint32_t ExFatPartition::ReadFatEntryAt(uint64_t fatSectorBase, uint32_t cluster) {
    uint64_t byte = static_cast<uint64_t>(cluster) * 4;
    int64_t fatSector = static_cast<int64_t>(byte / 512);
    if (fatSector != cachedFatSector) {
        // An unreadable FAT sector reads as zeros, which end a chain.
        ReadOrZeroFill(this, fatSectorBase + fatSector, fatCache, 512);
        cachedFatSector = static_cast<int32_t>(fatSector);
    }
    return ReadU32(fatCache + byte % 512, true);
}

bool ExFatPartition::GetClusterRuns(uint32_t first, SectionDatas* runs) { return FollowChain(fatStart, first, runs); }

void ExFatPartition::GetDataRuns(uint32_t first, uint64_t length, bool contiguous, SectionDatas* runs) {
    runs->extents.clear();
    runs->total = 0;
    if (!clusterBytes || first < 2) return;
    if (contiguous) {
        // Rounded up: 100000 bytes in 32 KiB clusters take 4. A length of 0 still gets one
        // cluster, and the count stops at the volume's bound.
        uint64_t count = (length + clusterBytes - 1) / clusterBytes;
        if (count == 0) count = 1;
        uint64_t room = MaxClusters() > first ? MaxClusters() - first : 1;
        if (count > room) count = room;
        runs->AddRange64(first, count);
        return;
    }
    GetClusterRuns(first, runs);
}

namespace {

// The bitmap's clusters: its chain, or the clusters that hold its length when
// the chain is shorter (a bitmap kept contiguous without a chain).
void GetBitmapRuns(ExFatPartition* volume, uint32_t first, uint64_t length, SectionDatas* runs) {
    volume->GetDataRuns(first, length, false, runs);
    if (runs->total * volume->clusterBytes < length) volume->GetDataRuns(first, length, true, runs);
}

}  // namespace

bool ExFatPartition::FindBitmap(uint32_t* bitmap, uint64_t* length) {
    if (!Usable()) return false;
    std::vector<uint8_t> cluster(clusterBytes);
    SectionDatas rootRuns;
    GetClusterRuns(rootCluster, &rootRuns);
    for (const SectionData& r : rootRuns.extents) {
        for (uint64_t c = r.first; c < r.first + r.count; ++c) {
            ReadCluster(c, cluster.data());
            for (uint32_t at = 0; at + 32 <= clusterBytes; at += 32) {
                if (cluster[at] == 0x81) {
                    *bitmap = ReadU32(cluster.data() + at + 20, true);
                    *length = ReadU64(cluster.data() + at + 24, true);
                    return true;
                }
                // Type 0 ends the directory. The outputs stay as the caller set them, which
                // GetFreeSections relies on for its defaults.
                if (cluster[at] == 0x00) return false;
            }
        }
    }
    return false;
}

int ExFatPartition::ClusterInUse(uint64_t cluster) {
    if (bitmapState == 0) {
        uint32_t first = 0;
        uint64_t length = 0;
        // Set before the search so that a failure is remembered and not repeated for each cluster
        // asked about.
        bitmapState = -1;
        uint64_t clusters = MaxClusters();
        if (FindBitmap(&first, &length) && first >= 2 && length) {
            // A bitmap of 4096 bytes describes 32768 clusters, numbered 2 to 32769.
            if (length * 8 + 2 < clusters) clusters = length * 8 + 2;
            SectionDatas runs;
            GetBitmapRuns(this, first, length, &runs);
            if (liveClusters.Reset(clusters)) {
                liveClusters.SetUsed(0);
                liveClusters.SetUsed(1);
                std::vector<uint8_t> bytes(clusterBytes);
                uint64_t c = 2;
                for (const SectionData& r : runs.extents) {
                    for (uint64_t k = r.first; k < r.first + r.count && c < clusters; ++k) {
                        // Unreadable bitmap parts count as in use, so no deleted file is given
                        // clusters of unknown state.
                        ReadCluster(k, bytes.data(), 0xFF);
                        // Lowest bit first: byte 3, bit 5 stands for cluster 2 + 3 * 8 + 5 = 31.
                        for (uint32_t i = 0; i < clusterBytes && c < clusters; ++i)
                            for (int bit = 0; bit < 8 && c < clusters; ++bit, ++c)
                                if (bytes[i] & (1u << bit)) liveClusters.SetUsed(c);
                    }
                }
                bitmapState = 1;
            }
        }
    }
    if (bitmapState < 0 || cluster < 2) return -1;
    return liveClusters.Used(cluster) ? 1 : 0;
}

bool ExFatPartition::GetDeletedFileRuns(uint32_t first, uint64_t length, SectionDatas* runs) {
    runs->extents.clear();
    runs->total = 0;
    if (!clusterBytes || first < 2 || ClusterInUse(first) < 0) return false;
    uint64_t needed = length ? (length + clusterBytes - 1) / clusterBytes : 1;
    uint64_t limit = MaxClusters();
    if (first >= limit) return false;
    if (ClusterInUse(first) == 1) {
        runs->AddRange64(first, 1);
        return true;
    }
    SectionDatas chain;
    if (GetClusterRuns(first, &chain) && chain.total == needed) {
        const SectionData& tail = chain.extents.back();
        uint64_t last = tail.first + tail.count - 1;
        // FollowChain also stops at zeros and other values, so the end mark is looked up again. A
        // wiped FAT gives a chain of one cluster, which matches a one-cluster file in length but
        // ends in 0.
        uint32_t end = last < 0x40000000u ? ReadFatEntry(static_cast<uint32_t>(last)) : 0;
        bool whole = end >= 0xFFFFFFF8u;
        for (const SectionData& r : chain.extents)
            for (uint64_t c = r.first; whole && c < r.first + r.count; ++c) whole = ClusterInUse(c) == 0;
        if (whole) {
            *runs = chain;
            return true;
        }
    }
    liveClusters.CollectFree(first, needed, runs);
    return true;
}

void ExFatPartition::PlaceFileData(FileNode* node, uint32_t first, uint64_t length, bool contiguous) {
    node->dataOffset = first >= 2 && clusterBytes ? ClusterSector(first) * 512 : 0;
    SectionDatas runs;
    if (contiguous || !node->deleted || !GetDeletedFileRuns(first, length, &runs))
        GetDataRuns(first, length, contiguous, &runs);
    bool whole = runs.total * clusterBytes >= node->size;
    // One run that holds the whole size needs no extents, as the data offset and size describe it;
    // a single run that is too short gets them.
    if (runs.extents.empty() || (runs.extents.size() < 2 && whole)) return;
    SetClusterExtents(node, runs, heapStart, clusterBytes);
}

// The list is handed out through out before any work, so a cancelled scan leaves the sections
// found so far there; the return value is false either way.
bool ExFatPartition::GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) {
    SectionDatas* free = new SectionDatas();
    *out = free;
    // No cluster size, or a cluster heap that begins past the volume's end: no cluster lies on the volume.
    if (!Usable() || (property.length && heapStart >= property.length / 512)) {
        ListWholeVolume(this, free);
        return false;
    }
    std::vector<uint8_t> cluster(clusterBytes);
    // The allocation bitmap is where the root directory's bitmap entry says.
    uint32_t bitmapCluster = 2;
    uint64_t bitmapLength = 0;
    FindBitmap(&bitmapCluster, &bitmapLength);
    // Clusters the boot sector counts, within the volume's length.
    uint8_t boot[512];
    ReadOrZeroFill(this, 0, boot, 512);
    uint64_t clusterCount = ReadU32(boot + 92, true);
    uint64_t bytes = volumeBytes ? volumeBytes : property.length;
    if (property.length && property.length < bytes) bytes = property.length;
    // With 2097152 sectors, a heap at 4096 and 64 sectors per cluster, 32704 clusters fit; a boot
    // sector count of 0 or above that is replaced.
    uint64_t fit = bytes / 512 > heapStart ? (bytes / 512 - heapStart) / sectorsPerCluster : 0;
    if (clusterCount == 0 || clusterCount > fit) clusterCount = fit;
    uint64_t limit = clusterCount + 2;

    SectionDatas runs;
    // Without a bitmap entry the bitmap is taken to begin at cluster 2, with one bit for each
    // cluster.
    GetBitmapRuns(this, bitmapCluster, bitmapLength ? bitmapLength : (clusterCount + 7) / 8, &runs);
    uint64_t c = 2;
    size_t m = runs.extents.size();
    for (size_t j = 0; j < m && c < limit; ++j) {
        if (progress) progress(j * 100.0 / m, user);
        const SectionData& run = runs.extents[j];
        for (uint64_t k = run.first; k < run.first + run.count && c < limit; ++k) {
            if (ProgressCancelled(progress, user)) return false;
            // An unreadable part of the bitmap lists nothing as free.
            ReadCluster(k, cluster.data(), 0xFF);
            for (uint32_t i = 0; i < clusterBytes && c < limit; ++i) {
                for (int bit = 0; bit < 8 && c < limit; ++bit, ++c) {
                    if (!(cluster[i] & (1u << bit))) free->AddRange64(ClusterSector(c), sectorsPerCluster);
                }
            }
        }
    }
    if (progress) progress(100, user);
    return false;
}

ExFatLostPartition::ExFatLostPartition(Partition* parent, uint64_t startSector, uint64_t cluster0Sector,
                                       uint32_t rootCluster, uint32_t clusterBytes, uint32_t fatStart,
                                       uint64_t volumeBytes)
    : startSector(startSector), cluster0Sector(cluster0Sector) {
    // Cluster numbers start at 2, so the heap begins two clusters after cluster 0: 1920 + 2 * 64 =
    // 2048 for 32 KiB clusters.
    SetGeometry(clusterBytes, fatStart, static_cast<uint32_t>(cluster0Sector + 2 * (clusterBytes / 512)), rootCluster,
                volumeBytes);
    // The parent's property comes first, because the start is then moved on from the parent's, and
    // type and length are replaced.
    if (parent && parent->GetProperty()) property = *parent->GetProperty();
    property.type = FsExFat;
    property.start += startSector * 512;
    property.length = volumeBytes;
    OpenDevices();
    KeepVolumeAlive(this);
}

ExFatLostPartition::~ExFatLostPartition() {}

bool ExFatLostPartition::GetFreeSections(SectionDatas** out, void*, ProgressCallback) {
    *out = new SectionDatas();
    return false;
}

bool ExFatLostPartition::GetClusterRuns(uint32_t first, SectionDatas* runs) {
    // Without a FAT position no chain can be followed; contiguous data is still found, as
    // GetDataRuns works that out from the length.
    if (fatStart == 0) {
        runs->extents.clear();
        runs->total = 0;
        return false;
    }
    return FollowChain(fatStart, first, runs);
}

Partition* NewExFatPartition(const PartProperty& property) { return new ExFatPartition(property); }
