/*
 * Reads an ext volume in two independent ways: as a list of free sectors, and as a tree of file
 * nodes. Both rest on group descriptors, which are taken from the primary table or from a longer
 * backup copy when the primary stops early. The walk starts at the root inode and goes from inode
 * to directory entries to child inodes, building a node for the accepted ones and then mapping its
 * data to byte positions on the volume. A one-block inode cache and a budget of directory blocks
 * are shared by the whole walk. Damaged input is skipped or cut short instead of ending the job.
 */
#include "ExtTreeReader.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Progress.h"
#include "ScanHelpers.h"
#include "SectorReads.h"

// Returns how many descriptors were read before the table ended, left the volume or reached an
// all-zero entry. Callers compare that number with the group count to judge the copy. The
// superblock must already have passed ExtSuperblockUsable, since its sizes are divisors here.
size_t ReadExtGroupTable(Partition* volume, const ExtSuperblock& sb, uint64_t copyGroup,
                         std::vector<ExtGroupDescriptor>* groups) {
    groups->clear();
    uint64_t count = ExtGroupCount(sb);
    uint32_t perBlock = sb.blockSize / sb.descriptorSize;
    // Blocks taken by one group's inode table, rounded up: 8192 inodes of 256 bytes in 4096-byte
    // blocks need 512.
    uint64_t tableBlocks = (static_cast<uint64_t>(sb.inodesPerGroup) * sb.inodeSize + sb.blockSize - 1) / sb.blockSize;
    std::vector<uint8_t> block(sb.blockSize);
    static const uint8_t zeros[32] = {};
    for (uint64_t j = 0; groups->size() < count; ++j) {
        uint64_t at = ExtDescriptorBlock(sb, copyGroup, j);
        if (at >= sb.blocksCount) break;
        ReadOrZeroFill(volume, at * (sb.blockSize / 512), block.data(), sb.blockSize);
        for (uint32_t k = 0; k < perBlock && groups->size() < count; ++k) {
            const uint8_t* d = block.data() + static_cast<size_t>(k) * sb.descriptorSize;
            if (std::memcmp(d, zeros, sizeof zeros) == 0) return groups->size();
            ExtGroupDescriptor g;
            ReadExtGroupDescriptor(d, sb.descriptorSize, &g);
            // The start is checked before the subtraction, which would otherwise wrap. A bad table
            // is marked with 0 and the descriptor is kept, so that indexes still equal group
            // numbers and the block bitmap stays usable.
            if (!g.inodeTable || g.inodeTable >= sb.blocksCount || sb.blocksCount - g.inodeTable < tableBlocks)
                g.inodeTable = 0;
            groups->push_back(g);
        }
    }
    return groups->size();
}

// A backup replaces the current table only when it is strictly longer, so the primary wins a tie.
// Group 0 is skipped in the list because it was already read.
void ReadBestExtGroupTable(Partition* volume, const ExtSuperblock& sb, const std::vector<uint64_t>& copyGroups,
                           std::vector<ExtGroupDescriptor>* groups) {
    uint64_t count = ExtGroupCount(sb);
    if (ReadExtGroupTable(volume, sb, 0, groups) == count) return;
    std::vector<ExtGroupDescriptor> copy;
    for (uint64_t group : copyGroups) {
        if (!group || group >= count || !ExtGroupHasSuperblock(sb, group)) continue;
        if (ReadExtGroupTable(volume, sb, group, &copy) > groups->size()) groups->swap(copy);
        if (groups->size() == count) return;
    }
}

namespace {

// A bitmap as fragmented as a damaged one can be would need an extent per
// block; past this many the gaps between free runs are counted as free too.
const size_t kMaxFreeExtents = 1 << 20;

// Converts blocks to 512-byte sectors, 8 per block of 4096 bytes. Calls must come in ascending
// block order, because the limit below compares the new range with the last extent.
void AddFreeBlocks(SectionDatas* free, const ExtSuperblock& sb, uint64_t block, uint64_t count) {
    uint64_t perBlock = sb.blockSize / 512;
    uint64_t first = block * perBlock;
    uint64_t sectors = count * perBlock;
    if (free->extents.size() >= kMaxFreeExtents) {
        const SectionData& last = free->extents.back();
        uint64_t end = last.first + last.count;
        // Stretches the range back to the end of the last extent: with that end at 100, a range of
        // 8 sectors from 120 becomes 28 sectors from 100.
        if (first > end) {
            sectors += first - end;
            first = end;
        }
    }
    free->AddRange64(first, sectors);
}

}  // namespace

