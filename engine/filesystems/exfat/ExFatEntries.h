#pragma once

#include <cstdint>

class FileNode;

// The entry set being assembled: its node and what the stream extension says of its data.
struct ExFatPending {
    FileNode* node = nullptr;
    // The data is one contiguous run (no FAT chain) of dataLength bytes.
    bool contiguous = false;
    uint64_t dataLength = 0;
    uint8_t nameEntries = 0;
    uint8_t secondaryCount = 0;
};

// At most this many name entries make one name (255 characters).
const uint8_t kExFatMaxNameEntries = 17;

// Feeds one 32-byte entry into the set being assembled. A file entry hands the
// previous set out in completed (its node then belongs to the caller). False
// when the entry's type is not one the engine knows.
bool ExFatEntryToNode(const uint8_t* entry, ExFatPending& pending, ExFatPending* completed);
