// WAV (raw type 31, "wav").
// Signature: "RIFF" at 0 and "WAVE" at 8. Size: the RIFF length (u32 at 4) + 8,
// in 32 bits, read from the hit sector after the scan.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"

namespace {
class WAVFile : public RawFile {
public:
    explicit WAVFile(uint64_t maximumSize) : RawFile(maximumSize) {}
    bool CheckSignature(const uint8_t* s) override {
        return std::memcmp(s, "RIFF", 4) == 0 && std::memcmp(s + 8, "WAVE", 4) == 0;
    }
    RawStartKeys StartKeys() const override { return {{0, 'R'}}; }
    static uint64_t SizeOf(const uint8_t* s) { return static_cast<uint32_t>(ReadU32(s + 4, true) + 8u); }
    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        BuildHeaderSizedResult(volume, out, RawWav, SizeOf);
    }
};

RawFile* NewWAVFile(const RawCreation& creation) { return new WAVFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow WAVFileRow = {"WAVFile", NewWAVFile, RawSizeOfOwnId, {{RawWav, 1, "wav", "WAV Files"}}};
