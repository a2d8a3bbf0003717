// GIF (raw type 1, "gif").
// Signature: "GIF" at the start of a sector (the version is not tested).
// Maximum size: the type's setting.
// End: walk the blocks after the header, logical screen descriptor and global
// colour table: extensions (21) and images (2C) with their sub-blocks, up to the
// trailer 3B. A walk cut short by a byte that starts no block, by the limit or
// by cancel keeps the bytes walked.
#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

// Bytes of a colour table whose flags are in a packed byte: 3 x 2^(size + 1), or none.
uint64_t ColourTableBytes(uint8_t packed) { return (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0; }

// The data sub-blocks of an extension or image, up to the zero-size terminator.
// False when the walk has to stop inside them.
bool WalkSubBlocks(RawWalk& walk) {
    for (;;) {
        if (walk.Stopped()) return false;
        uint8_t size = *walk.Here();
        if (size == 0) {
            ++walk.position;
            return true;
        }
        walk.position += uint64_t(size) + 1;
    }
}

bool WalkBlocks(RawWalk& walk) {
    walk.position = 13 + ColourTableBytes(walk.Here()[10]);
    while (!walk.Stopped()) {
        // Fields a few bytes past the position may lie in the next sector: the walk reads pairs.
        const uint8_t* here = walk.Here();
        if (here[0] == 0x21) {
            // An extension without data (its first size byte is the terminator) ends there.
            bool empty = here[2] == 0;
            walk.position += 2 + uint64_t(here[2]) + 1;
            if (empty) continue;
        } else if (here[0] == 0x2C) {
            uint8_t packed = here[9];
            walk.position += 10 + ColourTableBytes(packed) + 1;
        } else {
            if (here[0] == 0x3B) ++walk.position;
            break;
        }
        if (!WalkSubBlocks(walk)) break;
    }
    return true;
}

class GifFile : public RawFile {
public:
    explicit GifFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return s[0] == 'G' && s[1] == 'I' && s[2] == 'F'; }
    RawStartKeys StartKeys() const override { return {{0, 'G'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildWalkedResult(volume, cancel, out, RawGif, 2, WalkBlocks);
    }
};

RawFile* NewGifFile(const RawCreation& creation) { return new GifFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow GifFileRow = {"GifFile", NewGifFile, RawSizeOfOwnId, {{RawGif, 1, "gif", "GIF Files"}}};
