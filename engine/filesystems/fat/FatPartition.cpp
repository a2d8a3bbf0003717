#include "FatPartition.h"

#include <cstring>
#include <set>
#include <vector>

#include "../../core/Progress.h"
#include "../../core/ScanHelpers.h"
#include "../../core/SectorReads.h"
#include "../FileSystems.h"

namespace {

const uint32_t kFat12 = FsFat12, kFat16 = FsFat16, kFat32 = FsFat32;

bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Clusters that one copy of the FAT can describe.
uint64_t FatCapacity(uint32_t type, uint64_t fatSectors) {
    uint64_t bytes = fatSectors * 512;
    if (type == kFat32) return bytes / 4;
    if (type == kFat16) return bytes / 2;
    return bytes * 2 / 3;
}

// The value that closes a chain (0x0FFFFFF8 and above on FAT32, by the entry's width).
bool IsEndMark(uint32_t type, uint32_t entry) {
    if (type == kFat32) return (entry & 0x0FFFFFFF) >= 0x0FFFFFF8;
    if (type == kFat16) return entry >= 0xFFF8;
    return entry >= 0xFF8;
}

bool IsChainEnd(uint32_t type, uint32_t next) {
    if (next < 2) return true;
    if (type == kFat32) return next > 0x0FFFFFEF;
    if (type == kFat16) return next > 0xFFF6;
    return next > 0xFF6;
}

}  // namespace

bool DecodeFatGeometry(const uint8_t* boot, uint32_t type, FatGeometry* out) {
    FatGeometry g;
    std::memset(&g, 0, sizeof g);
    g.type = type;
    // Formatters write sectors of 1024 to 4096 bytes on disks that have them; every count of
    // the boot sector is in those. Any other value is read as 512, as before.
    g.sectorBytes = ReadU16(boot + 11, true);
    if (g.sectorBytes != 1024 && g.sectorBytes != 2048 && g.sectorBytes != 4096) g.sectorBytes = 512;
    const uint32_t scale = g.sectorBytes / 512;
    uint32_t clusterSectors = boot[13];
    g.sectorsPerCluster = clusterSectors * scale;
    g.clusterBytes = g.sectorsPerCluster * 512;
    g.fatStart = ReadU16(boot + 14, true) * scale;
    uint32_t fats = boot[16];
    if (type == kFat32) {
        g.fatSectors = ReadU32(boot + 36, true);
        g.rootCluster = ReadU32(boot + 44, true);
        g.totalSectors = ReadU32(boot + 32, true);
        if (g.totalSectors == 0) g.totalSectors = ReadU16(boot + 19, true);
    } else {
        g.fatSectors = ReadU16(boot + 22, true);
        g.rootCluster = 2;
        g.rootEntries = ReadU16(boot + 17, true);
        g.totalSectors = ReadU16(boot + 19, true);
        if (g.totalSectors == 0) g.totalSectors = ReadU32(boot + 32, true);
    }
    // A FAT of more sectors than 512-byte sectors can count describes no volume.
    if (static_cast<uint64_t>(g.fatSectors) * scale > 0xFFFFFFFFull) g.fatSectors = 0;
    g.fatSectors *= scale;
    g.totalSectors *= scale;
    if (type == kFat32) {
        g.dataStart = g.fatStart + static_cast<uint64_t>(fats) * g.fatSectors;
        g.rootDirSector = g.dataStart + (static_cast<uint64_t>(g.rootCluster) - 2) * g.sectorsPerCluster;
    } else {
        g.rootDirSector = g.fatStart + static_cast<uint64_t>(fats) * g.fatSectors;
        // A root area that ends inside a sector still fills it: data starts at the next one.
        g.dataStart = g.rootDirSector + (g.rootEntries * 32ull + g.sectorBytes - 1) / g.sectorBytes * scale;
    }
    *out = g;
    if (!IsPowerOfTwo(clusterSectors) || clusterSectors > 128) return false;
    if (fats == 0 || g.fatSectors == 0 || g.fatStart == 0) return false;
    if (g.dataStart >= g.totalSectors) return false;
    if (type == kFat32 && (g.rootCluster < 2 || g.rootCluster > 0x0FFFFFEF)) return false;
    return true;
}

