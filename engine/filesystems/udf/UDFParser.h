/*
 * Declares a reader of UDF volumes whose public entry is Build, which takes the scan result. The
 * partitions, logical volumes, visited set and byte count are members, so the private steps can
 * share them within one object. A Directory couples decoded entry data with the byte position of
 * its entry.
 */
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "IRecover.h"
#include "UdfRecords.h"

// Lists the directory trees of the logical volumes of a UDF volume.
class UDFParser {
public:
    UDFParser(Partition* volume, const char* cancel, IRecoverSink* sink);
    bool Build(CRecoverScanResult* result);

private:
    struct Directory {
        uint64_t id;
        UdfEntryData data;
        uint64_t entryPosition;  // volume byte position of the directory's file entry
    };

    void BuildVolumeTrees(CRecoverScanResult* result);
    bool PartitionStart(uint16_t reference, uint64_t* start);
    // The sum is made in 64 bits before the multiplication, so large block numbers do not wrap.
    // Block 3 of a partition starting at block 257 gives 260 * 2048 = 532480.
    uint64_t BlockPosition(uint64_t partitionStart, uint32_t block) const { return (partitionStart + block) * 2048; }
    bool ReadFileEntry(const UdfExtent& icb, UdfEntryData* out, uint64_t* entryPosition);
    bool ReadDirectoryData(const Directory& dir, std::vector<uint8_t>* bytes);
    void ReadDirectory(const Directory& dir, std::vector<Directory>* pending, std::vector<FileNode*>* directories,
                       std::vector<FileNode*>* files);
    FileNode* MakeNode(uint64_t parentId, const uint8_t* fid, uint32_t fidLength, const UdfEntryData& data,
                       uint64_t entryPosition, uint64_t* id);

    IRecoverSink* sink;
    Partition* volume;
    const char* cancel;
    std::map<uint16_t, UdfPartitionInfo> partitions;
    std::vector<UdfLogicalVolumeInfo> logicalVolumes;
    const UdfLogicalVolumeInfo* current;
    std::set<uint64_t> visited;
    uint64_t bytesRead;
    uint64_t unreadableIds = 1ull << 62;
};
