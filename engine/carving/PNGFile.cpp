// PNG (raw type 3, "png").
// Signature: 89 50 4E 47 at the start of a sector (the rest of the 8-byte
// signature is not tested). Maximum size: the type's setting.
// End: walk the chunks (u32 big-endian length, 4-byte type, data, 4-byte CRC)
// from byte 8 up to the IEND chunk; a file whose walk never meets IEND is not kept.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

// The 8 header bytes of each chunk are taken one at a time (they may straddle a
// sector); the chunk's data and CRC are jumped over.
bool WalkChunks(RawWalk& walk) {
    uint8_t pending[7];
    int n = 0;
    walk.position = 8;
    while (!walk.Stopped()) {
        uint8_t b = *walk.Here();
        if (n < 7) {
            pending[n++] = b;
            ++walk.position;
            continue;
        }
        uint32_t length = (uint32_t(pending[0]) << 24) | (uint32_t(pending[1]) << 16) | (uint32_t(pending[2]) << 8) |
                          pending[3];
        bool last = std::memcmp(pending + 4, "IEN", 3) == 0 && b == 'D';
        n = 0;
        // From the header's eighth byte to the next chunk: 1 byte, the data and the CRC.
        walk.position += uint64_t(length) + 5;
        if (last) return true;
    }
    return false;
}

class PNGFile : public RawFile {
public:
    explicit PNGFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override {
        return s[0] == 0x89 && s[1] == 0x50 && s[2] == 0x4E && s[3] == 0x47;
    }
    RawStartKeys StartKeys() const override { return {{0, 0x89}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildWalkedResult(volume, cancel, out, RawPng, 1, WalkChunks);
    }
};

RawFile* NewPNGFile(const RawCreation& creation) { return new PNGFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow PNGFileRow = {"PNGFile", NewPNGFile, RawSizeOfOwnId, {{RawPng, 1, "png", "PNG Files"}}};
