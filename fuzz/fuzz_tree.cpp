// Assembles trees from arbitrary found-file records: 4-byte records of
// {id, parent id, flags}, with small ids so that duplicates, cycles and lost
// parents are common. Then prunes the tree and frees it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "varnis/FileNode.h"
#include "ScanHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint64_t rootId = data[0] % 16;
    std::vector<FileNode*> directories, files;
    for (size_t i = 1; i + 4 <= size; i += 4) {
        FileNode* n = new FileNode();
        n->id = data[i] % 64;
        n->parentId = data[i + 1] % 64;
        n->deleted = data[i + 2] & 1;
        n->directory = (data[i + 2] >> 1) & 1;
        n->size = data[i + 3];
        (n->directory ? directories : files).push_back(n);
    }
    FileNode* root = nullptr;
    if (data[0] & 0x80) {
        // Live directories only, so none is destroyed: the ones that lost to a
        // same-id directory are left out of an orphan tree and freed here.
        for (FileNode* d : directories) d->deleted = 0;
        root = new FileNode();
        root->directory = 1;
        BuildOrphanTree(directories, files, root);
        for (FileNode* d : directories)
            if (!d->parent) d->Release();
    } else {
        root = BuildTree(directories, files, rootId, nullptr, nullptr);
    }
    uint64_t count = CountNodes(root);
    (void)count;
    PruneEmptyDirs(&root);
    DeleteTree(&root);
    return 0;
}
