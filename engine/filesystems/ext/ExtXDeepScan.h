#pragma once

#include <cstdint>
#include <vector>

#include "DeepParseFileSystem.h"
#include "ExtFormat.h"
#include "FileNode.h"

class ExtXLostPartition;

// Finds ext2/3/4 volumes in the sector stream by their superblocks and lists
// the tree of each.
class ExtXDeepScan : public DeepParseFileSystem {
public:
    ExtXDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink);
    ~ExtXDeepScan() override {}

    void ParseSector(uint64_t sector, const uint8_t* data) override;
    bool BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) override;

    static bool IsSuperblock(const uint8_t* sector);

    void FindLostVolumes();
    void BuildLostTree(CRecoverScanResult* result, ExtXLostPartition* lost);
    void WalkInode(ExtXLostPartition* lost, const std::vector<ExtGroupDescriptor>& groups,
                   std::vector<FileNode*>* directories, std::vector<FileNode*>* files);

    // One superblock copy of a volume not seen before, in the order found.
    struct Sighting {
        uint64_t sector;
        uint64_t volumeStart;
        ExtSuperblock superblock;
    };
    std::vector<Sighting> sightings;
    std::vector<ExtXLostPartition*> lostVolumes;
};
