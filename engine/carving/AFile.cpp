// A (raw type RawA).
// Signature: "!<arch>" and a line feed.
// Size: the type's maximum size (low 32 bits), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class AFile : public RawFile {
public:
    explicit AFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "!<arch>\x0A", 8) == 0; }
    RawStartKeys StartKeys() const override { return {{0, '!'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawA, FixedSizeLow());
    }
};

RawFile* NewAFile(const RawCreation& creation) { return new AFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow AFileRow = {"AFile", NewAFile, RawSizeOfOwnId, {{RawA, 1, "a", "A Files"}}};
