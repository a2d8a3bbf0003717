#include "ScanFile.h"

#include <cstring>
#include <deque>
#include <unordered_map>

#include "FileNode.h"
#include "IRecover.h"
#include "KVArchive.h"
#include "PartProperty.h"
#include "Partition.h"
#include "filesystems/hfsplus/HFSPlusPartition.h"

namespace {

const uint32_t kRootParent = 0xFFFFFFFFu;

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
    FileNode* loaded = new FileNode();
    loaded->Serialize(ar);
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
}

void CRecoverScanResult::Load(KVArchive& ar) {
    char tag[4];
    if (!ReadTag(ar, tag) || !IsTag(tag, "RCVY")) return;
    RCVY header;
    header.Serialize(ar);
    if (ar.Failed()) return;
    const uint64_t total = header.nodeCount;
    uint64_t read = 0;

    if (!ReadTag(ar, tag)) return;
    while (IsTag(tag, "RCPT")) {
        HFSPlusPartition* volume = new HFSPlusPartition();
        volume->Serialize(ar);
        if (ar.Failed()) {
            volume->Release();
            return;
        }
        FileNode* root = nullptr;
        // Record ids count within one root section only.
        std::unordered_map<uint32_t, FileNode*> byId;
        // New children go to the end of their parent's list without walking it.
        std::unordered_map<FileNode*, FileNode*> lastChild;
        bool more = ReadTag(ar, tag);
        if (more && IsTag(tag, "RCFL")) {
            RCFL record;
            record.Serialize(ar);
            if (record.node) {
                ReportRecords(sink, read, total);
                ++read;
                root = record.node;
                root->volume = volume;
                byId[record.id] = root;
            }
            while (root) {
                more = ReadTag(ar, tag);
                if (!more || !IsTag(tag, "RCFL")) break;
                record = RCFL();
                record.Serialize(ar);
                if (!record.node) {
                    more = false;
                    break;
                }
                ReportRecords(sink, read, total);
                ++read;
                FileNode* node = record.node;
                node->volume = volume;
                auto parent = byId.find(record.parentId);
                if (parent == byId.end()) {
                    // Nothing in this section can reach it.
                    node->Release();
                    continue;
                }
                FileNode* p = parent->second;
                auto last = lastChild.find(p);
                if (last == lastChild.end()) {
                    p->AddChild(node);
                } else {
                    last->second->nextSibling = node;
                    node->parent = p;
                }
                lastChild[p] = node;
                byId[record.id] = node;
            }
        }
        if (root) roots.push_back(root);
        else volume->Release();
        if (!more) return;
    }
}
