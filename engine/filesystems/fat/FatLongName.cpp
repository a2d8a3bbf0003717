#include "FatLongName.h"

#include <cstring>

#include "FileNode.h"
#include "../../core/ScanHelpers.h"

namespace {

const uint8_t kAttrLongName = 0x0F;
const uint8_t kAttrLabel = 0x08;
const uint8_t kAttrDirectory = 0x10;
const uint8_t kAttrReserved = 0xC0;
const uint8_t kDeletedMark = 0xE5;
// Case flags of byte 12, set by Windows NT and its successors for all-lower-case 8.3 names.
const uint8_t kLowerBase = 0x08;
const uint8_t kLowerExtension = 0x10;

char Lower(uint8_t c, bool lower) { return static_cast<char>(lower && c >= 'A' && c <= 'Z' ? c + 32 : c); }

}  // namespace

uint32_t FatEntryFirstCluster(const uint8_t* entry) {
    return (static_cast<uint32_t>(ReadU16(entry + 20, true)) << 16) + ReadU16(entry + 26, true);
}

FatEntryKind ClassifyFatEntry(const uint8_t* entry) {
    if (entry[0] == 0) return FatEntryEmpty;
    uint8_t attr = entry[11];
    if (attr == kAttrLongName) return FatEntryLongName;
    if (attr & kAttrReserved) return FatEntryEmpty;
    // Windows gives labels the archive bit too (0x28): still a label.
    if ((attr & kAttrLabel) && !(attr & kAttrDirectory)) return FatEntryLabel;
    if (attr & kAttrLabel) return FatEntryEmpty;
    if (attr & kAttrDirectory) {
        if (entry[0] == '.' && entry[1] == '.' && entry[2] == ' ') return FatEntryDotDot;
        if (entry[0] == '.' && entry[1] == ' ') return FatEntryFirstCluster(entry) ? FatEntryDot : FatEntryEmpty;
        return FatEntryDirectory;
    }
    // A file needs neither the archive bit nor a first cluster: an empty file has cluster 0.
    return FatEntryFile;
}

uint8_t FatLfnChecksum(const uint8_t* name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

void CollectFatLongName(const uint8_t* entry, FatLongName& longName) {
    if (longName.length + 28 >= sizeof longName.bytes) longName.length = 0;
    uint8_t part[26];
    std::memcpy(part, entry + 1, 10);
    std::memcpy(part + 10, entry + 14, 12);
    std::memcpy(part + 22, entry + 28, 4);
    if (longName.length == 0 || entry[13] != longName.checksum) {
        std::memcpy(longName.bytes, part, 26);
        longName.length = 26;
        longName.checksum = entry[13];
        return;
    }
    std::memmove(longName.bytes + 26, longName.bytes, longName.length);
    std::memcpy(longName.bytes, part, 26);
    longName.length += 26;
}

uint32_t FatEntryToNode(const uint8_t* entry, FileNode** out, FatLongName& longName) {
    bool deleted = entry[0] == kDeletedMark;
    if (longName.length && !deleted && FatLfnChecksum(entry) != longName.checksum) longName.length = 0;

    FileNode* node = new FileNode();
    if (longName.length) {
        // The name ends at its terminator; the 0xFFFF fill after it is no part of it.
        uint32_t n = 0;
        while (n + 1 < longName.length && (longName.bytes[n] || longName.bytes[n + 1])) n += 2;
        node->name.Append(longName.bytes, n);
        node->name.narrow = 0;
    }
    if (!node->name.length) {
        char text[13];
        uint32_t n = 0;
        for (int i = 0; i < 8 && entry[i] != ' '; ++i) text[n++] = Lower(entry[i], entry[12] & kLowerBase);
        if (n) {
            // A name without an extension has no dot: "README", not "README.".
            if (entry[8] != ' ') text[n++] = '.';
            for (int i = 8; i < 11 && entry[i] != ' '; ++i) text[n++] = Lower(entry[i], entry[12] & kLowerExtension);
            // 0x05 stands for a first character 0xE5, which would read as the deleted mark.
            if (deleted) text[0] = '?';
            else if (entry[0] == 0x05) text[0] = static_cast<char>(kDeletedMark);
        }
        node->name.Append(text, n);
        node->name.narrow = 1;
    }
    longName.length = 0;

    uint32_t cluster = FatEntryFirstCluster(entry);
    node->directory = (entry[11] & kAttrDirectory) ? 1 : 0;
    node->deleted = deleted ? 1 : 0;
    node->id = cluster;
    node->size = ReadU32(entry + 28, true);
    node->created = static_cast<uint64_t>(FatDateTimeToTime(ReadU16(entry + 16, true), ReadU16(entry + 14, true)));
    node->modified = static_cast<uint64_t>(FatDateTimeToTime(ReadU16(entry + 24, true), ReadU16(entry + 22, true)));
    node->accessed = static_cast<uint64_t>(FatDateTimeToTime(ReadU16(entry + 18, true), 0));
    node->dataOffset = cluster;
    *out = node;
    return cluster;
}
