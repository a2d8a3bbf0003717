/*
 * Links loose nodes into a folder tree by parent id, filters found files through the current sink,
 * and decodes names, numbers, times and byte patterns. Tree assembly first builds a sorted id
 * index, then appends directories and files to the parents found in it, and cuts parent cycles
 * only after those appends, because the appender caches each parent's last child. Nodes without a
 * usable parent end in a $LostFile folder (BuildTree) or directly under the given root
 * (BuildOrphanTree). Pruning is a separate pass over a finished tree.
 */
#include "ScanHelpers.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <utility>
#include <unordered_map>

#include "FileSystemDescriptor.h"
#include "IRecover.h"
#include "Progress.h"

IRecoverSink* CurrentSink = nullptr;

// On true the node stays with the caller. On false there is no node left to use: a refused file
// has been released and the caller's pointer cleared.
bool AcceptFoundFile(FileNode** node) {
    if (!node || !*node) return false;
    IRecoverSink* sink = CurrentSink;
    if (!sink) return true;
    // Directories skip the filter and do not reach OnFileAccepted, so the sink hears of files
    // only.
    if ((*node)->directory) return true;
    if (sink->Filter(*node)) {
        sink->OnFileAccepted();
        return true;
    }
    (*node)->Release();
    *node = nullptr;
    return false;
}

bool DecodeUtf8(const uint8_t* s, uint32_t n, std::vector<uint8_t>* utf16) {
    std::vector<uint8_t> out;
    // An upper bound on the output: an ASCII byte becomes two bytes, and a four-byte sequence
    // becomes a surrogate pair of four.
    out.reserve(2u * n);
    for (uint32_t i = 0; i < n;) {
        uint32_t c = s[i];
        uint32_t more;
        uint32_t low = 0x80, high = 0xBF;  // the bounds of the second byte
        if (c < 0x80) more = 0;
        else if (c >= 0xC2 && c <= 0xDF) more = 1, c &= 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            // After E0 a second byte below A0 would encode a value under U+0800, which has a
            // shorter form; after ED one above 9F would give a surrogate, U+D800 to U+DFFF.
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
            c &= 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            // F0 90 starts the values from U+10000, and F4 8F is the last pair of leading bytes
            // within U+10FFFF.
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
            c &= 0x07;
        } else {
            return false;
        }
        // Since i < n the subtraction cannot wrap, and the test keeps s[i + k] below within the
        // input.
        if (n - i - 1 < more) return false;
        for (uint32_t k = 1; k <= more; ++k) {
            uint8_t b = s[i + k];
            if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return false;
            c = (c << 6) | (b & 0x3F);
        }
        i += 1 + more;
        // Example: U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give the lead D83D and its
        // low ten bits 0x200 give the trail DE00. The lead is written here, the trail by the
        // shared code below.
        if (c >= 0x10000) {
            c -= 0x10000;
            uint32_t lead = 0xD800 | (c >> 10), trail = 0xDC00 | (c & 0x3FF);
            out.push_back(static_cast<uint8_t>(lead));
            out.push_back(static_cast<uint8_t>(lead >> 8));
            c = trail;
        }
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    // The output is replaced only on success, so a caller's vector keeps its old contents when
    // decoding fails.
    utf16->swap(out);
    return true;
}

void SetUtf8Name(FileNodeName* name, const void* bytes, uint32_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(bytes);
    std::vector<uint8_t> wide;
    // An empty name counts as ASCII here and so stays narrow.
    bool ascii = std::all_of(s, s + n, [](uint8_t b) { return b < 0x80; });
    if (!ascii && DecodeUtf8(s, n, &wide)) {
        name->narrow = 0;
        // The length is in bytes, two for each UTF-16 unit.
        name->Append(wide.data(), static_cast<uint32_t>(wide.size()));
        return;
    }
    name->narrow = 1;
    name->Append(s, n);
}