bool ParseFatBootSector(const uint8_t* boot, FatGeometry* out) {
    uint32_t type;
    if (std::memcmp(boot + 54, "FAT12", 5) == 0) type = kFat12;
    else if (std::memcmp(boot + 54, "FAT16", 5) == 0) type = kFat16;
    else if (std::memcmp(boot + 82, "FAT32", 5) == 0) type = kFat32;
    else if (std::memcmp(boot + 54, "FAT", 3) == 0 || std::memcmp(boot + 82, "FAT", 3) == 0) {
        // Only "FAT" and spaces: the kind follows from the FAT size field and the cluster count,
        // as the published layout defines it.
        if (ReadU16(boot + 22, true) == 0) return DecodeFatGeometry(boot, kFat32, out);
        if (!DecodeFatGeometry(boot, kFat16, out)) return false;
        uint64_t clusters = (out->totalSectors - out->dataStart) / out->sectorsPerCluster;
        if (clusters < 4085) out->type = kFat12;
        return true;
    } else {
        return false;
    }
    return DecodeFatGeometry(boot, type, out);
}

FatPartition::FatPartition()
    : clusterBytes(0), rootCluster(0), rootEntries(0), rootDirSector(0), dataStart(0), fatStart(0),
      sectorsPerCluster(0), totalSectors(0), clusterLimit(0), fatLength(0), cachedBlock(-1), cache(nullptr) {}

FatPartition::FatPartition(const PartProperty& p) : CommonPartition(p) {
    clusterBytes = rootCluster = rootEntries = fatStart = sectorsPerCluster = 0;
    rootDirSector = dataStart = totalSectors = clusterLimit = fatLength = 0;
    cachedBlock = -1;
    cache = nullptr;
    ReadBootSector();
}

FatPartition::~FatPartition() { delete[] cache; }

uint32_t FatPartition::FatType() { return GetFileSystemType(); }

void FatPartition::SetGeometry(const FatGeometry& g) {
    sectorsPerCluster = g.sectorsPerCluster;
    clusterBytes = g.clusterBytes;
    fatStart = g.fatStart;
    rootCluster = g.rootCluster;
    rootEntries = g.rootEntries;
    rootDirSector = g.rootDirSector;
    dataStart = g.dataStart;
    totalSectors = g.totalSectors;
    fatLength = static_cast<uint64_t>(g.fatSectors) * 512;
    // Only whole clusters inside the volume, and only as many as the FAT describes.
    clusterLimit = (totalSectors - dataStart) / sectorsPerCluster + 2;
    uint64_t capacity = FatCapacity(g.type, g.fatSectors);
    if (clusterLimit > capacity) clusterLimit = capacity;
}

bool FatPartition::ReadBootSector() {
    uint8_t boot[512];
    ReadOrZeroFill(this, 0, boot, sizeof boot);
    FatGeometry g;
    // A geometry that cannot be read (a zero or odd cluster size, no FAT) leaves the volume
    // without clusters: every chain and the free list are empty.
    if (DecodeFatGeometry(boot, FatType(), &g)) SetGeometry(g);
    return true;
}

bool FatPartition::GetNextCluster(uint32_t cluster, uint32_t* entry) {
    *entry = 0;
    if (!IsClusterNumber(cluster)) return false;
    uint32_t type = FatType();
    uint32_t blockSize = type == kFat12 ? 1536 : 512;
    uint64_t offset = type == kFat32 ? cluster * 4ull : type == kFat16 ? cluster * 2ull : cluster * 3ull / 2;
    int32_t block = static_cast<int32_t>(offset / blockSize);
    uint32_t within = static_cast<uint32_t>(offset % blockSize);
    if (!cache) {
        cache = new uint8_t[1536];
        std::memset(cache, 0, 1536);
    }
    if (block != cachedBlock) {
        ReadOrZeroFill(this, fatStart + static_cast<uint64_t>(block) * blockSize / 512, cache, blockSize);
        cachedBlock = block;
    }
    if (type == kFat32) {
        *entry = ReadU32(cache + within, true);
    } else if (type == kFat16) {
        *entry = ReadU16(cache + within, true);
    } else {
        uint16_t w = ReadU16(cache + within, true);
        *entry = (cluster & 1) ? (w >> 4) : (w & 0x0FFF);
    }
    return true;
}

