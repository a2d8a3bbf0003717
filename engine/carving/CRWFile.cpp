// CRW (raw type RawCrw).
// Signature: "HEAPCCDR" at 6 after "MM" or "II".
// Size: the type's maximum size (low 32 bits), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class CRWFile : public RawFile {
public:
    explicit CRWFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s + 6, "HEAPCCDR", 8) == 0 && (std::memcmp(s, "MM", 2) == 0 || std::memcmp(s, "II", 2) == 0); }
    RawStartKeys StartKeys() const override { return {{6, 'H'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawCrw, FixedSizeLow(), cancel);
    }
};

RawFile* NewCRWFile(const RawCreation& creation) { return new CRWFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow CRWFileRow = {"CRWFile", NewCRWFile, RawSizeOfOwnId, {{RawCrw, 1, "crw", "CRW Files"}}};
