// RAR archives of versions 1.5 to 4 (raw type 54, "rar").
// Signature: the marker block "Rar!" 1A 07 00 at the start of a sector. Version 5
// archives ("Rar!" 1A 07 01 00) end differently and are not taken: a version 5
// start would otherwise pair with the end block of a later archive.
// Maximum size: the type's setting.
// End: the last six bytes of the end-of-archive block (3D 7B 00 40 07 00),
// searched in the sectors after the start as they pass by; the archive ends
// six bytes after the 3D byte.
#include <cstring>

#include "../core/ScanHelpers.h"
#include "RawRecognisers.h"
#include "RawTrailer.h"

namespace {

const uint8_t endPattern[6] = {0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};

class RARFile : public RawFile {
public:
    explicit RARFile(uint64_t maximumSize) : RawFile(maximumSize), matched(0) { sectorMark = UINT64_MAX; }

    bool CheckSignature(const uint8_t* s) override { return std::memcmp(s, "Rar!\x1A\x07\x00", 7) == 0; }
    RawStartKeys StartKeys() const override { return {{0, 'R'}}; }
    bool Idle() const override { return starts.idle; }

    void OnSector(uint64_t sector, const uint8_t* data) override {
        bool search = starts.Enter(hits, maximumSize, sector, CheckSignature(data));
        sectorMark = sector;
        if (!search) return;
        bool found = false;
        uint64_t end = 0;
        for (int i = 0; i < 512; ++i) {
            // Without a partial match only the pattern's first byte changes anything.
            if (matched == 0) {
                const void* first = std::memchr(data + i, endPattern[0], 512 - i);
                if (!first) break;
                i = static_cast<int>(static_cast<const uint8_t*>(first) - data);
            }
            if (data[i] != endPattern[matched]) {
                matched = 0;
                continue;
            }
            if (++matched < 6) continue;
            // The last end pattern of the sector is the one that counts.
            found = true;
            end = sector * 512 + i - 5;
            matched = 0;
        }
        if (found) starts.Found(end);
    }

    void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out) override {
        if (hits.empty()) return;
        RawVolumeBounds bounds(volume);
        RawFolder folder(RawRar);
        for (size_t i = 0; i < hits.size(); ++i) {
            if (CancelRequested(cancel)) break;
            uint64_t start = hits[i] * 512, end;
            if (!starts.EndFor(start, maximumSize, &end)) continue;
            uint64_t size = end - start + 6;
            if (size > maximumSize) continue;
            folder.Offer(volume, static_cast<uint32_t>(i + 1), start, bounds.Clamp(start, size));
        }
        folder.HandOut(out);
    }

private:
    uint8_t matched;
    RawOpenStarts starts;
};

RawFile* NewRARFile(const RawCreation& creation) { return new RARFile(creation.maximumSize); }

}  // namespace

const RawRecogniserRow RARFileRow = {"RARFile", NewRARFile, RawSizeOfOwnId, {{RawRar, 1, "rar", "RAR Files"}}};
