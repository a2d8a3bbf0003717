// TAR (raw type RawTar).
// Signature: "ustar" 00 or "ustar  " 00 at 257.
// Size: the type's maximum size (low 32 bits), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class TARFile : public RawFile {
public:
    explicit TARFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s + 257, "ustar\x00", 6) == 0 || std::memcmp(s + 257, "ustar  \x00", 8) == 0; }
    RawStartKeys StartKeys() const override { return {{257, 'u'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawTar, FixedSizeLow());
    }
};

RawFile* NewTARFile(const RawCreation& creation) { return new TARFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow TARFileRow = {"TARFile", NewTARFile, RawSizeOfOwnId, {{RawTar, 1, "tar", "TAR Files"}}};