namespace {

void Report(TreeProgressCallback callback, void* user, const ProgressStages& stages, int stage, double p) {
    if (callback) callback(stages.MapPercent(stage, p), user);
}

// Appends to a parent's child list without rescanning it: tails[parent] is its
// last child. Bulk assembly appends each node once, so AddChild's duplicate
// check is not needed and a flat folder of a million entries stays linear.
class ChildAppender {
public:
    // The child's own nextSibling is not touched, so the child must not be in another list when it
    // is appended.
    void Append(FileNode* parent, FileNode* child) {
        FileNode*& last = tails[parent];
        if (!last) {
            // A parent met for the first time may already have children. Its list is walked once
            // to find the end, and later appends start from the cached tail.
            last = parent->firstChild;
            while (last && last->nextSibling) last = last->nextSibling;
        }
        if (last) last->nextSibling = child;
        else parent->firstChild = child;
        child->parent = parent;
        last = child;
    }

private:
    std::unordered_map<FileNode*, FileNode*> tails;
};

// Directories by id, sorted once: lookups are binary searches over one array,
// and walking it visits the ids in ascending order.
class DirectoryIndex {
public:
    struct Entry {
        uint64_t id;
        FileNode* node;
    };
    static const size_t npos = static_cast<size_t>(-1);

    // Registers the directories in list order. Of two with one id the one
    // registered first stays, unless it is deleted and the later one is not:
    // then the later one takes its place and the deleted one is destroyed.
    // Returns the directories that were not registered, in list order.
    std::vector<FileNode*> Register(const std::vector<FileNode*>& directories) {
        struct Item {
            uint64_t id;
            size_t index;
            FileNode* node;
        };
        std::vector<Item> items;
        items.reserve(directories.size());
        for (size_t i = 0; i < directories.size(); ++i)
            if (directories[i]) items.push_back(Item{directories[i]->id, i, directories[i]});
        // std::sort does not keep equal items in order, so the list index breaks ties and the
        // first registered of an id comes first.
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.id != b.id ? a.id < b.id : a.index < b.index;
        });
        std::vector<std::pair<size_t, FileNode*>> left;
        // One spare place, for the root that BuildTree may have to add.
        entries.reserve(items.size() + 1);
        for (size_t i = 0; i < items.size();) {
            FileNode* kept = items[i].node;
            size_t j = i + 1;
            for (; j < items.size() && items[j].id == items[i].id; ++j) {
                FileNode* later = items[j].node;
                // The kept node listed again is skipped; otherwise it would be both registered and
                // returned as left over.
                if (later == kept) continue;
                // Example: id 5 comes as A (deleted), B and C (both not deleted). A is released, B
                // takes its place, and C goes to the left-over list.
                if (kept->deleted && !later->deleted) {
                    kept->Release();
                    kept = later;
                } else {
                    left.push_back(std::make_pair(items[j].index, later));
                }
            }
            // Ids are pushed in ascending order and once each, which the binary searches in
            // Position and Add rely on.
            entries.push_back(Entry{items[i].id, kept});
            i = j;
        }
        // Collected by id, the leftovers go back to list order here; their indexes differ, so the
        // pointers never decide.
        std::sort(left.begin(), left.end());
        std::vector<FileNode*> out;
        out.reserve(left.size());
        for (auto& l : left) out.push_back(l.second);
        return out;
    }

    size_t Position(uint64_t id) const {
        auto it = std::lower_bound(entries.begin(), entries.end(), id,
                                   [](const Entry& e, uint64_t v) { return e.id < v; });
        // lower_bound gives the first entry not below the id, which may belong to a larger id,
        // hence the comparison.
        return it != entries.end() && it->id == id ? static_cast<size_t>(it - entries.begin()) : npos;
    }
    FileNode* Find(uint64_t id) const {
        size_t at = Position(id);
        return at == npos ? nullptr : entries[at].node;
    }
    void Add(uint64_t id, FileNode* node) {
        auto it = std::lower_bound(entries.begin(), entries.end(), id,
                                   [](const Entry& e, uint64_t v) { return e.id < v; });
        // Inserting in place keeps the order but shifts later entries, so positions and references
        // taken earlier no longer hold.
        entries.insert(it, Entry{id, node});
    }

    std::vector<Entry> entries;
};

// The node must have a parent, as it is read unchecked; CutParentCycles calls this only from a
// loop that tests it.
void Unlink(FileNode* node) {
    FileNode* parent = node->parent;
    if (parent->firstChild == node) {
        parent->firstChild = node->nextSibling;
    } else {
        FileNode* prev = parent->firstChild;
        while (prev && prev->nextSibling != node) prev = prev->nextSibling;
        if (prev) prev->nextSibling = node->nextSibling;
    }
    node->nextSibling = nullptr;
    node->parent = nullptr;
}

