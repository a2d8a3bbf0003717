/*
 * Finds HFS+ volumes at unknown positions from a pass over raw sectors. ParseSector collects
 * candidate volume headers and B-tree node starts, and CloseNodes moves a start into `nodes` once
 * a sector with a node's closing bytes turns up at a fitting distance. BuildResult then pairs
 * header nodes with volume headers to get each volume's start, rereads the leaf nodes from the
 * scanned volume and has BuildTree join their records. It depends on those two maps, so it must
 * run after the last ParseSector call. Sector numbers count from the start of the scanned volume.
 */
#include "HFSPlusDeepScan.h"

#include <cstring>
#include <set>
#include <tuple>

#include "../FileSystems.h"
#include "ScanHelpers.h"
#include "SectorReads.h"

HFSPlusLostPartition::HFSPlusLostPartition(Partition* source, uint64_t startSector, uint32_t blockSize,
                                           uint32_t catalogFirstBlock, uint32_t totalBlocks)
    : source(source), startSector(startSector), blockSize(blockSize), catalogFirstBlock(catalogFirstBlock),
      totalBlocks(totalBlocks) {
    if (source && source->GetProperty()) property = *source->GetProperty();
    property.type = FsHfsPlus;
    // The start is in bytes and already holds the source's own start, so the offset is added:
    // startSector 2048 moves it by 1,048,576.
    property.start += startSector * 512;
    property.length = static_cast<uint64_t>(totalBlocks) * blockSize;
    OpenDevices();
    KeepVolumeAlive(this);
}

bool HFSPlusDeepScan::IsVolumeHeader(const HfsVolumeHeader& h) {
    // Any power-of-two block size from 512 bytes: volumes of 2048-byte blocks are real;
    // a volume filled to its last block (no free blocks) is too.
    bool blockSize = h.blockSize >= 512 && !(h.blockSize & (h.blockSize - 1));
    // Two signature bytes turn up by chance in file data, so the fields must also make sense
    // together. Block 0 is reserved on HFS+, so no real allocation or catalog file starts there.
    return h.fileCount != 0 && blockSize && h.totalBlocks != 0 && h.totalBlocks >= h.freeBlocks &&
           h.allocationFile.totalBlocks != 0 && h.allocationFile.extents[0].startBlock != 0 &&
           h.catalogFile.totalBlocks != 0 && h.catalogFile.extents[0].startBlock != 0;
}

void HFSPlusDeepScan::ParseSector(uint64_t s, const uint8_t* d) {
    if (d[0] == 0x48 && d[1] == 0x2B) {
        HfsVolumeHeader h;
        ReadHfsVolumeHeader(d, &h);
        if (IsVolumeHeader(h) && !volumeHeaders.count(s))
            volumeHeaders[s] = HfsVolumeHeaderHit{s, h.blockSize, h.allocationFile.extents[0].startBlock,
                                                  h.extentsFile.extents[0].startBlock,
                                                  h.catalogFile.extents[0].startBlock, h.totalBlocks};
    }
    // The kind is read as signed because leaf nodes are marked -1. The start joins `pending`
    // before CloseNodes sees the same sector; at a distance of one sector it is simply kept.
    if (IsHfsNodeDescriptor(d)) pending.push_back(HfsNodeHit{s, 0, static_cast<int8_t>(d[8]), ReadU16(d + 10, false)});
    CloseNodes(s, d);
}

// A node's last two bytes give the offset of its first record, 14 (0x000E), just past the
// descriptor. A start at sector 100 stays pending at sector 103 (n = 4) and is accepted at 107 (n
// = 8). Past 64 sectors, the 32768-byte maximum node, it is dropped.
bool HFSPlusDeepScan::CloseNodes(uint64_t s, const uint8_t* d) {
    if (d[510] != 0x00 || d[511] != 0x0E) return false;
    std::vector<HfsNodeHit> keep;
    for (const HfsNodeHit& h : pending) {
        uint64_t n = s + 1 - h.firstSector;
        if (n > 64) continue;
        if (n % 8 != 0) {
            keep.push_back(h);
            continue;
        }
        nodes.emplace(h.firstSector, h);
    }
    pending.swap(keep);
    return true;
}

bool HFSPlusDeepScan::CheckCatalogHeader(const HfsNodeHit& h) {
    if (h.kind != HfsHeaderNode) return false;
    uint8_t sector[512];
    ReadOrZeroFill(volume, h.firstSector, sector, 512);
    HfsHeaderRecord tree;
    ReadHfsHeaderRecord(sector + 14, &tree);
    if (!IsHfsNodeSize(tree.nodeSize)) return false;
    // Node numbers count from the header node, which is node 0, so the tree is taken to lie in one
    // run. Root 3 with 8192-byte nodes is 48 sectors on.
    uint64_t rootSector = h.firstSector + static_cast<uint64_t>(tree.rootNode) * tree.nodeSize / 512;
    auto root = nodes.find(rootSector);
    if (root == nodes.end()) return false;
    // A catalog of one leaf (small volumes) is as real as one with an index.
    if (root->second.kind == HfsLeafNode) return true;
    if (root->second.kind != HfsIndexNode) return false;
    std::vector<uint8_t> node(tree.nodeSize, 0);
    ReadOrZeroFill(volume, rootSector, node.data(), tree.nodeSize);
    std::vector<uint32_t> children;
    ReadHfsIndexChildren(node.data(), tree.nodeSize, tree,
                         [](uint32_t child, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(child); },
                         &children);
    if (children.empty()) return false;
    // One child that the scan did not find as a node is enough to reject the header.
    for (uint32_t child : children)
        if (!nodes.count(h.firstSector + static_cast<uint64_t>(child) * tree.nodeSize / 512)) return false;
    return true;
}

