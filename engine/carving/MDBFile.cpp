// MDB (raw type RawMdb).
// Signature: "Standard Jet DB" or "Standard ACE DB" after 00 01 00 00.
// Size: the type's maximum size (low 32 bits), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class MDBFile : public RawFile {
public:
    explicit MDBFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "\x00\x01\x00\x00Standard Jet DB\x00", 20) == 0 || std::memcmp(s, "\x00\x01\x00\x00Standard ACE DB\x00", 20) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 0x00}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawMdb, FixedSizeLow());
    }
};

RawFile* NewMDBFile(const RawCreation& creation) { return new MDBFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow MDBFileRow = {"MDBFile", NewMDBFile, RawSizeOfOwnId, {{RawMdb, 1, "mdb", "MDB Files"}}};