// Directories whose parent ids form a cycle are linked to one another and hang
// off nothing. Each directory is walked up once; where a walk meets itself the
// cycle is cut at that directory, which is returned with everything below it.
// Run after the last append through a ChildAppender whose tails could go stale.
std::vector<FileNode*> CutParentCycles(const DirectoryIndex& index) {
    std::vector<FileNode*> cut;
    // Zero means not visited, which is why the walks are numbered from k + 1.
    std::vector<size_t> walkOf(index.entries.size(), 0);
    for (size_t k = 0; k < index.entries.size(); ++k) {
        size_t walk = k + 1;
        size_t at = k;
        for (FileNode* x = index.entries[k].node; x->parent;) {
            size_t& seen = walkOf[at];
            // Meeting the walk's own number closes a cycle. Example: 5 and 7 name each other as
            // parent; the walk from 5 marks 5 and 7, returns to 5 and unlinks it from 7, while 7
            // stays a child of 5.
            if (seen == walk) {
                Unlink(x);
                cut.push_back(x);
                break;
            }
            // A number from an earlier walk means that everything further up has been followed
            // already, so the marking steps stay linear in the number of directories.
            if (seen) break;
            seen = walk;
            x = x->parent;
            at = index.Position(x->id);
            // A parent that is not one of the registered directories was linked
            // by someone else and cannot be part of a cycle made here.
            if (at == DirectoryIndex::npos || index.entries[at].node != x) break;
        }
    }
    return cut;
}

}  // namespace

// Returns the directory registered under rootId, or a new one. The lost folder receives duplicates
// first, then directories without a parent, those cut from cycles, and last the files without a
// parent.
FileNode* BuildTree(const std::vector<FileNode*>& directories, const std::vector<FileNode*>& files, uint64_t rootId,
                    void* user, TreeProgressCallback callback) {
    ProgressStages stages;
    BuildProgressStages(&stages, 33, 66, 85, 0);
    std::vector<FileNode*> orphans;

    for (size_t i = 0; callback && i < directories.size(); ++i)
        Report(callback, user, stages, 0, i * 100.0 / directories.size());
    DirectoryIndex byId;
    std::vector<FileNode*> lost = byId.Register(directories);
    FileNode* root = byId.Find(rootId);
    // The made-up root goes into the index too, so that nodes whose parentId is rootId find it.
    if (!root) {
        root = new FileNode();
        root->directory = 1;
        root->id = rootId;
        byId.Add(rootId, root);
    }

    ChildAppender appender;
    size_t count = byId.entries.size();
    for (size_t k = 0; k < count; ++k) {
        Report(callback, user, stages, 1, k * 100.0 / count);
        const DirectoryIndex::Entry& entry = byId.entries[k];
        // The root is not linked to a parent, whatever its parentId says.
        if (entry.id == rootId) continue;
        FileNode* d = entry.node;
        // A directory that names itself as parent counts as having none; appending it would make
        // it its own child.
        FileNode* parent = d->parentId != d->id ? byId.Find(d->parentId) : nullptr;
        if (parent) appender.Append(parent, d);
        else lost.push_back(d);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        Report(callback, user, stages, 2, i * 100.0 / files.size());
        FileNode* f = files[i];
        if (!f) continue;
        // The lookup finds the one directory kept for an id, so files hang below that one and not
        // below a duplicate in the lost folder.
        FileNode* parent = byId.Find(f->parentId);
        if (parent) appender.Append(parent, f);
        else orphans.push_back(f);
    }
    std::vector<FileNode*> cycles = CutParentCycles(byId);
    lost.insert(lost.end(), cycles.begin(), cycles.end());

    FileNode* lostFolder = new FileNode();
    lostFolder->name.Append("$LostFile", 9);
    lostFolder->directory = 1;
    lostFolder->deleted = 1;
    ChildAppender lostAppender;
    for (size_t i = 0; i < lost.size(); ++i) {
        Report(callback, user, stages, 3, i * 100.0 / lost.size());
        lostAppender.Append(lostFolder, lost[i]);
    }
    for (FileNode* f : orphans) lostAppender.Append(lostFolder, f);
    // The cached tail of the root still holds after the cuts: the root was given no parent above,
    // so no cycle made here runs through it and loses it a child.
    if (lostFolder->firstChild) appender.Append(root, lostFolder);
    else lostFolder->Release();
    return root;
}

