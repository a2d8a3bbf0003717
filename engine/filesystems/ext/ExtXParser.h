#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ExtFormat.h"
#include "FileNode.h"
#include "IRecover.h"

// Lists the linked directory tree of an intact ext2/3/4 volume (quick scan).
class ExtXParser {
public:
    ExtXParser(Partition* volume, const char* cancel, IRecoverSink* sink);
    ~ExtXParser();

    // True when a tree was appended to the result.
    bool Build(CRecoverScanResult* result);

    void WalkInode(std::vector<FileNode*>* directories, std::vector<FileNode*>* files);
    FileNode* MakeNode(uint64_t parent, uint64_t number, const ExtInode& inode, const std::string& name,
                       uint64_t inodePosition);

private:
    IRecoverSink* sink;
    Partition* volume;
    const char* cancel;
    ExtSuperblock superblock;
    std::vector<ExtGroupDescriptor> groups;
};
