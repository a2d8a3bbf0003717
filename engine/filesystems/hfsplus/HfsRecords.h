#pragma once
// Decoders of HFS+ B-tree nodes and catalog records (big-endian), the journal
// info block (big-endian) and the journal header (little-endian).

#include <cstdint>

#include "HFSPlusPartition.h"

class FileNode;

struct HfsNodeDescriptor {
    uint32_t forwardLink;
    uint32_t backwardLink;
    int8_t kind;
    uint8_t height;
    uint16_t records;
    uint16_t reserved;
};

enum HfsNodeKind : int8_t { HfsLeafNode = -1, HfsIndexNode = 0, HfsHeaderNode = 1, HfsMapNode = 2 };

struct HfsHeaderRecord {
    uint16_t depth;
    uint32_t rootNode;
    uint32_t leafRecords;
    uint32_t firstLeaf;
    uint32_t lastLeaf;
    uint16_t nodeSize;
    uint16_t maxKeyLength;
    uint32_t totalNodes;
    uint32_t freeNodes;
    uint32_t clumpSize;
    uint8_t treeType;
    uint8_t keyCompareType;
    uint32_t attributes;
    bool VariableIndexKeys() const { return (attributes & 4) != 0; }
};

// A catalog key names at most 255 UTF-16 code units.
const uint16_t kHfsMaxNameUnits = 255;

struct HfsCatalogKey {
    uint16_t dataOffset;
    uint32_t parent;
    uint16_t nameLength;
    uint8_t name[2 * kHfsMaxNameUnits];  // UTF-16 little-endian
    uint32_t child;
};

struct HfsCatalogRecord {
    uint16_t type;
    uint32_t cnid;
    uint32_t createDate;
    uint32_t contentModDate;
    uint32_t attributeModDate;
    uint32_t accessDate;
    uint32_t backupDate;
    uint32_t textEncoding;
    HfsForkData dataFork;  // file records only
};

struct HfsJournalInfoBlock {
    uint32_t flags;
    uint64_t offset;
    uint64_t size;
};

struct HfsJournalHeader {
    uint32_t magic;
    uint32_t endian;
    uint64_t start;
    uint64_t end;
    uint64_t size;
    uint32_t blockListHeaderSize;
    uint32_t headerSize;
};

void ReadHfsNodeDescriptor(const uint8_t* bytes, HfsNodeDescriptor* out);
bool IsHfsNodeDescriptor(const uint8_t* bytes);
void ReadHfsHeaderRecord(const uint8_t* bytes, HfsHeaderRecord* out);
// A node size the readers accept: a power of two from 512 to 32768.
bool IsHfsNodeSize(uint32_t size);
void ReadHfsCatalogKey(const uint8_t* record, HfsCatalogKey* out);
void ReadHfsIndexRecord(const uint8_t* record, uint16_t maxKeyLength, bool variableIndexKeys, HfsCatalogKey* out);
void ReadHfsFolderRecord(const uint8_t* data, HfsCatalogRecord* out);
void ReadHfsFileRecord(const uint8_t* data, HfsCatalogRecord* out);
void ReadHfsJournalInfoBlock(const uint8_t* bytes, HfsJournalInfoBlock* out);
void ReadHfsJournalHeader(const uint8_t* bytes, HfsJournalHeader* out);

// The folder and file records of one catalog leaf node, bounded by the node:
// records whose offsets, keys or data reach past the node are passed over.
struct HfsLeafRecord {
    HfsCatalogKey key;
    HfsCatalogRecord record;
};
void ReadHfsLeafRecords(const uint8_t* node, uint32_t nodeSize, const HfsHeaderRecord& header,
                        void (*visit)(const HfsLeafRecord& record, void* user), void* user);
// The child node numbers of an index node, bounded the same way.
void ReadHfsIndexChildren(const uint8_t* node, uint32_t nodeSize, const HfsHeaderRecord& header,
                          void (*visit)(uint32_t child, void* user), void* user);

// A found-file node for a folder record, or for a file record with data (null
// for an empty data fork). With alwaysDataOffset the first extent's position is
// set even when the data is a chain of extents.
FileNode* MakeHfsFolderNode(const HfsLeafRecord& record, Partition* volume);
FileNode* MakeHfsFileNode(const HfsLeafRecord& record, Partition* volume, uint32_t blockSize, bool alwaysDataOffset);
