/*
 * Keeps the tree of found files in memory. A node owns its name bytes and its chain of extents,
 * while its children hang on a first-child and next-sibling list that the destructor leaves to
 * DeleteTree. Nodes, extents and names lie on the heap or in a NodeArena, which hands out memory
 * from large blocks and frees it when the arena itself is destroyed, so a scan result takes its
 * trees down before its arenas. Serialize and Load must keep the same fields in the same order.
 * SectionDatas keeps runs of sectors and joins a run that continues the last one.
 */
#include "FileNode.h"

#include <cstdlib>
#include <cstring>
#include <deque>

#include "KVArchive.h"

FileNodeName::FileNodeName() : bytes(nullptr), length(0), narrow(1), pooled(0) {}

FileNodeName::~FileNodeName() { Clear(); }

// Pooled bytes belong to an arena and are just forgotten, heap bytes are freed. The narrow mark is
// kept, and Load relies on that: it sets narrow before it calls Clear.
void FileNodeName::Clear() {
    if (!pooled) std::free(bytes);
    bytes = nullptr;
    length = 0;
    pooled = 0;
}

// Builds the longer name in a new heap block, so a pooled name becomes a heap name with its first
// append. Bytes past the limit are cut: at length 65530, an append of 10 bytes takes 5. When the
// allocation fails the name stays as it was.
void FileNodeName::Append(const void* more, uint32_t n) {
    if (n == 0) return;
    // The length is 16-bit: a name never grows past what it can count.
    if (length + static_cast<uint64_t>(n) > 0xFFFF) n = 0xFFFF - length;
    if (n == 0) return;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(length + n));
    if (!block) return;
    if (length) std::memcpy(block, bytes, length);
    std::memcpy(block + length, more, n);
    // Freed after both copies, so the appended bytes may even come from this name.
    if (!pooled) std::free(bytes);
    pooled = 0;
    bytes = block;
    length = static_cast<uint16_t>(length + n);
}

void FileNodeName::Serialize(KVArchive& ar) {
    if (ar.IsStoring()) {
        ar.PutU16(length).PutU8(narrow);
        if (length) ar.WriteBytes(bytes, length);
        return;
    }
    Load(ar, nullptr);
}

// Expects an empty name, since a stored length of zero returns before anything is replaced. The
// bytes go to a new block first, and a short read leaves the old bytes in place.
void FileNodeName::Load(KVArchive& ar, NodeArena* arena) {
    uint16_t n = 0;
    uint8_t isNarrow = narrow;
    ar.GetU16(&n).GetU8(&isNarrow);
    if (ar.Failed()) return;
    narrow = isNarrow;
    if (n == 0 || !ar.CanRead(n)) return;
    NodeArena::Mark mark{0, 0};
    // Taken before the allocation, so that a short read can give the bytes back to the arena.
    if (arena) mark = arena->GetMark();
    uint8_t* block = static_cast<uint8_t*>(arena ? arena->Allocate(n, 1) : nullptr);
    // Remembers which allocator served the block: it decides how the block is given back and
    // whether the name is pooled.
    bool fromArena = block != nullptr;
    if (!block) block = static_cast<uint8_t*>(std::malloc(n));
    if (!block) return;
    if (ar.ReadBytes(block, n) != n) {
        if (fromArena) arena->Rewind(mark);
        else std::free(block);
        return;
    }
    Clear();
    bytes = block;
    length = n;
    pooled = fromArena ? 1 : 0;
}

FileDataList::FileDataList() : start(0), length(0), next(nullptr) {}
FileDataList::FileDataList(uint64_t start, uint64_t length) : start(start), length(length), next(nullptr) {}

void FileDataList::Serialize(KVArchive& ar) {
    if (ar.IsStoring()) ar.PutU64(start).PutU64(length);
    else ar.GetU64(&start).GetU64(&length);
}

int32_t FileDataList::GetCount() {
    int32_t n = 0;
    for (FileDataList* e = this; e; e = e->next) ++n;
    return n;
}

uint64_t FileDataList::GetTotalLength() {
    uint64_t total = 0;
    for (FileDataList* e = this; e; e = e->next) total += e->length;
    return total;
}

// The next link is read before Release, which may destroy the entry that holds it.
void FileDataList::DeleteChain(FileDataList** head) {
    if (!head) return;
    FileDataList* e = *head;
    while (e) {
        FileDataList* next = e->next;
        e->Release();
        e = next;
    }
    *head = nullptr;
}

