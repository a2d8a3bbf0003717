#pragma once
// What the results browser's three trees show, computed without a window: the
// path tree's items under the filter (with the pruning of emptied folders), the
// files by type and the deleted files. The browser's refresh worker computes it;
// the window's thread inserts the items.

#include <map>
#include <string>
#include <vector>

class FileNode;
class CRecoverScanResult;
struct ResultFilter;

namespace results {

struct PathTreeItem {
    int parent = -1;        // index of the parent item; -1 at the top level
    FileNode* node = nullptr;
    int level = 0;          // 0 for a root
    int count = 0;          // the children counted for the item's text
    int childItems = 0;     // folders below it that are still items
    bool hidden = false;    // the filter hides the node and all its ancestors
    bool removed = false;   // pruned: the item is not inserted
};

struct BrowserTrees {
    // Breadth-first root by root: a parent always comes before its children.
    std::vector<PathTreeItem> pathItems;
    std::map<std::wstring, std::vector<FileNode*>> types;
    std::vector<FileNode*> deleted;
};

// Fills `trees` from `result` under `filter` (null: every node passes). Files are
// keyed by their lower-case extension when it is among `known`, else by
// `otherKey`. `stop` (may be null) ends the walk early when set.
void ComputeBrowserTrees(CRecoverScanResult* result, const ResultFilter* filter,
                         const std::map<std::wstring, int>& known, const std::wstring& otherKey,
                         BrowserTrees* trees, const volatile long* stop = nullptr);

// The list items of a path-tree node: its children that are not folders and,
// when `hidden` (the filter hides the node and every ancestor), pass the filter.
std::vector<FileNode*> FilesOf(FileNode* node, const ResultFilter* filter, bool hidden);
// True when the filter hides the node and every ancestor up to its root.
bool HiddenUpToRoot(FileNode* node, const ResultFilter* filter);

}  // namespace results
