// OLE2 compound documents (raw types 46 "doc", 47 "xls", 48 "ppt").
// Signature: D0 CF 11 E0 A1 B1 1A E1 at the start of a sector.
// Maximum size: the doc type's setting, for all three types.
// Size and type, read back after the scan: the FAT sectors that the header and
// the DIFAT chain list, the FAT they hold, the directory chain through the FAT;
// the type is that of the first main stream ("WordDocument", "Workbook",
// "PowerPoint Document") the directory names whose type is enabled, and the
// document ends after the last sector the FAT does not mark free. Document
// sectors are 512 bytes; document sector n lies at hit + n + 1.
#include <cstring>
#include <set>

#include "RawFile.h"
#include "RawRecognisers.h"
#include "ScanHelpers.h"

namespace {

const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The last hit's walk may reach this many sectors past its header (1 GiB).
const uint64_t lastHitReach = 0x200000;
// Values from here on are marks (free, end of chain, FAT or DIFAT sector), no sector numbers.
const uint32_t firstMark = 0xFFFFFFFA;
const uint32_t freeSector = 0xFFFFFFFF;
const uint32_t endOfChain = 0xFFFFFFFE;
// As many FAT sectors as describe the walk's reach.
const size_t maxFatSectors = lastHitReach / 128;
const size_t maxDirectorySectors = 0xFFFF;

struct MainStream {
    const char* name;
    uint8_t flag;
    int32_t type;
};

const MainStream mainStreams[3] = {
    {"WordDocument", 1, RawDoc},
    {"Workbook", 2, RawXls},
    {"PowerPoint Document", 4, RawPpt},
};

// Compared over the name's own bytes only: a longer name that begins with it matches too.
bool NameBegins(const uint8_t* entry, const char* name) {
    for (size_t k = 0; name[k]; ++k)
        if (entry[2 * k] != static_cast<uint8_t>(name[k]) || entry[2 * k + 1] != 0) return false;
    return true;
}

struct Document {
    uint64_t offset;
    uint64_t size;
};

class CompoundFile : public RawFile {
public:
    explicit CompoundFile(uint64_t maximumSize) : RawFile(maximumSize), flags(0) {}

    void SetSubtypes(uint8_t subtypes) { flags |= subtypes; }

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, signature, sizeof signature) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 0xD0}}; }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        if (hits.empty()) return;
        RawVolumeBounds bounds(volume);
        std::vector<Document> found[3];
        for (size_t i = 0; i < hits.size(); ++i) {
            if (CancelRequested(cancel)) break;
            uint64_t h = hits[i];
            uint64_t limit = i + 1 < hits.size() ? hits[i + 1] : h + lastHitReach;
            if (limit < h) limit = UINT64_MAX;
            if (limit > bounds.sectors - 1) limit = bounds.sectors - 1;
            Document document;
            int kind = Walk(volume, bounds, h, limit, cancel, &document.size);
            if (kind >= 0) {
                document.offset = h * 512;
                found[kind].push_back(document);
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (found[k].empty()) continue;
            RawFolder folder(mainStreams[k].type);
            for (size_t m = 0; m < found[k].size(); ++m)
                folder.Offer(volume, static_cast<uint32_t>(m + 1), found[k][m].offset,
                             bounds.Clamp(found[k][m].offset, found[k][m].size));
            folder.HandOut(out);
        }
    }