// Treats the chain as one continuous run of bytes. With extents of 100 and 50 bytes, offset 120
// gives the second extent and 20 within it; offset 150 is past the end and gives false, with the
// outputs untouched.
bool FileDataList::FindExtent(uint64_t offset, FileDataList** found, uint64_t* within) {
    uint64_t position = 0;
    for (FileDataList* e = this; e; e = e->next) {
        // Comparing the difference with the length avoids position + length, which could overflow.
        if (offset >= position && offset - position < e->length) {
            if (found) *found = e;
            if (within) *within = offset - position;
            return true;
        }
        position += e->length;
    }
    return false;
}

FileNode::FileNode()
    : deleted(0), flag(1), directory(0), size(0), created(0), modified(0), accessed(0), depth(1), id(0), parentId(0),
      dataOffset(0), extents(nullptr), volume(nullptr), firstChild(nullptr), nextSibling(nullptr), parent(nullptr) {}

namespace {

// The flag's low three bits keep their own meaning; the upper five hold the log2 of the
// compression unit, 0 for none.
const uint32_t FlagUnitShift = 3;

}  // namespace

// Refuses a size outside the limits or not a power of two and then leaves the flag alone. A unit
// of 4096, where the limits admit it, has log2 12 and turns a flag of 1 into 1 + 12 * 8 = 97.
bool SetCompressionUnit(FileNode* node, uint64_t unitBytes) {
    if (!node || unitBytes < kSmallestCompressionUnit || unitBytes > kLargestCompressionUnit) return false;
    // A power of two has one bit set, so 4096 & 4095 is 0, while 6144 & 6143 leaves 4096.
    if (unitBytes & (unitBytes - 1)) return false;
    uint32_t log2 = 0;
    while ((uint64_t(1) << log2) < unitBytes) ++log2;
    node->flag = static_cast<uint8_t>((node->flag & ((1u << FlagUnitShift) - 1)) | (log2 << FlagUnitShift));
    return true;
}

// The limits are tested again because the flag may have been loaded from a file and hold any
// value. A flag of 97 gives 97 >> 3 = 12, hence 4096.
uint32_t CompressionUnitOf(const FileNode* node) {
    uint32_t log2 = node ? node->flag >> FlagUnitShift : 0;
    uint32_t unit = log2 < 32 ? 1u << log2 : 0;
    return log2 && unit >= kSmallestCompressionUnit && unit <= kLargestCompressionUnit ? unit : 0;
}

FileNode::~FileNode() { FileDataList::DeleteChain(&extents); }

// Appends at the tail, so the cost grows with the number of children. The walk also finds a child
// that is already listed; linking it again would close the list into a ring.
void FileNode::AddChild(FileNode* child) {
    if (!child) return;
    if (!firstChild) {
        firstChild = child;
        child->parent = this;
        return;
    }
    FileNode* last = firstChild;
    for (;;) {
        if (last == child) return;
        if (!last->nextSibling) break;
        last = last->nextSibling;
    }
    last->nextSibling = child;
    child->parent = this;
}

void FileNode::RemoveFirstChild() {
    FileNode* child = firstChild;
    if (!child) return;
    firstChild = child->nextSibling;
    // The links are cleared before Release, so a child that someone else still holds does not
    // point into this list.
    child->nextSibling = nullptr;
    child->parent = nullptr;
    child->Release();
}

void FileNode::RemoveChild(FileNode* child) {
    if (!firstChild || !child) return;
    if (firstChild == child) {
        RemoveFirstChild();
        return;
    }
    for (FileNode* prev = firstChild; prev->nextSibling; prev = prev->nextSibling) {
        if (prev->nextSibling == child) {
            prev->nextSibling = child->nextSibling;
            child->nextSibling = nullptr;
            child->parent = nullptr;
            child->Release();
            return;
        }
    }
}

void FileNode::Serialize(KVArchive& ar) {
    if (ar.IsStoring()) {
        name.Serialize(ar);
        ar.PutU8(deleted).PutU8(flag).PutU8(directory);
        ar.PutU64(size).PutU64(created).PutU64(modified).PutU64(accessed);
        ar.PutU64(id).PutU64(parentId).PutU64(dataOffset).PutU64(depth);
        uint32_t count = extents ? static_cast<uint32_t>(extents->GetCount()) : 0;
        ar.PutU32(count);
        for (FileDataList* e = extents; e; e = e->next) e->Serialize(ar);
        return;
    }
    Load(ar, nullptr);
}

