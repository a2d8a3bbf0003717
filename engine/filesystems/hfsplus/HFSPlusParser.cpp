/*
 * Reads the volume header and the catalog's header node, walks the catalog B-tree from its root
 * and turns leaf records into folder and file nodes. When the volume has a journal, a second pass
 * searches it for copies of leaf nodes and adds, marked deleted, the records whose IDs the walk
 * did not list. Both passes fill the same two lists, which BuildTree joins under one root. The
 * walk must finish first, because the journal pass relies on a complete `live` set.
 */
#include <cstring>
#include <set>
#include <vector>

#include "../FileSystems.h"
#include "HfsRecords.h"
#include "ScanHelpers.h"
#include "SectorReads.h"

namespace {

// Bounds for damaged catalogs: nesting of index nodes, and nodes read in one walk.
const int kMaxDepth = 16;
const uint32_t kMaxNodes = 1u << 20;

}  // namespace

// Lists the tree of an intact HFS+ or HFSX volume from its catalog, and the
// folders and files that only journal copies of catalog leaf nodes still hold.
class HFSPlusParser {
public:
    HFSPlusParser(Partition* volume, const char* cancel, IRecoverSink* sink)
        : sink(sink), volume(volume), cancel(cancel), blockSize(0), total(0), count(0), nodesRead(0) {}

    bool Build(CRecoverScanResult* result) {
        uint8_t sector[512];
        // The volume header lies 1024 bytes into the volume, which is sector 2.
        ReadOrZeroFill(volume, 2, sector, 512);
        ReadHfsVolumeHeader(sector, &header);
        blockSize = header.blockSize;
        if (blockSize < 512 || (blockSize & (blockSize - 1))) return false;
        // Used only to scale progress; when it is zero, Progress reports nothing.
        total = static_cast<uint64_t>(header.fileCount) + header.folderCount;

        std::vector<uint8_t> node(512, 0);
        // The node size is unknown until the header record at byte 14 is parsed, so just the first
        // sector is read. The size is checked before it is used for buffers and offsets.
        if (!ReadCatalogBytes(0, node.data(), 512)) return false;
        ReadHfsHeaderRecord(node.data() + 14, &tree);
        if (!IsHfsNodeSize(tree.nodeSize)) return false;
        WalkCatalogNode(tree.rootNode, 0);
        // A volume without a journal still has its catalog; only the journal pass is skipped.
        if (header.journalInfoBlock != 0) ScanJournal();

        FileNode* root = BuildTree(directories, files, 2, nullptr, nullptr);
        PruneEmptyDirs(&root);
        if (!root) return false;
        root->directory = 1;
        root->volume = volume;
        NameRoot(FsHfsPlus, &root->name, static_cast<int32_t>(result->roots.size()));
        result->roots.push_back(root);
        return true;
    }

private:
    // Reads bytes of the catalog file through its extents (the catalog need not be one run).
    bool ReadCatalogBytes(uint64_t offset, uint8_t* out, uint32_t length) {
        uint64_t position = 0;
        for (const HfsExtentDescriptor& e : header.catalogFile.extents) {
            if (e.blockCount == 0) break;
            uint64_t bytes = static_cast<uint64_t>(e.blockCount) * blockSize;
            // The range must lie whole within one extent. With 4096-byte blocks and extents {100,
            // 2} and {500, 4}, offset 8192 is the first byte of the second extent: block 500,
            // sector 4000.
            if (offset >= position && offset + length <= position + bytes) {
                uint64_t at = static_cast<uint64_t>(e.startBlock) * blockSize + (offset - position);
                return ReadOrZeroFill(volume, at / 512, out, length);
            }
            position += bytes;
        }
        return false;
    }

    void Progress(double p) {
        if (sink && total) sink->OnProgress(p);
    }

    void Add(FileNode* node) {
        // The catalog walk fills the first 70 percent: with 50 of 200 records already added it
        // reports 17.5. The journal pass covers the rest.
        Progress(count * 0.7 / total * 100);
        ++count;
        (node->directory ? directories : files).push_back(node);
    }

    static void OnLiveRecord(const HfsLeafRecord& r, void* user) {
        HFSPlusParser* self = static_cast<HFSPlusParser*>(user);
        FileNode* node = nullptr;
        if (r.record.type == 1) {
            if (r.record.cnid == 2) return;
            node = MakeHfsFolderNode(r, self->volume);
        } else {
            node = MakeHfsFileNode(r, self->volume, self->blockSize, false);
        }
        if (!node) return;
        // Only records that gave a node are entered, so an ID whose live record gave none can
        // still come from the journal.
        self->live.insert(r.record.cnid);
        self->Add(node);
    }

    static void OnChild(uint32_t child, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(child); }

