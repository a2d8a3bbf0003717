#pragma once
// Decoders of 32-byte FAT directory entries, shared by the quick-scan tree
// reader and the deep scan. Pure functions over byte buffers.

#include <cstdint>

class FileNode;

enum FatEntryKind : uint32_t {
    FatEntryLabel = 0,
    FatEntryFile = 1,
    FatEntryDirectory = 2,
    FatEntryDot = 3,
    FatEntryDotDot = 4,
    FatEntryLongName = 5,
    FatEntryEmpty = 6,
};

// The long name gathered so far in one directory walk.
struct FatLongName {
    FatLongName() : length(0), checksum(0) {}
    uint8_t bytes[1024];
    uint32_t length;
    uint8_t checksum;
};

FatEntryKind ClassifyFatEntry(const uint8_t* entry);
// Only a first name byte of 0 ends a directory; other entries of kind 6 are
// damaged slots that the walk steps over.
inline bool IsFatDirEnd(const uint8_t* entry) { return entry[0] == 0; }
uint32_t FatEntryFirstCluster(const uint8_t* entry);
uint8_t FatLfnChecksum(const uint8_t* name11);
void CollectFatLongName(const uint8_t* entry, FatLongName& longName);
// Creates the node (the caller owns it) and empties the long name; returns the first cluster.
uint32_t FatEntryToNode(const uint8_t* entry, FileNode** out, FatLongName& longName);