// Expects a fresh node. A getter that fails leaves its field as it was, so the caller must ask the
// archive whether it failed before trusting the node.
void FileNode::Load(KVArchive& ar, NodeArena* arena) {
    name.Load(ar, arena);
    ar.GetU8(&deleted).GetU8(&flag).GetU8(&directory);
    ar.GetU64(&size).GetU64(&created).GetU64(&modified).GetU64(&accessed);
    ar.GetU64(&id).GetU64(&parentId).GetU64(&dataOffset).GetU64(&depth);
    uint32_t count = 0;
    ar.GetU32(&count);
    if (ar.Failed() || count == 0) return;
    // Each extent record is 16 bytes: a count the file cannot hold is refused before anything is made.
    if (!ar.CanRead(static_cast<uint64_t>(count) * 16)) return;
    FileDataList::DeleteChain(&extents);
    // Points at the link to fill next, which treats the first extent like the others and keeps the
    // stored order.
    FileDataList** tail = &extents;
    for (uint32_t i = 0; i < count; ++i) {
        FileDataList* e = arena ? arena->NewExtent(0, 0) : new FileDataList();
        e->Serialize(ar);
        *tail = e;
        // The extent is already linked when the failure is tested, so the node's destructor
        // releases it too.
        tail = &e->next;
        if (ar.Failed()) break;
    }
}

// Works through a queue instead of recursion, so a deep tree cannot exhaust the stack. A node's
// children are queued before it is released, as their links are read from live nodes. Siblings of
// the root are not followed.
void DeleteTree(FileNode** root) {
    if (!root || !*root) return;
    std::deque<FileNode*> queue;
    queue.push_back(*root);
    while (!queue.empty()) {
        FileNode* n = queue.front();
        queue.pop_front();
        for (FileNode* c = n->firstChild; c; c = c->nextSibling) queue.push_back(c);
        n->Release();
    }
    *root = nullptr;
}

uint64_t CountNodes(FileNode* root) {
    if (!root) return 0;
    uint64_t count = 0;
    std::deque<FileNode*> queue;
    queue.push_back(root);
    while (!queue.empty()) {
        FileNode* n = queue.front();
        queue.pop_front();
        ++count;
        for (FileNode* c = n->firstChild; c; c = c->nextSibling) queue.push_back(c);
    }
    return count;
}

SectionDatas::SectionDatas() : total(0) {}
SectionDatas::~SectionDatas() {}

// Compares with the last extent alone, so ranges should come in ascending order to merge. Adding 8
// sectors at 100 and 8 at 108 gives one extent of 16; 8 more at 200 start a second.
void SectionDatas::AddRange(uint64_t first, uint32_t count) {
    if (total == 0) {
        total += count;
        extents.push_back(SectionData{first, count});
        return;
    }
    if (extents.empty()) return;
    total += count;
    SectionData& last = extents.back();
    // A merged extent never wraps its 32-bit count: past that limit a new one starts.
    if (last.first + last.count == first && static_cast<uint64_t>(last.count) + count <= 0xFFFFFFFFull) {
        last.count += count;
    } else {
        extents.push_back(SectionData{first, count});
    }
}

// Cuts a 64-bit count into pieces an extent can hold. A count of 0x180000000 gives three pieces of
// 0x80000000, which stay three extents because two together exceed 32 bits.
void SectionDatas::AddRange64(uint64_t first, uint64_t count) {
    while (count > 0) {
        uint32_t part = count > 0x80000000ull ? 0x80000000u : static_cast<uint32_t>(count);
        AddRange(first, part);
        first += part;
        count -= part;
    }
}

bool SectionDatas::Contains(uint64_t sector) {
    for (const SectionData& e : extents)
        if (sector >= e.first && sector - e.first < e.count) return true;
    return false;
}

CRecoverScanResult::CRecoverScanResult(const char*, IRecoverSink* sink)
    : cancel(nullptr), sink(sink), unreadableSectors(0) {}

CRecoverScanResult::~CRecoverScanResult() {
    for (FileNode*& root : roots) DeleteTree(&root);
    roots.clear();
    // Only now: the trees' nodes, names and extents may lie in these.
    for (NodeArena* arena : arenas) delete arena;
    arenas.clear();
}

// Takes ownership: the arena is deleted with the result, so it must come from new and be adopted
// once.
void CRecoverScanResult::AdoptArena(NodeArena* arena) {
    if (arena) arenas.push_back(arena);
}