// Without a usable superblock the whole volume is listed, and a group without a usable bitmap
// counts as entirely free. Cancelling leaves the ranges found so far in the list.
void ListExtFreeSpace(Partition* volume, SectionDatas* free, void* user, ProgressCallback progress) {
    uint8_t bytes[1024];
    ReadOrZeroFill(volume, kExtSuperblockOffset / 512, bytes, sizeof bytes);
    ExtSuperblock sb;
    ParseExtSuperblock(bytes, sizeof bytes, &sb);
    // Bitmaps of clusters (fragment size above the block size) are not read.
    if (!ExtSuperblockUsable(sb) || sb.fragmentSize != sb.blockSize) {
        ListWholeVolume(volume, free);
        return;
    }
    std::vector<ExtGroupDescriptor> groups;
    ReadBestExtGroupTable(volume, sb, std::vector<uint64_t>(1, 1), &groups);
    // The uninitialized flag is honoured only on volumes with a group checksum feature; elsewhere
    // the bitmap is read whatever the flag says.
    bool uninitMarked = (sb.featureRoCompat & kExtRoCompatGroupChecksums) != 0;
    uint64_t count = ExtGroupCount(sb);
    std::vector<uint8_t> bitmap(sb.blockSize);
    for (uint64_t g = 0; g < count; ++g) {
        if (ProgressCancelled(progress, user)) return;
        if (progress && g % 64 == 0) progress(static_cast<double>(g) * 100.0 / static_cast<double>(count), user);
        uint64_t first = g * sb.blocksPerGroup + sb.firstDataBlock;
        // The last group may be short: with 100000 blocks, 32768 per group and first data block 0,
        // group 3 starts at 98304 and has 1696.
        uint64_t blocks = std::min<uint64_t>(sb.blocksPerGroup, sb.blocksCount - first);
        const ExtGroupDescriptor* d = g < groups.size() ? &groups[g] : nullptr;
        if (!d || (uninitMarked && (d->flags & kExtGroupBlockUninit)) || !d->blockBitmap ||
            d->blockBitmap >= sb.blocksCount) {
            AddFreeBlocks(free, sb, first, blocks);
            continue;
        }
        ReadOrZeroFill(volume, d->blockBitmap * (sb.blockSize / 512), bitmap.data(), sb.blockSize);
        // One bit per block; a group never has more blocks than its bitmap has bits.
        blocks = std::min<uint64_t>(blocks, 8ull * sb.blockSize);
        uint64_t run = 0;
        for (uint64_t b = 0; b < blocks; ++b) {
            // Bits run from the lowest upward, so block 10 of the group is bit 2 of byte 1.
            bool used = (bitmap[b / 8] >> (b % 8)) & 1;
            if (!used) {
                ++run;
                continue;
            }
            // The run ended just before b: blocks 3 to 6 free and 7 used gives b = 7, run = 4 and
            // a start of 3.
            if (run) AddFreeBlocks(free, sb, first + b - run, run);
            run = 0;
        }
        // A run that reaches the end of the group has no used block to close it.
        if (run) AddFreeBlocks(free, sb, first + blocks - run, run);
    }
    if (progress) progress(100.0, user);
}

// Blocks are read through source, while the nodes produced name owner as their volume. The loaded
// flag is needed because block number 0 alone could not tell an empty cache from a cached block 0.
ExtTreeReader::ExtTreeReader(Partition* source, Partition* owner, const ExtSuperblock& sb,
                             const std::vector<ExtGroupDescriptor>& groups)
    : source(source), owner(owner), sb(sb), groups(groups), inodeBlock(sb.blockSize), inodeBlockNumber(0),
      inodeBlockLoaded(false), directoryBlocksLeft(sb.blocksCount) {}

// Also serves GetExtInodeRuns as its block reader. A block past the volume gives zeros as well as
// false, so callers here that ignore the result do not see a previous block's bytes.
bool ExtTreeReader::ReadBlock(uint64_t block, uint8_t* buffer) {
    if (block >= sb.blocksCount) {
        std::memset(buffer, 0, sb.blockSize);
        return false;
    }
    return ReadOrZeroFill(source, block * (sb.blockSize / 512), buffer, sb.blockSize);
}

