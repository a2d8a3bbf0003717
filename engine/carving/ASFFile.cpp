// Advanced Systems Format files: raw types 33 "asf", 34 "wma" and 35 "wmv".
// Signature: the first four bytes of the Header Object GUID (30 26 B2 75) at the
// start of a sector.
// Maximum size: each sub-type's own; audio and video are not told apart, so a
// file is offered in the folder of every enabled sub-type whose maximum admits it.
// End: the File Size of the File Properties Object, when that object is reached
// among the header objects of the first sector; otherwise the largest maximum.
#include <cstring>

#include "FileNode.h"
#include "../core/ScanHelpers.h"
#include "RawRecognisers.h"
#include "RawTrailer.h"

namespace {

const uint8_t filePropertiesObject[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

class ASFFile : public RawFile {
public:
    explicit ASFFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    virtual void SetSubtypes(const RawTypeSettings& settings) { subtypes = settings; }

    bool CheckSignature(const uint8_t* s) override { return s[0] == 0x30 && s[1] == 0x26 && s[2] == 0xB2 && s[3] == 0x75; }
    RawStartKeys StartKeys() const override { return {{0, 0x30}}; }

    void OnSector(uint64_t sector, const uint8_t* bytes) override {
        if (!CheckSignature(bytes)) return;
        uint64_t size = maximumSize;
        uint32_t count = ReadU32(bytes + 24, true);
        for (uint32_t p = 30, i = 0; i < count && p + 56 < 512; ++i) {
            if (std::memcmp(bytes + p, filePropertiesObject, 16) == 0) {
                size = ReadU64(bytes + p + 40, true);
                break;
            }
            uint64_t objectSize = ReadU64(bytes + p + 16, true);
            if (objectSize == 0 || objectSize > 0x100000) break;
            p += static_cast<uint32_t>(objectSize);
        }
        if (size > maximumSize) return;
        found.push_back({sector * 512, size});
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        RawVolumeBounds bounds(volume);
        for (RawTypeSettings::const_iterator it = subtypes.begin(); it != subtypes.end(); ++it) {
            RawFolder folder(it->first);
            uint32_t counter = 0;
            for (const RawFound& f : found)
                if (f.size <= it->second.maxSize) folder.Offer(volume, ++counter, f.offset, bounds.Clamp(f.offset, f.size));
            folder.HandOut(out);
        }
        found.clear();
    }

private:
    RawTypeSettings subtypes;
    std::vector<RawFound> found;
};

RawFile* NewASFFile(const RawCreation& creation) {
    ASFFile* asf = new ASFFile(creation.maximumSize);
    asf->SetSubtypes(creation.subtypes);
    return asf;
}

}  // namespace

const RawRecogniserRow ASFFileRow = {"ASFFile", NewASFFile, RawSizeLargest,
                                     {{RawAsf, 1, "asf", "asf Files"},
                                      {RawWma, 2, "wma", "wma Files"},
                                      {RawWmv, 4, "wmv", "wmv Files"}}};
