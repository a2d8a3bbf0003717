#pragma once
// Walking found-file trees in tests: paths, lookups and the bytes a node names.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "File.h"
#include "varnis/IRecover.h"
#include "PartitionManager.h"

namespace testsupport {

// The node's name as UTF-8 (narrow names are taken as they are; a trailing NUL is dropped).
inline std::string NodeName(const FileNode* n) {
    std::string out;
    if (n->name.narrow) {
        out.assign(reinterpret_cast<const char*>(n->name.bytes), n->name.length);
    } else {
        for (uint32_t i = 0; i + 1 < n->name.length; i += 2) {
            uint32_t c = n->name.bytes[i] | (n->name.bytes[i + 1] << 8);
            uint32_t next = i + 3 < n->name.length ? n->name.bytes[i + 2] | (n->name.bytes[i + 3] << 8) : 0;
            if (c >= 0xD800 && c < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                i += 2;
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x80) out += static_cast<char>(c);
            else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

// Every node below root by its path ("dir/sub/file"); the root itself is not listed.
inline std::map<std::string, FileNode*> NodesByPath(FileNode* root) {
    std::map<std::string, FileNode*> out;
    std::vector<std::pair<FileNode*, std::string>> stack;
    for (FileNode* c = root->firstChild; c; c = c->nextSibling) stack.push_back({c, NodeName(c)});
    while (!stack.empty()) {
        auto top = stack.back();
        stack.pop_back();
        out[top.second] = top.first;
        for (FileNode* c = top.first->firstChild; c; c = c->nextSibling)
            stack.push_back({c, top.second + "/" + NodeName(c)});
    }
    return out;
}

// The node's bytes read straight from its volume (data offset or extent chain).
inline std::vector<uint8_t> NodeBytes(FileNode* n) {
    std::vector<uint8_t> out;
    auto readRange = [&](uint64_t start, uint64_t length) {
        uint64_t first = start / 512 * 512;
        uint64_t span = (start + length + 511) / 512 * 512 - first;
        std::vector<uint8_t> buffer(span, 0);
        n->volume->ReadSectors(first / 512, buffer.data(), static_cast<uint32_t>(span), nullptr);
        out.insert(out.end(), buffer.begin() + (start - first), buffer.begin() + (start - first) + length);
    };
    if (n->extents) {
        for (FileDataList* e = n->extents; e && out.size() < n->size; e = e->next) {
            uint64_t take = e->length < n->size - out.size() ? e->length : n->size - out.size();
            readRange(e->start, take);
        }
    } else if (n->size) {
        readRange(n->dataOffset, n->size);
    }
    return out;
}

// A volume of the given type over a whole image file, made as the partition manager makes volumes.
inline Partition* OpenVolume(const std::string& path, uint32_t type) {
    WindowsFile* f = OpenWindowsFile(path, false);
    if (!f) return nullptr;
    uint64_t size = 0;
    f->GetSize(&size);
    f->Release();
    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty("part1", path, 0, size, type, 0), &volume);
    return volume;
}

}  // namespace testsupport