bool FatPartition::GetClusterRuns(uint32_t first, SectionDatas* runs, uint64_t maxClusters) {
    if (!runs) return false;
    uint64_t limit = clusterLimit > 2 ? clusterLimit - 2 : 1;
    if (maxClusters == 0 || maxClusters > limit) maxClusters = limit;
    SectionData run = {first, 1};
    runs->total = 1;
    uint32_t c = first;
    uint32_t type = FatType();
    // The chain ends before it repeats a cluster. Only a chain that steps back can repeat
    // one, so the clusters seen are kept from the first step back on.
    std::set<uint32_t> seen;
    bool steppedBack = false;
    while (runs->total < maxClusters) {
        uint32_t next = 0;
        GetNextCluster(c, &next);
        if (IsChainEnd(type, next) || !IsClusterNumber(next)) break;
        if (next <= c && !steppedBack) {
            steppedBack = true;
            for (const SectionData& r : runs->extents)
                for (uint64_t k = r.first; k < r.first + r.count; ++k) seen.insert(static_cast<uint32_t>(k));
            for (uint64_t k = run.first; k < run.first + run.count; ++k) seen.insert(static_cast<uint32_t>(k));
        }
        if (steppedBack && !seen.insert(next).second) break;
        ++runs->total;
        if (next == run.first + run.count && run.count < 0xFFFFFFFFu) {
            ++run.count;
        } else {
            runs->extents.push_back(run);
            run.first = next;
            run.count = 1;
        }
        c = next;
    }
    runs->extents.push_back(run);
    return true;
}

bool FatPartition::GetDeletedFileRuns(uint32_t first, uint64_t clusters, SectionDatas* runs) {
    runs->extents.clear();
    runs->total = 0;
    uint32_t entry = 0;
    if (!IsClusterNumber(first) || !GetNextCluster(first, &entry)) return false;
    if (entry != 0) {
        // A chain that survived the deletion is the file's only when it is whole: as many
        // clusters as the size needs, closed by an end mark. Any other chain is a live
        // file's, which has taken the first cluster and the bytes after it: only that
        // cluster is given, as The Sleuth Kit gives it.
        SectionDatas chain;
        GetClusterRuns(first, &chain, clusters + 1);
        const SectionData& tail = chain.extents.back();
        uint32_t end = 0;
        GetNextCluster(static_cast<uint32_t>(tail.first + tail.count - 1), &end);
        if (chain.total == clusters && IsEndMark(FatType(), end)) *runs = chain;
        else runs->AddRange(first, 1);
        return true;
    }
    if (!liveClusters.Loaded() && liveClusters.Reset(clusterLimit)) {
        for (uint64_t c = 0; c < clusterLimit; ++c)
            if (c < 2 || (GetNextCluster(static_cast<uint32_t>(c), &entry) && entry != 0)) liveClusters.SetUsed(c);
    }
    if (liveClusters.Loaded()) {
        liveClusters.CollectFree(first, clusters, runs);
        return true;
    }
    for (uint64_t c = first; c < clusterLimit && runs->total < clusters; ++c) {
        GetNextCluster(static_cast<uint32_t>(c), &entry);
        if (entry == 0) runs->AddRange(c, 1);
    }
    return true;
}

void FatPartition::PlaceFileData(FileNode* node, uint32_t first) {
    node->dataOffset = IsClusterNumber(first) ? ClusterOffset(first) : 0;
    if (!IsClusterNumber(first) || !node->size || !clusterBytes) return;
    SectionDatas runs;
    uint64_t clusters = (node->size + clusterBytes - 1) / clusterBytes;
    bool whole = true;
    if (node->deleted && GetDeletedFileRuns(first, clusters, &runs)) {
        whole = runs.total >= clusters;
    } else if (!GetClusterRuns(first, &runs, clusters)) {
        return;
    }
    if (runs.extents.size() < 2 && whole) return;
    SetClusterExtents(node, runs, dataStart, clusterBytes);
}

