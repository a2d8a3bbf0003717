#pragma once
// The quick-scan tree reader of FAT12/16/32: walks the directories from the
// root through the FAT, deleted entries included, into one "Fat%d" root.

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "FatLongName.h"

class CRecoverScanResult;
class FatPartition;
class FileNode;
class IRecoverSink;

class FatParser {
public:
    FatParser(FatPartition* volume, const char* cancel, IRecoverSink* sink);

    bool Build(CRecoverScanResult* result);
    void ReadRootDir(std::vector<FileNode*>* nodes);
    void ReadDir(FileNode* dir, double base, double span);
    bool DecodeEntry(const uint8_t* entry, FileNode** out, FatLongName& longName);

private:
    // Decodes a directory's clusters in chain order; false once its end marker was met.
    bool DecodeBlock(const uint8_t* bytes, size_t length, std::vector<FileNode*>* nodes, FatLongName& longName);
    void ReadChain(uint32_t firstCluster, std::vector<FileNode*>* nodes);
    void Progress(double percent);

    IRecoverSink* sink;
    FatPartition* volume;
    const char* cancel;
    // First clusters of the directories being read, root to current: an entry that
    // leads back to one of them would never end.
    std::set<uint32_t> openDirs;
    uint64_t dirsRead;  // directory clusters read so far
};
