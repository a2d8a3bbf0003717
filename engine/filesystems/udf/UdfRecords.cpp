/*
 * Decodes little-endian UDF structures from memory, without reading the volume itself. A file
 * entry yields its size and either embedded data or a list of extents; when that list goes on
 * elsewhere, the continuation extent names the block to hand to ReadUdfAllocationExtent, which
 * appends to the same UdfEntryData. The other parsers give the partition starts and partition
 * numbers needed to place those extents. Functions without a length parameter rely on the caller
 * for enough readable bytes.
 */
#include "UdfRecords.h"

#include <cstring>

#include "ScanHelpers.h"

namespace {

// Widening to 64 bits here is what keeps sums such as 80 + 8 * U32(d + 72) from wrapping in
// UdfDescriptorLength.
uint64_t U16(const uint8_t* p) { return ReadU16(p, true); }
uint64_t U32(const uint8_t* p) { return ReadU32(p, true); }

}  // namespace

// The result comes from fields on the volume and may exceed the buffer, so it has to be compared
// with the bytes at hand before use.
uint64_t UdfDescriptorLength(const uint8_t* d) {
    switch (U16(d)) {
        case 0: return 56 + 8 * U16(d + 48);
        case 6: return 440 + U32(d + 264);
        case 7: return 24 + 8 * U32(d + 20);
        case 9: return 80 + 8 * U32(d + 72) + U32(d + 76);
        // Rounded up to a multiple of four: a 9-byte name with no implementation use gives (38 + 0
        // + 9 + 3) / 4 * 4 = 48.
        case 257: return (38 + U16(d + 36) + d[19] + 3) / 4 * 4;
        case 261: return 176 + U32(d + 168) + U32(d + 172);
        case 264: return 24 + U32(d + 20);
        case 266: return 216 + U32(d + 208) + U32(d + 212);
        default: return 512;
    }
}

void DecodeUdfShortAd(const uint8_t* d, UdfExtent* out) {
    // The low 30 bits are the length and the top two the type: 0x40000800 is 2048 bytes of type 1.
    // The partition reference is left as the caller set it, since this form does not store one.
    uint32_t field = ReadU32(d, true);
    out->length = field & 0x3FFFFFFF;
    out->type = static_cast<uint8_t>(field >> 30);
    out->location = ReadU32(d + 4, true);
}

void DecodeUdfLongAd(const uint8_t* d, UdfExtent* out) {
    // The first eight bytes have the layout of a short descriptor.
    DecodeUdfShortAd(d, out);
    out->partitionReference = ReadU16(d + 8, true);
}

void DecodeUdfExtAd(const uint8_t* d, UdfExtent* out) {
    uint32_t field = ReadU32(d, true);
    out->length = field & 0x3FFFFFFF;
    out->type = static_cast<uint8_t>(field >> 30);
    // Bytes 4 to 11 are passed over; the length kept is the first one in the descriptor.
    out->location = ReadU32(d + 12, true);
    out->partitionReference = ReadU16(d + 16, true);
}

namespace {

// Walks one run of allocation descriptors of the given kind.
void WalkDescriptors(const uint8_t* p, uint64_t length, uint16_t kind, uint16_t partitionReference,
                     UdfEntryData* out) {
    uint32_t step = kind == 0 ? 8 : kind == 1 ? 16 : kind == 2 ? 20 : 0;
    // An unknown kind has no step, and a zero step would never advance the loop.
    if (step == 0) return;
    for (uint64_t at = 0; at + step <= length; at += step) {
        // Short descriptors keep this default partition reference; the two longer forms overwrite
        // it with their own.
        UdfExtent e{0, partitionReference, 0, 0};
        if (kind == 0) DecodeUdfShortAd(p + at, &e);
        else if (kind == 1) DecodeUdfLongAd(p + at, &e);
        else DecodeUdfExtAd(p + at, &e);
        if (e.length == 0) break;  // the list ends at an empty descriptor
        // A type 3 extent holds more descriptors instead of file data, so it is kept apart from
        // the extents and ends this run.
        if (e.type == 3) {
            out->continuation = e;
            break;
        }
        out->extents.push_back(e);
    }
}

}  // namespace

