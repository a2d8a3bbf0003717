// AIF (raw type RawAif).
// Signature: "FORM" with "AIFF" or "AIFC" at 8.
// Size: the type's maximum size (low 32 bits), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class AIFFile : public RawFile {
public:
    explicit AIFFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "FORM", 4) == 0 && (std::memcmp(s + 8, "AIFF", 4) == 0 || std::memcmp(s + 8, "AIFC", 4) == 0); }
    RawStartKeys StartKeys() const override { return {{0, 'F'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawAif, FixedSizeLow());
    }
};

RawFile* NewAIFFile(const RawCreation& creation) { return new AIFFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow AIFFileRow = {"AIFFile", NewAIFFile, RawSizeOfOwnId, {{RawAif, 1, "AIF", "AIF Files"}}};
