// PST, mail stores (raw type 50, "pst").
// Signature: "!BDN". Size: the file's end offset as the format keeps it: u64 at
// 0xB8 in the Unicode format (version at 10 of 23 or more), u32 at 0xA8 in the
// older ANSI one; read from the hit sector after the scan.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"

namespace {
class PSTFile : public RawFile {
public:
    explicit PSTFile(uint64_t maximumSize) : RawFile(maximumSize) {}
    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "!BDN", 4) == 0; }
    RawStartKeys StartKeys() const override { return {{0, '!'}}; }
    static uint64_t SizeOf(const uint8_t* s) {
        return ReadU16(s + 10, true) >= 23 ? ReadU64(s + 0xB8, true) : ReadU32(s + 0xA8, true);
    }
    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        BuildHeaderSizedResult(volume, out, RawPst, SizeOf);
    }
};

RawFile* NewPSTFile(const RawCreation& creation) { return new PSTFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow PSTFileRow = {"PSTFile", NewPSTFile, RawSizeOfOwnId, {{RawPst, 1, "pst", "PST Files"}}};
