#pragma once
// The copy of found files into a recovery folder: each file's bytes read
// through the engine in sector-aligned pieces and written into a file that is
// always created new, below the folders of its path in the result tree.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "model/RecoveryPaths.h"

namespace recovery {

enum CopyResult {
    kCopyDone = 0,
    kCopyCancelled,     // stopped before its end; the part copied stays
    kCopyNoFile,        // no output file could be created (or no name fitted)
    kCopyWriteFailed,   // the target refused a write (a full disk)
    kCopySkipped,       // a null entry
    kCopyIncomplete,    // the file was made, but the engine could not read some of its bytes (zeros stand there)
};

// Waits while the job is paused; returns false once it is cancelled. Called
// before each file and between pieces, on the copying thread.
typedef std::function<bool()> CopyGate;

// The bytes of one found file at `offset` (a multiple of 512) in `buffer`;
// what the engine does not deliver is zero. Only the first `length` bytes are
// meant; the file's size and the engine's limits are the caller's. False when
// the engine could not read the piece whole: the 4 KiB steps of it that it can
// read are kept, the others are zero.
bool ReadNodePiece(IRecover* engine, FileNode* node, uint64_t offset, uint8_t* buffer, uint32_t length);

// The bytes a found file can really hold: its size, but never more than its volume.
uint64_t RecoverableSize(FileNode* node);

// Copies the node's bytes into an open file. Progress 0 to 100 goes to the sink.
int CopyNodeData(IRecover* engine, FileNode* node, HANDLE file, const CopyGate& gate, IRecoverSink* sink);

struct RecoveryTotals {
    int files = 0;        // files recovered whole
    int cancelled = 0;    // 1 when the job was cancelled
    int failed = 0;       // files with no output file, or a refused write
    int incomplete = 0;   // files made with bytes the engine could not read
    int renamed = 0;      // names that had to lose characters of no exact ANSI form
    int folders = 0;      // directory nodes made as folders
};

// Recovers one node below the maker's folder: a directory becomes a folder;
// a file gets the first free candidate name in its parent's folder (an
// existing file is never replaced). *written gets the output path.
int RecoverNode(IRecover* engine, RecoveryPathMaker& maker, FileNode* node, const CopyGate& gate, IRecoverSink* sink,
                std::wstring* written);

// Progress of a whole list: called before each entry with its number (0 first).
typedef std::function<void(int index, FileNode* node)> EntryNotice;

// Recovers the list in its order until the gate says stop.
RecoveryTotals RecoverNodes(IRecover* engine, const std::wstring& folder, UINT codePage,
                            const std::vector<FileNode*>& nodes, const CopyGate& gate, IRecoverSink* sink,
                            const EntryNotice& notice = EntryNotice());

}  // namespace recovery
