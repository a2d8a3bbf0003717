// JPEG (raw type 0, "jpg").
// Signature: FF D8 FF at the start of a sector followed by E0 (JFIF), E1 (Exif),
// EC or FE; a file whose first segment is another one is not recognised.
// Maximum size: the type's setting.
// End: walk the marker segments from the start, skipping every segment that
// carries a length whole (an Exif thumbnail with its own end marker inside
// APP1 is skipped with it), up to the end-of-image marker FF D9.
#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

// Markers followed by a two-byte length that counts itself: C0 to CF and DA to FF.
// D0 to D9 (restarts, start and end of image) have none.
bool CarriesLength(uint8_t code) { return code >= 0xC0 && (code < 0xD0 || code > 0xD9); }

// The file ends on FF D9; a walk that stops at its limit or on cancel keeps the bytes walked.
bool WalkMarkers(RawWalk& walk) {
    uint8_t pending[3];
    int n = 0;
    while (!walk.Stopped()) {
        uint8_t b = *walk.Here();
        if (n == 0) {
            if (b == 0xFF) pending[n++] = b;
        } else if (n == 1) {
            if (b >= 0xC0 && CarriesLength(b)) {
                pending[n++] = b;
            } else {
                n = 0;
                if (b == 0xD9) {
                    ++walk.position;
                    return true;
                }
            }
        } else if (n == 2) {
            pending[n++] = b;
        } else {
            // A length of 0 or 1 steps back onto bytes already seen, which are then
            // taken as plain data, so the walk still moves forward.
            uint32_t length = pending[2] * 256u + b;
            walk.position = walk.position + length - 2;
            n = 0;
        }
        ++walk.position;
    }
    return true;
}

class JPGFile : public RawFile {
public:
    explicit JPGFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override {
        return s[0] == 0xFF && s[1] == 0xD8 && s[2] == 0xFF &&
               (s[3] == 0xE0 || s[3] == 0xE1 || s[3] == 0xEC || s[3] == 0xFE);
    }
    RawStartKeys StartKeys() const override { return {{0, 0xFF}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildWalkedResult(volume, cancel, out, RawJpg, 1, WalkMarkers);
    }
};

RawFile* NewJPGFile(const RawCreation& creation) { return new JPGFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow JPGFileRow = {"JPGFile", NewJPGFile, RawSizeOfOwnId, {{RawJpg, 1, "jpg", "JPG Files"}}};
