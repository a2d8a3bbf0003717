// EXRAF (raw type RawExraf).
// Signature: "ARECOYK" at 25.
// Size: the type's maximum size (whole), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class EXRAFFile : public RawFile {
public:
    explicit EXRAFFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s + 25, "ARECOYK", 7) == 0; }
    RawStartKeys StartKeys() const override { return {{25, 'A'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawExraf, FixedSizeWhole());
    }
};

RawFile* NewEXRAFFile(const RawCreation& creation) { return new EXRAFFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow EXRAFFileRow = {"EXRAFFile", NewEXRAFFile, RawSizeOfOwnId,
                                       {{RawExraf, 1, "EXRAF", " EXRAF Files"}}};
