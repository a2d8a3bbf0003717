#include "ScanFile.h"

#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "FileNode.h"
#include "FileSystemDescriptor.h"
#include "IRecover.h"
#include "KVArchive.h"
#include "PartProperty.h"
#include "Partition.h"

namespace {

const uint32_t kRootParent = 0xFFFFFFFFu;
const char* const kUnreadableTag = "RCUS";

bool Cancelled(const char* cancel) { return cancel && *cancel != 0; }

void WriteTag(KVArchive& ar, const char* tag) { ar.WriteBytes(tag, 4); }

// A node count of 0 or one that the file does not keep to still gives a percentage.
void ReportRecords(IRecoverSink* sink, uint64_t done, uint64_t total) {
    if (!sink) return;
    double percent = total == 0 ? 0.0 : static_cast<double>(done) * 100.0 / static_cast<double>(total);
    if (!(percent >= 0.0)) percent = 0.0;
    if (percent > 100.0) percent = 100.0;
    sink->OnProgress(percent);
}

bool ReadTag(KVArchive& ar, char tag[4]) {
    std::memset(tag, 0, 4);
    return ar.ReadBytes(tag, 4) == 4;
}

bool IsTag(const char tag[4], const char* name) { return std::memcmp(tag, name, 4) == 0; }

}  // namespace

void RCVY::Serialize(KVArchive& ar) {
    if (ar.IsStoring()) ar.PutU32(rootCount).PutU64(nodeCount);
    else ar.GetU32(&rootCount).GetU64(&nodeCount);
}

void RCFL::Serialize(KVArchive& ar) {
    if (ar.IsStoring()) {
        ar.PutU32(id).PutU32(parentId);
        if (node) node->Serialize(ar);
        return;
    }
    ar.GetU32(&id).GetU32(&parentId);
    node = nullptr;
    if (ar.Failed() || !ar.CanRead(kMinNodeRecordBytes)) return;
    FileNode* loaded = arena ? arena->NewNode() : new FileNode();
    loaded->Load(ar, arena);
    // A record cut short would point a node at the wrong bytes (its data offset
    // or extents missing): it is not handed out.
    if (ar.Failed()) {
        loaded->Release();
        return;
    }
    node = loaded;
}

void CRecoverScanResult::Save(KVArchive& ar) {
    uint64_t total = 0;
    for (FileNode* root : roots) total += CountNodes(root);
    if (total == 0) return;

    WriteTag(ar, "RCVY");
    RCVY header(static_cast<uint32_t>(roots.size()), total);
    header.Serialize(ar);

    uint64_t written = 0;
    for (FileNode* root : roots) {
        if (ar.Failed()) return;
        if (!root) continue;
        WriteTag(ar, "RCPT");
        if (root->volume) {
            root->volume->Serialize(ar);
        } else {
            PartProperty none;
            none.Serialize(ar);
        }
        WriteTag(ar, "RCFL");
        RCFL(0, kRootParent, root).Serialize(ar);
        ++written;

        std::deque<RCFL> queue;
        queue.push_back(RCFL(0, kRootParent, root));
        uint32_t n = 0;
        bool stop = false;
        while (!queue.empty() && !stop) {
            if (Cancelled(cancel) || ar.Failed()) break;
            const RCFL front = queue.front();
            ReportRecords(sink, written, total);
            for (FileNode* c = front.node->firstChild; c; c = c->nextSibling) {
                if (Cancelled(cancel) || ar.Failed()) {
                    stop = true;
                    break;
                }
                ++n;
                WriteTag(ar, "RCFL");
                RCFL record(n, front.id, c);
                record.Serialize(ar);
                ++written;
                // Children of a node that is not flagged as a directory would
                // otherwise be counted in the header and never written.
                if (c->directory || c->firstChild) queue.push_back(record);
            }
            queue.pop_front();
        }
    }
    // The unreadable sectors follow the last section, only when there were any: a
    // loader that knows no such record ends at its tag, as at any tag but "RCPT".
    if (unreadableSectors && !Cancelled(cancel) && !ar.Failed()) {
        WriteTag(ar, kUnreadableTag);
        ar.PutU64(unreadableSectors);
    }
}

namespace {

// Nodes by record id within one root section. Ids count up from 0 in the order
// the records are stored, so they index an array; an id out of that order
// (a file not written by us) is kept aside.
class RecordIndex {
public:
    void Put(uint32_t id, FileNode* node) {
        if (id == dense.size()) dense.push_back(node);
        else if (id < dense.size()) dense[id] = node;
        else sparse[id] = node;
    }
    FileNode* Find(uint32_t id) const {
        if (id < dense.size()) return dense[id];
        auto it = sparse.find(id);
        return it == sparse.end() ? nullptr : it->second;
    }

private:
    std::vector<FileNode*> dense;
    std::unordered_map<uint32_t, FileNode*> sparse;
};

void LoadSections(CRecoverScanResult* result, KVArchive& ar, NodeArena* arena) {
    IRecoverSink* sink = result->sink;
    char tag[4];
    if (!ReadTag(ar, tag) || !IsTag(tag, "RCVY")) return;
    RCVY header;
    header.Serialize(ar);
    if (ar.Failed()) return;
    const uint64_t total = header.nodeCount;
    uint64_t read = 0;

    if (!ReadTag(ar, tag)) return;
    while (IsTag(tag, "RCPT")) {
        Partition* volume = NewPlainVolume();
        volume->Serialize(ar);
        if (ar.Failed()) {
            volume->Release();
            return;
        }
        FileNode* root = nullptr;
        // Record ids count within one root section only.
        RecordIndex byId;
        // New children go to the end of their parent's list without walking it.
        std::unordered_map<FileNode*, FileNode*> lastChild;
        bool more = ReadTag(ar, tag);
        if (more && IsTag(tag, "RCFL")) {
            RCFL record;
            record.arena = arena;
            record.Serialize(ar);
            if (record.node) {
                ReportRecords(sink, read, total);
                ++read;
                root = record.node;
                root->volume = volume;
                byId.Put(record.id, root);
            }
            while (root) {
                more = ReadTag(ar, tag);
                if (!more || !IsTag(tag, "RCFL")) break;
                record = RCFL();
                record.arena = arena;
                record.Serialize(ar);
                if (!record.node) {
                    more = false;
                    break;
                }
                ReportRecords(sink, read, total);
                ++read;
                FileNode* node = record.node;
                node->volume = volume;
                FileNode* p = byId.Find(record.parentId);
                if (!p) {
                    // Nothing in this section can reach it.
                    node->Release();
                    continue;
                }
                auto last = lastChild.find(p);
                if (last == lastChild.end()) {
                    p->AddChild(node);
                } else {
                    last->second->nextSibling = node;
                    node->parent = p;
                }
                lastChild[p] = node;
                byId.Put(record.id, node);
            }
        }
        if (root) result->roots.push_back(root);
        else volume->Release();
        if (!more) return;
    }
    if (IsTag(tag, kUnreadableTag)) {
        uint64_t count = 0;
        ar.GetU64(&count);
        if (!ar.Failed()) result->unreadableSectors += count;
    }
}

}  // namespace

void CRecoverScanResult::Load(KVArchive& ar) {
    // The loaded trees' nodes, names and extents share one arena that the result keeps.
    size_t before = roots.size();
    NodeArena* arena = new NodeArena();
    LoadSections(this, ar, arena);
    if (roots.size() > before) AdoptArena(arena);
    else delete arena;
}
