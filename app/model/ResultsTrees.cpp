/*
 * Walks a scan result's node trees to build a flat list of folder items, the files grouped by type
 * and the deleted files, and answers the same filter question for a single node. A node is left
 * out only when the filter matches it and every ancestor, so one folder the filter lets through
 * keeps everything below it. The walk hands that state down in each item's hidden flag, while
 * HiddenUpToRoot works it out from the parent links and gives the value that FilesOf takes as its
 * hidden argument.
 */
#include "model/ResultsTrees.h"

#include <deque>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "model/ResultFilter.h"
#include "model/ResultsTexts.h"

namespace results {

namespace {

// Only a Match result of exactly 1 hides a node; a null filter hides nothing.
bool Hides(const ResultFilter* filter, const FileNode* node) { return filter && filter->Match(node) == 1; }

}  // namespace

void ComputeBrowserTrees(CRecoverScanResult* result, const ResultFilter* filter,
                         const std::map<std::wstring, int>& known, const std::wstring& otherKey,
                         BrowserTrees* trees, const volatile long* stop) {
    if (!trees) return;
    *trees = BrowserTrees();
    if (!result) return;
    std::vector<PathTreeItem>& items = trees->pathItems;
    for (FileNode* root : result->roots) {
        if (!root) continue;
        PathTreeItem top;
        top.node = root;
        top.hidden = Hides(filter, root);
        items.push_back(top);
        std::deque<int> queue = {static_cast<int>(items.size() - 1)};
        while (!queue.empty()) {
            // Stopping here leaves the lists partly filled and skips the pruning below, so no item
            // is marked removed yet.
            if (stop && *stop) return;
            const int at = queue.front();
            queue.pop_front();
            // Copied out, and items is indexed afresh each time, because push_back below can move
            // the vector's storage and leave a reference dangling.
            const bool hidden = items[at].hidden;
            const int level = items[at].level;
            int count = 0;
            for (FileNode* child = items[at].node->firstChild; child; child = child->nextSibling) {
                if (child->directory) {
                    ++count;
                    PathTreeItem folder;
                    folder.parent = at;
                    folder.node = child;
                    folder.level = level + 1;
                    folder.hidden = hidden && Hides(filter, child);
                    items.push_back(folder);
                    ++items[at].childItems;
                    queue.push_back(static_cast<int>(items.size() - 1));
                    continue;
                }
                if (hidden && Hides(filter, child)) continue;
                ++count;
                trees->types[TypeKeyOf(NodeName(child), known, otherKey)].push_back(child);
                if (child->deleted) trees->deleted.push_back(child);
            }
            items[at].count = count;
        }
    }
    // Folders the filter emptied go from the bottom up: children come after
    // their parents, so a walk from the end sees every child first.
    for (size_t i = items.size(); i-- > 0;) {
        PathTreeItem& item = items[i];
        // Example: hidden folder A holds only hidden folder B, whose files are all filtered out. B
        // has count 0 and is removed, which takes A's count and childItems from 1 to 0, so A goes
        // next.
        if (!item.hidden || item.childItems > 0 || item.count > 0) continue;
        item.removed = true;
        if (item.parent >= 0) {
            PathTreeItem& parent = items[item.parent];
            if (parent.count > 0) --parent.count;
            --parent.childItems;
        }
    }
}

std::vector<FileNode*> FilesOf(FileNode* node, const ResultFilter* filter, bool hidden) {
    std::vector<FileNode*> files;
    if (!node) return files;
    for (FileNode* child = node->firstChild; child; child = child->nextSibling) {
        if (child->directory) continue;
        if (hidden && Hides(filter, child)) continue;
        files.push_back(child);
    }
    return files;
}

bool HiddenUpToRoot(FileNode* node, const ResultFilter* filter) {
    if (!filter || !node) return false;
    // Starts at the node itself and ends at the first one that is not hidden.
    for (FileNode* at = node; at; at = at->parent)
        if (!Hides(filter, at)) return false;
    return true;
}

}  // namespace results
