#pragma once

#include <set>
#include <vector>

#include "FileNode.h"
#include "Partition.h"
#include "UfsRecords.h"

// The directory walk both UFS readers share: from the root inode 2, depth first,
// each directory's node made before its children are walked.
class UfsWalk {
public:
    UfsWalk(Partition* reader, Partition* owner, const UfsGeometry& geometry);
    void Run(std::vector<FileNode*>* directories, std::vector<FileNode*>* files);

    // The byte extents of an inode's data (direct and indirect blocks), in file
    // order, covering at most its size; a hole ends the list.
    std::vector<FileDataList> DataExtents(const UfsInode& inode);

private:
    bool ReadInode(uint64_t number, UfsInode* out);
    void AppendBlocks(uint64_t pointer, int level, uint64_t* remaining, std::vector<FileDataList>* out, int* budget);
    void AddBlock(uint64_t fragment, uint64_t* remaining, std::vector<FileDataList>* out);

    Partition* reader;
    Partition* owner;
    UfsGeometry geometry;
    uint64_t volumeBytes;
};