// Unlike BuildTree this makes no folder of its own: whatever has no parent after linking becomes a
// direct child of the given root.
void BuildOrphanTree(const std::vector<FileNode*>& directories, const std::vector<FileNode*>& files, FileNode* root) {
    if (!root) return;
    DirectoryIndex byId;
    byId.Register(directories);
    ChildAppender appender;
    for (const DirectoryIndex::Entry& entry : byId.entries) {
        FileNode* d = entry.node;
        FileNode* parent = d->parentId != d->id ? byId.Find(d->parentId) : nullptr;
        if (parent) appender.Append(parent, d);
    }
    for (FileNode* f : files) {
        if (!f) continue;
        FileNode* parent = byId.Find(f->parentId);
        if (parent) appender.Append(parent, f);
    }
    // A directory cut out of a cycle has no parent now and joins the root below.
    CutParentCycles(byId);
    // A fresh appender reads the root's child list as it stands after the cuts, so new entries
    // follow the children already there.
    ChildAppender rootAppender;
    for (const DirectoryIndex::Entry& entry : byId.entries)
        if (!entry.node->parent) rootAppender.Append(root, entry.node);
    // The parent pointer set by the earlier pass tells the placed files from the rest.
    for (FileNode* f : files)
        if (f && !f->parent) rootAppender.Append(root, f);
}

// Visits children before their parent, so removals cascade. Example: for root/a/b, all empty
// directories, b goes first, which empties a, then a goes, then the root, and *root becomes null.
void PruneEmptyDirs(FileNode** root) {
    if (!root || !*root) return;
    // Each entry carries the sibling before it, so a removal never rescans a
    // child list: a folder of a million empty folders stays linear.
    struct Entry {
        FileNode* node;
        FileNode* previous;
    };
    std::vector<Entry> stack;
    // Stacks the chain of first children, the deepest on top. A parent is popped only after its
    // last child has been dealt with.
    for (FileNode* n = *root; n; n = n->firstChild) stack.push_back(Entry{n, nullptr});
    while (!stack.empty()) {
        Entry top = stack.back();
        stack.pop_back();
        FileNode* n = top.node;
        // Read before the node may be unlinked and released, since the walk continues from this
        // sibling.
        FileNode* s = n->nextSibling;
        FileNode* previous = n;
        bool isRoot = n == *root;
        if (n->directory && !n->firstChild) {
            if (!n->parent) {
                n->Release();
                *root = nullptr;
                return;
            }
            if (top.previous) top.previous->nextSibling = s;
            else n->parent->firstChild = s;
            n->nextSibling = nullptr;
            n->parent = nullptr;
            n->Release();
            // After a removal the next sibling's predecessor is the one before the removed node,
            // not the released node itself.
            previous = top.previous;
        }
        // Siblings of the starting node lie outside the tree to prune.
        if (s && !isRoot) {
            stack.push_back(Entry{s, previous});
            for (FileNode* c = s->firstChild; c; c = c->firstChild) stack.push_back(Entry{c, nullptr});
        }
    }
}

void NameRoot(int32_t type, FileNodeName* name, int32_t number) {
    if (!name) return;
    name->Clear();
    name->narrow = 1;
    const FileSystemDescriptor* row = FindFileSystem(static_cast<uint32_t>(type));
    const FileSystemCode* code = row ? row->FindCode(static_cast<uint32_t>(type)) : nullptr;
    // Without a rootName the number alone names the root: 3 gives "raw3". A rootName is used as a
    // printf pattern and may take no argument but the one int.
    const char* pattern = code && code->rootName ? code->rootName : "raw%d";
    char text[256];
    std::memset(text, 0, sizeof text);
    // snprintf cuts a longer result to 255 characters and ends it with a zero, so the strlen below
    // stays within text.
    std::snprintf(text, sizeof text, pattern, number);
    name->Append(text, static_cast<uint32_t>(std::strlen(text)));
}

// Zero is also the answer for null or more than 8 bytes. Example: the bytes 12 34 read as 0x3412
// little-endian and 0x1234 big-endian.
uint64_t ReadUN(const void* bytes, uint8_t count, bool littleEndian) {
    if (count > 8 || !bytes) return 0;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    uint64_t v = 0;
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t byte = littleEndian ? b[i] : b[count - 1 - i];
        // Widened before the shift, because shifts up to 56 do not fit an int.
        v |= static_cast<uint64_t>(byte) << (8 * i);
    }
    return v;
}

namespace {

// A little-endian number on a little-endian machine is its bytes as they stand.
template <class T>
T ReadNative(const void* bytes, bool littleEndian) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // memcpy permits unaligned addresses. A null pointer falls through to ReadUN, which returns 0.
    if (littleEndian && bytes) {
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
#endif
    return static_cast<T>(ReadUN(bytes, sizeof(T), littleEndian));
}

}  // namespace

