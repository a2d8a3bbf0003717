#pragma once
// Pure decoders of the UDF (ECMA-167) structures the tree reader uses.

#include <cstdint>
#include <string>
#include <vector>

struct UdfExtent {
    uint32_t location;
    uint16_t partitionReference;
    uint64_t length;
    uint8_t type;
};

struct UdfPartitionInfo {
    uint32_t sequenceNumber;
    uint16_t flags;
    uint16_t number;
    uint32_t start;
    uint32_t length;
    std::string implementation;
};

struct UdfLogicalVolumeInfo {
    uint32_t sequenceNumber;
    uint32_t blockSize;
    UdfExtent fileSet;
    uint64_t integrityExtent;
    std::string identifier;
    std::vector<uint16_t> partitionNumbers;
};

enum UdfTag : uint16_t {
    UdfTagPartition = 5,
    UdfTagLogicalVolume = 6,
    UdfTagFileSet = 256,
    UdfTagFileIdentifier = 257,
    UdfTagAllocationExtent = 258,
    UdfTagFileEntry = 261,
    UdfTagExtendedFileEntry = 266,
};

// Length of the descriptor at d by its tag, in 64 bits so that no field can wrap it.
uint64_t UdfDescriptorLength(const uint8_t* d);

void DecodeUdfShortAd(const uint8_t* d, UdfExtent* out);
void DecodeUdfLongAd(const uint8_t* d, UdfExtent* out);
void DecodeUdfExtAd(const uint8_t* d, UdfExtent* out);

// What a file entry (plain or extended) says of its data.
struct UdfEntryData {
    bool valid = false;
    uint64_t size = 0;
    // Data kept inside the entry itself: its byte offset within the entry.
    bool embedded = false;
    uint32_t embeddedOffset = 0;
    // Recorded extents in file order (embedded data has none).
    std::vector<UdfExtent> extents;
    // A continuation of the allocation descriptors (type 3 extent), or length 0.
    UdfExtent continuation{0, 0, 0, 0};
};

// entry: a file entry (tag 261) or extended file entry (tag 266) of entryLength
// readable bytes. Descriptors that run past entryLength are not read.
void ReadUdfAllocationDescriptors(const uint8_t* entry, uint32_t entryLength, uint16_t partitionReference,
                                  UdfEntryData* out);
// Continues the descriptor list from an allocation extent descriptor (tag 258).
void ReadUdfAllocationExtent(const uint8_t* block, uint32_t blockLength, uint16_t kind, uint16_t partitionReference,
                             UdfEntryData* out);

// Decodes a d-string into out: 8-bit text or UTF-16LE, then one zero byte.
void DecodeUdfDString(const uint8_t* bytes, uint32_t length, std::vector<uint8_t>* out);

void ParseUdfPartitionDescriptor(const uint8_t* d, UdfPartitionInfo* out);
void ParseUdfLogicalVolumeDescriptor(const uint8_t* d, UdfLogicalVolumeInfo* out);
void ReadUdfPartitionMaps(const uint8_t* d, UdfLogicalVolumeInfo* out);
