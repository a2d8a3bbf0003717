#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "core/DeepParseFileSystem.h"

class FileNode;
class NTFSLostPartition;
class NtfsRecordReader;

struct NtfsRecordRun {
    uint64_t first;
    uint64_t count;
};

// The NTFS deep scanner: notes boot sectors and runs of MFT records in the
// sector stream, then rebuilds the volumes they belong to and their trees.
class NTFSDeepScan : public DeepParseFileSystem {
public:
    NTFSDeepScan(Partition* source, const char* cancel, IRecoverSink* sink);
    ~NTFSDeepScan() override;

    void ParseSector(uint64_t sector, const uint8_t* data) override;
    bool BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) override;

    void CollectVolumes();
    // Where a volume starts, from the first data clusters of its system files (key -> cluster).
    bool InferVolumeStart(const std::map<int, uint64_t>& systemFiles, uint64_t mftSector, uint32_t* clusterSize,
                          uint64_t* volumeStart, uint64_t* lengthBytes);
    void BuildLostVolumes(CRecoverScanResult* result, ProgressCallback progress, void* user);
    bool AddRecords(NTFSLostPartition* volume, uint64_t firstSector, const uint8_t* buffer, uint32_t length,
                    std::vector<FileNode*>* directories, std::vector<FileNode*>* files);

    const std::deque<NtfsRecordRun>& Runs() const { return runs; }
    const std::vector<NTFSLostPartition*>& LostVolumes() const { return lostVolumes; }

private:
    std::deque<NtfsRecordRun>::iterator FindRun(uint64_t first);
    std::deque<NtfsRecordRun>::iterator SplitRunAt(uint64_t first);
    uint64_t RecordNumberAt(uint64_t sector);
    uint64_t MftStartInRun(const NtfsRecordRun& run);
    bool ReadSource(uint64_t sector, void* buffer, uint32_t bytes);
    bool WasRead(uint64_t sector) const;
    void MarkRead(uint64_t first, uint64_t count);
    uint64_t ClusterLimitOf(NTFSLostPartition* volume);

    std::deque<NtfsRecordRun> runs;
    std::vector<uint64_t> bootSectors;
    std::vector<NTFSLostPartition*> lostVolumes;
    // Source sectors read as MFT records of a lost volume, as [first, end) ranges.
    std::map<uint64_t, uint64_t> readRecords;
    // Collects the records of the volume being built, so extension records join their base records.
    NtfsRecordReader* reader = nullptr;
};
