// QuickTime movies and the ISO base media family: raw types 23 "mov", 24 "mp4",
// 25 "acc", 26 "3gp", 27 "3g2" and 28 "jp2".
// Signature: "ftyp" at bytes 4 to 7 of a sector, or the JPEG 2000 signature box
// followed by "ftyp"; the sub-type comes from the major brand.
// Maximum size: each sub-type's own; the walk follows a file up to the largest.
// End: the chain of atoms (a big-endian size that counts the whole atom, a type,
// a 64-bit size when the size field is 1) is followed while the sectors pass
// by; the file ends at the end of the last atom whose header is good.
#include <cstring>
#include <map>

#include "FileNode.h"
#include "../core/ScanHelpers.h"
#include "RawRecognisers.h"
#include "RawTrailer.h"

namespace {

// The next atom of a file too large for every sub-type.
const uint64_t Oversized = UINT64_MAX;

// The JPEG 2000 signature box: 12 bytes, type "jP  ", contents 0D 0A 87 0A.
const uint8_t jp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Atoms that may stand at the top level of a file; "jp2c" holds a JPEG 2000
// file's code stream and "jP  " its signature.
bool IsWalkedType(const uint8_t* type) {
    static const char* const known[] = {"cmov", "cmvd", "dcom", "free", "ftyp", "jp2h", "mdat", "mdia", "moov",
                                        "PICT", "pnot", "skip", "stbl", "trak", "uuid", "wide", "jp2c", "jP  "};
    for (const char* name : known)
        if (IsType(type, name)) return true;
    return false;
}

// An atom's size from its header (16 bytes readable); 0 when the size is not
// possible: below the header it counts.
uint64_t AtomSize(const uint8_t* header) {
    uint64_t size = ReadU32(header, false);
    if (size == 1) {
        size = ReadU64(header + 8, false);
        return size < 16 ? 0 : size;
    }
    return size < 8 ? 0 : size;
}

const char* BrandExtension(const uint8_t* brand) {
    if (IsType(brand, "isom") || IsType(brand, "mp41") || IsType(brand, "mp42") || IsType(brand, "mmp4") ||
        std::memcmp(brand, "M4B", 3) == 0 || std::memcmp(brand, "M4P", 3) == 0)
        return "mp4";
    if (IsType(brand, "M4A ")) return "acc";
    if (std::memcmp(brand, "3gp", 3) == 0) return "3gp";
    if (std::memcmp(brand, "3g2", 3) == 0) return "3g2";
    if (std::memcmp(brand, "jp2", 3) == 0) return "jp2";
    if (IsType(brand, "qt  ")) return "mov";
    return nullptr;
}

class MOVFile : public RawFile {
public:
    explicit MOVFile(uint64_t maximumSize) : RawFile(maximumSize), seamOpen(false), seamStart(0) {}

    virtual void SetSubtypes(const RawTypeSettings& settings) { subtypes = settings; }

    RawStartKeys StartKeys() const override { return {{4, 'f'}, {0, 0x00}}; }
    bool Idle() const override { return !openHit.active; }

    // Opens a file when the sector starts one; a file still open is dropped.
    virtual void ParseFileType(uint64_t sector, const uint8_t* bytes) {
        if (!IsType(bytes + 4, "ftyp") && !(std::memcmp(bytes, jp2Signature, 12) == 0 && IsType(bytes + 16, "ftyp")))
            return;
        openHit.Open(sector);
        openHit.extension = "mov";
        seamOpen = false;
        // Only headers that lie wholly in this sector are looked at here; the walk
        // that follows starts again from the first atom when none decides.
        for (uint64_t offset = 0; offset + 16 <= 512;) {
            const uint8_t* atom = bytes + offset;
            uint64_t size = AtomSize(atom);
            if (!size) return Drop();
            const uint8_t* type = atom + 4;
            if (IsType(type, "pnot") || IsType(type, "wide") || IsType(type, "moov")) {
                if ((IsType(type, "pnot") && size != 20) || (IsType(type, "wide") && size != 8) ||
                    (IsType(type, "moov") && size > 0x1000000))
                    return Drop();
                return Reach(offset, size);
            }
            if (IsType(type, "ftyp")) {
                if (size < 20 || size % 4 || size > 256) return Drop();
                if (const char* extension = BrandExtension(atom + 8)) {
                    openHit.extension = extension;
                    return Reach(offset, size);
                }
            } else if (IsType(type, "mdat")) {
                return Reach(offset, size);
            }
            // An atom that runs past the sector ends this look (its size may be any 64-bit value).
            if (size > 512 - offset) break;
            offset += size;
        }
    }

