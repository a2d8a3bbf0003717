// RAF (raw type RawRaf).
// Signature: "FUJIFILMCCD-RAW " at 0, the header every RAF file begins with.
// Size: the type's maximum size (whole), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class RAFFile : public RawFile {
public:
    explicit RAFFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "FUJIFILMCCD-RAW ", 16) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 'F'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawRaf, FixedSizeWhole());
    }
};

RawFile* NewRAFFile(const RawCreation& creation) { return new RAFFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow RAFFileRow = {"RAFFile", NewRAFFile, RawSizeOfOwnId, {{RawRaf, 1, "RAF", "RAF Files"}}};
