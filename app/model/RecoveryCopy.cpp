#include "model/RecoveryCopy.h"

#include <cstring>

#include "varnis/FileNode.h"
#include "varnis/Partition.h"
#include "model/Utilities.h"

namespace recovery {

namespace {

const uint32_t kPiece = 65536;
// A piece the engine could not read whole is read again in steps of at most this
// many bytes: a damaged compression unit spoils only the steps that reach it.
const uint32_t kRetryStep = 4096;
// Extent chains longer than this are damaged; their length is not summed further.
const int kMaxExtentsSummed = 1 << 20;

}  // namespace

bool ReadNodePiece(IRecover* engine, FileNode* node, uint64_t offset, uint8_t* buffer, uint32_t length) {
    // The engine leaves what it does not deliver untouched (an extent list that
    // ends early, a failed sector read): zeros, never the last piece's bytes.
    std::memset(buffer, 0, length);
    if (!engine || !node || offset % 512 != 0) return false;
    if (engine->ReadFileData(node, offset, buffer, length)) return true;
    // Whatever a refused read left in the buffer is not the file's; the steps
    // of the piece that read whole on their own are.
    std::memset(buffer, 0, length);
    if (length <= kRetryStep) return false;
    // Steps end on the file's 4 KiB boundaries, where its compressed chunks do.
    for (uint32_t done = 0, step = 0; done < length; done += step) {
        step = kRetryStep - static_cast<uint32_t>((offset + done) % kRetryStep);
        if (step > length - done) step = length - done;
        if (!engine->ReadFileData(node, offset + done, buffer + done, step)) std::memset(buffer + done, 0, step);
    }
    return false;
}

uint64_t RecoverableSize(FileNode* node) {
    if (!node || node->directory) return 0;
    uint64_t size = node->size;
    PartProperty* property = node->volume ? node->volume->GetProperty() : nullptr;
    if (!property || property->length == 0) return size;
    uint64_t room = property->length;
    if (node->extents) {
        // A sparse file may be larger than its volume: its extents count too.
        uint64_t total = 0;
        int count = 0;
        for (FileDataList* e = node->extents; e && count < kMaxExtentsSummed; e = e->next, ++count) {
            total = e->length > UINT64_MAX - total ? UINT64_MAX : total + e->length;
        }
        if (total > room) room = total;
    } else {
        room = node->dataOffset < room ? room - node->dataOffset : 0;
    }
    return size < room ? size : room;
}

int CopyNodeData(IRecover* engine, FileNode* node, HANDLE file, const CopyGate& gate, IRecoverSink* sink) {
    uint64_t size = RecoverableSize(node);
    std::vector<uint8_t> buffer(kPiece);
    bool complete = true;
    for (uint64_t position = 0; position < size; position += kPiece) {
        if (gate && !gate()) return kCopyCancelled;
        if (sink) sink->OnProgress(static_cast<double>(position) * 100.0 / static_cast<double>(size));
        uint32_t piece = size - position < kPiece ? static_cast<uint32_t>(size - position) : kPiece;
        // A refused read (no volume, an offset no extent holds) leaves zeros: the
        // file is kept, but it is not reported as whole.
        if (!ReadNodePiece(engine, node, position, buffer.data(), kPiece)) complete = false;
        DWORD written = 0;
        if (!::WriteFile(file, buffer.data(), piece, &written, nullptr) || written != piece) return kCopyWriteFailed;
    }
    if (sink) sink->OnProgress(100.0);
    return complete ? kCopyDone : kCopyIncomplete;
}

int RecoverNode(IRecover* engine, RecoveryPathMaker& maker, FileNode* node, const CopyGate& gate, IRecoverSink* sink,
                std::wstring* written) {
    if (written) written->clear();
    if (!node) return kCopySkipped;
    if (node->directory) {
        // A checked folder is made as a folder, not copied as a file of index bytes.
        std::wstring folder = maker.MakeFolderFor(node);
        if (written) *written = folder;
        return kCopyDone;
    }
    std::wstring folder = maker.MakeFolderFor(node->parent);
    std::wstring name = maker.FileNameOf(node);
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring path;
    for (int n = 0; n < 10000; ++n) {
        path = maker.FileNameCandidate(folder, name, n);
        if (path.empty()) break;
        file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) break;
        DWORD error = ::GetLastError();
        // Taken by an earlier file or a folder: the next number. Anything else,
        // a refusal of a name that is free included, ends the tries.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) break;
        if (error == ERROR_ACCESS_DENIED && ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) break;
    }
    if (file == INVALID_HANDLE_VALUE) return kCopyNoFile;
    if (written) *written = path;
    // Closed also when the copy throws.
    struct Closer {
        HANDLE h;
        ~Closer() { ::CloseHandle(h); }
    } closer{file};
    return CopyNodeData(engine, node, file, gate, sink);
}

RecoveryTotals RecoverNodes(IRecover* engine, const std::wstring& folder, UINT codePage,
                            const std::vector<FileNode*>& nodes, const CopyGate& gate, IRecoverSink* sink,
                            const EntryNotice& notice) {
    RecoveryTotals totals;
    RecoveryPathMaker maker(folder, codePage);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (gate && !gate()) {
            totals.cancelled = 1;
            break;
        }
        if (notice) notice(static_cast<int>(i), nodes[i]);
        FileNode* node = nodes[i];
        if (!node) continue;
        std::wstring written;
        int result = RecoverNode(engine, maker, node, gate, sink, &written);
        if (result == kCopyDone) {
            if (node->directory)
                ++totals.folders;
            else
                ++totals.files;
        } else if (result == kCopyIncomplete) {
            ++totals.incomplete;
        } else if (result == kCopyCancelled) {
            totals.cancelled = 1;
            break;
        } else if (result != kCopySkipped) {
            ++totals.failed;
        }
    }
    if (maker.NamesChanged()) totals.renamed = 1;
    return totals;
}

}  // namespace recovery
