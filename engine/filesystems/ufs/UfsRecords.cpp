/*
 * Decodes UFS structures and does the arithmetic that locates an inode. A superblock copy becomes
 * a UfsGeometry, the geometry turns an inode number into a byte position, and the bytes there
 * become a UfsInode. Parsing does not validate, so Usable has to be asked before the sizes are
 * relied on.
 */
#include "UfsRecords.h"

#include <cstring>

#include "ScanHelpers.h"

namespace {

bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

}  // namespace

bool UfsGeometry::Usable() const {
    return PowerOfTwo(fragmentSize) && fragmentSize >= 512 && fragmentSize <= 65536 && PowerOfTwo(blockSize) &&
           blockSize >= fragmentSize && blockSize <= 65536 && inodesPerGroup != 0 && fragmentsPerGroup != 0 &&
           groups != 0;
}

void ParseUfsSuperblock(const UfsSuperblockCopy& copy, bool ufs2, UfsGeometry* g) {
    const uint8_t* b = copy.bytes;
    g->superblockPosition = ReadU32(b + 8, true);
    g->headerPosition = ReadU32(b + 12, true);
    g->inodeTablePosition = ReadU32(b + 16, true);
    g->staggerOffset = ReadU32(b + 24, true);
    g->staggerMask = ReadU32(b + 28, true);
    g->groups = ReadU32(b + 44, true);
    g->blockSize = ReadU32(b + 48, true);
    g->fragmentSize = ReadU32(b + 52, true);
    g->fragmentsPerBlock = ReadU32(b + 56, true);
    g->inodesPerGroup = ReadU32(b + 184, true);
    g->fragmentsPerGroup = ReadU32(b + 188, true);
    g->ufs2 = ufs2;
}

uint64_t UfsGeometry::GroupStartBytes(uint64_t group) const {
    uint64_t fragment = group * fragmentsPerGroup;
    // UFS1 may shift each group's metadata by a cycling amount: with mask 0xFFFFFFF0 and offset
    // 16, group 18 gains (18 & 15) * 16 = 32 fragments.
    if (!ufs2 && staggerOffset != 0) fragment += (group & ~static_cast<uint64_t>(staggerMask)) * staggerOffset;
    return fragment * fragmentSize;
}

bool UfsGeometry::InodePosition(uint64_t inode, uint64_t* position) const {
    // The first test also prevents a division by zero below.
    if (!inodesPerGroup || inode >= static_cast<uint64_t>(groups) * inodesPerGroup) return false;
    // With 2048 inodes per group, inode 2500 is index 452 of group 1.
    uint64_t group = inode / inodesPerGroup;
    uint64_t index = inode % inodesPerGroup;
    *position = GroupStartBytes(group) + static_cast<uint64_t>(inodeTablePosition) * fragmentSize + index * InodeSize();
    return true;
}

void ParseUfsInode(const uint8_t* b, bool ufs2, UfsInode* out) {
    std::memset(out, 0, sizeof *out);
    out->mode = ReadU16(b, true);
    if (ufs2) {
        out->size = ReadU64(b + 16, true);
        for (int i = 0; i < 12; ++i) out->direct[i] = ReadU64(b + 112 + 8 * i, true);
        for (int i = 0; i < 3; ++i) out->indirect[i] = ReadU64(b + 208 + 8 * i, true);
    } else {
        out->size = ReadU64(b + 8, true);
        // UFS1 stores 32-bit pointers; widening them lets the walk treat both versions alike.
        for (int i = 0; i < 12; ++i) out->direct[i] = ReadU32(b + 40 + 4 * i, true);
        for (int i = 0; i < 3; ++i) out->indirect[i] = ReadU32(b + 88 + 4 * i, true);
    }
}

void ParseUfsDirectory(const uint8_t* data, size_t length, std::vector<UfsDirEntry>* out) {
    for (size_t chunk = 0; chunk < length; chunk += 512) {
        // The last chunk may be shorter than 512 bytes.
        size_t end = chunk + 512 < length ? chunk + 512 : length;
        size_t at = chunk;
        while (at + 8 <= end) {
            uint32_t inode = ReadU32(data + at, true);
            uint16_t reclen = ReadU16(data + at + 4, true);
            // A record shorter than its 8-byte header could stall the loop, and one crossing the
            // chunk's end would lead outside it.
            if (reclen < 8 || at + reclen > end) break;
            size_t room = reclen - 8;
            const char* name = reinterpret_cast<const char*>(data + at + 8);
            // The name ends at the first zero byte or at the record's end, whichever comes first.
            size_t nameLength = strnlen(name, room);
            // Inode 0 marks an unused record; it is skipped, but its length still leads to the
            // next one.
            if (inode != 0 && nameLength > 0) out->push_back(UfsDirEntry{inode, std::string(name, nameLength)});
            at += reclen;
        }
    }
}
