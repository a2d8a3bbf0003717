// SWF and SWC, Flash movies (raw types 18 "SWF" and 19 "SWC").
// Signature: "FWS" (plain) or "CWS" (zlib-compressed).
// Size: the file length field (u32 at 4, unsigned) when the version (byte 3)
// is 1 to 20 (plain) or 6 to 20 with a deflate stream at byte 8 (compressed);
// otherwise the type's maximum. A compressed movie's field is its uncompressed
// length, so the carved file is at least as long as the one on disk.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"
#include "SizedHits.h"

namespace {

class FlashFile : public RawFile {
public:
    FlashFile(uint64_t maximumSize, bool compressed) : RawFile(maximumSize), compressed(compressed) {}

    bool CheckSignature(const uint8_t* s) override {
        return std::memcmp(s, compressed ? "CWS" : "FWS", 3) == 0;
    }
    RawStartKeys StartKeys() const override { return {{0, static_cast<uint8_t>(compressed ? 'C' : 'F')}}; }

    void OnSector(uint64_t sector, const uint8_t* s) override {
        if (!CheckSignature(s)) return;
        uint8_t version = s[3];
        bool known = compressed ? version >= 6 && version <= 20 && (s[8] & 0x0F) == 8 : version >= 1 && version <= 20;
        hits.push_back(sector);
        sizes.push_back(known ? ReadU32(s + 4, true) : maximumSize);
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        BuildSizedHits(volume, out, compressed ? RawSwc : RawSwf, hits, sizes);
    }

private:
    bool compressed;
    std::vector<uint64_t> sizes;
};

RawFile* NewSWFFile(const RawCreation& creation) { return new FlashFile(creation.maximumSize, false); }
RawFile* NewSWCFile(const RawCreation& creation) { return new FlashFile(creation.maximumSize, true); }

}  // namespace

const RawRecogniserRow SWFFileRow = {"SWFFile", NewSWFFile, RawSizeOfOwnId, {{RawSwf, 1, "SWF", " SWF Files"}}};
const RawRecogniserRow SWCFileRow = {"SWCFile", NewSWCFile, RawSizeOfOwnId, {{RawSwc, 1, "SWC", " SWC Files"}}};