namespace {

struct LeafContext {
    HFSPlusLostPartition* volume;
    std::vector<FileNode*>* directories;
    std::vector<FileNode*>* files;
};

void OnLostRecord(const HfsLeafRecord& r, void* user) {
    LeafContext* c = static_cast<LeafContext*>(user);
    if (r.record.type == 1) {
        // ID 2 is the root folder, which BuildTree is given as the top of the tree.
        if (r.record.cnid == 2) return;
        c->directories->push_back(MakeHfsFolderNode(r, c->volume));
        return;
    }
    FileNode* node = MakeHfsFileNode(r, c->volume, c->volume->blockSize, true);
    if (node && AcceptFoundFile(&node)) c->files->push_back(node);
}

}  // namespace

bool HFSPlusDeepScan::BuildResult(CRecoverScanResult* result, ProgressCallback progress, void* user) {
    pending.clear();
    typedef std::tuple<uint64_t, uint32_t, uint32_t> Key;
    // The key makes the main and alternate headers of one volume count once; emplace keeps the
    // block total of the first match.
    std::map<Key, uint32_t> candidates;  // (start, block size, catalog block) -> total blocks
    for (auto& n : nodes) {
        const HfsNodeHit& h = n.second;
        if (!CheckCatalogHeader(h)) continue;
        for (auto& vh : volumeHeaders) {
            const HfsVolumeHeaderHit& v = vh.second;
            uint64_t c = static_cast<uint64_t>(v.blockSize) * v.catalogFirstBlock / 512;
            // Without this test the unsigned subtraction below would wrap.
            if (c > h.firstSector) continue;
            uint64_t start = h.firstSector - c;
            // A header node belongs to the volume whose header (or alternate header
            // near its end) stands at its place relative to that start.
            uint64_t end = start + static_cast<uint64_t>(v.totalBlocks) * v.blockSize / 512;
            // With 4096-byte blocks and catalog block 100, c is 800, so a header node at sector
            // 2848 gives start 2048. The volume header must then be at 2050 or, for 1000 blocks
            // (end 10048), at 10046.
            if (v.sector != start + 2 && !(end >= 2 && v.sector == end - 2)) continue;
            candidates.emplace(Key(start, v.blockSize, v.catalogFirstBlock), v.totalBlocks);
        }
    }
    size_t n = candidates.size(), k = 0;
    for (auto& c : candidates) {
        if (progress) progress(static_cast<double>(k * 100 / n), user);
        ++k;
        uint64_t start = std::get<0>(c.first);
        uint32_t blockSize = std::get<1>(c.first), catalogBlock = std::get<2>(c.first);
        uint8_t sector[512];
        // The node size and key layout needed to read the leaves come from this header node, so it
        // is read again for each candidate.
        ReadOrZeroFill(volume, start + static_cast<uint64_t>(catalogBlock) * blockSize / 512, sector, 512);
        HfsHeaderRecord tree;
        ReadHfsHeaderRecord(sector + 14, &tree);
        if (!IsHfsNodeSize(tree.nodeSize)) continue;
        HFSPlusLostPartition* lost = new HFSPlusLostPartition(volume, start, blockSize, catalogBlock, c.second);
        lostVolumes.push_back(lost);
        std::vector<FileNode*> directories, files;
        LeafContext context{lost, &directories, &files};
        std::vector<uint8_t> node(tree.nodeSize, 0);
        uint64_t last = start + static_cast<uint64_t>(c.second) * blockSize / 512;
        // Leaves are taken by position, not through the index, so damaged index levels below the
        // root hide no files.
        for (auto it = nodes.lower_bound(start); it != nodes.end() && it->first <= last; ++it) {
            if (it->second.kind != HfsLeafNode) continue;
            ReadOrZeroFill(volume, it->first, node.data(), tree.nodeSize);
            ReadHfsLeafRecords(node.data(), tree.nodeSize, tree, OnLostRecord, &context);
        }
        FileNode* root = BuildTree(directories, files, 2, nullptr, nullptr);
        PruneEmptyDirs(&root);
        // A volume left without a root adds nothing to the result, but its object stays in
        // lostVolumes.
        if (!root) continue;
        root->directory = 1;
        root->volume = lost;
        NameRoot(FsHfsPlus, &root->name, static_cast<int32_t>(result->roots.size()));
        result->roots.push_back(root);
    }
    return true;
}

DeepParseFileSystem* NewHFSPlusDeepScan(Partition* volume, const char* cancel, IRecoverSink* sink) {
    return new HFSPlusDeepScan(volume, cancel, sink);
}