uint16_t ReadU16(const void* bytes, bool littleEndian) { return ReadNative<uint16_t>(bytes, littleEndian); }
uint32_t ReadU32(const void* bytes, bool littleEndian) { return ReadNative<uint32_t>(bytes, littleEndian); }
uint64_t ReadU64(const void* bytes, bool littleEndian) { return ReadNative<uint64_t>(bytes, littleEndian); }

// Fields out of range are replaced, not rejected. Example: date 0x5821 is 1 January 2024; time
// 0x6C3E is 13:33 with 30 two-second units, and as 60 exceeds 58 the seconds become 0.
int64_t FatDateTimeToTime(uint16_t date, uint16_t time) {
    int seconds = (time & 0x1F) * 2;
    if (seconds > 58) seconds = 0;
    int minutes = (time >> 5) & 0x3F;
    if (minutes > 59) minutes = 0;
    int hours = (time >> 11) & 0x1F;
    if (hours > 23) hours = 0;
    // Only day 0 is corrected here; mktime carries a day past the month's end over, so 31 February
    // 2024 becomes 2 March.
    int day = date & 0x1F;
    if (day == 0) day = 1;
    int month = (date >> 5) & 0x0F;
    if (month < 1 || month > 12) month = 1;
    int year = ((date >> 9) & 0x7F) + 1980;
    struct tm t;
    std::memset(&t, 0, sizeof t);
    t.tm_sec = seconds;
    t.tm_min = minutes;
    t.tm_hour = hours;
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    // The fields are taken as local time of this machine, with daylight saving not in effect.
    t.tm_isdst = 0;
#ifdef _WIN32
    return static_cast<int64_t>(_mktime64(&t));
#else
    return static_cast<int64_t>(mktime(&t));
#endif
}

// The date is the high half and the time the low half.
int64_t FatPackedTimeToTime(uint32_t v) {
    return FatDateTimeToTime(static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF));
}

// Turns 100-nanosecond units since 1601 into seconds since 1970. The subtraction is unsigned, so
// the time must not lie before 1970.
uint64_t FileTimeToTime(uint64_t t) { return (t - 116444736000000000ull) / 10000000ull; }

// Moves the epoch from 1904 to 1970; earlier times give 0 instead of wrapping.
uint32_t HfsTimeToTime(uint32_t t) { return t > 2082844800u ? t - 2082844800u : 0; }

// The table needs length + 1 entries: table[j] is the length of the longest proper prefix of the
// first j bytes that also ends them. For "abab" it is 0, 0, 0, 1, 2.
void KmpBuildTable(int32_t* table, const uint8_t* pattern, int32_t length) {
    table[0] = 0;
    if (length < 2) return;
    table[1] = 0;
    int32_t k = 0;
    for (int32_t j = 2; j <= length; ++j) {
        uint8_t c = pattern[j - 1];
        while (k > 0 && pattern[k] != c) k = table[k];
        if (pattern[k] == c) ++k;
        table[j] = k;
    }
}

// Returns the offset of the first match or -1; the table must be built from the same pattern.
int32_t KmpSearch(const char* data, int32_t dataLength, const uint8_t* pattern, int32_t patternLength,
                  const int32_t* table) {
    if (patternLength <= 0) return -1;
    int32_t matched = 0;
    int32_t j = 0;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(data);
    while (j < dataLength) {
        // Falls back to the longest prefix still matching, without moving j back. Example: "aab"
        // in "aaab" fails at j = 2 with two bytes matched, resumes with one, and matches up to j =
        // 4, giving offset 1.
        matched = table[matched];
        while (matched < patternLength && j < dataLength && pattern[matched] == d[j]) {
            ++matched;
            ++j;
        }
        // With nothing matched this byte cannot start the pattern, and without the step the loop
        // would stay on it forever.
        if (matched == 0) ++j;
        else if (matched == patternLength) return j - patternLength;
    }
    return -1;
}

bool IsExFatEntryType(const uint8_t* entry) {
    switch (entry[0]) {
        // 0x03, 0x05, 0x40 and 0x41 are 0x83, 0x85, 0xC0 and 0xC1 with the top bit, exFAT's in-use
        // flag, cleared, so deleted entries of these kinds are recognised too.
        case 0x03: case 0x05: case 0x40: case 0x41: case 0x81: case 0x82: case 0x83: case 0x85: case 0xC0: case 0xC1:
            return true;
        default:
            return false;
    }
}