private:
    // Appends the FAT sector numbers of a header or DIFAT sector's list; false
    // when one lies beyond the walk's limit (the document is not whole there).
    static bool TakeFatSectors(const uint8_t* list, size_t count, uint64_t h, uint64_t limit, const char* cancel,
                               std::vector<uint32_t>* fatSectors) {
        for (size_t k = 0; k < count; ++k) {
            if (CancelRequested(cancel)) break;
            uint32_t entry = ReadU32(list + 4 * k, true);
            if (entry >= firstMark) break;
            if (h + entry > limit) return false;
            fatSectors->push_back(entry);
        }
        return true;
    }

    // The index of the document's main stream in mainStreams, or -1 for no file.
    int Walk(Partition* volume, const RawVolumeBounds& bounds, uint64_t h, uint64_t limit, const char* cancel,
             uint64_t* size) const {
        uint8_t header[512];
        uint8_t sector[512];
        ReadRawSectors(volume, bounds, h, header, 1);

        std::vector<uint32_t> fatSectors;
        if (!TakeFatSectors(header + 0x4C, 109, h, limit, cancel, &fatSectors)) return -1;

        uint32_t difatCount = ReadU32(header + 0x48, true);
        if (difatCount > 0 && difatCount < 0x7FFF) {
            uint32_t d = ReadU32(header + 0x44, true);
            std::set<uint32_t> visited;
            visited.insert(d);
            for (uint32_t j = 0; j < difatCount && d != 0; ++j) {
                if (d >= firstMark || uint64_t(d) * 512 > maximumSize || CancelRequested(cancel)) break;
                ReadRawSectors(volume, bounds, h + d + 1, sector, 1);
                if (!TakeFatSectors(sector, 127, h, limit, cancel, &fatSectors)) return -1;
                d = ReadU32(sector + 508, true);
                if (!visited.insert(d).second) break;
                if (d > lastHitReach || fatSectors.size() > maxFatSectors) break;
            }
        }

        std::vector<uint32_t> fat;
        for (uint32_t f : fatSectors) {
            if (uint64_t(f) * 512 > maximumSize || CancelRequested(cancel)) break;
            ReadRawSectors(volume, bounds, h + f + 1, sector, 1);
            for (int k = 0; k < 128; ++k) fat.push_back(ReadU32(sector + 4 * k, true));
            if (fat.size() > maxFatSectors * 128) break;
        }

        // A chain that comes back to a sector it holds ends there.
        std::vector<uint32_t> directory;
        std::vector<bool> listed(fat.size(), false);
        uint32_t c = ReadU32(header + 0x30, true);
        while (!CancelRequested(cancel)) {
            if (c >= fat.size() || h + c > limit || listed[c]) break;
            listed[c] = true;
            directory.push_back(c);
            if (directory.size() > maxDirectorySectors) break;
            c = fat[c];
            if (c == endOfChain || c == 0) break;
        }

        int kind = -1;
        for (size_t s = 0; s < directory.size() && kind < 0; ++s) {
            if (uint64_t(directory[s]) * 512 > maximumSize || CancelRequested(cancel)) break;
            ReadRawSectors(volume, bounds, h + directory[s] + 1, sector, 1);
            for (int e = 0; e < 4 && kind < 0 && !CancelRequested(cancel); ++e) {
                const uint8_t* entry = sector + 128 * e;
                uint16_t nameLength = ReadU16(entry + 0x40, true);
                if (nameLength < 4 || nameLength > 64) continue;
                for (int k = 0; k < 3 && kind < 0; ++k)
                    if ((flags & mainStreams[k].flag) && NameBegins(entry, mainStreams[k].name)) kind = k;
            }
        }
        if (kind < 0) return -1;

        // Free sectors inside a document still belong to it: it ends after the last
        // sector in use, whatever lies free before that.
        uint64_t lastUsed = 0;
        bool any = false;
        for (size_t k = 0; k < fat.size(); ++k)
            if (fat[k] != freeSector) {
                lastUsed = k;
                any = true;
            }
        *size = any ? (lastUsed + 2) * 512 : 512;
        return *size > maximumSize ? -1 : kind;
    }

    uint8_t flags;
};

RawFile* NewCompoundFile(const RawCreation& creation) {
    CompoundFile* file = new CompoundFile(creation.maximumSize);
    file->SetSubtypes(creation.flags);
    return file;
}

}  // namespace

const RawRecogniserRow CompoundFileRow = {"CompoundFile", NewCompoundFile, RawSizeOfFirstId,
                                          {{RawDoc, 1, "doc", "DOC Files"},
                                           {RawXls, 2, "xls", "XLS Files"},
                                           {RawPpt, 4, "ppt", "PPT Files"}}};
