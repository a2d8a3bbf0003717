// SQL (raw type RawSql).
// Signature: "SQLite format 3".
// Size: the type's maximum size (low 32 bits), cut at the volume's end and at
// the next file of the type: the format keeps no length this recogniser reads.
#include <cstring>

#include "RawFile.h"
#include "RawRecognisers.h"

namespace {

class SQLFile : public RawFile {
public:
    explicit SQLFile(uint64_t maximumSize) : RawFile(maximumSize) {}

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "SQLite format 3", 15) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 'S'}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        BuildFixedSizeResult(volume, out, RawSql, FixedSizeLow(), cancel);
    }
};

RawFile* NewSQLFile(const RawCreation& creation) { return new SQLFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow SQLFileRow = {"SQLFile", NewSQLFile, RawSizeOfOwnId, {{RawSql, 1, "SQL", "SQL Files"}}};
