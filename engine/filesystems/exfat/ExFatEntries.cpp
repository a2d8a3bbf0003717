/*
 * Builds file nodes from a stream of 32-byte directory entries: a file entry (0x85, or 0x05 when
 * deleted) opens a set, and the stream and name entries after it fill the node held in pending.
 */
#include "ExFatEntries.h"

#include "FileNode.h"
#include "ScanHelpers.h"

bool ExFatEntryToNode(const uint8_t* e, ExFatPending& pending, ExFatPending* completed) {
    *completed = ExFatPending();
    if (!IsExFatEntryType(e)) return false;
    uint8_t type = e[0];
    // The set before this one is handed out only here, so a caller must itself take the last set
    // out of pending when the entries run out.
    if (type == 0x85 || type == 0x05) {
        *completed = pending;
        pending = ExFatPending();
        FileNode* n = new FileNode();
        n->directory = (ReadU16(e + 4, true) & 0x10) ? 1 : 0;
        n->deleted = type == 0x05;
        n->created = static_cast<uint64_t>(FatPackedTimeToTime(ReadU32(e + 8, true)));
        n->modified = static_cast<uint64_t>(FatPackedTimeToTime(ReadU32(e + 12, true)));
        n->accessed = static_cast<uint64_t>(FatPackedTimeToTime(ReadU32(e + 16, true)));
        pending.node = n;
        pending.secondaryCount = e[1];
        return true;
    }
    if (!pending.node) return true;
    if (type == 0xC0 || type == 0x40) {
        pending.node->size = ReadU64(e + 8, true);
        // Holds the first cluster's number for now, not a byte offset.
        pending.node->dataOffset = ReadU32(e + 20, true);
        pending.node->deleted = type == 0x40;
        pending.contiguous = (e[1] & 0x02) != 0;
        pending.dataLength = ReadU64(e + 24, true);
    } else if (type == 0xC1 || type == 0x41) {
        // A name is never longer than its set allows, whatever follows it.
        uint8_t allowed = pending.secondaryCount > 1 ? pending.secondaryCount - 1 : kExFatMaxNameEntries;
        if (allowed > kExFatMaxNameEntries) allowed = kExFatMaxNameEntries;
        // A secondary count of 3 leaves two name entries, or 30 characters.
        if (pending.nameEntries < allowed) {
            pending.node->name.Append(e + 2, 30);
            pending.node->name.narrow = 0;
            ++pending.nameEntries;
        }
    }
    return true;
}
