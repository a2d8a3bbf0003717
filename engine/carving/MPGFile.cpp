// MPEG-1 and MPEG-2 program streams and video elementary streams (raw type 37, "MPG").
// Signature: a sequence header (00 00 01 B3), sequence extension (B5), pack
// header (BA) or system header (BB) with plausible fields at the start of a sector.
// Maximum size: the type's setting bounds the walk; sizes are 32-bit.
// End: a program stream is walked pack by pack and packet by packet by their
// lengths up to the program end code (included) or the first bytes that are
// none of these; a video elementary stream is followed from start code to start
// code up to the sequence end code, a start code that video does not use, or
// 1 MiB without any start code (the stream then ends at the last one).
// Every hit is a file of its own: the packs of a stream that begin a sector give
// files that run from there to the same end.
#include <algorithm>

#include "FileNode.h"
#include "../core/ScanHelpers.h"
#include "RawRecognisers.h"
#include "RawTrailer.h"

namespace {

// The walk may reach this far from its hit's first sector (4 GiB).
const uint64_t reachSectors = 0x800000;
const uint64_t largestSize = 0xFFFFFFFFull;
const uint64_t startCodeGap = 0x100000;

// What the walks of all hits may read together: every sector of the volume a few
// times over. Past that each walk reads a few sectors only, so that a crafted
// disk whose every sector starts a long chain of packets cannot make the walks
// take time that grows with the square of its size.
struct WalkBudget {
    WalkBudget(uint64_t volumeSectors)
        : shared(volumeSectors > (UINT64_MAX >> 3) ? UINT64_MAX : volumeSectors * 4 + 0x100000), own(0), last(UINT64_MAX) {}
    void NextWalk() {
        own = 16;
        last = UINT64_MAX;
    }
    // False when the walk may not enter the sector of this position.
    bool Spend(uint64_t position) {
        uint64_t sector = position / 512;
        if (sector == last) return true;
        last = sector;
        if (shared) --shared;
        else if (own) --own;
        else return false;
        return true;
    }
    uint64_t shared, own, last;
};

bool StartCode(const uint8_t* h) { return h[0] == 0 && h[1] == 0 && h[2] == 1; }

bool VideoStartCode(uint8_t code) {
    return code <= 0xAF || code == 0xB2 || code == 0xB3 || code == 0xB5 || code == 0xB7 || code == 0xB8;
}

class MPGFile : public RawFile {
public:
    explicit MPGFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* b) override {
        if (!StartCode(b)) return false;
        switch (b[3]) {
            case 0xB3:
                return (b[4] * 16 + b[5] / 16) != 0 && ((b[5] & 0x0F) * 256 + b[6]) != 0 && b[7] / 16 != 0 &&
                       b[7] / 16 != 15 && (b[7] & 0x0F) != 0 && (b[7] & 0x0F) != 15 &&
                       !(b[8] == 0 && b[9] == 0 && (b[10] & 0xC0) == 0) && (b[10] & 0x20);
            case 0xB5:
                return (b[4] & 0xF0) == 0x80 && ((b[4] / 8) & 0x0F) >= 1 && ((b[4] / 8) & 0x0F) <= 2 && (b[4] & 7) &&
                       b[5] / 16 != 0 && b[5] / 16 != 15;
            case 0xBA:
                return ((b[4] & 0xF1) == 0x21 && (b[6] & 1) && (b[8] & 1) && (b[9] & 0x80) && (b[11] & 1)) ||
                       ((b[4] & 0xC4) == 0x44 && (b[6] & 4) && (b[8] & 4));
            case 0xBB:
                return (b[6] & 0x80) && (b[8] & 1);
            default:
                return false;
        }
    }
    RawStartKeys StartKeys() const override { return {{0, 0x00}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        if (hits.empty()) return;
        RawVolumeBounds bounds(volume);
        RawFolder folder(RawMpg);
        WalkBudget budget(bounds.sectors);
        uint64_t walkedEnd = 0;
        bool walkedWhole = false;
        std::vector<uint64_t> walkedSectors;
        for (size_t i = 0; i < hits.size(); ++i) {
            if (CancelRequested(cancel)) break;
            uint64_t start = hits[i];
            if (start >= bounds.sectors) continue;
            uint64_t size;
            // A hit that an earlier walk stepped on ends where that walk ended.
            if (walkedWhole && start * 512 < walkedEnd &&
                std::binary_search(walkedSectors.begin(), walkedSectors.end(), start)) {
                size = walkedEnd - start * 512;
            } else {
                uint64_t limit = start + reachSectors > bounds.sectors - 1 ? bounds.sectors - 1 : start + reachSectors;
                RawWalk walk(volume, bounds, start, limit, 2, std::min(maximumSize, largestSize), cancel);
                walkedSectors.clear();
                budget.NextWalk();
                // A stream that runs into the volume's end ends there for every later hit on it too.
                walkedWhole = Walk(walk, &walkedSectors, &budget) || (walk.Beyond() && limit == bounds.sectors - 1);
                size = walk.position > largestSize ? largestSize : walk.position;
                walkedEnd = start * 512 + size;
            }
            folder.Offer(volume, static_cast<uint32_t>(i + 1), start * 512, bounds.Clamp(start * 512, size));
        }
        folder.HandOut(out);
    }

private:
    // True when the stream's own structure ended the walk (not its bounds).
    static bool Walk(RawWalk& walk, std::vector<uint64_t>* sectors, WalkBudget* budget) {
        if (walk.Here()[3] == 0xB3 || walk.Here()[3] == 0xB5) return WalkVideo(walk, sectors, budget);
        while (!walk.Stopped() && budget->Spend(walk.position)) {
            const uint8_t* h = walk.Here();
            if (!StartCode(h)) return true;
            if (walk.position % 512 == 0) sectors->push_back(walk.start + walk.position / 512);
            uint8_t code = h[3];
            uint64_t length;
            if (code == 0xBA) {
                if ((h[4] & 0xC0) == 0x40) length = 14 + (h[13] & 7);
                else if ((h[4] & 0xF0) == 0x20) length = 12;
                else return true;
            } else if (code == 0xB9) {
                walk.position += 4;
                return true;
            } else if (code == 0xBB || code >= 0xBC) {
                length = 6 + ReadU16(h + 4, false);
            } else {
                return true;
            }
            walk.position += length;
        }
        return false;
    }

    static bool WalkVideo(RawWalk& walk, std::vector<uint64_t>* sectors, WalkBudget* budget) {
        uint64_t lastCode = 0;
        while (!walk.Stopped() && budget->Spend(walk.position)) {
            if (walk.position - lastCode > startCodeGap) {
                walk.position = lastCode;
                return true;
            }
            const uint8_t* h = walk.Here();
            if (!StartCode(h)) {
                ++walk.position;
                continue;
            }
            if (!VideoStartCode(h[3])) return true;
            if (walk.position % 512 == 0) sectors->push_back(walk.start + walk.position / 512);
            lastCode = walk.position;
            walk.position += 4;
            if (h[3] == 0xB7) return true;
        }
        return false;
    }
};

RawFile* NewMPGFile(const RawCreation& creation) { return new MPGFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow MPGFileRow = {"MPGFile", NewMPGFile, RawSizeOfOwnId, {{RawMpg, 1, "MPG", "MPG Files"}}};
