// PSD (raw type RawPsd).
// Signature: "8BPS" and version 1.
// Size: the type's maximum size (whole), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class PSDFile : public RawFile {
public:
    explicit PSDFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "8BPS\x00\x01", 6) == 0; }
    RawStartKeys StartKeys() const override { return {{0, '8'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawPsd, FixedSizeWhole());
    }
};

RawFile* NewPSDFile(const RawCreation& creation) { return new PSDFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow PSDFileRow = {"PSDFile", NewPSDFile, RawSizeOfOwnId, {{RawPsd, 1, "PSD", "PSD Files"}}};
