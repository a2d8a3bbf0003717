// BMP, Windows bitmap (raw type 2, "bmp").
// Signature: "BM". Size: the file-size field (u32 at 2), when it is not 0 and
// not above the maximum, the bit count is a real one, both reserved words are 0,
// the width is below 200 000 and the height below 20 000 (taken unsigned).
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"
#include "SizedHits.h"

namespace {

class BMPFile : public RawFile {
public:
    explicit BMPFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return s[0] == 'B' && s[1] == 'M'; }
    RawStartKeys StartKeys() const override { return {{0, 'B'}}; }

    void OnSector(uint64_t sector, const uint8_t* s) override {
        if (!CheckSignature(s)) return;
        uint32_t size = ReadU32(s + 2, true);
        uint16_t bits = ReadU16(s + 28, true);
        bool realBits = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
        if (size == 0 || size > maximumSize || !realBits) return;
        if (ReadU16(s + 6, true) != 0 || ReadU16(s + 8, true) != 0) return;
        if (ReadU32(s + 18, true) >= 200000 || ReadU32(s + 22, true) >= 20000) return;
        hits.push_back(sector);
        sizes.push_back(size);
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        BuildSizedHits(volume, out, RawBmp, hits, sizes);
    }

private:
    std::vector<uint64_t> sizes;
};

RawFile* NewBMPFile(const RawCreation& creation) { return new BMPFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow BMPFileRow = {"BMPFile", NewBMPFile, RawSizeOfOwnId, {{RawBmp, 1, "bmp", "BMP Files"}}};
