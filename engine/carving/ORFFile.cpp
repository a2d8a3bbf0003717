// ORF (raw type RawOrf).
// Signature: "IIRS", or "IIRO" with the IFD offset 8.
// Size: the type's maximum size (whole), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class ORFFile : public RawFile {
public:
    explicit ORFFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "IIRS", 4) == 0 || std::memcmp(s, "IIRO\x08\x00\x00\x00", 8) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 'I'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawOrf, FixedSizeWhole());
    }
};

RawFile* NewORFFile(const RawCreation& creation) { return new ORFFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow ORFFileRow = {"ORFFile", NewORFFile, RawSizeOfOwnId, {{RawOrf, 1, "ORF", "ORF Files"}}};
