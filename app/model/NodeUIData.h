#pragma once
// The results browser's record of one found file or folder, kept in the node's
// depth field (the engine no longer reads that field once the tree is built).
// The browser creates the records; the result-release worker frees them.

#include <cstdint>
#include <string>

#include "varnis/FileNode.h"

struct NodeUIData {
    int checked = 1;
    std::wstring path;  // the full path shown for the node
};

inline NodeUIData* NodeUIDataOf(const FileNode* node) {
    return node ? reinterpret_cast<NodeUIData*>(static_cast<uintptr_t>(node->depth)) : nullptr;
}
inline void SetNodeUIData(FileNode* node, NodeUIData* record) {
    node->depth = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record));
}
