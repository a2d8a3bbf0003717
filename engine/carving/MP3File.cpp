// MP3 (raw type 29, "mp3").
// Signature: "ID3" (an ID3v2 tag) at the start of a sector; a sector that begins
// with a frame header alone is not a hit.
// Maximum size: the type's setting, and never more than 100 MiB of walk.
// End: walk byte by byte from the hit, skipping ID3v2 and APE tags whole and
// stepping from MPEG audio frame to frame by the length each header gives; the
// file ends after an ID3v1 tag, or where the first bytes that are none of these
// begin (a file without ID3v1 ends with its last frame).
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"

namespace {

const uint64_t walkCap = 0x6400000;

enum MpegVersion { Mpeg1, Mpeg2, Mpeg25 };

// kbit/s by [MPEG-1 or not][layer I, II, III][index].
const uint16_t bitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// kHz by [version][index].
const double sampleRates[3][3] = {{44.1, 48, 32}, {22.05, 24, 16}, {11.025, 12, 8}};

// The length of the frame whose header the four bytes are, or -1 when they are
// no valid header (0 is a valid header of length 0: a free-format frame).
int32_t FrameLength(const uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return -1;
    uint8_t versionBits = (h[1] >> 3) & 3;
    uint8_t layerBits = (h[1] >> 1) & 3;
    if (versionBits == 1 || layerBits == 0) return -1;
    uint8_t rateIndex = (h[2] >> 2) & 3;
    if (rateIndex == 3) return -1;
    MpegVersion version = versionBits == 3 ? Mpeg1 : versionBits == 2 ? Mpeg2 : Mpeg25;
    int layer = 4 - layerBits;  // 1, 2 or 3
    double bitrate = bitrates[version == Mpeg1 ? 0 : 1][layer - 1][h[2] >> 4];
    double rate = sampleRates[version][rateIndex];
    int32_t padding = (h[2] >> 1) & 1;
    if (layer == 1) return (static_cast<int32_t>(12 * bitrate / rate) + padding) * 4;
    double samples = layer == 2 || version == Mpeg1 ? 1152 : 576;
    return static_cast<int32_t>(samples / 8 * bitrate / rate) + padding;
}

uint64_t SyncSafeSize(const uint8_t* b) {
    // The top bit of each byte is not masked: a damaged size skips further, never less.
    return (uint64_t(b[0]) << 21) + (uint64_t(b[1]) << 14) + (uint64_t(b[2]) << 7) + b[3];
}

// The bytes taken for what proved no header or tag belong to whatever follows the file.
bool EndBefore(RawWalk& walk, size_t pending) {
    walk.position -= pending;
    return true;
}

bool WalkTagsAndFrames(RawWalk& walk) {
    static const char ape[] = "APETAGEX";
    uint8_t pending[8];
    size_t n = 0;
    while (!walk.Stopped() && walk.position <= walkCap) {
        // With sector pairs, at least 513 bytes lie from here on: every size field
        // is read where it lies, also in the next sector.
        const uint8_t* here = walk.Here();
        if (n < 3) {
            pending[n++] = *here;
            ++walk.position;
        } else if (n == 3) {
            if (std::memcmp(pending, "TAG", 3) == 0) {
                walk.position += 125;
                return true;
            }
            if (std::memcmp(pending, "ID3", 3) == 0) {
                walk.position += SyncSafeSize(here + 3) + 7;
                n = 0;
            } else {
                pending[n++] = *here;
                ++walk.position;
            }
        } else if (n == 4) {
            int32_t length = FrameLength(pending);
            if (length == 0) return EndBefore(walk, n);
            if (length > 0) {
                walk.position = walk.position + length - 4;
                n = 0;
            } else if (std::memcmp(pending, ape, 4) == 0) {
                pending[n++] = *here;
                ++walk.position;
            } else {
                return EndBefore(walk, n);
            }
        } else if (n < 8) {
            if (std::memcmp(pending, ape, n) != 0) return EndBefore(walk, n);
            pending[n++] = *here;
            ++walk.position;
        } else {
            if (std::memcmp(pending, ape, 8) != 0) return EndBefore(walk, n);
            walk.position += uint64_t(ReadU32(here + 4, true)) + 24;
            n = 0;
        }
    }
    return true;
}

class MP3File : public RawFile {
public:
    explicit MP3File(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "ID3", 3) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 'I'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildWalkedResult(volume, cancel, out, RawMp3, 2, WalkTagsAndFrames);
    }
};

RawFile* NewMP3File(const RawCreation& creation) { return new MP3File(creation.maximumSize); }

}  // namespace

const RawRecogniserRow MP3FileRow = {"MP3File", NewMP3File, RawSizeOfOwnId, {{RawMp3, 1, "mp3", "MP3 Files"}}};
