// Ogg (raw type 41, "OGG").
// Signature: "OggS", stream version 0, and the beginning-of-stream flag: every
// Ogg file starts with such a page, while pages inside a file that happen to
// start a sector do not.
// End: walk the pages (27-byte header, segment table of n bytes, then the sum of
// the segment lengths) while each next page begins with "OggS"; the file ends
// after the last one.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

bool WalkPages(RawWalk& walk) {
    bool any = false;
    while (!walk.Stopped()) {
        const uint8_t* p = walk.Here();
        if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) return any;
        uint8_t segments = p[26];
        // The header and its segment table lie within the bytes Here() gives (sector pairs).
        uint64_t body = 0;
        for (uint8_t i = 0; i < segments; ++i) body += p[27 + i];
        walk.position += 27u + segments + body;
        any = true;
    }
    return any;
}

class OGGFile : public RawFile {
public:
    explicit OGGFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override {
        return std::memcmp(s, "OggS", 4) == 0 && s[4] == 0 && (s[5] & 0x02) != 0;
    }
    RawStartKeys StartKeys() const override { return {{0, 'O'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildWalkedResult(volume, cancel, out, RawOgg, 2, WalkPages);
    }
};

RawFile* NewOGGFile(const RawCreation& creation) { return new OGGFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow OGGFileRow = {"OGGFile", NewOGGFile, RawSizeOfOwnId, {{RawOgg, 1, "OGG", "OGG Files"}}};
