#pragma once
// What the recognisers that find a file's end while the sectors pass by share:
// the starts that await their end record, the pairing of a start with the first
// end found after it, and the folder of the files found.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Partition.h"
#include "RawFile.h"

class RawOpenStarts {
public:
    RawOpenStarts() : idle(true), last(UINT64_MAX) {}

    // Takes sector s into the hits when its signature is there; true when the
    // sector must be searched for the end of the last start. A gap in the
    // sector stream drops a start that awaits its end, and so does a distance
    // from it beyond the maximum size.
    bool Enter(std::vector<uint64_t>& hits, uint64_t maximumSize, uint64_t s, bool signature) {
        if (s != last + 1 && !idle) Drop(hits);
        last = s;
        if (signature) {
            idle = false;
            hits.push_back(s);
        }
        if (idle || hits.empty()) return false;
        if ((s - hits.back()) * 512 > maximumSize) {
            Drop(hits);
            return false;
        }
        return true;
    }

    // An end was found: the search rests until the next start.
    void Found(uint64_t end) {
        ends.push_back(end);
        idle = true;
    }

    // The first end at or after start that lies less than the maximum size from it.
    bool EndFor(uint64_t start, uint64_t maximumSize, uint64_t* end) const {
        std::vector<uint64_t>::const_iterator it = std::lower_bound(ends.begin(), ends.end(), start);
        if (it == ends.end() || *it - start >= maximumSize) return false;
        *end = *it;
        return true;
    }

    bool idle;
    uint64_t last;
    std::vector<uint64_t> ends;

private:
    void Drop(std::vector<uint64_t>& hits) {
        if (!hits.empty()) hits.pop_back();
        idle = true;
    }
};

// The offset of the first occurrence of the pattern in the bytes, or -1. The
// trailer searches run over every sector a document is followed through, so
// they skip to each occurrence of the pattern's first byte.
inline int32_t FindPattern(const uint8_t* bytes, int32_t length, const uint8_t* pattern, int32_t patternLength) {
    if (patternLength <= 0) return -1;
    const uint8_t* at = bytes;
    const uint8_t* end = bytes + length;
    while (end - at >= patternLength) {
        at = static_cast<const uint8_t*>(std::memchr(at, pattern[0], static_cast<size_t>(end - at) - patternLength + 1));
        if (!at) return -1;
        if (std::memcmp(at + 1, pattern + 1, patternLength - 1) == 0) return static_cast<int32_t>(at - bytes);
        ++at;
    }
    return -1;
}

// A file found during the scan: where it begins and how long it is.
struct RawFound {
    uint64_t offset;
    uint64_t size;
};

// One folder of the type with the files in the order found, numbered from 1,
// each cut at the volume's end.
inline void HandOutFound(Partition* volume, int32_t type, const std::vector<RawFound>& files,
                         std::vector<FileNode*>* out) {
    RawVolumeBounds bounds(volume);
    RawFolder folder(type);
    for (size_t i = 0; i < files.size(); ++i)
        folder.Offer(volume, static_cast<uint32_t>(i + 1), files[i].offset, bounds.Clamp(files[i].offset, files[i].size));
    folder.HandOut(out);
}
