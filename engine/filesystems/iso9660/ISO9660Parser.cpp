/*
 * Walks an ISO 9660 directory tree and adds it to the scan result as one root. Build reads the
 * volume descriptor, then pops entries from a stack; ReadDirectory turns each into a FileNode and
 * pushes a directory's children. Nodes collect in two flat lists that BuildTree joins through id
 * and parentId, where an id is the byte position of the entry's extent and the root has 0.
 * visitedExtents and directoryBytesRead last for the parser's lifetime and bound the walk, so one
 * parser serves one Build.
 */
#include "ISO9660Parser.h"

#include <cstring>

#include "../FileSystems.h"
#include "ScanHelpers.h"
#include "SectorReads.h"

namespace {

const uint32_t kBlock = 2048;
// A directory tree never needs more than this much directory data; past it the
// image is damaged or hostile and the walk ends with what it has.
const uint64_t kMaxDirectoryBytes = 256ull << 20;

}  // namespace

ISO9660Parser::ISO9660Parser(Partition* volume, const char* cancel, IRecoverSink* sink)
    : sink(sink), volume(volume), cancel(cancel), directoryBytesRead(0) {}

bool ISO9660Parser::Build(CRecoverScanResult* result) {
    uint8_t descriptor[kBlock];
    // Sector 64 of 512 bytes is byte 32768, the same place as sector 16 of 2048 bytes.
    ReadOrZeroFill(volume, 64, descriptor, kBlock);
    ParseIsoVolumeDescriptor(descriptor, &info);

    std::vector<FileNode*> directories, files;
    std::vector<Pending> stack;
    IsoDirectoryRecord* root = new IsoDirectoryRecord();
    ParseIsoDirectoryRecord(info.rootRecord, root, sizeof info.rootRecord);
    stack.push_back(Pending{0, 0, root});
    // Depth first, each directory's entries read completely before the first is entered.
    while (!stack.empty()) {
        // Copied before the pop, since ReadDirectory pushes to the same stack and could move or
        // overwrite the entry.
        Pending next = stack.back();
        stack.pop_back();
        ReadDirectory(next, &stack, &directories, &files);
        // Each record is owned by its one stack entry and freed here, which also covers the early
        // returns in ReadDirectory.
        delete next.record;
    }

    FileNode* tree = BuildTree(directories, files, 0, nullptr, nullptr);
    PruneEmptyDirs(&tree);
    // Pruning can leave nothing, in which case no root is added.
    if (!tree) return false;
    tree->directory = 1;
    tree->volume = volume;
    // The count is taken before the push, so it equals the index this root will get.
    NameRoot(FsIso9660, &tree->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(tree);
    return true;
}

void ISO9660Parser::ReadDirectory(const Pending& entry, std::vector<Pending>* stack,
                                  std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    const IsoDirectoryRecord& record = *entry.record;
    // Extents are numbered in logical blocks: block 20 at 2048 bytes is byte 40960.
    uint64_t extent = static_cast<uint64_t>(info.logicalBlockSize) * record.extentLocation;

    FileNode* node = new FileNode();
    node->size = record.dataLength;
    node->name.Append(record.identifier, static_cast<uint32_t>(std::strlen(record.identifier)));
    node->name.narrow = 1;
    node->directory = (record.flags & IsoFlagDirectory) ? 1 : 0;
    node->dataOffset = extent;
    if (!entry.parts.empty()) {
        // The record gives only the first extent's length, so the size is summed again over all
        // parts.
        node->size = 0;
        FileDataList** tail = &node->extents;
        for (const auto& part : entry.parts) {
            node->size += part.second;
            *tail = new FileDataList(part.first, part.second);
            tail = &(*tail)->next;
        }
    }
    node->id = entry.id;
    node->parentId = entry.parentId;
    node->volume = volume;
    // An entry turned down here is not listed, and if it is a directory its contents are not
    // walked.
    if (!AcceptFoundFile(&node)) return;
    if (!node->directory) {
        files->push_back(node);
        return;
    }
    // Only the root has been given id 0; its node is dropped because Build marks and names the top
    // of the finished tree itself.
    if (entry.id != 0) directories->push_back(node);
    else node->Release();

    // A directory whose extent was read already (an entry pointing back at an
    // ancestor, or two entries sharing one extent) is not walked again.
    if (!visitedExtents.insert(extent).second) return;

    std::vector<IsoDirectoryRecord*> entries;
    uint8_t block[kBlock];
    for (uint64_t p = 0; p < record.dataLength; p += kBlock) {
        if (directoryBytesRead >= kMaxDirectoryBytes) break;
        // Counted in whole blocks for the entire walk, not per directory, so many directories with
        // large claimed lengths still reach the limit.
        directoryBytesRead += kBlock;
        ReadOrZeroFill(volume, (extent + p) / 512, block, kBlock);
        for (uint32_t at = 0; at < kBlock;) {
            uint8_t length = block[at];
            // Records do not cross a block boundary, so a zero length is padding. It ends this
            // block only, and the outer loop goes on with the next; 34 is the smallest valid
            // record.
            if (length == 0 || at + length > kBlock || length < 34) break;
            IsoDirectoryRecord* child = new IsoDirectoryRecord();
            ParseIsoDirectoryRecord(block + at, child, kBlock - at);
            // Advanced before the skip below, whose continue would otherwise read the same record
            // forever.
            at += length;
            bool self = child->extentLocation == record.extentLocation;
            // The single byte 1 names the parent directory; the entry for the directory itself is
            // recognised by its extent.
            bool parent = child->identifierLength > 0 && child->identifier[0] == 1;
            if (self || parent) {
                delete child;
                continue;
            }
            entries.push_back(child);
        }
    }
    // A file larger than one extent can hold (4 GiB) is recorded as consecutive records
    // of one name, each but the last flagged: it is one file of all their extents.
    std::vector<Pending> children;
    for (size_t i = 0; i < entries.size(); ++i) {
        const IsoDirectoryRecord* first = entries[i];
        // Children of this entry will carry the same value as their parentId, which is how
        // BuildTree finds them.
        uint64_t childId = static_cast<uint64_t>(info.logicalBlockSize) * first->extentLocation;
        children.push_back(Pending{entry.id, childId, entries[i], {}});
        size_t last = i;
        if (!(first->flags & IsoFlagDirectory))
            while ((entries[last]->flags & IsoFlagMultiExtent) && last + 1 < entries.size() &&
                   !(entries[last + 1]->flags & IsoFlagDirectory) &&
                   std::strcmp(entries[last + 1]->identifier, first->identifier) == 0)
                ++last;
        if (last == i) continue;
        // With three records of one name at i = 0, last is 2: three parts are stored, records 1
        // and 2 are freed, and the loop resumes at 3. Record 0 stays alive because the pending
        // entry points to it.
        for (size_t k = i; k <= last; ++k) {
            uint64_t position = static_cast<uint64_t>(info.logicalBlockSize) * entries[k]->extentLocation;
            children.back().parts.push_back({position, entries[k]->dataLength});
            if (k > i) delete entries[k];
        }
        i = last;
    }
    // Pushed in reverse so that the first entry is popped first and disc order is kept.
    for (size_t i = children.size(); i-- > 0;) stack->push_back(children[i]);
}

void RunISO9660Parser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result) {
    ISO9660Parser parser(volume, cancel, sink);
    parser.Build(result);
}
