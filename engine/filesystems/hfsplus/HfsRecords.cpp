/*
 * Decodes HFS+ B-tree nodes, catalog records and journal structures from raw bytes, and turns
 * catalog records into FileNode objects. ReadHfsLeafRecords and ReadHfsIndexChildren walk a node
 * through the offset table at its end, check each entry against nodeSize and pass what fits to a
 * callback. Both need a header decoded earlier by ReadHfsHeaderRecord, because its attributes
 * decide where a key ends. The plain Read functions check no buffer length, so their callers must
 * do it first.
 */
#include "HfsRecords.h"

#include <cstring>

#include "FileNode.h"
#include "ScanHelpers.h"

namespace {

uint16_t B16(const uint8_t* p) { return ReadU16(p, false); }
uint32_t B32(const uint8_t* p) { return ReadU32(p, false); }
uint64_t B64(const uint8_t* p) { return ReadU64(p, false); }

// Offset of record i from the node's end, or 0 when it is not inside the node.
uint32_t RecordOffset(const uint8_t* node, uint32_t nodeSize, uint32_t i) {
    // Keeps the subtraction on the next line from wrapping below zero when the record count is
    // larger than the node can hold.
    if (2 * i + 2 > nodeSize) return 0;
    // The table grows backwards from the node's end, two bytes per record: in a 4096-byte node
    // record 0 is at 4094 and record 1 at 4092.
    uint32_t off = B16(node + nodeSize - 2 * i - 2);
    // The node descriptor fills the first 14 bytes, so no record can start before that; this also
    // frees 0 to mean "none".
    return off >= 14 && off < nodeSize ? off : 0;
}

uint32_t DataOffset(const HfsCatalogKey& key, const HfsHeaderRecord& header) {
    return header.VariableIndexKeys() ? key.dataOffset : header.maxKeyLength + 2u;
}

}  // namespace

void ReadHfsNodeDescriptor(const uint8_t* b, HfsNodeDescriptor* out) {
    out->forwardLink = B32(b);
    out->backwardLink = B32(b + 4);
    // The signed cast turns the byte 0xFF into -1, the value of HfsLeafNode.
    out->kind = static_cast<int8_t>(b[8]);
    out->height = b[9];
    out->records = B16(b + 10);
    out->reserved = B16(b + 12);
}

bool IsHfsNodeDescriptor(const uint8_t* b) {
    HfsNodeDescriptor d;
    ReadHfsNodeDescriptor(b, &d);
    if (d.kind < -1 || d.kind > 2 || d.reserved != 0) return false;
    if (d.records == 0) return false;
    if (d.kind == HfsHeaderNode) return B16(b + 4) == 0 && d.height == 0 && d.records == 3;
    if (d.kind == HfsMapNode) return B16(b + 4) == 0;
    // Leaves are the bottom level of the tree, which HFS+ numbers as height 1.
    if (d.kind == HfsLeafNode) return d.height == 1;
    return true;
}

void ReadHfsHeaderRecord(const uint8_t* b, HfsHeaderRecord* out) {
    out->depth = B16(b);
    out->rootNode = B32(b + 2);
    out->leafRecords = B32(b + 6);
    out->firstLeaf = B32(b + 10);
    out->lastLeaf = B32(b + 14);
    out->nodeSize = B16(b + 18);
    out->maxKeyLength = B16(b + 20);
    out->totalNodes = B32(b + 22);
    out->freeNodes = B32(b + 26);
    // Bytes 30 and 31 are reserved and skipped.
    out->clumpSize = B32(b + 32);
    out->treeType = b[36];
    out->keyCompareType = b[37];
    out->attributes = B32(b + 38);
}

// The last test clears the lowest set bit: 4096 & 4095 is 0, while 6144 & 6143 leaves 4096 and is
// refused.
bool IsHfsNodeSize(uint32_t size) { return size >= 512 && size <= 32768 && !(size & (size - 1)); }

