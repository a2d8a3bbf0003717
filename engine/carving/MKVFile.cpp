// MKV (raw type RawMkv).
// Signature: the EBML header 1A 45 DF A3.
// Size: the type's maximum size (whole), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class MKVFile : public RawFile {
public:
    explicit MKVFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "\x1A\x45\xDF\xA3", 4) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 0x1A}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawMkv, FixedSizeWhole());
    }
};

RawFile* NewMKVFile(const RawCreation& creation) { return new MKVFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow MKVFileRow = {"MKVFile", NewMKVFile, RawSizeOfOwnId, {{RawMkv, 1, "MKV", "MKV Files"}}};
