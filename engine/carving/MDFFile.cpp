// MDF (raw type RawMdf).
// Signature: the header of a SQL Server data file's first page.
// Size: the type's maximum size (low 32 bits), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

class MDFFile : public RawFile {
public:
    explicit MDFFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return s[0] == 0x01 && s[1] == 0x0F && s[2] == 0 && s[3] == 0 && AllZero(s + 8, 14) && s[22] == 1 && s[23] == 0 && s[24] == 0x63 && AllZero(s + 25, 3); }
    RawStartKeys StartKeys() const override { return {{0, 0x01}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawMdf, FixedSizeLow());
    }
};

RawFile* NewMDFFile(const RawCreation& creation) { return new MDFFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow MDFFileRow = {"MDFFile", NewMDFFile, RawSizeOfOwnId, {{RawMdf, 1, "mdf", "MDF Files"}}};
