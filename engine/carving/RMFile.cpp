// RM (raw type RawRm).
// Signature: ".RMF", chunk size 18 and a zero high byte of the object version.
// Size: the type's maximum size (whole), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class RMFile : public RawFile {
public:
    explicit RMFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, ".RMF\x00\x00\x00\x12\x00", 9) == 0; }
    RawStartKeys StartKeys() const override { return {{0, '.'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawRm, FixedSizeWhole());
    }
};

RawFile* NewRMFile(const RawCreation& creation) { return new RMFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow RMFileRow = {"RMFile", NewRMFile, RawSizeOfOwnId, {{RawRm, 1, "RM", "RM Files"}}};