bool FatPartition::GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) {
    SectionDatas* list = new SectionDatas();
    *out = list;
    // A geometry that cannot be read, or one whose data area begins past the
    // volume's end, places no cluster on the volume.
    if (!HasGeometry() || (property.length && dataStart >= property.length / 512)) {
        ListWholeVolume(this, list);
        return false;
    }
    uint32_t type = FatType();
    // The walk never passes the volume itself, whatever the boot sector claims:
    // neither the FAT nor the clusters it lists may lie past the volume's end.
    uint64_t fatBytes = fatLength, limit = clusterLimit;
    if (property.length) {
        uint64_t sectors = property.length / 512;
        uint64_t room = sectors > fatStart ? (sectors - fatStart) * 512 : 0;
        if (fatBytes > room) fatBytes = room;
        uint64_t fit = sectors > dataStart ? (sectors - dataStart) / sectorsPerCluster + 2 : 0;
        if (limit > fit) limit = fit;
    }
    std::vector<uint8_t> buffer(1536);
    uint64_t cluster = 0;
    for (uint64_t pos = 0; pos < fatBytes && cluster < limit; pos += buffer.size()) {
        if (ProgressCancelled(progress, user)) break;
        // An unreadable part of the FAT lists nothing as free.
        ReadOrFill(this, fatStart + pos / 512, buffer.data(), static_cast<uint32_t>(buffer.size()), 0xFF);
        for (size_t i = 0; i < buffer.size() && cluster < limit;) {
            bool free[2] = {false, false};
            int count = 1;
            if (type == kFat32) {
                free[0] = ReadU32(&buffer[i], true) == 0;
                i += 4;
            } else if (type == kFat16) {
                free[0] = ReadU16(&buffer[i], true) == 0;
                i += 2;
            } else {
                free[0] = buffer[i] == 0 && (buffer[i + 1] & 0x0F) == 0;
                free[1] = buffer[i + 2] == 0 && (buffer[i + 1] & 0xF0) == 0;
                count = 2;
                i += 3;
            }
            for (int k = 0; k < count && cluster < limit; ++k, ++cluster)
                if (cluster >= 2 && free[k]) list->AddRange(ClusterSector(cluster), sectorsPerCluster);
        }
    }
    return false;
}

FatLostPartition::FatLostPartition(Partition* parent, uint64_t start, uint64_t cluster0, uint64_t rootSector,
                                   uint32_t bytes, uint32_t fat, uint64_t length, uint32_t type, uint32_t rootClu,
                                   uint32_t rootCount, uint32_t fatSectors)
    : startSector(start), cluster0Sector(cluster0), volumeBytes(length), lostType(type) {
    if (parent && parent->GetProperty()) property = *parent->GetProperty();
    property.type = type;
    property.start += start * 512;
    property.length = length;
    rootDirSector = rootSector;
    fatStart = fat;
    if (bytes >= 512 && IsPowerOfTwo(bytes)) {
        clusterBytes = bytes;
        sectorsPerCluster = bytes / 512;
    }
    dataStart = cluster0 + 2ull * sectorsPerCluster;
    totalSectors = length / 512;
    rootCluster = rootClu;
    rootEntries = rootCount;
    // Cluster c lies at cluster0 + c × sectors per cluster: only those that end inside the volume.
    uint64_t sectors = length / 512;
    clusterLimit = 0xFFFFFFFFull;
    if (clusterBytes && length) clusterLimit = sectors > cluster0 ? (sectors - cluster0) / sectorsPerCluster : 0;
    if (fat && fatSectors) {
        uint64_t capacity = FatCapacity(type, fatSectors);
        if (clusterLimit > capacity) clusterLimit = capacity;
    }
    // The lost volume's free space is never listed: its FAT may be stale.
    fatLength = 0;
    OpenDevices();
}

FatLostPartition::~FatLostPartition() {}

FatLostPartition* FatLostPartition::Create(Partition* parent, uint64_t start, uint64_t cluster0, uint64_t rootSector,
                                           uint32_t bytes, uint32_t fat, uint64_t length, uint32_t type,
                                           uint32_t rootClu, uint32_t rootCount, uint32_t fatSectors) {
    return new FatLostPartition(parent, start, cluster0, rootSector, bytes, fat, length, type, rootClu, rootCount,
                                fatSectors);
}

bool FatLostPartition::GetNextCluster(uint32_t cluster, uint32_t* entry) {
    if (fatStart == 0) {
        *entry = cluster;
        return false;
    }
    return FatPartition::GetNextCluster(cluster, entry);
}

bool FatLostPartition::GetClusterRuns(uint32_t first, SectionDatas* runs, uint64_t maxClusters) {
    if (fatStart == 0) return false;
    return FatPartition::GetClusterRuns(first, runs, maxClusters);
}

Partition* NewFatPartition(const PartProperty& property) { return new FatPartition(property); }
