// ZIP archives (raw type 55, "zip") and the Office Open XML documents that are
// ZIP archives themselves (43 "docx", 44 "xlsx", 45 "pptx").
// Signature: a local file header "PK" 03 04 at the start of a sector.
// Maximum size: that of type 55, for all four.
// End: the end-of-central-directory record "PK" 05 06 searched in the sectors
// after the start as they pass by; at the end of the scan each start is paired
// with the first record after it, which must describe an archive that begins
// exactly there. The name of the third central-directory entry ("word", "xl",
// "dr" or "ppt/" at its start), or else of a later one in the same sectors,
// tells the Office documents from plain archives.
#include <cstring>

#include "FileNode.h"
#include "../core/ScanHelpers.h"
#include "RawRecognisers.h"
#include "RawTrailer.h"

namespace {

const uint8_t FlagZip = 1, FlagDocx = 2, FlagXlsx = 4, FlagPptx = 8;
const uint32_t CentralHeader = 0x02014B50;

class ZIPFile : public RawFile {
public:
    explicit ZIPFile(uint64_t maximumSize) : RawFile(maximumSize), flags(0), matched(0) {}

    void SetSubtypes(uint8_t subtypes) { flags |= subtypes; }

    bool CheckSignature(const uint8_t* s) override { return s[0] == 'P' && s[1] == 'K' && s[2] == 3 && s[3] == 4; }
    RawStartKeys StartKeys() const override { return {{0, 'P'}}; }
    bool Idle() const override { return starts.idle; }

    void OnSector(uint64_t sector, const uint8_t* data) override {
        if (!(flags & (FlagZip | FlagDocx | FlagXlsx | FlagPptx))) return;
        if (!starts.Enter(hits, maximumSize, sector, CheckSignature(data))) return;
        static const uint8_t signature[4] = {'P', 'K', 5, 6};
        for (int i = 0; i < 512; ++i) {
            // Without a partial match only a "P" changes anything.
            if (matched == 0) {
                const void* first = std::memchr(data + i, 'P', 512 - i);
                if (!first) break;
                i = static_cast<int>(static_cast<const uint8_t*>(first) - data);
            }
            if (data[i] == signature[matched]) {
                if (++matched < 4) continue;
                starts.Found(sector * 512 + i - 3);
                matched = 0;
                return;
            }
            // A "P" that breaks a partial match begins the next one: an archive
            // whose central directory ends in "P" is still found.
            matched = data[i] == 'P' ? 1 : 0;
        }
    }

    static bool NameBegins(const uint8_t* name, uint32_t length, const char* prefix) {
        size_t n = std::strlen(prefix);
        return length >= n && std::memcmp(name, prefix, n) == 0;
    }

    // "docx", "xlsx", "pptx" or empty, by the name of the third central-directory
    // entry. Writers that put the document properties third ("docProps/...") have
    // their main part a few entries on: the entries after the third that lie in
    // the bytes read are looked at too, by their folder.
    static const char* GetOfficeType(Partition* volume, const RawVolumeBounds& bounds, uint64_t start,
                                     uint32_t directoryOffset) {
        uint8_t buffer[1536];
        ReadRawSectors(volume, bounds, start + directoryOffset / 512, buffer, 3);
        uint32_t at = directoryOffset % 512;
        for (int entry = 1;; ++entry) {
            if (at + 46 > sizeof buffer || ReadU32(buffer + at, true) != CentralHeader) return "";
            uint32_t nameLength = ReadU16(buffer + at + 28, true);
            if (entry >= 3) {
                if (at + 46 + nameLength > sizeof buffer) return "";
                const uint8_t* name = buffer + at + 46;
                if (entry == 3) {
                    if (NameBegins(name, nameLength, "word")) return "docx";
                    if (NameBegins(name, nameLength, "xl")) return "xlsx";
                    if (NameBegins(name, nameLength, "dr")) return "pptx";
                }
                // Presentations keep their parts under "ppt/" as documents do under "word/".
                if (NameBegins(name, nameLength, "word/")) return "docx";
                if (NameBegins(name, nameLength, "xl/")) return "xlsx";
                if (NameBegins(name, nameLength, "ppt/")) return "pptx";
            }
            at += 46 + nameLength + ReadU16(buffer + at + 30, true) + ReadU16(buffer + at + 32, true);
        }
    }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        if (hits.empty()) return;
        RawVolumeBounds bounds(volume);
        // In the order the folders are appended.
        static const int32_t types[4] = {RawDocx, RawXlsx, RawPptx, RawZip};
        std::vector<RawFound> found[4];
        for (uint64_t hit : hits) {
            if (CancelRequested(cancel)) break;
            uint64_t start = hit * 512, end;
            if (!starts.EndFor(start, maximumSize, &end)) continue;
            uint8_t record[1024];
            ReadRawSectors(volume, bounds, end / 512, record, 2);
            const uint8_t* e = record + end % 512;
            uint32_t directorySize = ReadU32(e + 12, true);
            uint32_t directoryOffset = ReadU32(e + 16, true);
            uint16_t commentLength = ReadU16(e + 20, true);
            if (end - start != static_cast<uint32_t>(directoryOffset + directorySize)) continue;
            const char* type = "zip";
            if (flags & (FlagDocx | FlagXlsx | FlagPptx)) {
                type = GetOfficeType(volume, bounds, hit, directoryOffset);
                if (!*type && (flags & FlagZip)) type = "zip";
            }
            if (!*type) continue;
            uint32_t size = directoryOffset + directorySize + commentLength + 22;
            if (size > maximumSize) continue;
            for (int k = 0; k < 4; ++k)
                if (std::strcmp(FindRawType(types[k])->extension, type) == 0)
                    found[k].push_back({start, size});
        }
        for (int k = 0; k < 4; ++k)
            if (!found[k].empty()) HandOutFound(volume, types[k], found[k], out);
    }

private:
    uint8_t flags;
    uint8_t matched;
    RawOpenStarts starts;
};

RawFile* NewZIPFile(const RawCreation& creation) {
    ZIPFile* zip = new ZIPFile(creation.maximumSize);
    zip->SetSubtypes(creation.flags);
    return zip;
}

}  // namespace

const RawRecogniserRow ZIPFileRow = {"ZIPFile", NewZIPFile, RawSizeOfFirstId,
                                     {{RawZip, 1, "zip", "ZIP Files"},
                                      {RawDocx, 2, "docx", "DOCX Files"},
                                      {RawXlsx, 4, "xlsx", "XLSX Files"},
                                      {RawPptx, 8, "pptx", "PPTX Files"}}};
