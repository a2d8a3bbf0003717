/*
 * Decodes the ISO 9660 volume descriptor and directory records into structs that own their
 * identifier buffers. The descriptor parser also keeps the raw 34-byte root record, which
 * ISO9660Parser passes to ParseIsoDirectoryRecord to start its walk. Neither parser reports
 * failure: damaged input yields odd values or a shortened identifier.
 */
#include "IsoRecords.h"

#include <cstring>

#include "ScanHelpers.h"

// The null identifier matters: the parser deletes the old buffer before allocating, so a record
// can be parsed into more than once.
IsoDirectoryRecord::IsoDirectoryRecord()
    : recordLength(0), extentLocation(0), dataLength(0), flags(0), fileUnitSize(0), identifierLength(0),
      identifier(nullptr) {}

IsoDirectoryRecord::~IsoDirectoryRecord() { delete[] identifier; }

IsoVolumeInfo::IsoVolumeInfo()
    : volumeSpaceSize(0), volumeSetSize(0), volumeSequenceNumber(0), logicalBlockSize(0), pathTableSize(0),
      typeLPathTable(0), optionalTypeLPathTable(0), typeMPathTable(0), optionalTypeMPathTable(0), rootRecordLength(0),
      rootExtendedAttributeLength(0), rootExtentLocation(0), rootDataLength(0), rootFlags(0), rootFileUnitSize(0),
      rootIdentifierLength(0), rootIdentifier(nullptr) {
    std::memset(rootRecord, 0, sizeof rootRecord);
}

IsoVolumeInfo::~IsoVolumeInfo() { delete[] rootIdentifier; }

void ParseIsoVolumeDescriptor(const uint8_t* d, IsoVolumeInfo* out) {
    std::memcpy(out->rootRecord, d + 156, 34);
    // ISO 9660 stores such numbers twice, little-endian first; reading the first copy is enough.
    out->volumeSpaceSize = ReadU32(d + 80, true);
    out->volumeSetSize = ReadU16(d + 120, true);
    out->volumeSequenceNumber = ReadU16(d + 124, true);
    out->logicalBlockSize = ReadU16(d + 128, true);
    out->pathTableSize = ReadU32(d + 132, true);
    out->typeLPathTable = ReadU32(d + 140, true);
    out->optionalTypeLPathTable = ReadU32(d + 144, true);
    out->typeMPathTable = ReadU16(d + 148, true);
    out->optionalTypeMPathTable = ReadU16(d + 152, true);
    const uint8_t* r = out->rootRecord;
    out->rootRecordLength = r[0];
    out->rootExtendedAttributeLength = r[1];
    out->rootExtentLocation = ReadU32(r + 2, true);
    out->rootDataLength = ReadU32(r + 10, true);
    out->rootFlags = r[25];
    out->rootFileUnitSize = r[26];
    // The root record is 34 bytes: its identifier is the one byte at 33.
    out->rootIdentifierLength = r[32] > 1 ? 1 : r[32];
    delete[] out->rootIdentifier;
    out->rootIdentifier = new uint8_t[out->rootIdentifierLength + 1];
    std::memcpy(out->rootIdentifier, r + 33, out->rootIdentifierLength);
}

// Needs at least 33 readable bytes at r, because the fixed fields are read before available is
// consulted.
void ParseIsoDirectoryRecord(const uint8_t* r, IsoDirectoryRecord* out, uint32_t available) {
    out->recordLength = r[0];
    out->extentLocation = ReadU32(r + 2, true);
    out->dataLength = ReadU32(r + 10, true);
    out->flags = r[25];
    out->fileUnitSize = r[26];
    // The identifier must fit both the record's own length and the bytes the caller has.
    uint32_t limit = available < out->recordLength ? available : out->recordLength;
    uint32_t length = r[32];
    // A record of 40 bytes claiming a 20-byte identifier is cut to 40 - 33 = 7; one of 33 bytes or
    // fewer gets an empty identifier.
    if (33 + length > limit) length = limit > 33 ? limit - 33 : 0;
    out->identifierLength = static_cast<uint8_t>(length);
    delete[] out->identifier;
    out->identifier = new char[length + 1];
    std::memcpy(out->identifier, r + 33, length);
    // The terminator lets ReadDirectory use strlen and strcmp on the identifier.
    out->identifier[length] = 0;
}
