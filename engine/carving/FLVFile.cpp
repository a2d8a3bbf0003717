// FLV (raw type RawFlv).
// Signature: "FLV" 01 with video (flags 1 or 5).
// Size: the type's maximum size (whole), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class FLVFile : public RawFile {
public:
    explicit FLVFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "FLV\x01", 4) == 0 && (s[4] == 1 || s[4] == 5); }
    RawStartKeys StartKeys() const override { return {{0, 'F'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawFlv, FixedSizeWhole());
    }
};

RawFile* NewFLVFile(const RawCreation& creation) { return new FLVFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow FLVFileRow = {"FLVFile", NewFLVFile, RawSizeOfOwnId, {{RawFlv, 1, "FLV", "FLV Files"}}};
