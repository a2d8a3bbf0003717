#include "HFSPlusPartition.h"

#include <cstring>
#include <vector>

#include "FileNode.h"
#include "../../core/ScanHelpers.h"
#include "../../core/SectorReads.h"
#include "../FileSystems.h"

namespace {

// Allocation blocks are a power of two of at least one sector; anything past
// this is no HFS+ volume the engine should trust with an allocation.
const uint32_t kMaxBlockSize = 1u << 24;

}  // namespace

void ReadHfsExtentRecord(const uint8_t* bytes, HfsExtentDescriptor* extents) {
    for (int i = 0; i < 8; ++i) {
        extents[i].startBlock = ReadU32(bytes + 8 * i, false);
        extents[i].blockCount = ReadU32(bytes + 8 * i + 4, false);
    }
}

void ReadHfsForkData(const uint8_t* bytes, HfsForkData* fork) {
    fork->logicalSize = ReadU64(bytes, false);
    fork->clumpSize = ReadU32(bytes + 8, false);
    fork->totalBlocks = ReadU32(bytes + 12, false);
    ReadHfsExtentRecord(bytes + 16, fork->extents);
}

void ReadHfsVolumeHeader(const uint8_t* s, HfsVolumeHeader* h) {
    h->journalInfoBlock = ReadU32(s + 12, false);
    h->fileCount = ReadU32(s + 32, false);
    h->folderCount = ReadU32(s + 36, false);
    h->blockSize = ReadU32(s + 40, false);
    h->totalBlocks = ReadU32(s + 44, false);
    h->freeBlocks = ReadU32(s + 48, false);
    h->dataClumpSize = ReadU32(s + 60, false);
    ReadHfsForkData(s + 112, &h->allocationFile);
    ReadHfsForkData(s + 192, &h->extentsFile);
    ReadHfsForkData(s + 272, &h->catalogFile);
}

bool IsUsableHfsVolumeHeader(const uint8_t* s, const HfsVolumeHeader& h, uint64_t volumeLength) {
    if (!(s[0] == 'H' && (s[1] == '+' || s[1] == 'X'))) return false;
    uint32_t bs = h.blockSize;
    if (bs < 512 || bs > kMaxBlockSize || (bs & (bs - 1)) != 0) return false;
    if (h.totalBlocks == 0) return false;
    if (volumeLength != 0 && static_cast<uint64_t>(h.totalBlocks) * bs > volumeLength) return false;
    const HfsForkData& a = h.allocationFile;
    uint64_t mapped = 0;
    for (const HfsExtentDescriptor& e : a.extents) {
        if (e.blockCount == 0) break;
        if (static_cast<uint64_t>(e.startBlock) + e.blockCount > h.totalBlocks) return false;
        mapped += e.blockCount;
    }
    // The bitmap needs one bit per block; a shorter one leaves blocks unaccounted for.
    uint64_t needed = (static_cast<uint64_t>(h.totalBlocks) + 7) / 8;
    return a.logicalSize >= needed && mapped > 0;
}

HFSPlusPartition::HFSPlusPartition() {}

HFSPlusPartition::HFSPlusPartition(const PartProperty& property) : CommonPartition(property) {}

HFSPlusPartition::~HFSPlusPartition() {}

bool HFSPlusPartition::GetFreeSections(SectionDatas** out, void*, ProgressCallback) {
    SectionDatas* free = new SectionDatas();
    *out = free;

    uint8_t sector[512];
    ReadOrZeroFill(this, 2, sector, sizeof sector);
    HfsVolumeHeader header;
    ReadHfsVolumeHeader(sector, &header);
    if (!IsUsableHfsVolumeHeader(sector, header, property.length)) {
        // Another file system, or a header that cannot be trusted: the whole
        // volume may hold lost data.
        ListWholeVolume(this, free);
        return true;
    }

    const uint32_t blockSize = header.blockSize;
    const uint32_t sectorsPerBlock = blockSize / 512;
    const HfsForkData& bitmap = header.allocationFile;
    // Bits past the last block describe nothing on this volume.
    const uint64_t bitmapBytes = (static_cast<uint64_t>(header.totalBlocks) + 7) / 8;
    std::vector<uint8_t> block(blockSize);
    uint64_t consumed = 0;
    for (uint64_t i = 0; i < header.totalBlocks && consumed < bitmapBytes; ++i) {
        uint64_t runStart = 0;
        bool mapped = false;
        uint64_t volumeBlock = 0;
        for (const HfsExtentDescriptor& e : bitmap.extents) {
            if (i >= runStart && i < runStart + e.blockCount) {
                volumeBlock = e.startBlock + (i - runStart);
                mapped = true;
                break;
            }
            runStart += e.blockCount;
        }
        // A bitmap block that cannot be located or read counts as free: a
        // free-space scan then reads those blocks rather than skipping lost data.
        if (mapped) ReadOrZeroFill(this, volumeBlock * sectorsPerBlock, block.data(), blockSize);
        else std::fill(block.begin(), block.end(), 0);
        uint64_t used = bitmapBytes - consumed < blockSize ? bitmapBytes - consumed : blockSize;
        for (uint64_t j = 0; j < used; ++j) {
            uint8_t byte = block[j];
            if (byte == 0xFF) continue;
            for (int b = 7; b >= 0; --b) {
                if (byte & (1u << b)) continue;
                uint64_t k = (consumed + j) * 8 + (7 - b);
                if (k >= header.totalBlocks) break;
                free->AddRange(k * sectorsPerBlock, sectorsPerBlock);
            }
        }
        consumed += used;
    }
    return true;
}

Partition* NewHFSPlusPartition(const PartProperty& property) { return new HFSPlusPartition(property); }
