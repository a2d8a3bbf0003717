// APE (raw type RawApe).
// Signature: "MAC " with a version above 3000 and below 6000.
// Size: the type's maximum size (whole), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class APEFile : public RawFile {
public:
    explicit APEFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "MAC ", 4) == 0 && (s[4] | (s[5] << 8)) > 3000 && (s[4] | (s[5] << 8)) < 6000; }
    RawStartKeys StartKeys() const override { return {{0, 'M'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawApe, FixedSizeWhole());
    }
};

RawFile* NewAPEFile(const RawCreation& creation) { return new APEFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow APEFileRow = {"APEFile", NewAPEFile, RawSizeOfOwnId, {{RawApe, 1, "APE", "APE Files"}}};
