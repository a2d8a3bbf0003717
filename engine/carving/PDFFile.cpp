// PDF documents (raw type 49, "pdf").
// Signature: "%PDF" at the start of a sector.
// Maximum size: the type's setting.
// End: the last "%EOF" (the end of the end-of-file marker line) found in the
// sectors that pass by before the next document starts, also one that a sector
// boundary cuts or one that follows another in the same sector (an incremental
// update of a small document), with the CR, LF or CR LF that ends its line, also
// in the next sector: writers end the file with that line break. A document
// without one is given the whole maximum size.
#include <cstring>

#include "FileNode.h"
#include "../core/ScanHelpers.h"
#include "RawRecognisers.h"
#include "RawTrailer.h"

namespace {

const uint8_t marker[4] = {'%', 'E', 'O', 'F'};

class PDFFile : public RawFile {
public:
    explicit PDFFile(uint64_t maximumSize) : RawFile(maximumSize), openStart(UINT64_MAX), end(0) {}

    bool CheckSignature(const uint8_t* s) override { return s[0] == '%' && s[1] == 'P' && s[2] == 'D' && s[3] == 'F'; }
    RawStartKeys StartKeys() const override { return {{0, '%'}}; }
    bool Idle() const override { return openStart == UINT64_MAX; }

    void OnSector(uint64_t sector, const uint8_t* data) override {
        if (CheckSignature(data)) {
            Close();
            openStart = sector;
            end = 0;
        }
        if (openStart == UINT64_MAX) return;
        uint64_t d = (sector - openStart) * 512;
        if (d > maximumSize) {
            Close();
            return;
        }
        if (sector != previous + 1) lineEnd = NoLineEnd;
        TakeLineEnd(data, 0);
        // A marker cut by the boundary with the sector before (when that one was fed
        // just before) ends at most three bytes into this one; one inside this sector
        // lies after it.
        if (sector == previous + 1 && sector != openStart) {
            uint8_t seam[6] = {tail[0], tail[1], tail[2], data[0], data[1], data[2]};
            int32_t r = FindPattern(seam, 6, marker, 4);
            if (r != -1) {
                end = d + r + 4 - 3;
                lineEnd = AfterMarker;
                TakeLineEnd(data, r + 1);
            }
        }
        std::memcpy(tail, data + 509, 3);
        previous = sector;
        for (int32_t from = 0;;) {
            int32_t r = FindPattern(data + from, 512 - from, marker, 4);
            if (r == -1) break;
            from += r + 4;
            end = d + from;
            lineEnd = AfterMarker;
            TakeLineEnd(data, from);
        }
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        Close();
        if (closed.empty()) return;
        HandOutFound(volume, RawPdf, closed, out);
        closed.clear();
    }

private:
    // How much of the marker's line break has been taken into the end.
    enum LineEnd { NoLineEnd, AfterMarker, AfterCr };

    // Takes the line break that follows the marker, from byte at of this sector
    // on; one that the sector's end cuts is finished in the next sector.
    void TakeLineEnd(const uint8_t* data, int32_t at) {
        for (; lineEnd != NoLineEnd && at < 512; ++at) {
            if (lineEnd == AfterMarker && data[at] == '\r') {
                ++end;
                lineEnd = AfterCr;
                continue;
            }
            if (data[at] == '\n') ++end;
            lineEnd = NoLineEnd;
        }
    }

    void Close() {
        if (openStart == UINT64_MAX) return;
        closed.push_back({openStart * 512, end ? end : FixedSizeWhole()});
        openStart = UINT64_MAX;
        end = 0;
        lineEnd = NoLineEnd;
    }

    uint64_t openStart;
    uint64_t end;
    uint64_t previous = UINT64_MAX;
    uint8_t tail[3] = {0, 0, 0};
    LineEnd lineEnd = NoLineEnd;
    std::vector<RawFound> closed;
};

RawFile* NewPDFFile(const RawCreation& creation) { return new PDFFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow PDFFileRow = {"PDFFile", NewPDFFile, RawSizeOfOwnId, {{RawPdf, 1, "pdf", "PDF Files"}}};