// Inode numbers start at 1: with 8192 per group, inode 8193 is index 0 of group 1. The position is
// in bytes from the start of the volume.
bool ExtTreeReader::LocateInode(uint64_t number, uint64_t* position) const {
    if (!number) return false;
    uint64_t group = (number - 1) / sb.inodesPerGroup;
    if (group >= groups.size() || !groups[group].inodeTable) return false;
    uint64_t index = (number - 1) % sb.inodesPerGroup;
    *position = groups[group].inodeTable * sb.blockSize + index * sb.inodeSize;
    return true;
}

// Neighbouring inodes share a block, 16 of 256 bytes in 4096, so keeping the last block saves
// repeated reads. True means the inode could be located, not that its contents are plausible; Walk
// checks that with ExtInodePossible.
bool ExtTreeReader::LoadInode(uint64_t number, ExtInode* inode, uint64_t* position) {
    if (!LocateInode(number, position)) return false;
    uint64_t block = *position / sb.blockSize;
    if (!inodeBlockLoaded || inodeBlockNumber != block) {
        ReadBlock(block, inodeBlock.data());
        inodeBlockNumber = block;
        inodeBlockLoaded = true;
    }
    ReadExtInode(inodeBlock.data() + *position % sb.blockSize, sb.inodeSize, inode);
    return true;
}

void ExtTreeReader::ListDirectory(const ExtInode& inode, std::vector<ExtDirEntry>* entries) {
    bool hasFileType = (sb.featureIncompat & kExtIncompatFiletype) != 0;
    if (inode.flags & kExtInodeFlagInlineData) {
        // The parent's inode number, then entries over the rest of the block
        // area and over the inline attribute.
        ReadExtDirBlock(inode.blockArea + 4, kExtInlineBytes - 4, hasFileType, entries);
        if (!inode.inlineTail.empty())
            ReadExtDirBlock(inode.inlineTail.data(), static_cast<uint32_t>(inode.inlineTail.size()), hasFileType,
                            entries);
        return;
    }
    std::vector<ExtBlockRun> runs;
    // The result is ignored on purpose: a directory with a damaged map still yields the entries of
    // the blocks that were found.
    GetExtInodeRuns(inode, sb, this, &runs);
    std::vector<uint8_t> block(sb.blockSize);
    for (const ExtBlockRun& run : runs) {
        for (uint64_t b = 0; b < run.count; ++b) {
            // Every block of a volume belongs to one directory at most, so a
            // walk that reads more blocks than the volume has is being misled.
            if (!directoryBlocksLeft) return;
            --directoryBlocksLeft;
            ReadBlock(run.physical + b, block.data());
            ReadExtDirBlock(block.data(), sb.blockSize, hasFileType, entries);
        }
    }
}

// Depth first, with a directory's node added before those of its contents. The root itself gets no
// node, but its number is the parent id of the top level.
void ExtTreeReader::Walk(std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    struct Frame {
        uint64_t number;
        std::vector<ExtDirEntry> children;
        size_t next;
    };
    ExtInode root;
    uint64_t position = 0;
    if (!LoadInode(kExtRootInode, &root, &position) || !root.IsDirectory() || !ExtInodePossible(root, sb)) return;
    std::set<uint64_t> entered;
    entered.insert(kExtRootInode);
    // An explicit stack: a damaged volume may nest directories deeper than a thread's stack allows.
    std::vector<Frame> stack(1);
    stack.back().number = kExtRootInode;
    stack.back().next = 0;
    ListDirectory(root, &stack.back().children);
    while (!stack.empty()) {
        // Fetched anew on each turn, since the push_back at the end of the loop can move the
        // frames.
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        ExtDirEntry child = top.children[top.next++];
        uint64_t parent = top.number;
        ExtInode inode;
        if (!LoadInode(child.inode, &inode, &position) || !ExtInodePossible(inode, sb)) continue;
        // A directory is entered once, which breaks cycles. Other inodes are not tracked, so a
        // file with two hard links gets a node for each name.
        if (inode.IsDirectory() && !entered.insert(child.inode).second) continue;
        FileNode* node = MakeNode(parent, child.inode, inode, child.name, position);
        if (!inode.IsDirectory()) {
            if (node) files->push_back(node);
            continue;
        }
        // A directory rejected by MakeNode is still descended into, so its contents can be found.
        if (node) directories->push_back(node);
        Frame frame;
        frame.number = child.inode;
        frame.next = 0;
        ListDirectory(inode, &frame.children);
        stack.push_back(frame);
    }
}