void ReadUdfAllocationDescriptors(const uint8_t* entry, uint32_t entryLength, uint16_t partitionReference,
                                  UdfEntryData* out) {
    *out = UdfEntryData();
    if (entryLength < 176) return;
    uint16_t tag = ReadU16(entry, true);
    uint64_t headerLength, lengthEA, lengthAD;
    if (tag == UdfTagFileEntry) {
        headerLength = 176;
        lengthEA = ReadU32(entry + 168, true);
        lengthAD = ReadU32(entry + 172, true);
    } else if (tag == UdfTagExtendedFileEntry) {
        if (entryLength < 216) return;
        headerLength = 216;
        lengthEA = ReadU32(entry + 208, true);
        lengthAD = ReadU32(entry + 212, true);
    } else {
        return;
    }
    // Set before the descriptor area is checked: an entry whose extended attributes run past the
    // buffer is still valid and has a size, but no extents.
    out->valid = true;
    out->size = ReadU64(entry + 56, true);
    uint64_t first = headerLength + lengthEA;
    if (first > entryLength) return;
    // The test above keeps this subtraction from wrapping. With 2048 readable bytes and first at
    // 176, a stated length of 4000 is cut to 1872.
    if (lengthAD > entryLength - first) lengthAD = entryLength - first;
    uint16_t kind = ReadU16(entry + 34, true) & 7;
    // Kind 3 means the descriptor area itself holds the file's data, so the size cannot exceed
    // that area.
    if (kind == 3) {
        out->embedded = true;
        out->embeddedOffset = static_cast<uint32_t>(first);
        if (out->size > lengthAD) out->size = lengthAD;
        return;
    }
    WalkDescriptors(entry + first, lengthAD, kind, partitionReference, out);
}

void ReadUdfAllocationExtent(const uint8_t* block, uint32_t blockLength, uint16_t kind, uint16_t partitionReference,
                             UdfEntryData* out) {
    // Cleared first, so a damaged block leaves length 0 and the chain ends there. Extents already
    // gathered stay in place.
    out->continuation = UdfExtent{0, 0, 0, 0};
    if (blockLength < 24 || ReadU16(block, true) != UdfTagAllocationExtent) return;
    uint64_t length = ReadU32(block + 20, true);
    if (length > blockLength - 24) length = blockLength - 24;
    // The block does not state its descriptor kind; the caller passes the one from the file entry.
    WalkDescriptors(block + 24, length, kind, partitionReference, out);
}

void DecodeUdfDString(const uint8_t* bytes, uint32_t length, std::vector<uint8_t>* out) {
    out->clear();
    if (length == 0) {
        out->push_back(0);
        return;
    }
    uint8_t id = bytes[0];
    if (id == 8) {
        out->insert(out->end(), bytes + 1, bytes + length);
    } else if (id == 16) {
        // The stored 16-bit units are big-endian, so each pair is swapped: 16, 0x00, 0x41 becomes
        // 0x41, 0x00 and the closing zero. An odd last byte is dropped.
        for (uint32_t i = 1; i + 1 < length; i += 2) {
            out->push_back(bytes[i + 1]);
            out->push_back(bytes[i]);
        }
    }
    out->push_back(0);
}

void ParseUdfPartitionDescriptor(const uint8_t* d, UdfPartitionInfo* out) {
    out->sequenceNumber = ReadU32(d + 16, true);
    out->flags = ReadU16(d + 20, true);
    out->number = ReadU16(d + 22, true);
    out->start = ReadU32(d + 188, true);
    out->length = ReadU32(d + 192, true);
    const char* text = reinterpret_cast<const char*>(d + 197);
    out->implementation.assign(text, strnlen(text, 23));
}

void ReadUdfPartitionMaps(const uint8_t* d, UdfLogicalVolumeInfo* out) {
    out->partitionNumbers.clear();
    uint32_t count = ReadU32(d + 268, true);
    uint64_t tableLength = ReadU32(d + 264, true);
    // The maps live in the rest of the 2048-byte block.
    if (tableLength > 2048 - 440) tableLength = 2048 - 440;
    uint64_t at = 0;
    for (uint32_t i = 0; i < count && at + 2 <= tableLength; ++i) {
        const uint8_t* map = d + 440 + at;
        uint8_t type = map[0], length = map[1];
        // A length below 2 could not cover the map's own type and length bytes, and zero would
        // leave the position unchanged.
        if (length < 2 || at + length > tableLength) break;
        if (type == 1 && length >= 6) out->partitionNumbers.push_back(ReadU16(map + 4, true));
        at += length;
    }
}

void ParseUdfLogicalVolumeDescriptor(const uint8_t* d, UdfLogicalVolumeInfo* out) {
    out->sequenceNumber = ReadU32(d + 16, true);
    out->blockSize = ReadU32(d + 212, true);
    out->fileSet = UdfExtent{0, 0, 0, 0};
    DecodeUdfLongAd(d + 248, &out->fileSet);
    out->integrityExtent = ReadU64(d + 432, true);
    out->identifier.clear();
    ReadUdfPartitionMaps(d, out);
}
