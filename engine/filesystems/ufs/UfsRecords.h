#pragma once
// Pure decoders of the UFS1/UFS2 superblock, inodes and directory entries
// (little-endian, as stored).

#include <cstdint>
#include <string>
#include <vector>

const uint32_t kUfsSuperblockCopyBytes = 1377;
const uint8_t kUfs1Magic[4] = {0x54, 0x19, 0x01, 0x00};
const uint8_t kUfs2Magic[4] = {0x19, 0x01, 0x54, 0x19};
const uint8_t kUfsGroupMagic[4] = {0x55, 0x02, 0x09, 0x00};

struct UfsSuperblockCopy {
    uint8_t bytes[kUfsSuperblockCopyBytes];
};

struct UfsGeometry {
    uint32_t superblockPosition;  // fragments within a group
    uint32_t headerPosition;
    uint32_t inodeTablePosition;
    uint32_t staggerOffset;
    uint32_t staggerMask;
    uint32_t groups;
    uint32_t blockSize;
    uint32_t fragmentSize;
    uint32_t fragmentsPerBlock;
    uint32_t inodesPerGroup;
    uint32_t fragmentsPerGroup;
    bool ufs2;

    // Sane sizes: powers of two, fragments of 512 bytes to 64 KiB, blocks up to 64 KiB.
    bool Usable() const;
    uint64_t GroupStartBytes(uint64_t group) const;
    // Byte position of an inode; false when the number is outside the volume.
    bool InodePosition(uint64_t inode, uint64_t* position) const;
    uint32_t InodeSize() const { return ufs2 ? 256 : 128; }
};

void ParseUfsSuperblock(const UfsSuperblockCopy& copy, bool ufs2, UfsGeometry* out);

struct UfsInode {
    uint16_t mode;
    uint64_t size;
    uint64_t direct[12];
    uint64_t indirect[3];
    bool IsDirectory() const { return (mode & 0xF000) == 0x4000; }
};

void ParseUfsInode(const uint8_t* bytes, bool ufs2, UfsInode* out);

struct UfsDirEntry {
    uint32_t inode;
    std::string name;
};

// Entries of directory data, chunk by chunk (512 bytes each); a record that is
// damaged ends its chunk, and nothing is read past the data.
void ParseUfsDirectory(const uint8_t* data, size_t length, std::vector<UfsDirEntry>* out);
