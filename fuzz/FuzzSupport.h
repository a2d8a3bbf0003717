#pragma once
// Fuzz inputs reach the engine as files, the way scanned data does. The files
// live in memory (memfd), so an execution costs no disk traffic and nothing is
// left behind when the fuzzer ends; the engine opens them by their /proc path.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// One in-memory file, emptied and refilled by each execution. Holes read as
// zeros and cost no memory, so a sparse image of many MiB is cheap.
class FuzzMemoryFile {
public:
    explicit FuzzMemoryFile(const char* name) : fd(memfd_create(name, MFD_CLOEXEC)) {}
    ~FuzzMemoryFile() {
        if (fd >= 0) close(fd);
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd); }
    // Replaces the content with `size` zero bytes.
    void Reset(uint64_t size) {
        if (fd < 0) return;
        if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return;
    }
    void WriteAt(uint64_t at, const void* data, size_t n) {
        if (fd < 0 || !n) return;
        if (pwrite(fd, data, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) return;
    }
    std::vector<uint8_t> ReadAll() const {
        std::vector<uint8_t> out;
        off_t end = fd < 0 ? 0 : lseek(fd, 0, SEEK_END);
        if (end <= 0) return out;
        out.resize(static_cast<size_t>(end));
        if (pread(fd, out.data(), out.size(), 0) != end) out.clear();
        return out;
    }

private:
    int fd;
    FuzzMemoryFile(const FuzzMemoryFile&);
    FuzzMemoryFile& operator=(const FuzzMemoryFile&);
};

// The input as a whole file.
inline std::string FuzzInputFile(const uint8_t* data, size_t size) {
    static FuzzMemoryFile file("varnis_fuzz_input");
    file.Reset(size);
    file.WriteAt(0, data, size);
    return file.Path();
}

// A sparse disk image: the input is a run of records, each a sector number
// (32-bit little-endian) and that sector's 512 bytes; sectors no record names
// are zeros. Seeds made from real images keep only their non-zero sectors, so
// a whole file system fits in a small input. Sector numbers wrap at
// `maxSectors`; the image ends after the highest sector named (at least `minSectors`).
struct FuzzSparseSector {
    uint32_t sector;
    const uint8_t* bytes;
};

inline std::vector<FuzzSparseSector> FuzzSparseSectors(const uint8_t* data, size_t size, uint32_t maxSectors) {
    std::vector<FuzzSparseSector> sectors;
    for (size_t at = 0; at + 516 <= size; at += 516) {
        uint32_t n = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                     uint32_t(data[at + 3]) << 24;
        sectors.push_back(FuzzSparseSector{maxSectors ? n % maxSectors : n, data + at + 4});
    }
    return sectors;
}

// Fills `file` with the sectors whose number lies in [first, first + count),
// relative to `first`; returns the image's size in bytes.
inline uint64_t FuzzWriteSparse(FuzzMemoryFile& file, const std::vector<FuzzSparseSector>& sectors,
                                uint32_t first, uint32_t count, uint32_t minSectors) {
    uint32_t end = minSectors;
    for (const FuzzSparseSector& s : sectors)
        if (s.sector >= first && s.sector - first < count && s.sector - first + 1 > end) end = s.sector - first + 1;
    file.Reset(uint64_t(end) * 512);
    for (const FuzzSparseSector& s : sectors)
        if (s.sector >= first && s.sector - first < count) file.WriteAt(uint64_t(s.sector - first) * 512, s.bytes, 512);
    return uint64_t(end) * 512;
}

inline uint64_t FuzzSparseImage(FuzzMemoryFile& file, const uint8_t* data, size_t size, uint32_t maxSectors,
                                uint32_t minSectors = 1) {
    return FuzzWriteSparse(file, FuzzSparseSectors(data, size, maxSectors), 0, maxSectors, minSectors);
}
