#pragma once
// A found-file result built by hand for the results browser's tests: roots,
// folders and files with names, sizes, times and deleted flags.

#include <cstring>
#include <string>

#include "varnis/FileNode.h"
#include "model/NodeUIData.h"

namespace resultstest {

inline FileNode* MakeNode(const std::string& name, bool directory, uint64_t size = 0, bool deleted = false) {
    FileNode* node = new FileNode;
    node->name.Append(name.data(), static_cast<uint32_t>(name.size()));
    node->name.narrow = 1;
    node->directory = directory ? 1 : 0;
    node->size = size;
    node->deleted = deleted ? 1 : 0;
    node->depth = 0;
    return node;
}

inline FileNode* AddFolder(FileNode* parent, const std::string& name, bool deleted = false) {
    FileNode* node = MakeNode(name, true, 0, deleted);
    parent->AddChild(node);
    return node;
}

inline FileNode* AddFile(FileNode* parent, const std::string& name, uint64_t size, bool deleted = false,
                         uint64_t time = 0) {
    FileNode* node = MakeNode(name, false, size, deleted);
    node->created = node->modified = node->accessed = time;
    parent->AddChild(node);
    return node;
}

// Owns a result; its records are freed and the result released at the end.
struct FakeResult {
    CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
    FileNode* AddRoot(const std::string& name) {
        FileNode* root = MakeNode(name, true);
        result->roots.push_back(root);
        return root;
    }
    ~FakeResult() {
        for (FileNode* root : result->roots) FreeRecords(root);
        result->Release();
    }
    static void FreeRecords(FileNode* node) {
        for (; node; node = node->nextSibling) {
            delete NodeUIDataOf(node);
            node->depth = 0;
            FreeRecords(node->firstChild);
        }
    }
};

}  // namespace resultstest
