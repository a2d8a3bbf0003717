#pragma once

#include <vector>

#include "DeepParseFileSystem.h"
#include "ExFatEntries.h"
#include "ExFatPartition.h"

struct ExFatDirRun {
    uint64_t first;
    uint64_t count;
};

// Finds exFAT boot sectors, up-case tables and directory sectors in the sector
// stream and rebuilds lost exFAT volumes from them.
class ExFatDeepScan : public DeepParseFileSystem {
public:
    ExFatDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink);
    ~ExFatDeepScan() override;
    void ParseSector(uint64_t sector, const uint8_t* data) override;
    bool BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) override;

    static bool IsBootSector(const uint8_t* data);
    static bool IsFatSector(const uint8_t* data);
    static bool IsUpcaseSector(const uint8_t* data);
    static bool IsRootDirStart(const uint8_t* data);
    static bool ClassifyDirSector(const uint8_t* data, bool* rootStart);

    bool FindLostVolumes();
    void BuildLostTree(CRecoverScanResult* result, ExFatLostPartition* v);
    bool DecodeDirBlock(ExFatLostPartition* v, uint64_t parent, const uint8_t* bytes, uint32_t length,
                        std::vector<FileNode*>* directories, std::vector<FileNode*>* files, ExFatPending& pending);
    bool FinishNode(ExFatPending& set, ExFatLostPartition* v, uint64_t parent, std::vector<FileNode*>* directories,
                    std::vector<FileNode*>* files);

    std::vector<uint64_t> upcaseSectors;
    std::vector<uint64_t> bootSectors;
    std::vector<ExFatDirRun> rootStarts;
    std::vector<ExFatDirRun> directoryRuns;
    std::vector<ExFatLostPartition*> lostVolumes;

private:
    // Where the heap of a volume without its boot sector ends at the most, in bytes
    // from its start: its root's allocation bitmap holds a bit per cluster. 0: unknown.
    uint64_t HeapEndFromBitmap(ExFatLostPartition* v);
    bool GeometryFromUpcase(const ExFatDirRun& root, uint64_t upcase, uint32_t* clusterBytes, uint32_t* rootCluster,
                            uint64_t* cluster0);
    void ReadDirectoryClusters(ExFatLostPartition* v, uint32_t first, uint64_t sectors, uint64_t parent,
                               std::vector<FileNode*>* directories, std::vector<FileNode*>* files);
};
