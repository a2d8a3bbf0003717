#include "ScanHelpers.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "IRecover.h"
#include "Progress.h"

IRecoverSink* CurrentSink = nullptr;

bool AcceptFoundFile(FileNode** node) {
    if (!node || !*node) return false;
    IRecoverSink* sink = CurrentSink;
    if (!sink) return true;
    if ((*node)->directory) return true;
    if (sink->Filter(*node)) {
        sink->OnFileAccepted();
        return true;
    }
    (*node)->Release();
    *node = nullptr;
    return false;
}

namespace {

void Report(TreeProgressCallback callback, void* user, const ProgressStages& stages, int stage, double p) {
    if (callback) callback(stages.MapPercent(stage, p), user);
}

// Appends to a parent's child list without rescanning it: tail[parent] is its last child.
class ChildAppender {
public:
    void Append(FileNode* parent, FileNode* child) {
        FileNode*& last = tails[parent];
        if (!last) {
            last = parent->firstChild;
            while (last && last->nextSibling) last = last->nextSibling;
        }
        if (last) last->nextSibling = child;
        else parent->firstChild = child;
        child->parent = parent;
        last = child;
    }

private:
    std::map<FileNode*, FileNode*> tails;
};

}  // namespace

FileNode* BuildTree(const std::vector<FileNode*>& directories, const std::vector<FileNode*>& files, uint64_t rootId,
                    void* user, TreeProgressCallback callback) {
    ProgressStages stages;
    BuildProgressStages(&stages, 33, 66, 85, 0);
    std::map<uint64_t, FileNode*> byId;
    std::vector<FileNode*> lost;
    std::vector<FileNode*> orphans;

    for (size_t i = 0; i < directories.size(); ++i) {
        Report(callback, user, stages, 0, i * 100.0 / directories.size());
        FileNode* d = directories[i];
        if (!d) continue;
        auto it = byId.find(d->id);
        if (it == byId.end()) {
            byId[d->id] = d;
        } else if (it->second->deleted && !d->deleted) {
            it->second->Release();
            it->second = d;
        } else {
            lost.push_back(d);
        }
    }
    if (byId.find(rootId) == byId.end()) {
        FileNode* root = new FileNode();
        root->directory = 1;
        root->id = rootId;
        byId[rootId] = root;
    }
    FileNode* root = byId[rootId];

    ChildAppender appender;
    size_t visited = 0;
    for (auto& entry : byId) {
        Report(callback, user, stages, 1, visited++ * 100.0 / byId.size());
        FileNode* d = entry.second;
        if (entry.first == rootId) continue;
        auto parent = byId.find(d->parentId);
        if (parent != byId.end() && d->parentId != d->id) appender.Append(parent->second, d);
        else lost.push_back(d);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        Report(callback, user, stages, 2, i * 100.0 / files.size());
        FileNode* f = files[i];
        if (!f) continue;
        auto parent = byId.find(f->parentId);
        if (parent != byId.end()) appender.Append(parent->second, f);
        else orphans.push_back(f);
    }

    // Directories whose parent chain never reaches the root (a cycle of parent ids)
    // would hang off nothing: they go to "$LostFile" with what they hold.
    for (auto& entry : byId) {
        FileNode* d = entry.second;
        if (d == root || !d->parent) continue;
        FileNode* top = d;
        size_t steps = 0;
        while (top->parent && top != root && steps <= byId.size()) {
            top = top->parent;
            ++steps;
        }
        if (top == root) continue;
        // d lies on or below a cycle: cut the cycle at d and list it as lost.
        FileNode* p = d->parent;
        if (p->firstChild == d) {
            p->firstChild = d->nextSibling;
        } else {
            FileNode* prev = p->firstChild;
            while (prev && prev->nextSibling != d) prev = prev->nextSibling;
            if (prev) prev->nextSibling = d->nextSibling;
        }
        d->nextSibling = nullptr;
        d->parent = nullptr;
        lost.push_back(d);
    }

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
    if (lostFolder->firstChild) appender.Append(root, lostFolder);
    else lostFolder->Release();
    return root;
}

void BuildOrphanTree(const std::vector<FileNode*>& directories, const std::vector<FileNode*>& files, FileNode* root) {
    if (!root) return;
    std::map<uint64_t, FileNode*> byId;
    for (FileNode* d : directories) {
        if (!d) continue;
        auto it = byId.find(d->id);
        if (it == byId.end()) {
            byId[d->id] = d;
        } else if (it->second->deleted && !d->deleted) {
            it->second->Release();
            it->second = d;
        }
    }
    ChildAppender appender;
    for (auto& entry : byId) {
        FileNode* d = entry.second;
        auto parent = byId.find(d->parentId);
        if (parent != byId.end() && d->parentId != d->id) {
            // Never link a directory below itself.
            FileNode* up = parent->second;
            while (up && up != d) up = up->parent;
            if (!up) appender.Append(parent->second, d);
        }
    }
    for (FileNode* f : files) {
        if (!f) continue;
        auto parent = byId.find(f->parentId);
        if (parent != byId.end()) appender.Append(parent->second, f);
    }
    for (auto& entry : byId)
        if (!entry.second->parent) appender.Append(root, entry.second);
    for (FileNode* f : files)
        if (f && !f->parent) appender.Append(root, f);
}

