/*
 * Walks a UFS directory tree from root inode 2 and returns flat lists of directory and file nodes
 * for the caller to join by id and parent id. Run takes an entry from a stack, reads its inode,
 * turns the block pointers into byte extents, and for a directory reads those extents and pushes
 * its entries. The extent helpers share a count of remaining bytes, and setting it to zero stops
 * them all. Byte and block limits bound the work on damaged volumes.
 */
#include "UfsWalk.h"

#include <algorithm>
#include <cstring>

#include "ScanHelpers.h"
#include "SectorReads.h"

namespace {

// Bounds for damaged volumes: directory data read per directory and per walk,
// and indirect blocks read per file.
const uint64_t kMaxDirectoryBytes = 16ull << 20;
const uint64_t kMaxWalkBytes = 512ull << 20;
const int kMaxIndirectBlocks = 1 << 16;

struct Pending {
    uint64_t parent;
    uint64_t inode;
    std::string name;
    bool hasName;
};

}  // namespace

UfsWalk::UfsWalk(Partition* reader, Partition* owner, const UfsGeometry& geometry)
    : reader(reader), owner(owner), geometry(geometry) {
    // Zero means the length is unknown, and DataExtents then skips its cap.
    volumeBytes = reader->GetProperty() ? reader->GetProperty()->length : 0;
}

bool UfsWalk::ReadInode(uint64_t number, UfsInode* out) {
    uint64_t p = 0;
    if (!geometry.InodePosition(number, &p)) return false;
    uint8_t buffer[2048];
    std::memset(buffer, 0, sizeof buffer);
    // Whole sectors are read and the inode is picked out by its remainder: position 10496 is byte
    // 256 of sector 20.
    ReadOrZeroFill(reader, p / 512, buffer, 1024);
    ParseUfsInode(buffer + p % 512, geometry.ufs2, out);
    return true;
}

void UfsWalk::AddBlock(uint64_t fragment, uint64_t* remaining, std::vector<FileDataList>* out) {
    uint64_t length = std::min<uint64_t>(geometry.blockSize, *remaining);
    uint64_t start = fragment * geometry.fragmentSize;
    // Adjacent blocks merge into one extent: with 1024-byte fragments and 8192-byte blocks,
    // fragment 108 directly follows the block at fragment 100. The last block counts only for the
    // bytes still remaining.
    if (!out->empty() && out->back().start + out->back().length == start) out->back().length += length;
    else out->push_back(FileDataList(start, length));
    *remaining -= length;
}

// At level 0 the block's pointers lead to data; at higher levels they lead to further pointer
// blocks, one level down. The budget is shared by the whole file and falls by one for each pointer
// block read, so pointers that form a loop cannot run on without end.
void UfsWalk::AppendBlocks(uint64_t pointer, int level, uint64_t* remaining, std::vector<FileDataList>* out,
                           int* budget) {
    if (*remaining == 0 || pointer == 0 || --*budget < 0) {
        if (pointer == 0) *remaining = 0;  // a hole: the extents stop where the data is known
        return;
    }
    std::vector<uint8_t> block(geometry.blockSize, 0);
    ReadOrZeroFill(reader, pointer * geometry.fragmentSize / 512, block.data(), geometry.blockSize);
    uint32_t width = geometry.ufs2 ? 8 : 4;
    for (uint32_t at = 0; at + width <= geometry.blockSize && *remaining > 0; at += width) {
        uint64_t next = geometry.ufs2 ? ReadU64(block.data() + at, true) : ReadU32(block.data() + at, true);
        if (level == 0) {
            // Extents cannot express a gap, so data after a hole would be joined at the wrong
            // offset. Zeroing the remaining count also ends the loops of the enclosing levels.
            if (next == 0) {
                *remaining = 0;
                return;
            }
            AddBlock(next, remaining, out);
        } else {
            AppendBlocks(next, level - 1, remaining, out, budget);
        }
    }
}

