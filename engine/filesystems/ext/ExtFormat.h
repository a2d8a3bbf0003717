#pragma once
// The on-disk records of ext2, ext3 and ext4 (superblock, group descriptors,
// inodes, block maps, extent trees, directory entries), decoded from byte
// buffers. Nothing here touches a device: blocks beyond the buffers at hand
// come through an ExtBlockReader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

const uint16_t kExtMagic = 0xEF53;
const uint64_t kExtRootInode = 2;
const uint32_t kExtSuperblockOffset = 1024;

const uint32_t kExtIncompatFiletype = 0x0002;
const uint32_t kExtIncompatExtents = 0x0040;
const uint32_t kExtIncompatInlineData = 0x8000;
const uint32_t kExtIncompatMetaBg = 0x0010;
const uint32_t kExtIncompat64Bit = 0x0080;
const uint32_t kExtRoCompatSparseSuper = 0x0001;
const uint32_t kExtRoCompatHugeFile = 0x0008;
const uint32_t kExtRoCompatGroupChecksums = 0x0010 | 0x0400;  // gdt_csum or metadata_csum
const uint32_t kExtCompatSparseSuper2 = 0x0200;

const uint32_t kExtInodeFlagHugeFile = 0x40000;
const uint32_t kExtInodeFlagExtents = 0x80000;
const uint32_t kExtInodeFlagInlineData = 0x10000000;

// The 60 bytes of block pointers or extent data in an inode.
const uint32_t kExtBlockAreaOffset = 40;
const uint32_t kExtInlineBytes = 60;

struct ExtSuperblock {
    uint16_t magic;
    uint64_t blocksCount;
    uint32_t reservedBlocksCount;
    uint32_t firstDataBlock;
    uint32_t blockSize;     // 1024 << log; 0 when that does not fit in 32 bits
    uint32_t fragmentSize;  // the same for the fragment (cluster) size
    uint32_t blocksPerGroup;
    uint32_t fragmentsPerGroup;
    uint32_t inodesPerGroup;
    uint16_t inodeSize;  // 128 for revision 0, which has no such field
    uint16_t blockGroupNumber;
    uint32_t inodesCount;
    uint32_t revision;
    uint32_t featureCompat;
    uint32_t featureIncompat;
    uint32_t featureRoCompat;
    uint16_t descriptorSize;  // 32, or the superblock's own with 64-bit descriptors
    uint32_t firstMetaGroup;
    uint32_t backupGroups[2];  // the two backup groups of sparse_super2
    uint8_t uuid[16];
};

// Decodes the superblock's fields; a buffer shorter than a field leaves it 0.
// At least the first 92 bytes are needed for the geometry. Checks nothing.
void ParseExtSuperblock(const uint8_t* bytes, size_t length, ExtSuperblock* out);

// Geometry alike: the primary superblock and its backups in other groups
// compare equal (the group number is not compared), and so do two volumes
// made with the same parameters.
bool SameExtGeometry(const ExtSuperblock& a, const ExtSuperblock& b);

// The same volume: the same geometry and the same identifier.
bool SameExtVolume(const ExtSuperblock& a, const ExtSuperblock& b);

// Whether a reader can walk a volume with this superblock: every number that
// later divides, sizes a buffer or bounds a loop is in range.
bool ExtSuperblockUsable(const ExtSuperblock& sb);

// The number of block groups the geometry implies.
uint64_t ExtGroupCount(const ExtSuperblock& sb);

// Whether group g holds a copy of the superblock (and of the descriptor table).
bool ExtGroupHasSuperblock(const ExtSuperblock& sb, uint64_t group);

const uint16_t kExtGroupBlockUninit = 0x0002;

struct ExtGroupDescriptor {
    uint64_t blockBitmap;
    uint64_t inodeBitmap;
    uint64_t inodeTable;
    uint16_t flags;
};

// Decodes one descriptor of descriptorSize bytes (32 or more).
// A descriptor whose block bitmap was never written carries kExtGroupBlockUninit.
void ReadExtGroupDescriptor(const uint8_t* bytes, uint32_t descriptorSize, ExtGroupDescriptor* out);

// The block that holds descriptor block j of the table belonging to the
// superblock copy of group `copyGroup` (0 for the primary).
uint64_t ExtDescriptorBlock(const ExtSuperblock& sb, uint64_t copyGroup, uint64_t j);

struct ExtInode {
    uint16_t mode;
    uint16_t linksCount;
    uint64_t size;
    uint64_t blocks;  // the block count field as stored (48 bits); its unit depends on the volume
    uint32_t flags;
    uint8_t blockArea[64];
    // Inline data past the block area: the value of the inode's "system.data"
    // attribute and where in the inode it lies (empty when there is none).
    std::vector<uint8_t> inlineTail;
    uint32_t inlineTailOffset = 0;

    bool IsDirectory() const { return (mode & 0xF000) == 0x4000; }
    bool IsRegular() const { return (mode & 0xF000) == 0x8000; }
    bool IsSymlink() const { return (mode & 0xF000) == 0xA000; }
    // Data held in the inode itself: an inline file or a short symbolic link.
    bool HasDataInInode() const;
};

// Decodes an inode from its `length` bytes (at least 128; the whole on-disk
// inode to find the rest of inline data).
void ReadExtInode(const uint8_t* bytes, uint32_t length, ExtInode* out);

// Whether an inode can be a file or folder of this volume: a known type, data
// kept the way the volume's features allow, a size its block map or extent
// tree can address, no more blocks than the volume holds, and a map whose
// root lies on the volume. The bytes of another file system written over an
// inode table (a reformat) fail; a directory entry that names such an inode
// names no file.
bool ExtInodePossible(const ExtInode& inode, const ExtSuperblock& sb);

struct ExtDirEntry {
    uint32_t inode;
    uint32_t recordLength;
    uint8_t nameLength;
    uint8_t fileType;
    std::string name;
};

// The entry at `offset` of a directory block. False when its record does not
// fit the block (too short, misaligned, past the end, or a name longer than
// its record): the rest of the block cannot be trusted.
bool ReadExtDirEntry(const uint8_t* block, uint32_t blockSize, uint32_t offset, bool hasFileType, ExtDirEntry* out);

// Every linked entry of one directory block, in record order, "." and ".."
// and unused records left out. Records after a damaged one are not reached.
void ReadExtDirBlock(const uint8_t* block, uint32_t blockSize, bool hasFileType, std::vector<ExtDirEntry>* entries);

// A contiguous piece of a file: `count` blocks from logical block `logical`
// at volume block `physical`.
struct ExtBlockRun {
    uint64_t logical;
    uint64_t physical;
    uint64_t count;
};

class ExtBlockReader {
public:
    virtual ~ExtBlockReader() {}
    // One block of the volume into a buffer of the block size.
    virtual bool ReadBlock(uint64_t block, uint8_t* buffer) = 0;
};

// The runs of an inode's data in logical order, contiguous runs merged, up to
// the blocks its size needs; blocks past the volume, repeated or cyclic map
// blocks and malformed extent nodes are left out. Returns false when the map
// was damaged (some of the data may be missing).
bool GetExtInodeRuns(const ExtInode& inode, const ExtSuperblock& sb, ExtBlockReader* reader,
                     std::vector<ExtBlockRun>* runs);
