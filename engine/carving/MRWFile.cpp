// MRW, Minolta raw (raw type 15, "MRW").
// Signature: 00 "MRM" at 0 and 00 "PRD" at 8.
// Size: header length + 8 + the raw image bytes ceil(height x width x bits / 8),
// all in 64 bits. The MRW header keeps its numbers most significant byte first,
// so they are read that way: the header length (u32 at 4), the sensor height
// and width (u16 at 24 and 26) and the bits per sample (byte 32).
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"
#include "SizedHits.h"

namespace {

class MRWFile : public RawFile {
public:
    explicit MRWFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override {
        return std::memcmp(s, "\x00MRM", 4) == 0 && std::memcmp(s + 8, "\x00PRD", 4) == 0;
    }
    RawStartKeys StartKeys() const override { return {{0, 0x00}}; }

    void OnSector(uint64_t sector, const uint8_t* s) override {
        if (!CheckSignature(s)) return;
        uint64_t header = static_cast<uint64_t>(ReadU32(s + 4, false)) + 8;
        uint64_t pixels = static_cast<uint64_t>(ReadU16(s + 24, false)) * ReadU16(s + 26, false) * s[32];
        hits.push_back(sector);
        sizes.push_back(header + (pixels + 7) / 8);
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        BuildSizedHits(volume, out, RawMrw, hits, sizes);
    }

private:
    std::vector<uint64_t> sizes;
};

RawFile* NewMRWFile(const RawCreation& creation) { return new MRWFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow MRWFileRow = {"MRWFile", NewMRWFile, RawSizeOfOwnId, {{RawMrw, 1, "MRW", "MRW Files"}}};
