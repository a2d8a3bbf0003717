#pragma once

#include <vector>

#include "DeepParseFileSystem.h"
#include "UFSPartition.h"

// Finds UFS superblocks confirmed by cylinder-group headers in the sector stream
// and lists the tree of each volume they place.
class UFSDeepScan : public DeepParseFileSystem {
public:
    UFSDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink) : DeepParseFileSystem(volume, cancel, sink) {}
    void ParseSector(uint64_t sector, const uint8_t* data) override;
    bool BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) override;
    void BuildLostTree(CRecoverScanResult* result, UFSLostPartition* lost);

    std::vector<uint64_t> ufs1Superblocks;
    std::vector<uint64_t> ufs2Superblocks;
    std::vector<uint64_t> groupHeaders;
    std::vector<UFSLostPartition*> lostVolumes;
};