    void OnSector(uint64_t sector, const uint8_t* bytes) override {
        if (subtypes.empty()) return;
        ParseFileType(sector, bytes);
        if (!openHit.active) return;
        bool go = WalkAtoms(bytes);
        openHit.position += 512;
        if (go && openHit.next != Oversized && (openHit.position <= openHit.next || seamOpen)) return;
        for (RawTypeSettings::const_iterator it = subtypes.begin(); it != subtypes.end(); ++it) {
            const RawTypeInfo* info = FindRawType(it->first);
            if (!info || openHit.extension != info->extension) continue;
            if (openHit.next < it->second.maxSize) found[it->first].push_back({openHit.firstSector * 512, openHit.next});
            break;
        }
        openHit.Clear();
        seamOpen = false;
    }

    void BuildResult(Partition* volume, const char*, std::vector<FileNode*>* out) override {
        for (std::map<int32_t, std::vector<RawFound> >::iterator it = found.begin(); it != found.end(); ++it)
            HandOutFound(volume, it->first, it->second, out);
        found.clear();
    }

private:
    void Drop() {
        openHit.Clear();
        seamOpen = false;
    }

    // The next atom lies size bytes after from. One that would pass the largest
    // maximum (or wrap) makes the file too large, so that it is dropped.
    void Reach(uint64_t from, uint64_t size) {
        openHit.next = size > maximumSize || from > maximumSize - size ? Oversized : from + size;
    }

    // Takes the header at the next atom; false when it is not good or the file
    // grows too large.
    bool Step(const uint8_t* header) {
        uint64_t size = AtomSize(header);
        if (!size || !IsWalkedType(header + 4)) return false;
        Reach(openHit.next, size);
        return openHit.next != Oversized;
    }

    // Follows the atom chain through one sector. Headers that start in the last 16
    // bytes of a sector are read from the seam: those bytes and the first 16 of
    // the next sector fed, whatever lies behind the sector itself.
    bool WalkAtoms(const uint8_t* bytes) {
        if (seamOpen) {
            std::memcpy(seam + 16, bytes, 16);
            seamOpen = false;
            while (openHit.next >= seamStart && openHit.next - seamStart < 16)
                if (!Step(seam + (openHit.next - seamStart))) return false;
        }
        while (openHit.next >= openHit.position && openHit.next - openHit.position < 512) {
            uint64_t at = openHit.next - openHit.position;
            if (at + 16 > 512) {
                std::memcpy(seam, bytes + 496, 16);
                seamStart = openHit.position + 496;
                seamOpen = true;
                return true;
            }
            if (!Step(bytes + at)) return false;
        }
        return true;
    }

    RawTypeSettings subtypes;
    std::map<int32_t, std::vector<RawFound> > found;
    uint8_t seam[32];
    bool seamOpen;
    uint64_t seamStart;
};

RawFile* NewMOVFile(const RawCreation& creation) {
    MOVFile* mov = new MOVFile(creation.maximumSize);
    mov->SetSubtypes(creation.subtypes);
    return mov;
}

}  // namespace

const RawRecogniserRow MOVFileRow = {"MOVFile", NewMOVFile, RawSizeLargest,
                                     {{RawMov, 1, "mov", "mov Files"},
                                      {RawMp4, 2, "mp4", "mp4 Files"},
                                      {RawAcc, 4, "acc", "acc Files"},
                                      {Raw3gp, 8, "3gp", "3gp Files"},
                                      {Raw3g2, 0x10, "3g2", "3g2 Files"},
                                      {RawJp2, 0x20, "jp2", "jp2 Files"}}};
