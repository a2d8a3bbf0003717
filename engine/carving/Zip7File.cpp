// 7z archives (raw type 56, "7z").
// Signature: 37 7A BC AF 27 1C. Size: next-header offset (u64 at 12) + next-header
// size (u64 at 20) + the 32-byte signature header, in 64 bits.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"

namespace {
class Zip7File : public RawFile {
public:
    explicit Zip7File(uint64_t maximumSize) : RawFile(maximumSize) {}
    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "7z\xBC\xAF\x27\x1C", 6) == 0; }
    RawStartKeys StartKeys() const override { return {{0, '7'}}; }
    static uint64_t SizeOf(const uint8_t* s) {
        uint64_t offset = ReadU64(s + 12, true), size = ReadU64(s + 20, true);
        // Sums that would wrap name no real archive.
        if (offset > UINT64_MAX / 4 || size > UINT64_MAX / 4) return 0;
        return offset + size + 32;
    }
    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        BuildHeaderSizedResult(volume, out, Raw7z, SizeOf);
    }
};

RawFile* NewZip7File(const RawCreation& creation) { return new Zip7File(creation.maximumSize); }

}  // namespace

const RawRecogniserRow Zip7FileRow = {"Zip7File", NewZip7File, RawSizeOfOwnId, {{Raw7z, 1, "7z", "7Z Files"}}};
