#pragma once
// The deep scanner of FAT12/16/32: records boot sectors and the first sectors
// of directories in the sector stream, then rebuilds the lost volumes they
// belong to (from boot sectors, and from pairs of subdirectories whose "."
// entries give their clusters) with one file tree each.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "../../core/DeepParseFileSystem.h"
#include "FatLongName.h"

class CRecoverScanResult;
class FatLostPartition;
class FileNode;

struct FatDirRun {
    uint64_t firstSector;
    uint32_t ownCluster;     // from the "." entry; 0 for a root start
    uint32_t parentCluster;  // from the ".." entry; 0 for a root start or a folder under the root
    uint32_t sectorCount;    // grown by the directory sectors that follow directly
};

class FatDeepScan : public DeepParseFileSystem {
public:
    FatDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink);
    ~FatDeepScan() override;

    void ParseSector(uint64_t sector, const uint8_t* data) override;
    bool BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) override;

    static bool IsBootSector(const uint8_t* data);
    static bool IsFatSector(const uint8_t* data);
    static bool ClassifyDirSector(const uint8_t* data, bool* labelFirst, bool* dotFirst, bool* plain);

    bool FindLostVolumes();
    void BuildLostTree(CRecoverScanResult* result, FatLostPartition* v);
    // False once the directory has ended (its end marker, or a block that begins empty).
    bool DecodeDirBlock(FatLostPartition* v, uint64_t parent, const uint8_t* bytes, size_t length,
                        std::vector<FileNode*>* dirs, std::vector<FileNode*>* files, FatLongName& longName);

    std::vector<uint64_t> bootSectors;
    std::vector<FatDirRun> rootStarts;
    std::vector<FatDirRun> subdirStarts;
    std::vector<FatLostPartition*> lostVolumes;

private:
    void PairDirectories(size_t e, size_t l, size_t j);
    // Volumes whose two FAT copies were seen, placed by what their root lists.
    void FindVolumesByFats();
    void PlaceByFats(uint64_t firstFat, uint64_t fatSectors, uint32_t type);
    void ReadDirClusters(FatLostPartition* v, uint32_t first, uint64_t clusters, uint64_t parent,
                         std::vector<FileNode*>* dirs, std::vector<FileNode*>* files);
    const FatDirRun* FindRootStart(uint64_t sector) const;
    // Of the two FAT copies from sector `first` on, `sectors` long each, the one to
    // read chains from: the second where the first's entries are the damaged ones.
    uint64_t ConsistentFatCopy(uint64_t first, uint64_t sectors, uint32_t type, uint64_t cluster0,
                               uint64_t sectorsPerCluster);
    // Where a volume whose boot sector is lost starts, from its first FAT's sector.
    uint64_t StartBeforeFat(uint64_t fat, uint32_t type) const;

    std::map<uint64_t, size_t> rootBySector;  // first root start at each sector
    std::set<uint64_t> knownCluster0;         // cluster-0 sectors of the volumes made so far
    std::set<uint64_t> fatStarts;             // sectors that begin like a FAT
    std::set<uint64_t> fsInfoSectors;         // FAT32 FSInfo sectors
    uint64_t fatSectorsCompared = 0;          // by ConsistentFatCopy, in this scan
};
