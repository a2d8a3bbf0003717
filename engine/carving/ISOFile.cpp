// ISO 9660 images (raw type 58, "iso").
// Signature: 01 "CD001", a primary volume descriptor, which lies 64 sectors into
// its image: the file starts there, and a hit before sector 64 is no image.
// Size: logical block size x volume space size, in 64 bits (DVD images pass
// 4 GiB). Files are filtered as they are found and numbered by those kept.
#include <cstring>

#include "FileNode.h"
#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"
#include "filesystems/iso9660/IsoRecords.h"

namespace {

class ISOFile : public RawFile {
public:
    explicit ISOFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "\x01" "CD001", 6) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 0x01}}; }

    void OnSector(uint64_t sector, const uint8_t* s) override {
        if (!CheckSignature(s) || sector < 64) return;
        // The decoder reads 2048 bytes; only the first 512 come from the sector.
        uint8_t descriptor[2048];
        std::memset(descriptor, 0, sizeof descriptor);
        std::memcpy(descriptor, s, 512);
        IsoVolumeInfo info;
        ParseIsoVolumeDescriptor(descriptor, &info);
        uint64_t size = static_cast<uint64_t>(info.logicalBlockSize) * info.volumeSpaceSize;
        if (size > maximumSize) return;
        found.Offer(RawIso, (sector - 64) * 512, size);
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        found.HandOut(volume, RawIso, out);
    }

private:
    RawFoundFiles found;
};

RawFile* NewISOFile(const RawCreation& creation) { return new ISOFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow ISOFileRow = {"ISOFile", NewISOFile, RawSizeOfOwnId, {{RawIso, 1, "iso", "ISO Files"}}};
