// ICO, icons (raw type 22, "ico").
// Signature: 00 00 01 00 01 00 (an icon file holding exactly one image).
// Size: the image's byte count (u32 at 14) + its offset (u32 at 18), not above
// the maximum. Files are filtered as they are found and numbered by those kept.
#include <cstring>

#include "FileNode.h"
#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"

namespace {

class ICONFile : public RawFile {
public:
    explicit ICONFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "\x00\x00\x01\x00\x01\x00", 6) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 0x00}}; }

    void OnSector(uint64_t sector, const uint8_t* s) override {
        if (!CheckSignature(s)) return;
        uint64_t size = static_cast<uint64_t>(ReadU32(s + 14, true)) + ReadU32(s + 18, true);
        if (size > maximumSize) return;
        found.Offer(RawIco, sector * 512, size);
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        found.HandOut(volume, RawIco, out);
    }

private:
    RawFoundFiles found;
};

RawFile* NewICONFile(const RawCreation& creation) { return new ICONFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow ICONFileRow = {"ICONFile", NewICONFile, RawSizeOfOwnId, {{RawIco, 1, "ico", "ICON Files"}}};
