// CHM, compiled help (raw type 61, "chm").
// Signature: "ITSF", version 3 and the 0x60-byte header length (16 bytes).
// Size: the file length of the header section that follows the header (the
// 64-bit field at 0x68), not above the maximum; filtered as the folder is filled.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"
#include "SizedHits.h"

namespace {

class CHMFile : public RawFile {
public:
    explicit CHMFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override {
        return std::memcmp(s, "ITSF\x03\x00\x00\x00\x60\x00\x00\x00\x01\x00\x00\x00", 16) == 0;
    }
    RawStartKeys StartKeys() const override { return {{0, 'I'}}; }

    void OnSector(uint64_t sector, const uint8_t* s) override {
        if (!CheckSignature(s)) return;
        uint64_t size = ReadU64(s + 0x68, true);
        if (size > maximumSize) return;
        hits.push_back(sector);
        sizes.push_back(size);
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        BuildSizedHits(volume, out, RawChm, hits, sizes);
    }

private:
    std::vector<uint64_t> sizes;
};

RawFile* NewCHMFile(const RawCreation& creation) { return new CHMFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow CHMFileRow = {"CHMFile", NewCHMFile, RawSizeOfOwnId, {{RawChm, 1, "chm", "CHM Files"}}};
