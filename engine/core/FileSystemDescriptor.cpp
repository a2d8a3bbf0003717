/*
 * Reads and remembers a volume's bytes for the probes, and finds file systems in the table of
 * rows. ProbeFileSystem passes one VolumeProbe from row to row and stops at the first that claims
 * the volume, so table order decides between two that would match.
 */
#include "FileSystemDescriptor.h"

#include <cstring>
#include <utility>

#include "File.h"

// The cache matches the exact position and count. The returned pointer lasts as long as the probe,
// since map entries do not move.
const uint8_t* VolumeProbe::Read(uint64_t at, uint32_t count) {
    if (count == 0) return nullptr;
    std::pair<uint64_t, uint32_t> key(at, count);
    auto known = reads.find(key);
    if (known != reads.end()) return known->second.data();
    if (unreadable.count(key)) return nullptr;
    std::vector<uint8_t> bytes(count, 0);
    // Tested first so that offset + at cannot wrap.
    if (at > UINT64_MAX - offset || !device->ReadAt(offset + at, bytes.data(), count, nullptr)) {
        unreadable.insert(key);
        return nullptr;
    }
    return reads.emplace(key, std::move(bytes)).first->second.data();
}

bool VolumeProbe::Holds(uint64_t at, uint32_t count, size_t where, const void* bytes, size_t n) {
    if (where > count || n > count - where) return false;
    const uint8_t* read = Read(at, count);
    return read && std::memcmp(read + where, bytes, n) == 0;
}

const FileSystemCode* FileSystemDescriptor::FindCode(uint32_t code) const {
    for (size_t i = 0; i < codeCount; ++i)
        if (codes[i].code == code) return &codes[i];
    return nullptr;
}

const FileSystemDescriptor* FindFileSystem(uint32_t code) {
    for (size_t i = 0; i < FileSystemRowCount; ++i)
        if (FileSystemRows[i]->FindCode(code)) return FileSystemRows[i];
    return nullptr;
}

uint32_t ProbeFileSystem(VolumeProbe& volume) {
    for (size_t i = 0; i < FileSystemRowCount; ++i) {
        const FileSystemDescriptor* row = FileSystemRows[i];
        uint32_t code = FsUnknown;
        if (row->probe && row->probe(volume, &code)) return code;
    }
    return FsUnknown;
}
