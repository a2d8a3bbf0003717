/*
 * Declares the walker that RunExFatParser creates for one scan: Build drives the private readers,
 * which share the visited and clustersRead state.
 */
#pragma once

#include <map>
#include <set>
#include <vector>

#include "ExFatEntries.h"
#include "ExFatPartition.h"
#include "IRecover.h"

// Lists the directory tree of an intact exFAT volume, deleted entry sets included.
class ExFatParser {
public:
    ExFatParser(ExFatPartition* volume, const char* cancel, IRecoverSink* sink);
    bool Build(CRecoverScanResult* result);

private:
    void ReadDirectoryEntries(uint32_t first, uint64_t length, bool contiguous, std::vector<FileNode*>* list);
    void ReadRootDir(std::vector<FileNode*>* list);
    void ReadDir(FileNode* dir, double base, double span, int depth);
    bool DecodeEntry(const uint8_t* entry, ExFatPending& pending, FileNode** completed);
    bool Finish(ExFatPending& set, FileNode** completed);

    ExFatPartition* volume;
    const char* cancel;
    IRecoverSink* sink;
    // First clusters of the directories walked so far, the root's included.
    std::set<uint32_t> visited;
    uint64_t clustersRead;
    // For a directory node, whether its data is contiguous and its length in bytes.
    std::map<FileNode*, std::pair<bool, uint64_t>> directoryData;
};