void ReadHfsCatalogKey(const uint8_t* r, HfsCatalogKey* out) {
    uint16_t keyLength = B16(r);
    // The length field does not count its own two bytes, and data starts on an even offset: a key
    // length of 9 gives 9 + 1 + 2 = 12.
    out->dataOffset = static_cast<uint16_t>(keyLength + (keyLength & 1) + 2);
    out->parent = B32(r + 2);
    out->nameLength = B16(r + 6);
    out->child = 0;
    // A longer name would overrun the array, so it is left undecoded and name keeps its old
    // content; nameLength still shows the excess.
    if (out->nameLength <= kHfsMaxNameUnits) {
        std::memset(out->name, 0, sizeof out->name);
        for (uint16_t i = 0; i < out->nameLength; ++i) {
            // Swaps each big-endian unit to little-endian: 00 41 becomes 41 00.
            out->name[2 * i] = r[8 + 2 * i + 1];
            out->name[2 * i + 1] = r[8 + 2 * i];
        }
    }
}

void ReadHfsIndexRecord(const uint8_t* r, uint16_t maxKeyLength, bool variableIndexKeys, HfsCatalogKey* out) {
    // Cleared here because ReadHfsCatalogKey leaves name untouched when the length is out of
    // range.
    std::memset(out->name, 0, sizeof out->name);
    ReadHfsCatalogKey(r, out);
    // Without variable index keys, each key takes the tree's maximum length whatever its own
    // length says, so the child number sits at a fixed place. This must be settled before child is
    // read.
    if (!variableIndexKeys) out->dataOffset = static_cast<uint16_t>(maxKeyLength + 2);
    out->child = B32(r + out->dataOffset);
}

namespace {

// Reads the fields that folder and file records hold at the same offsets. Dates stay in raw HFS+
// form until MakeHfsFileNode converts them.
void ReadCommon(const uint8_t* d, HfsCatalogRecord* out) {
    out->type = B16(d);
    out->cnid = B32(d + 8);
    out->createDate = B32(d + 12);
    out->contentModDate = B32(d + 16);
    out->attributeModDate = B32(d + 20);
    out->accessDate = B32(d + 24);
    out->backupDate = B32(d + 28);
    out->textEncoding = B32(d + 80);
}

}  // namespace

void ReadHfsFolderRecord(const uint8_t* d, HfsCatalogRecord* out) {
    // Leaves dataFork all zero, as a folder has none.
    std::memset(out, 0, sizeof *out);
    ReadCommon(d, out);
}

void ReadHfsFileRecord(const uint8_t* d, HfsCatalogRecord* out) {
    std::memset(out, 0, sizeof *out);
    ReadCommon(d, out);
    // The data fork takes bytes 88 to 167; the resource fork behind it is not decoded.
    ReadHfsForkData(d + 88, &out->dataFork);
}

void ReadHfsJournalInfoBlock(const uint8_t* b, HfsJournalInfoBlock* out) {
    out->flags = B32(b);
    // Bytes 4 to 35 hold the device signature and are skipped.
    out->offset = B64(b + 36);
    out->size = B64(b + 44);
}

void ReadHfsJournalHeader(const uint8_t* b, HfsJournalHeader* out) {
    out->magic = ReadU32(b, true);
    out->endian = ReadU32(b + 4, true);
    out->start = ReadU64(b + 8, true);
    out->end = ReadU64(b + 16, true);
    out->size = ReadU64(b + 24, true);
    out->blockListHeaderSize = ReadU32(b + 32, true);
    out->headerSize = ReadU32(b + 40, true);
}

