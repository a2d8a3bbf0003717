#pragma once
// Decoders of the ISO 9660 volume descriptor and directory record, shared by
// the ISO volume reader and the ISO image recogniser of the signature scan.

#include <cstdint>

struct IsoDirectoryRecord {
    IsoDirectoryRecord();
    ~IsoDirectoryRecord();
    IsoDirectoryRecord(const IsoDirectoryRecord&) = delete;
    IsoDirectoryRecord& operator=(const IsoDirectoryRecord&) = delete;

    uint8_t recordLength;
    uint32_t extentLocation;
    uint32_t dataLength;
    uint8_t flags;
    uint8_t fileUnitSize;
    uint8_t identifierLength;
    // identifierLength bytes and a terminating zero, owned by the record.
    char* identifier;
};

struct IsoVolumeInfo {
    IsoVolumeInfo();
    ~IsoVolumeInfo();
    IsoVolumeInfo(const IsoVolumeInfo&) = delete;
    IsoVolumeInfo& operator=(const IsoVolumeInfo&) = delete;

    uint8_t rootRecord[34];
    uint32_t volumeSpaceSize;
    uint16_t volumeSetSize;
    uint16_t volumeSequenceNumber;
    uint16_t logicalBlockSize;
    uint32_t pathTableSize;
    uint32_t typeLPathTable;
    uint32_t optionalTypeLPathTable;
    uint16_t typeMPathTable;
    uint16_t optionalTypeMPathTable;
    uint8_t rootRecordLength;
    uint8_t rootExtendedAttributeLength;
    uint32_t rootExtentLocation;
    uint32_t rootDataLength;
    uint8_t rootFlags;
    uint8_t rootFileUnitSize;
    uint8_t rootIdentifierLength;
    // rootIdentifierLength bytes, no terminator, owned by the record.
    uint8_t* rootIdentifier;
};

const uint8_t IsoFlagDirectory = 0x02;
// Set on every record of a file recorded in several extents but its last.
const uint8_t IsoFlagMultiExtent = 0x80;

// descriptor: 2048 bytes.
void ParseIsoVolumeDescriptor(const uint8_t* descriptor, IsoVolumeInfo* out);
// record: the record's bytes; available: how many bytes may be read from it.
// The identifier never reaches past the record's own length or what is available.
void ParseIsoDirectoryRecord(const uint8_t* record, IsoDirectoryRecord* out, uint32_t available = 255);
