// AVI (raw type RawAvi).
// Signature: "RIFF" at 0 and "AVI " at 8.
// Size: the type's maximum size (whole), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class AVIFile : public RawFile {
public:
    explicit AVIFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "RIFF", 4) == 0 && std::memcmp(s + 8, "AVI ", 4) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 'R'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawAvi, FixedSizeWhole());
    }
};

RawFile* NewAVIFile(const RawCreation& creation) { return new AVIFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow AVIFileRow = {"AVIFile", NewAVIFile, RawSizeOfOwnId, {{RawAvi, 1, "avi", "AVI Files"}}};
