// MIDI (raw type 40, "mid").
// Signature: "MThd". Files are filtered as they are found and numbered by those kept.
// Size: what the format defines: the header chunk and the track chunks after it
// (each a 4-byte type and a u32 big-endian length), walked after the scan up to
// the first bytes that are no chunk, never past the maximum.
#include <cstring>

#include "FileNode.h"
#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"

namespace {

bool IsChunkType(const uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

class MIDFile : public RawFile {
public:
    explicit MIDFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "MThd", 4) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 'M'}}; }

    void OnSector(uint64_t sector, const uint8_t* s) override {
        if (!CheckSignature(s)) return;
        uint64_t header = 8 + static_cast<uint64_t>(ReadU32(s + 4, false));
        if (header > maximumSize) return;
        found.Offer(RawMid, sector * 512, header);
    }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        RawVolumeBounds bounds(volume);
        for (FileNode* n : found.nodes) {
            uint64_t start = n->dataOffset / 512;
            RawWalk walk(volume, bounds, start, bounds.sectors - 1, 2, maximumSize, cancel);
            walk.position = n->size;
            while (!walk.Stopped()) {
                const uint8_t* p = walk.Here();
                if (!IsChunkType(p)) break;
                uint64_t next = walk.position + 8 + ReadU32(p + 4, false);
                if (next > maximumSize) break;
                walk.position = next;
            }
            n->size = walk.position > maximumSize ? n->size : walk.position;
        }
        found.HandOut(volume, RawMid, out);
    }

private:
    RawFoundFiles found;
};

RawFile* NewMIDFile(const RawCreation& creation) { return new MIDFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow MIDFileRow = {"MIDFile", NewMIDFile, RawSizeOfOwnId, {{RawMid, 1, "mid", "MID Files"}}};
