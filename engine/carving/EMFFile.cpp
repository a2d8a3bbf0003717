// EMF, enhanced metafile (raw type 21, "emf").
// Signature: " EMF" at offset 40 of a sector (the header record's signature field).
// Maximum size: the type's setting.
// End: walk the records (u32 little-endian type, u32 little-endian size) from
// the start up to the end-of-file record (type 14). A record type outside 1 to
// 122 makes the file invalid (no file); a walk cut by the limit or by cancel
// keeps the bytes walked.
#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

const uint32_t endOfFileRecord = 14;
const uint32_t lastRecordType = 122;

uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool WalkRecords(RawWalk& walk) {
    while (!walk.Stopped()) {
        const uint8_t* here = walk.Here();
        uint32_t type = ReadLE32(here);
        uint32_t size = ReadLE32(here + 4);
        // A record of size 0 would be examined again and again: such a file is invalid.
        if (type == 0 || type > lastRecordType || size == 0) return false;
        walk.position += size;
        if (type == endOfFileRecord) break;
    }
    return true;
}

class EMFFile : public RawFile {
public:
    explicit EMFFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override {
        return s[40] == 0x20 && s[41] == 0x45 && s[42] == 0x4D && s[43] == 0x46;
    }
    RawStartKeys StartKeys() const override { return {{40, 0x20}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildWalkedResult(volume, cancel, out, RawEmf, 2, WalkRecords);
    }
};

RawFile* NewEMFFile(const RawCreation& creation) { return new EMFFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow EMFFileRow = {"EMFFile", NewEMFFile, RawSizeOfOwnId, {{RawEmf, 1, "emf", "EMF Files"}}};