void PruneEmptyDirs(FileNode** root) {
    if (!root || !*root) return;
    std::vector<FileNode*> stack;
    for (FileNode* n = *root; n; n = n->firstChild) stack.push_back(n);
    while (!stack.empty()) {
        FileNode* n = stack.back();
        stack.pop_back();
        FileNode* s = n->nextSibling;
        if (n->directory && !n->firstChild) {
            if (n->parent) {
                n->parent->RemoveChild(n);
            } else {
                n->Release();
                *root = nullptr;
                return;
            }
        }
        if (s && n != *root)
            for (FileNode* c = s; c; c = c->firstChild) stack.push_back(c);
    }
}

void NameRoot(int32_t type, FileNodeName* name, int32_t number) {
    if (!name) return;
    name->Clear();
    name->narrow = 1;
    const char* pattern;
    switch (type) {
        case 0: case 1: case 2: pattern = "Fat%d"; break;
        case 3: pattern = "exFAT%d"; break;
        case 4: pattern = "NTFS%d"; break;
        case 6: pattern = "hfs%d"; break;
        case 8: pattern = "ext%d"; break;
        case 10: pattern = "iso%d"; break;
        case 12: pattern = "ufs1_%d"; break;
        case 13: pattern = "ufs2_%d"; break;
        default: pattern = "raw%d"; break;
    }
    char text[256];
    std::memset(text, 0, sizeof text);
    std::snprintf(text, sizeof text, pattern, number);
    name->Append(text, static_cast<uint32_t>(std::strlen(text)));
}

uint64_t ReadUN(const void* bytes, uint8_t count, bool littleEndian) {
    if (count > 8 || !bytes) return 0;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    uint64_t v = 0;
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t byte = littleEndian ? b[i] : b[count - 1 - i];
        v |= static_cast<uint64_t>(byte) << (8 * i);
    }
    return v;
}

uint16_t ReadU16(const void* bytes, bool littleEndian) { return static_cast<uint16_t>(ReadUN(bytes, 2, littleEndian)); }
uint32_t ReadU32(const void* bytes, bool littleEndian) { return static_cast<uint32_t>(ReadUN(bytes, 4, littleEndian)); }
uint64_t ReadU64(const void* bytes, bool littleEndian) { return ReadUN(bytes, 8, littleEndian); }

int64_t FatDateTimeToTime(uint16_t date, uint16_t time) {
    int seconds = (time & 0x1F) * 2;
    if (seconds > 58) seconds = 0;
    int minutes = (time >> 5) & 0x3F;
    if (minutes > 59) minutes = 0;
    int hours = (time >> 11) & 0x1F;
    if (hours > 23) hours = 0;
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
    t.tm_isdst = 0;
#ifdef _WIN32
    return static_cast<int64_t>(_mktime64(&t));
#else
    return static_cast<int64_t>(mktime(&t));
#endif
}

int64_t FatPackedTimeToTime(uint32_t v) {
    return FatDateTimeToTime(static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF));
}

uint64_t FileTimeToTime(uint64_t t) { return (t - 116444736000000000ull) / 10000000ull; }

uint32_t HfsTimeToTime(uint32_t t) { return t > 2082844800u ? t - 2082844800u : 0; }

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

int32_t KmpSearch(const char* data, int32_t dataLength, const uint8_t* pattern, int32_t patternLength,
                  const int32_t* table) {
    if (patternLength <= 0) return -1;
    int32_t matched = 0;
    int32_t j = 0;
    const uint8_t* d = reinterpret_cast<const uint8_t*>(data);
    while (j < dataLength) {
        matched = table[matched];
        while (matched < patternLength && j < dataLength && pattern[matched] == d[j]) {
            ++matched;
            ++j;
        }
        if (matched == 0) ++j;
        else if (matched == patternLength) return j - patternLength;
    }
    return -1;
}

bool IsExFatEntryType(const uint8_t* entry) {
    switch (entry[0]) {
        case 0x03: case 0x05: case 0x40: case 0x41: case 0x81: case 0x82: case 0x83: case 0x85: case 0xC0: case 0xC1:
            return true;
        default:
            return false;
    }
}
