#pragma once

#include <map>
#include <vector>

#include "DeepParseFileSystem.h"
#include "HfsRecords.h"

struct HfsVolumeHeaderHit {
    uint64_t sector;
    uint32_t blockSize;
    uint32_t allocationFirstBlock;
    uint32_t extentsFirstBlock;
    uint32_t catalogFirstBlock;
    uint32_t totalBlocks;
};

struct HfsNodeHit {
    uint64_t firstSector;
    uint32_t reserved;
    int8_t kind;
    uint16_t records;
};

// An HFS+ volume placed by the deep scan inside the scanned volume.
class HFSPlusLostPartition : public CommonPartition {
public:
    HFSPlusLostPartition(Partition* source, uint64_t startSector, uint32_t blockSize, uint32_t catalogFirstBlock,
                         uint32_t totalBlocks);
    ~HFSPlusLostPartition() override {}

    Partition* source;
    uint64_t startSector;
    uint32_t blockSize;
    uint32_t catalogFirstBlock;
    uint32_t totalBlocks;
};

// Finds HFS+ volume headers and B-tree nodes in the sector stream, pairs catalog
// header nodes with the volume headers they belong to and lists each volume's
// tree from the catalog leaf nodes inside it.
class HFSPlusDeepScan : public DeepParseFileSystem {
public:
    HFSPlusDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink) : DeepParseFileSystem(volume, cancel, sink) {}
    void ParseSector(uint64_t sector, const uint8_t* data) override;
    bool BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) override;

    static bool IsVolumeHeader(const HfsVolumeHeader& header);
    bool CloseNodes(uint64_t sector, const uint8_t* data);
    bool CheckCatalogHeader(const HfsNodeHit& hit);

    std::map<uint64_t, HfsVolumeHeaderHit> volumeHeaders;
    std::map<uint64_t, HfsNodeHit> nodes;
    std::vector<HfsNodeHit> pending;
    std::vector<HFSPlusLostPartition*> lostVolumes;
};
