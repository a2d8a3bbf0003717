#pragma once
// The walk both ext readers share: the group descriptor table, inodes, the
// directory tree from the root inode, and the found-file nodes.

#include <cstdint>
#include <string>
#include <vector>

#include "ExtFormat.h"
#include "FileNode.h"
#include "Partition.h"

// Reads the descriptor table of the superblock copy in `copyGroup` (0 for the
// primary), up to the groups the geometry implies or the first all-zero
// descriptor. A descriptor whose inode table lies outside the volume keeps an
// inode table of 0, which makes its inodes unreachable.
size_t ReadExtGroupTable(Partition* volume, const ExtSuperblock& sb, uint64_t copyGroup,
                         std::vector<ExtGroupDescriptor>* groups);

// The fullest table among the primary and the copies in the given groups.
void ReadBestExtGroupTable(Partition* volume, const ExtSuperblock& sb, const std::vector<uint64_t>& copyGroups,
                           std::vector<ExtGroupDescriptor>* groups);

// The unallocated blocks of a volume, as sectors, from the block bitmaps.
// Groups whose bitmap is unwritten or unreadable count as free, and so does the
// whole volume when its superblock cannot be used: scanning too much free
// space costs time, missing some loses files.
void ListExtFreeSpace(Partition* volume, SectionDatas* free, void* user, ProgressCallback progress);

class ExtTreeReader : public ExtBlockReader {
public:
    // Reads through `source`; the nodes made belong to `owner`.
    ExtTreeReader(Partition* source, Partition* owner, const ExtSuperblock& sb,
                  const std::vector<ExtGroupDescriptor>& groups);

    bool ReadBlock(uint64_t block, uint8_t* buffer) override;

    // The byte position of inode `number` on the volume; false when its group
    // is unknown or has no inode table.
    bool LocateInode(uint64_t number, uint64_t* position) const;
    bool LoadInode(uint64_t number, ExtInode* inode, uint64_t* position);

    // The linked entries of a directory inode, in block order.
    void ListDirectory(const ExtInode& inode, std::vector<ExtDirEntry>* entries);

    // Depth first from the root inode: the node of a directory comes before
    // those of its children. A directory is entered once, whatever links to it.
    void Walk(std::vector<FileNode*>* directories, std::vector<FileNode*>* files);

    // A node for one entry, offered to the result filter; none when refused.
    FileNode* MakeNode(uint64_t parent, uint64_t number, const ExtInode& inode, const std::string& name,
                       uint64_t inodePosition);

private:
    void SetFileData(FileNode* node, const ExtInode& inode, uint64_t inodePosition);

    Partition* source;
    Partition* owner;
    ExtSuperblock sb;
    const std::vector<ExtGroupDescriptor>& groups;
    std::vector<uint8_t> inodeBlock;
    uint64_t inodeBlockNumber;
    bool inodeBlockLoaded;
    uint64_t directoryBlocksLeft;
};
