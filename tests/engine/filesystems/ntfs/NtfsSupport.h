/*
 * Brings a scan result and the reference listings of an NTFS volume into forms that can be
 * compared. Walk and ReadFls build the same kind of key, a slash-separated UTF-8 path with a tab
 * and a star appended when the item is deleted, so their sets can be matched directly. ReadRef
 * gives the expected facts about single files, while NodeBytes and Fnv fetch and hash what the
 * engine recovers. MemoryVolume lets a test run the engine over an image it has altered in memory.
 */
#pragma once
// Shared by the NTFS tests: the reference listings the fixture script wrote
// (fls, icat, blkls), node paths as UTF-8, and the bytes of a found file.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "varnis/Partition.h"
#include "TestSupport.h"

namespace ntfstest {

inline std::string Utf8(const FileNodeName& name) {
    std::string out;
    // A narrow name is taken as bytes of the given length; the decoding below is for UTF-16, low
    // byte first.
    if (name.narrow) return std::string(reinterpret_cast<const char*>(name.bytes), name.length);
    for (uint32_t i = 0; i + 1 < name.length; i += 2) {
        uint32_t c = name.bytes[i] | (name.bytes[i + 1] << 8);
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high
        // surrogate with no unit after it is left alone and comes out as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < name.length) {
            uint32_t low = name.bytes[i + 2] | (name.bytes[i + 3] << 8);
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        // The length may include the closing zero unit, which must not become part of the path.
        if (c == 0) break;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Six bits go into each following byte and the rest into the first: U+00E9 becomes C3
            // A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Entry {
    bool directory;
    bool deleted;
    // Files sort before directories, and live entries before deleted ones within each kind.
    bool operator<(const Entry& o) const { return directory != o.directory ? directory < o.directory : deleted < o.deleted; }
    bool operator==(const Entry& o) const { return directory == o.directory && deleted == o.deleted; }
};

// path -> flags, for every node under root (the root itself excluded).
inline void Walk(FileNode* node, const std::string& prefix, std::map<std::string, FileNode*>* out) {
    for (FileNode* c = node->firstChild; c; c = c->nextSibling) {
        // The path without the deleted mark is passed down, so a key shows the state of its own
        // node and not that of a parent. The mark also keeps a live and a deleted item of the same
        // name apart in the map.
        std::string path = prefix.empty() ? Utf8(c->name) : prefix + "/" + Utf8(c->name);
        (*out)[path + (c->deleted ? "\t*" : "")] = c;
        Walk(c, path, out);
    }
}

// fls -r -p: "t/t [*] inode:\tpath". Streams fold into their file; TSK's
// virtual $OrphanFiles folder and names whose record was reused are left out.
inline std::set<std::string> ReadFls(const std::string& relative, std::set<std::string>* directories) {
    std::set<std::string> out;
    std::ifstream in(testsupport::FixturePath(relative));
    std::string line;
    while (std::getline(in, line)) {
        // The first tab splits the type and inode from the path; lines without one are skipped.
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string head = line.substr(0, tab);
        std::string path = line.substr(tab + 1);
        if (head.compare(0, 3, "V/V") == 0 || path.compare(0, 12, "$OrphanFiles") == 0) continue;
        if (head.find("(realloc)") != std::string::npos) continue;
        size_t colon = path.find(':');
        // A stream such as a.txt:extra becomes a.txt, and the set merges it with the file's own
        // line.
        if (colon != std::string::npos) path = path.substr(0, colon);
        bool deleted = head.find(" * ") != std::string::npos;
        std::string key = path + (deleted ? "\t*" : "");
        out.insert(key);
        // The letter after the slash, as in r/d, is the type taken from the record rather than
        // from the name entry.
        if (head[2] == 'd' && directories) directories->insert(key);
    }
    return out;
}

// One line of the reference file, in field order; the hash is written there in hexadecimal.
struct RefLine {
    uint64_t inode;
    bool deleted;
    uint64_t size;
    uint64_t mtime;
    bool intact;
    uint64_t hash;
    std::string path;
};

inline std::vector<RefLine> ReadRef(const std::string& relative) {
    std::vector<RefLine> out;
    std::ifstream in(testsupport::FixturePath(relative));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        RefLine r;
        std::string hash;
        int deleted = 0, intact = 0;
        f >> r.inode >> deleted >> r.size >> r.mtime >> intact >> hash;
        // The path is read as the rest of the line because it may contain spaces. That leaves the
        // tab in front, which has to go before the leading slash can be seen, so "\t/dir/a b.txt"
        // ends as "dir/a b.txt".
        std::getline(f, r.path);
        if (!r.path.empty() && r.path[0] == '\t') r.path.erase(0, 1);
        if (!r.path.empty() && r.path[0] == '/') r.path.erase(0, 1);
        r.deleted = deleted != 0;
        r.intact = intact != 0;
        // stoull throws on an empty field, so the listing must not contain blank lines.
        r.hash = std::stoull(hash, nullptr, 16);
        out.push_back(r);
    }
    return out;
}

// 64-bit FNV-1a: the xor comes before the multiplication, and swapping them would give other
// hashes. Empty data returns the starting value.
inline uint64_t Fnv(const std::vector<uint8_t>& data) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : data) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// A found file's bytes as the engine copies them out.
inline std::vector<uint8_t> NodeBytes(IRecover* engine, FileNode* node) {
    // The scratch name is fixed and the file is removed after reading, so calls must not overlap.
    std::string path = testsupport::ScratchPath("ntfs_recovered.bin");
    engine->RecoverFile(node, &path, nullptr, nullptr);
    std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    std::remove(path.c_str());
    return bytes;
}

// A volume over bytes in memory, for images changed by the test itself.
class MemoryVolume : public Partition {
public:
    // Borrows the vector, which must outlive the volume. The length is taken once here, so the
    // vector may be changed in place but should not be resized afterwards.
    explicit MemoryVolume(std::vector<uint8_t>* bytes) : bytes(bytes) {
        property.length = bytes->size();
        property.type = 4;
    }
    PartProperty* GetProperty() override { return &property; }
    uint32_t GetFileSystemType() override { return property.type; }
    // first counts sectors, but count and got are bytes. A read over the end copies what there is
    // and returns false: with 1024 bytes, first 1 and count 1024 gives 512 bytes. A start past the
    // end gives 0 bytes, and testing it against size / 512 keeps the multiplication from
    // overflowing.
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        uint64_t size = bytes->size();
        uint64_t at = first < size / 512 ? first * 512 : size;
        uint32_t n = static_cast<uint32_t>(size - at < count ? size - at : count);
        if (n) std::memcpy(buffer, bytes->data() + at, n);
        if (got) *got = n;
        return n == count;
    }

    std::vector<uint8_t>* bytes;
    PartProperty property;
};

}  // namespace ntfstest