namespace {

// A node and an extent whose memory belongs to a NodeArena: destroying them
// (Release, delete) runs their destructors and gives nothing to the allocator.
class ArenaFileNode final : public FileNode {
public:
    // With a virtual destructor, a delete through a base pointer also ends up here, so arena and
    // heap nodes are released alike.
    static void operator delete(void*) noexcept {}
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

class ArenaDataList final : public FileDataList {
public:
    ArenaDataList(uint64_t start, uint64_t length) : FileDataList(start, length) {}
    static void operator delete(void*) noexcept {}
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

const size_t FirstBlockBytes = 16 * 1024;
const size_t MaxBlockBytes = 1024 * 1024;

// The alignment must be a power of two: 13 aligned to 8 is 20 & ~7 = 16.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

}  // namespace

NodeArena::NodeArena() : current(0) {}

NodeArena::~NodeArena() {
    for (Block& b : blocks) std::free(b.base);
}

void* NodeArena::Allocate(size_t size, size_t alignment) {
    if (current < blocks.size()) {
        Block& b = blocks[current];
        size_t at = AlignUp(b.used, alignment);
        // The first test guards the subtraction, which would wrap when aligning steps past the
        // block's end.
        if (at <= b.size && size <= b.size - at) {
            b.used = at + size;
            return b.base + at;
        }
    }
    return AllocateSlow(size, alignment);
}

// Leaves the rest of the current block unused and moves on. New blocks double from 16 KB up to 1
// MB, and a larger request gets a block of its own size plus the alignment.
void* NodeArena::AllocateSlow(size_t size, size_t alignment) {
    // Blocks given back by a rewind are used again before new ones are taken.
    while (current + 1 < blocks.size()) {
        Block& next = blocks[++current];
        // Rewind leaves the counts of later blocks stale, so they are reset on entry.
        next.used = 0;
        size_t at = AlignUp(0, alignment);
        if (size <= next.size - at) {
            next.used = at + size;
            return next.base + at;
        }
    }
    size_t bytes = blocks.empty() ? FirstBlockBytes : blocks.back().size * 2;
    if (bytes > MaxBlockBytes) bytes = MaxBlockBytes;
    if (bytes < size + alignment) bytes = size + alignment;
    uint8_t* base = static_cast<uint8_t*>(std::malloc(bytes));
    if (!base) return nullptr;
    blocks.push_back(Block{base, bytes, 0});
    current = blocks.size() - 1;
    // malloc's alignment covers every object made here.
    blocks[current].used = size;
    return base;
}

// Falls back to a heap node when the arena has no memory; callers need not know which they got.
FileNode* NodeArena::NewNode() {
    void* place = Allocate(sizeof(ArenaFileNode), alignof(ArenaFileNode));
    if (!place) return new FileNode();
    return new (place) ArenaFileNode();
}

FileDataList* NodeArena::NewExtent(uint64_t start, uint64_t length) {
    void* place = Allocate(sizeof(ArenaDataList), alignof(ArenaDataList));
    if (!place) return new FileDataList(start, length);
    return new (place) ArenaDataList(start, length);
}

// The bytes must not be the name's own, because Clear may free them before they are copied.
void NodeArena::SetName(FileNodeName* name, const void* bytes, uint32_t n) {
    if (!name) return;
    name->Clear();
    if (n == 0) return;
    if (n > 0xFFFF) n = 0xFFFF;
    void* place = Allocate(n, 1);
    if (!place) {
        name->Append(bytes, n);
        return;
    }
    std::memcpy(place, bytes, n);
    name->bytes = static_cast<uint8_t*>(place);
    name->length = static_cast<uint16_t>(n);
    name->pooled = 1;
}

NodeArena::Mark NodeArena::GetMark() const {
    if (blocks.empty()) return Mark{0, 0};
    return Mark{current, blocks[current].used};
}

// Runs no destructors, so objects made since the mark must no longer be in use. Marks are to be
// used newest first; the blocks stay reserved.
void NodeArena::Rewind(const Mark& mark) {
    if (blocks.empty() || mark.block > current) return;
    current = mark.block;
    blocks[current].used = mark.used;
}

uint64_t NodeArena::BytesUsed() const {
    uint64_t n = 0;
    // Stops at the current block, as later ones may hold counts from before a rewind.
    for (size_t i = 0; i < blocks.size() && i <= current; ++i) n += blocks[i].used;
    return n;
}

uint64_t NodeArena::BytesReserved() const {
    uint64_t n = 0;
    for (const Block& b : blocks) n += b.size;
    return n;
}

void CRecoverScanResult::Serialize(KVArchive& ar) {
    if (ar.IsStoring()) Save(ar);
    else Load(ar);
}
