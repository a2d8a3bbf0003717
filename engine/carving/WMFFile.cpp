// WMF (raw type RawWmf).
// Signature: the placeable key D7 CD C6 9A with a zero handle, or a type-1 header of 9 words, version 0x300; bytes 16 and 17 zero.
// Size: the type's maximum size (whole), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class WMFFile : public RawFile {
public:
    explicit WMFFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return s[16] == 0 && s[17] == 0 && (std::memcmp(s, "\xD7\xCD\xC6\x9A\x00\x00", 6) == 0 || std::memcmp(s, "\x01\x00\x09\x00\x00\x03", 6) == 0); }
    RawStartKeys StartKeys() const override { return {{0, 0xD7}, {0, 0x01}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawWmf, FixedSizeWhole());
    }
};

RawFile* NewWMFFile(const RawCreation& creation) { return new WMFFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow WMFFileRow = {"WMFFile", NewWMFFile, RawSizeOfOwnId, {{RawWmf, 1, "wmf", " WMF Files"}}};
