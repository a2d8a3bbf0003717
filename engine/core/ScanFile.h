#pragma once
// The records of a scan file: the "RCVY" header and one "RCFL" record per node.

#include <cstdint>

#include "KVObject.h"

class FileNode;
class NodeArena;

class RCVY : public KVObject {
public:
    RCVY() : rootCount(0), nodeCount(0) {}
    RCVY(uint32_t rootCount, uint64_t nodeCount) : rootCount(rootCount), nodeCount(nodeCount) {}
    void Serialize(KVArchive& archive) override;

    uint32_t rootCount;
    uint64_t nodeCount;
};

// Loading creates the node (in the arena when one is given); the record never owns it.
class RCFL : public KVObject {
public:
    RCFL() : id(0), parentId(0), node(nullptr), arena(nullptr) {}
    RCFL(uint32_t id, uint32_t parentId, FileNode* node) : id(id), parentId(parentId), node(node), arena(nullptr) {}
    void Serialize(KVArchive& archive) override;

    uint32_t id;
    uint32_t parentId;
    FileNode* node;
    NodeArena* arena;
};

// The smallest node record: an empty name and no extents.
const uint32_t kMinNodeRecordBytes = 2 + 1 + 3 + 8 * 8 + 4;