FileNode* ExtTreeReader::MakeNode(uint64_t parent, uint64_t number, const ExtInode& inode, const std::string& name,
                                  uint64_t inodePosition) {
    FileNode* node = new FileNode();
    node->directory = inode.IsDirectory() ? 1 : 0;
    SetUtf8Name(&node->name, name.data(), static_cast<uint32_t>(name.size()));
    node->id = number;
    node->parentId = parent;
    node->size = inode.size;
    // The name, ids and size are set before this test, and the block map is read after it, so a
    // rejected node costs no map reads.
    if (!AcceptFoundFile(&node)) return nullptr;
    node->volume = owner;
    SetFileData(node, inode, inodePosition);
    return node;
}

void ExtTreeReader::SetFileData(FileNode* node, const ExtInode& inode, uint64_t inodePosition) {
    std::vector<ExtBlockRun> runs;
    if (inode.IsDirectory()) {
        GetExtInodeRuns(inode, sb, this, &runs);
        if (!runs.empty()) node->dataOffset = runs[0].physical * sb.blockSize;
        if (inode.flags & kExtInodeFlagInlineData) node->dataOffset = inodePosition + kExtBlockAreaOffset;
        return;
    }
    // Devices, FIFOs and sockets have no data; their block area holds other things.
    if (!inode.IsRegular() && !inode.IsSymlink()) return;
    // An inline file of 100 bytes becomes extents of 60 and 40 bytes; if the attribute holds fewer
    // than 40, the size is set to 0.
    if (inode.HasDataInInode()) {
        uint64_t inBlockArea = kExtInlineBytes;
        if (node->size <= inBlockArea) {
            node->dataOffset = inodePosition + kExtBlockAreaOffset;
        } else if (inode.inlineTail.size() >= node->size - inBlockArea) {
            // Two pieces inside the inode: the block area and the attribute value.
            node->extents = new FileDataList(inodePosition + kExtBlockAreaOffset, inBlockArea);
            node->extents->next = new FileDataList(inodePosition + inode.inlineTailOffset, node->size - inBlockArea);
        } else {
            node->size = 0;
        }
        return;
    }
    if (!node->size) return;
    bool intact = GetExtInodeRuns(inode, sb, this, &runs);
    if (runs.empty() && !intact) {
        // Nothing of the data can be found: no bytes rather than someone else's.
        node->size = 0;
        return;
    }
    // Rounds up without overflow: with 4096-byte blocks, 4096 bytes need 1 block and 4097 need 2.
    // The zero size has already returned.
    uint64_t needed = (node->size - 1) / sb.blockSize + 1;
    FileDataList* head = nullptr;
    FileDataList* tail = nullptr;
    auto append = [&](uint64_t start, uint64_t blocks) {
        FileDataList* e = new FileDataList(start, blocks * sb.blockSize);
        if (tail)
            tail->next = e;
        else
            head = e;
        tail = e;
    };
    uint64_t at = 0;
    for (const ExtBlockRun& run : runs) {
        // Keeps later data at its right offset: after a run of 2 blocks at logical 0, a run at
        // logical 5 is preceded by a zero extent of 3 blocks.
        if (run.logical > at) append(kZeroExtentStart, run.logical - at);
        append(run.physical * sb.blockSize, run.count);
        at = run.logical + run.count;
    }
    // A damaged map's missing tail is not a hole: without an extent its bytes fail
    // to read, and the copy of the file is reported incomplete.
    if (at < needed && intact) append(kZeroExtentStart, needed - at);
    // An intact map always has a head here, because a file with no runs got a zero extent above.
    // One real extent then covers the file from its start, and a plain offset replaces the list.
    if (intact && !head->next && head->start != kZeroExtentStart) {
        node->dataOffset = head->start;
        FileDataList::DeleteChain(&head);
        return;
    }
    node->extents = head;
}
