/*
 * Walks the directory tree of an exFAT volume from its root cluster and turns entry sets into file
 * nodes under one root node. ReadDirectoryEntries feeds a directory's clusters through
 * DecodeEntry, and Finish places the data of a completed set; Build and ReadDir then attach the
 * nodes and descend into directories. The visited set and clustersRead span the whole walk, which
 * bounds loops and oversized directories. Finish must handle a directory before ReadDir does,
 * because ReadDir takes its contiguous flag and length from directoryData.
 */
#include "ExFatParser.h"

#include <cstring>

#include "../FileSystems.h"
#include "ScanHelpers.h"

namespace {

// Bounds for damaged volumes: directory nesting and directory clusters read in one scan.
const int kMaxDepth = 512;
// With 32 KiB clusters this is 32768 clusters for the whole walk.
const uint64_t kMaxDirectoryBytes = 1ull << 30;

}  // namespace

ExFatParser::ExFatParser(ExFatPartition* volume, const char* cancel, IRecoverSink* sink)
    : volume(volume), cancel(cancel), sink(sink), clustersRead(0) {}

bool ExFatParser::Build(CRecoverScanResult* result) {
    if (!volume->Usable()) return false;
    FileNode* root = new FileNode();
    root->directory = 1;
    root->volume = volume;
    visited.insert(volume->rootCluster);
    std::vector<FileNode*> entries;
    ReadRootDir(&entries);
    size_t n = entries.size();
    // Progress is a percentage, a span a fraction: with 4 root entries each has a step of 0.25,
    // and child 2 of 5 in entry 1 reports 25 + 0.25 * 100 * 2 / 5 = 35.
    double step = n ? 1.0 / n : 0;
    for (size_t i = 0; i < n; ++i) {
        double p = i * 100.0 / n;
        root->AddChild(entries[i]);
        if (entries[i]->directory) ReadDir(entries[i], p, step, 1);
        else if (sink) sink->OnProgress(p);
    }
    if (sink) sink->OnProgress(100);
    // Placing deleted files may have loaded the allocation bitmap; nothing after this point needs
    // it.
    volume->ReleaseClusterMap();
    PruneEmptyDirs(&root);
    // Pruning can take the root itself away, which leaves nothing to report.
    if (!root) return false;
    NameRoot(FsExFat, &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
    return true;
}

bool ExFatParser::Finish(ExFatPending& set, FileNode** completed) {
    *completed = nullptr;
    FileNode* node = set.node;
    set.node = nullptr;
    if (!node) return false;
    node->volume = volume;
    if (!node->directory) {
        uint32_t first = static_cast<uint32_t>(node->dataOffset);
        // The set's data length decides the clusters; a length of 0 falls back on the node's size.
        volume->PlaceFileData(node, first, set.dataLength ? set.dataLength : node->size, set.contiguous);
    } else {
        node->id = node->dataOffset;
    }
    if (!AcceptFoundFile(&node)) return false;
    // A directory keeps its first cluster in the data offset; how its clusters are found is kept here.
    if (node->directory) directoryData[node] = std::make_pair(set.contiguous, set.dataLength);
    *completed = node;
    return true;
}

bool ExFatParser::DecodeEntry(const uint8_t* e, ExFatPending& pending, FileNode** completed) {
    *completed = nullptr;
    uint8_t type = e[0];
    // Volume label, bitmap and up-case table entries belong to no file set, so pending is left as
    // it is.
    if (type == 0x03 || type == 0x83 || type == 0x81 || type == 0x82) return true;
    ExFatPending done;
    if (!ExFatEntryToNode(e, pending, &done)) return false;
    if (done.node) Finish(done, completed);
    if (pending.node) pending.node->volume = volume;
    return true;
}

void ExFatParser::ReadDirectoryEntries(uint32_t first, uint64_t length, bool contiguous,
                                       std::vector<FileNode*>* list) {
    SectionDatas runs;
    volume->GetDataRuns(first, length, contiguous, &runs);
    std::vector<uint8_t> cluster(volume->clusterBytes);
    // Kept across clusters and runs, because an entry set may straddle a cluster boundary.
    ExFatPending pending;
    for (const SectionData& r : runs.extents) {
        for (uint64_t c = r.first; c < r.first + r.count; ++c) {
            if (clustersRead * volume->clusterBytes >= kMaxDirectoryBytes) break;
            ++clustersRead;
            volume->ReadCluster(c, cluster.data());
            for (uint32_t at = 0; at + 32 <= volume->clusterBytes; at += 32) {
                FileNode* completed = nullptr;
                DecodeEntry(cluster.data() + at, pending, &completed);
                if (completed) list->push_back(completed);
            }
        }
    }
    FileNode* last = nullptr;
    // No further file entry follows to hand the last set out.
    Finish(pending, &last);
    if (last) list->push_back(last);
}

void ExFatParser::ReadRootDir(std::vector<FileNode*>* list) {
    ReadDirectoryEntries(volume->rootCluster, 0, false, list);
}

void ExFatParser::ReadDir(FileNode* dir, double base, double span, int depth) {
    if (sink) sink->OnProgress(base);
    uint32_t first = static_cast<uint32_t>(dir->dataOffset);
    bool contiguous = false;
    uint64_t length = 0;
    auto it = directoryData.find(dir);
    if (it != directoryData.end()) {
        contiguous = it->second.first;
        length = it->second.second;
    }
    // A directory that leads back to one being read (or read already) is listed, not walked again.
    if (depth > kMaxDepth || first < 2 || !visited.insert(first).second) return;
    std::vector<FileNode*> children;
    ReadDirectoryEntries(first, length, contiguous, &children);
    size_t n = children.size();
    for (size_t k = 0; k < n; ++k) {
        double p = base + span * 100.0 * k / n;
        dir->AddChild(children[k]);
        if (children[k]->directory) ReadDir(children[k], p, span / n, depth + 1);
        else if (sink) sink->OnProgress(p);
    }
}

void RunExFatParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result) {
    ExFatPartition* exfat = dynamic_cast<ExFatPartition*>(volume);
    if (!exfat) return;
    ExFatParser parser(exfat, cancel, sink);
    parser.Build(result);
}
