#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KVObject.h"

class Partition;
class IRecoverSink;
class NodeArena;

// The name of a found file: 8-bit text in the ANSI code page (narrow) or
// UTF-16 little-endian, without a terminator.
class FileNodeName : public KVObject {
public:
    FileNodeName();
    ~FileNodeName() override;
    void Serialize(KVArchive& archive) override;

    void Append(const void* bytes, uint32_t n);
    void Clear();
    // Loading as Serialize does, the bytes kept in the arena (null: the general allocator).
    void Load(KVArchive& archive, NodeArena* arena);

    uint8_t* bytes;
    uint16_t length;
    uint8_t narrow;

private:
    friend class NodeArena;
    // Set when the bytes belong to a NodeArena, which frees them with itself.
    // It sits in the padding after the narrow flag: the layout stays as callers see it.
    uint8_t pooled;

    FileNodeName(const FileNodeName&);
    FileNodeName& operator=(const FileNodeName&);
};

// Where an extent of a file's holes starts: it has no bytes on the volume and
// reads as zeros (a sparse file). Volumes that hand out such extents answer
// reads from this position on with zeros.
const uint64_t kZeroExtentStart = 1ull << 62;

// One data extent of a found file; the extents of a file chain in file order.
class FileDataList : public KVObject {
public:
    FileDataList();
    FileDataList(uint64_t start, uint64_t length);
    void Serialize(KVArchive& archive) override;

    int32_t GetCount();
    uint64_t GetTotalLength();
    static void DeleteChain(FileDataList** head);
    bool FindExtent(uint64_t offset, FileDataList** found, uint64_t* within);

    uint64_t start;
    uint64_t length;
    FileDataList* next;
};

// One found file or directory. The main program reads these fields directly:
// their order and widths are part of the library's interface.
class FileNode : public KVObject {
public:
    FileNode();
    ~FileNode() override;
    void Serialize(KVArchive& archive) override;

    void AddChild(FileNode* child);
    void RemoveFirstChild();
    void RemoveChild(FileNode* child);
    // Loading as Serialize does, the name and the extents made in the arena (null: the general allocator).
    void Load(KVArchive& archive, NodeArena* arena);

    FileNodeName name;
    uint8_t deleted;
    uint8_t flag;
    uint8_t directory;
    uint64_t size;
    uint64_t created;
    uint64_t modified;
    uint64_t accessed;
    uint64_t depth;
    uint64_t id;
    uint64_t parentId;
    uint64_t dataOffset;
    FileDataList* extents;
    Partition* volume;
    FileNode* firstChild;
    FileNode* nextSibling;
    FileNode* parent;

private:
    FileNode(const FileNode&);
    FileNode& operator=(const FileNode&);
};

// The node's flag byte keeps bit 0 as the constructor sets it. A file whose
// data lies in compression units (an NTFS compressed stream: LZNT1 units, units
// stored as they are and units that are holes) keeps log2 of its unit's bytes
// in bits 3 to 7; 0 there is a file read as it lies, as in older scan files.
const uint32_t kSmallestCompressionUnit = 512;
const uint32_t kLargestCompressionUnit = 1u << 20;
// False, and the node left as it was, for a unit that is not a power of two
// between the smallest and the largest.
bool SetCompressionUnit(FileNode* node, uint64_t unitBytes);
// The unit's bytes; 0 for a file that is not kept in compression units.
uint32_t CompressionUnitOf(const FileNode* node);

void DeleteTree(FileNode** root);
uint64_t CountNodes(FileNode* root);

// The record layouts the main program reads: unchanged by anything kept in padding.
static_assert(sizeof(FileNodeName) == 3 * sizeof(void*), "FileNodeName layout");
static_assert(sizeof(FileNode) == (sizeof(void*) == 4 ? 112 : 144), "FileNode layout");
static_assert(sizeof(FileDataList) == 32, "FileDataList layout");

// Memory for the nodes, names and extents of found-file trees, taken in large
// blocks and given back all at once when the arena is destroyed. A node or
// extent made here is destroyed as usual (Release, DeleteTree, RemoveChild):
// its destructor runs and its memory stays with the arena until then. Names
// that grow later (Append) move to the general allocator. Used by one thread
// at a time; the result that holds the trees owns the arena (AdoptArena).
class NodeArena {
public:
    NodeArena();
    ~NodeArena();

    void* Allocate(size_t size, size_t alignment);
    FileNode* NewNode();
    FileDataList* NewExtent(uint64_t start, uint64_t length);
    // Replaces the name's bytes with a copy of n bytes kept in the arena (at most 65535).
    void SetName(FileNodeName* name, const void* bytes, uint32_t n);

    // The allocations after a mark can be given back (their objects destroyed first).
    struct Mark {
        size_t block;
        size_t used;
    };
    Mark GetMark() const;
    void Rewind(const Mark& mark);

    // Bytes taken from the blocks, and the bytes of the blocks.
    uint64_t BytesUsed() const;
    uint64_t BytesReserved() const;

private:
    struct Block {
        uint8_t* base;
        size_t size;
        size_t used;
    };
    NodeArena(const NodeArena&);
    NodeArena& operator=(const NodeArena&);
    void* AllocateSlow(size_t size, size_t alignment);

    std::vector<Block> blocks;
    size_t current;
};

struct SectionData {
    uint64_t first;
    uint32_t count;
};

// Sector extents with their total: the unallocated space of a volume.
class SectionDatas : public KVObject {
public:
    SectionDatas();
    ~SectionDatas() override;

    void AddRange(uint64_t first, uint32_t count);
    // As AddRange for any count: runs of 2^32 sectors or more become several extents.
    void AddRange64(uint64_t first, uint64_t count);
    bool Contains(uint64_t sector);

    std::vector<SectionData> extents;
    uint64_t total;
};

// The result of one or more scans: one tree per volume or signature scan.
class CRecoverScanResult : public KVObject {
public:
    CRecoverScanResult(const char* cancel, IRecoverSink* sink);
    ~CRecoverScanResult() override;
    void Serialize(KVArchive& archive) override;

    void Save(KVArchive& archive);
    void Load(KVArchive& archive);

    // Takes over an arena whose nodes are in this result's trees; it is freed
    // after the trees, when the result is destroyed. A null arena is ignored.
    void AdoptArena(NodeArena* arena);

    std::vector<FileNode*> roots;
    const char* cancel;
    IRecoverSink* sink;
    // Sectors that the scans behind these trees could not read (zeros stood in
    // their place): a result with any may be incomplete. Kept in scan files.
    uint64_t unreadableSectors;

private:
    std::vector<NodeArena*> arenas;
};