// The extents may add up to less than the inode's size, when a hole, the volume cap or the block
// budget ends them early.
std::vector<FileDataList> UfsWalk::DataExtents(const UfsInode& inode) {
    std::vector<FileDataList> out;
    uint64_t remaining = inode.size;
    // A file never holds more than its volume.
    if (volumeBytes && remaining > volumeBytes) remaining = volumeBytes;
    for (int i = 0; i < 12 && remaining > 0; ++i) {
        if (inode.direct[i] == 0) return out;
        AddBlock(inode.direct[i], &remaining, &out);
    }
    int budget = kMaxIndirectBlocks;
    // With 8192-byte blocks on UFS2, the direct pointers cover 98304 bytes and the first indirect
    // block 1024 more blocks, or 8 MiB.
    for (int level = 0; level < 3 && remaining > 0; ++level) AppendBlocks(inode.indirect[level], level, &remaining, &out, &budget);
    return out;
}

void UfsWalk::Run(std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    // This check also bounds blockSize, which sets the size of each pointer-block buffer.
    if (!geometry.Usable()) return;
    std::set<uint64_t> walked;
    uint64_t read = 0;
    std::vector<Pending> stack;
    // The root is its own parent. It gets no node here; its children carry parent id 2, the root
    // id that callers give to BuildTree.
    stack.push_back(Pending{2, 2, std::string(), false});
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        UfsInode inode;
        if (!ReadInode(p.inode, &inode)) continue;
        bool directory = inode.IsDirectory();
        std::vector<FileDataList> extents = DataExtents(inode);
        if (p.inode != 2) {
            FileNode* node = new FileNode();
            node->directory = directory ? 1 : 0;
            SetUtf8Name(&node->name, p.name.data(), static_cast<uint32_t>(p.name.size()));
            node->id = p.inode;
            node->parentId = p.parent;
            node->size = inode.size;
            node->volume = owner;
            node->dataOffset = inode.direct[0] * geometry.fragmentSize;
            // A single extent needs no list, as dataOffset and size already describe it.
            if (!directory && extents.size() > 1) {
                FileDataList** tail = &node->extents;
                for (const FileDataList& e : extents) {
                    *tail = new FileDataList(e.start, e.length);
                    tail = &(*tail)->next;
                }
            }
            if (directory) directories->push_back(node);
            else if (AcceptFoundFile(&node)) files->push_back(node);
        }
        // Each directory is read once, over its whole size: a link back to an
        // ancestor or to itself is listed but not walked again.
        if (!directory || !walked.insert(p.inode).second) continue;
        std::vector<uint8_t> data;
        uint64_t size = std::min<uint64_t>(inode.size, kMaxDirectoryBytes);
        for (const FileDataList& e : extents) {
            // Both limits are tested before each extent, so the walk's total can pass its limit by
            // the last extent read.
            if (data.size() >= size || read >= kMaxWalkBytes) break;
            uint64_t take = std::min<uint64_t>(e.length, size - data.size());
            uint64_t first = e.start / 512 * 512;
            // Rounded up to whole sectors: 700 bytes from position 10240 need a 1024-byte read, of
            // which only the 700 are kept.
            uint64_t span = (e.start + take + 511) / 512 * 512 - first;
            std::vector<uint8_t> buffer(span, 0);
            ReadOrZeroFill(reader, first / 512, buffer.data(), static_cast<uint32_t>(span));
            data.insert(data.end(), buffer.begin() + (e.start - first), buffer.begin() + (e.start - first) + take);
            read += span;
        }
        std::vector<UfsDirEntry> entries;
        ParseUfsDirectory(data.data(), data.size(), &entries);
        // Pushed in reverse, so that the stack hands the entries back in directory order.
        for (size_t i = entries.size(); i-- > 0;) {
            const UfsDirEntry& e = entries[i];
            // Drops the "." and ".." entries by inode number, without looking at names.
            if (e.inode == 2 || e.inode == p.parent || e.inode == p.inode) continue;
            stack.push_back(Pending{p.inode, e.inode, e.name, true});
        }
    }
}
