/*
 * Rebuilds the file tree of a mounted FAT volume by walking its directories from the root, depth
 * first, and adds it to the scan result as one root. Directory bytes are read a cluster chain at a
 * time, cut into 32-byte entries and turned into nodes, which are linked under their folder before
 * its subfolders are entered. The set of open directories and the count of clusters read are
 * shared by the whole recursion and keep a damaged volume from holding it forever.
 */
#include "FatParser.h"

#include <cstring>

#include "FileNode.h"
#include "IRecover.h"
#include "../../core/ScanHelpers.h"
#include "../../core/SectorReads.h"
#include "../FileSystems.h"
#include "FatPartition.h"

namespace {

// A FAT directory holds at most 65536 entries.
const uint64_t kMaxDirBytes = 65536 * 32;
// Deeper than any path Windows can open; only a damaged volume nests further.
const size_t kMaxDepth = 512;

// Appends in one pass: FileNode::AddChild walks the list for every child.
void LinkChildren(FileNode* parent, const std::vector<FileNode*>& children) {
    FileNode* last = parent->firstChild;
    while (last && last->nextSibling) last = last->nextSibling;
    for (FileNode* child : children) {
        if (last) last->nextSibling = child;
        else parent->firstChild = child;
        child->parent = parent;
        last = child;
    }
}

}  // namespace

FatParser::FatParser(FatPartition* volume, const char* cancel, IRecoverSink* sink)
    : sink(sink), volume(volume), cancel(cancel), dirsRead(0) {}

void FatParser::Progress(double percent) {
    if (sink) sink->OnProgress(percent);
}

// Returns false only at the end marker; a skipped entry gives true with a null node. Entries that
// are neither name parts nor files or folders drop the gathered long name, so it cannot attach to
// a later entry.
bool FatParser::DecodeEntry(const uint8_t* entry, FileNode** out, FatLongName& longName) {
    *out = nullptr;
    switch (ClassifyFatEntry(entry)) {
        case FatEntryEmpty:
            if (IsFatDirEnd(entry)) return false;
            longName.length = 0;
            return true;
        case FatEntryLabel:
        case FatEntryDot:
        case FatEntryDotDot:
            longName.length = 0;
            return true;
        case FatEntryLongName:
            CollectFatLongName(entry, longName);
            return true;
        default:
            break;
    }
    FileNode* node = nullptr;
    uint32_t first = FatEntryToNode(entry, &node, longName);
    if (!AcceptFoundFile(&node)) return true;
    node->volume = volume;
    // A folder keeps its first cluster number in dataOffset, where ReadDir looks for it;
    // PlaceFileData would replace it with a disk offset.
    if (node->directory) {
        *out = node;
        return true;
    }
    volume->PlaceFileData(node, first);
    *out = node;
    return true;
}

bool FatParser::DecodeBlock(const uint8_t* bytes, size_t length, std::vector<FileNode*>* nodes,
                            FatLongName& longName) {
    for (size_t i = 0; i + 32 <= length; i += 32) {
        FileNode* node = nullptr;
        if (!DecodeEntry(bytes + i, &node, longName)) return false;
        if (node) nodes->push_back(node);
    }
    return true;
}

void FatParser::ReadChain(uint32_t first, std::vector<FileNode*>* nodes) {
    if (!volume->HasGeometry() || !volume->IsClusterNumber(first)) return;
    SectionDatas runs;
    // With 4096-byte clusters this gives 2097152 / 4096 = 512 clusters. The fallback to 1 matters
    // because GetClusterRuns takes 0 as no limit of the caller's.
    uint64_t maxClusters = kMaxDirBytes / volume->clusterBytes;
    volume->GetClusterRuns(first, &runs, maxClusters ? maxClusters : 1);
    std::vector<uint8_t> buffer(volume->clusterBytes);
    // Lives across clusters, since a long name's parts may end one cluster and its short entry
    // begin the next.
    FatLongName longName;
    for (const SectionData& r : runs.extents) {
        for (uint64_t c = r.first; c < r.first + r.count; ++c) {
            ++dirsRead;
            ReadOrZeroFill(volume, volume->ClusterSector(c), buffer.data(), volume->clusterBytes);
            if (!DecodeBlock(buffer.data(), buffer.size(), nodes, longName)) return;
        }
    }
}

void FatParser::ReadRootDir(std::vector<FileNode*>* nodes) {
    if (!volume->HasGeometry()) return;
    if (volume->GetFileSystemType() == FsFat32) {
        ReadChain(volume->rootCluster, nodes);
        return;
    }
    // Rounded up to whole sectors: 10 entries take 320 bytes, so 512 are read.
    size_t length = (volume->rootEntries * 32 + 511) / 512 * 512;
    std::vector<uint8_t> buffer(length);
    if (!length) return;
    ReadOrZeroFill(volume, volume->rootDirSector, buffer.data(), static_cast<uint32_t>(length));
    FatLongName longName;
    DecodeBlock(buffer.data(), length, nodes, longName);
}

// The base is in percent but the span is a fraction of the whole: with base 50, span 0.25 and 5
// children, child 2 starts at 60 and gets a span of 0.05.
void FatParser::ReadDir(FileNode* dir, double base, double span) {
    Progress(base);
    uint32_t first = static_cast<uint32_t>(dir->dataOffset);
    if (openDirs.size() >= kMaxDepth || !openDirs.insert(first).second) return;
    // A sound volume reads each directory cluster once, a deleted folder's maybe twice;
    // a walk that reads more repeats itself (entries of many folders sharing clusters).
    if (dirsRead > 2 * volume->clusterLimit + 16) {
        openDirs.erase(first);
        return;
    }
    std::vector<FileNode*> children;
    ReadChain(first, &children);
    LinkChildren(dir, children);
    size_t n = children.size();
    for (size_t k = 0; k < n; ++k) {
        double p = base + span * 100.0 * k / n;
        FileNode* child = children[k];
        if (child->directory) ReadDir(child, p, span / n);
        else Progress(p);
    }
    // Only ancestors block a directory, so its cluster is released for entries elsewhere in the
    // tree.
    openDirs.erase(first);
}

bool FatParser::Build(CRecoverScanResult* result) {
    if (!result || !volume) return false;
    FileNode* root = new FileNode();
    root->directory = 1;
    root->volume = volume;
    std::vector<FileNode*> entries;
    ReadRootDir(&entries);
    // A FAT32 root has a cluster number, so a subfolder entry pointing back to it must be refused
    // too.
    if (volume->GetFileSystemType() == FsFat32) openDirs.insert(volume->rootCluster);
    size_t n = entries.size();
    double step = n ? 1.0 / n : 0;
    LinkChildren(root, entries);
    for (size_t i = 0; i < n; ++i) {
        double p = i * 100.0 / n;
        if (entries[i]->directory) ReadDir(entries[i], p, step);
        else Progress(p);
    }
    Progress(100);
    volume->ReleaseClusterMap();
    PruneEmptyDirs(&root);
    // Pruning can remove the root itself; then no root is added to the result.
    if (!root) return false;
    NameRoot(FsFat32, &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
    return true;
}

void RunFatParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result) {
    FatPartition* fat = dynamic_cast<FatPartition*>(volume);
    if (!fat) return;
    FatParser parser(fat, cancel, sink);
    parser.Build(result);
}