void ReadHfsLeafRecords(const uint8_t* node, uint32_t nodeSize, const HfsHeaderRecord& header,
                        void (*visit)(const HfsLeafRecord& record, void* user), void* user) {
    HfsNodeDescriptor d;
    ReadHfsNodeDescriptor(node, &d);
    for (uint32_t i = 0; i < d.records; ++i) {
        uint32_t off = RecordOffset(node, nodeSize, i);
        // The key length, parent and name length take the first 8 bytes and are read before
        // anything else is known about the record.
        if (off == 0 || off + 8 > nodeSize) continue;
        HfsLeafRecord rec;
        std::memset(&rec, 0, sizeof rec);
        uint16_t nameLength = B16(node + off + 6);
        // Thread records have an empty name and drop out here. For the rest, this check must
        // precede ReadHfsCatalogKey, which reads the name without knowing where the node ends.
        if (nameLength == 0 || nameLength > kHfsMaxNameUnits || off + 8 + 2u * nameLength > nodeSize) continue;
        ReadHfsCatalogKey(node + off, &rec.key);
        // Passes over names that begin with a zero unit, as HFS+ uses for its private metadata
        // folder.
        if (rec.key.name[0] == 0 && rec.key.name[1] == 0) continue;
        uint32_t data = off + DataOffset(rec.key, header);
        if (data + 2 > nodeSize) continue;
        uint16_t type = B16(node + data);
        // Type 1 is a folder of 88 bytes and type 2 a file of 248; other types, or records cut
        // short by the node's end, are skipped.
        if (type == 1 && data + 88 <= nodeSize) ReadHfsFolderRecord(node + data, &rec.record);
        else if (type == 2 && data + 248 <= nodeSize) ReadHfsFileRecord(node + data, &rec.record);
        else continue;
        // The record lives on this loop's stack, so a visitor must copy what it wants to keep.
        visit(rec, user);
    }
}

void ReadHfsIndexChildren(const uint8_t* node, uint32_t nodeSize, const HfsHeaderRecord& header,
                          void (*visit)(uint32_t child, void* user), void* user) {
    HfsNodeDescriptor d;
    ReadHfsNodeDescriptor(node, &d);
    for (uint32_t i = 0; i < d.records; ++i) {
        uint32_t off = RecordOffset(node, nodeSize, i);
        if (off == 0 || off + 8 > nodeSize) continue;
        uint16_t keyLength = B16(node + off);
        uint32_t dataOffset = header.VariableIndexKeys() ? keyLength + (keyLength & 1) + 2u : header.maxKeyLength + 2u;
        // The child number needs four whole bytes after the key.
        if (off + dataOffset + 4 > nodeSize) continue;
        visit(B32(node + off + dataOffset), user);
    }
}

namespace {

void SetName(FileNode* n, const HfsCatalogKey& key) {
    n->name.narrow = 0;
    // Append takes bytes, so 5 UTF-16 units are passed as 10.
    n->name.Append(key.name, 2u * key.nameLength);
}

}  // namespace

FileNode* MakeHfsFolderNode(const HfsLeafRecord& r, Partition* volume) {
    FileNode* n = new FileNode();
    n->directory = 1;
    SetName(n, r.key);
    // The catalog ID and the parent ID from the key are what link nodes into a tree later.
    n->id = r.record.cnid;
    n->parentId = r.key.parent;
    n->volume = volume;
    return n;
}

FileNode* MakeHfsFileNode(const HfsLeafRecord& r, Partition* volume, uint32_t blockSize, bool alwaysDataOffset) {
    const HfsForkData& fork = r.record.dataFork;
    // Tested before the allocation, so a null return leaves nothing to free.
    if (fork.logicalSize == 0) return nullptr;
    FileNode* n = new FileNode();
    SetName(n, r.key);
    n->id = r.record.cnid;
    n->parentId = r.key.parent;
    n->size = fork.logicalSize;
    n->created = HfsTimeToTime(r.record.createDate);
    n->modified = HfsTimeToTime(r.record.contentModDate);
    n->accessed = HfsTimeToTime(r.record.accessDate);
    n->volume = volume;
    uint64_t first = static_cast<uint64_t>(fork.extents[0].startBlock) * blockSize;
    // A second extent means the data is in pieces and needs a chain; a file in one piece is
    // described by dataOffset and size alone.
    if (fork.extents[1].blockCount != 0) {
        FileDataList** tail = &n->extents;
        // Extents are used in order up to the first empty one. With 4096-byte blocks, an extent of
        // 3 blocks at block 100 becomes position 409600, length 12288.
        for (int i = 0; i < 8 && fork.extents[i].blockCount != 0; ++i) {
            *tail = new FileDataList(static_cast<uint64_t>(fork.extents[i].startBlock) * blockSize,
                                     static_cast<uint64_t>(fork.extents[i].blockCount) * blockSize);
            tail = &(*tail)->next;
        }
        if (alwaysDataOffset) n->dataOffset = first;
    } else {
        n->dataOffset = first;
    }
    return n;
}