    void WalkCatalogNode(uint32_t number, int depth) {
        // Each node is read once, however often the index names it.
        if (depth > kMaxDepth || nodesRead >= kMaxNodes || !visited.insert(number).second) return;
        ++nodesRead;
        // Zeroed so that a range ReadCatalogBytes cannot place leaves a descriptor with no
        // records.
        std::vector<uint8_t> node(tree.nodeSize, 0);
        ReadCatalogBytes(static_cast<uint64_t>(number) * tree.nodeSize, node.data(), tree.nodeSize);
        HfsNodeDescriptor d;
        ReadHfsNodeDescriptor(node.data(), &d);
        if (d.kind == HfsIndexNode) {
            std::vector<uint32_t> children;
            ReadHfsIndexChildren(node.data(), tree.nodeSize, tree, OnChild, &children);
            for (uint32_t child : children) WalkCatalogNode(child, depth + 1);
        } else if (d.kind == HfsLeafNode) {
            ReadHfsLeafRecords(node.data(), tree.nodeSize, tree, OnLiveRecord, this);
        }
    }

    static void OnJournalRecord(const HfsLeafRecord& r, void* user) {
        HFSPlusParser* self = static_cast<HFSPlusParser*>(user);
        // The journal may hold older copies of records that still exist; without this test a live
        // file would also be listed as deleted.
        if (self->live.count(r.record.cnid)) return;
        FileNode* node = nullptr;
        if (r.record.type == 1) {
            if (r.record.cnid == 2) return;
            node = MakeHfsFolderNode(r, self->volume);
        } else {
            node = MakeHfsFileNode(r, self->volume, self->blockSize, false);
        }
        if (!node) return;
        // Add is bypassed because progress in this pass follows the position in the journal, not
        // the number of nodes.
        node->deleted = 1;
        (node->directory ? self->directories : self->files).push_back(node);
    }

    void ScanJournal() {
        uint8_t sector[512];
        ReadOrZeroFill(volume, static_cast<uint64_t>(header.journalInfoBlock) * blockSize / 512, sector, 512);
        HfsJournalInfoBlock info;
        ReadHfsJournalInfoBlock(sector, &info);
        ReadOrZeroFill(volume, info.offset / 512, sector, 512);
        HfsJournalHeader journal;
        ReadHfsJournalHeader(sector, &journal);
        // The pass stays inside the volume whatever the journal header says.
        uint64_t volumeBytes = static_cast<uint64_t>(header.totalBlocks) * blockSize;
        if (volume->GetProperty() && volume->GetProperty()->length < volumeBytes) volumeBytes = volume->GetProperty()->length;
        // Tested before the subtraction below, which would otherwise wrap to a huge size.
        if (info.offset >= volumeBytes) return;
        uint64_t size = journal.size;
        if (size > volumeBytes - info.offset) size = volumeBytes - info.offset;
        std::vector<uint8_t> node(tree.nodeSize, 0);
        // A node copy can begin at any sector of the journal, so the search moves by sector and
        // not by node size.
        for (uint64_t p = 0; p + tree.nodeSize < size; p += 512) {
            Progress(p * 0.3 / size * 100 + 70);
            ReadOrZeroFill(volume, (info.offset + p) / 512, sector, 512);
            // One sector is enough to turn down most positions before a whole node is read.
            if (!IsHfsNodeDescriptor(sector) || static_cast<int8_t>(sector[8]) != HfsLeafNode) continue;
            std::fill(node.begin(), node.end(), 0);
            ReadOrZeroFill(volume, (info.offset + p) / 512, node.data(), tree.nodeSize);
            // The last two bytes of a node hold the offset of its first record, which is 14, the
            // size of the descriptor.
            if (ReadU16(node.data() + tree.nodeSize - 2, false) != 14) continue;
            HfsNodeDescriptor d;
            ReadHfsNodeDescriptor(node.data(), &d);
            // Record offsets are two bytes each and run backward from the node's end: in a
            // 4096-byte node, record 0 is at 4094 and record 1 at 4092. This bound, at most 2048
            // records there, keeps the loop's reads from going below the buffer's start.
            bool inside = 2u * d.records <= tree.nodeSize;
            for (uint32_t i = 0; i < d.records && inside; ++i)
                inside = ReadU16(node.data() + tree.nodeSize - 2 * i - 2, false) < tree.nodeSize;
            if (!inside) continue;
            ReadHfsLeafRecords(node.data(), tree.nodeSize, tree, OnJournalRecord, this);
        }
    }

    IRecoverSink* sink;
    Partition* volume;
    const char* cancel;
    uint32_t blockSize;
    uint64_t total;
    uint64_t count;
    HfsVolumeHeader header;
    HfsHeaderRecord tree;
    std::vector<FileNode*> directories, files;
    std::set<uint32_t> live;
    // Node numbers already walked, so an index that points back to itself cannot loop.
    std::set<uint32_t> visited;
    uint32_t nodesRead;
};

void RunHFSPlusParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result) {
    HFSPlusParser parser(volume, cancel, sink);
    // Build adds its root as the last step, so on failure the list of roots is unchanged and the
    // return value can be ignored.
    parser.Build(result);
}
