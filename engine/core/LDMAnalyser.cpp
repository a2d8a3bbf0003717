/*
 * Reads the LDM database of a Windows dynamic disk and rebuilds its volumes from it. The
 * constructor does all the work: sector 6 must hold the private header, which tells where the
 * configuration area starts, a VMDB sector there confirms it, and the VBLK records that follow are
 * decoded into four maps keyed by object id. Analyse then joins partitions to their component,
 * volume and disk. Trouble is printed to standard output and shows otherwise just as missing
 * volumes or records.
 */
#include "LDMAnalyser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "File.h"
#include "ScanHelpers.h"

namespace {

void Say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Reads the counted fields of one record, never past its 128 bytes.
class RecordReader {
public:
    // Once ok turns false it stays false, and the counted reads then give zero or empty. A decoder
    // can thus read its fields in a row and test ok at the end.
    explicit RecordReader(const uint8_t* record) : r(record), ok(true) {}
    uint8_t Byte(uint32_t at) {
        if (at >= kVblkRecordSize) {
            ok = false;
            return 0;
        }
        return r[at];
    }
    // The length byte at `at` and the bytes after it must lie within the record.
    uint8_t Length(uint32_t at) {
        uint8_t n = Byte(at);
        // With a length byte at 0x70, up to 15 bytes may follow: 112 + 1 + 15 is exactly 128.
        if (ok && at + 1 + n > kVblkRecordSize) ok = false;
        return ok ? n : 0;
    }
    uint64_t Number(uint32_t at, uint8_t n) {
        if (!ok || at + n > kVblkRecordSize) {
            ok = false;
            return 0;
        }
        return ReadUN(r + at, n, false);
    }
    uint64_t Fixed64(uint32_t at) {
        if (!ok || at + 8 > kVblkRecordSize) {
            ok = false;
            return 0;
        }
        return ReadU64(r + at, false);
    }
    std::string Text(uint32_t at, uint8_t n) {
        if (!ok || at + n > kVblkRecordSize) {
            ok = false;
            return std::string();
        }
        // A text over 64 bytes comes back empty but does not fail the record.
        if (n > 64) return std::string();
        return std::string(reinterpret_cast<const char*>(r + at), n);
    }
    const uint8_t* r;
    bool ok;
};

// The object id length sits at 0x18 and must be 1 to 8.
bool ReadObjectId(RecordReader& rr, uint8_t* length, uint64_t* id, const char* invalid) {
    uint8_t i = rr.Byte(0x18);
    // An id longer than 8 bytes would not fit the 64-bit key of the maps.
    if (i == 0 || i > 8) {
        Say(invalid);
        return false;
    }
    *length = i;
    *id = rr.Number(0x19, i);
    return true;
}

std::string HeaderText(const uint8_t* at) {
    // The field need not end in a NUL, so the search stops after 64 bytes.
    return std::string(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), 64));
}

}  // namespace

LDMAnalyser::LDMAnalyser(File* disk) : disk(disk), diskSectors(0) {
    uint64_t size = 0;
    // Stays 0 when the size is unknown, and ReadVblks then does not limit itself to the disk.
    if (disk && disk->GetSize(&size)) diskSectors = size / 512;
    Analyse();
}

LDMAnalyser::~LDMAnalyser() {}

bool LDMAnalyser::ReadSector(uint64_t sector, uint8_t* buffer) {
    // Below 2^54 sectors the byte position stays under 2^63, so the multiplication by 512 cannot
    // overflow.
    if (!disk || sector >= (1ull << 54)) return false;
    uint32_t got = 0;
    disk->ReadAt(sector * 512, buffer, 512, &got);
    return got == 512;
}

bool LDMAnalyser::ReadPrivHead() {
    uint8_t s[512];
    if (!ReadSector(6, s)) {
        Say("read private head data fail\n");
        return false;
    }
    if (std::memcmp(s, "PRIVHEAD", 8) != 0) {
        Say("is not ldm disk\n");
        return false;
    }
    privateHeader.diskGuid = HeaderText(s + 0x30);
    privateHeader.hostGuid = HeaderText(s + 0x70);
    privateHeader.logicalDiskStart = ReadU64(s + 0x11B, false);
    privateHeader.logicalDiskSize = ReadU64(s + 0x123, false);
    privateHeader.configStart = ReadU64(s + 0x12B, false);
    privateHeader.configSize = ReadU64(s + 0x133, false);
    return true;
}

bool LDMAnalyser::ReadVmdb() {
    uint8_t s[512];
    // The bound keeps configStart + 17 from wrapping round to a small sector number.
    if (privateHeader.configStart > (1ull << 54) || !ReadSector(privateHeader.configStart + 17, s)) {
        Say("read private head data fail\n");
        return false;
    }
    if (std::memcmp(s, "VMDB", 4) != 0) {
        Say("is not ldm disk\n");
        return false;
    }
    return true;
}

bool LDMAnalyser::ReadVblks() {
    // The records lie inside the configuration area and inside the disk.
    uint64_t first = privateHeader.configStart + 18;
    // The end is exclusive: a start of 1000 and a size of 2048 give sectors 1018 to 3047.
    uint64_t end = privateHeader.configStart + privateHeader.configSize;
    if (diskSectors && end > diskSectors) end = diskSectors;
    uint8_t s[512];
    for (uint64_t sector = first; sector < end; ++sector) {
        if (!ReadSector(sector, s)) {
            Say("read private head data fail\n");
            return false;
        }
        // The first sector without the signature ends the list and counts as success.
        if (std::memcmp(s, "VBLK", 4) != 0) return true;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint8_t* r = s + k * kVblkRecordSize;
            // The later pieces of a record spread over several VBLKs carry its
            // data, not a record of their own.
            if (ReadU16(r + 0x0C, false) != 0) continue;
            // The type byte picks the decoder, and other types are passed over. A record that
            // fails to decode is not stored, and a repeated id keeps the one read last.
            switch (r[0x13]) {
                case 0x34: {
                    LdmDiskRecord d;
                    if (DecodeDiskRecord(r, &d)) diskRecords[d.id] = d;
                    break;
                }
                case 0x51: {
                    LdmVolumeRecord v;
                    if (DecodeVolumeRecord(r, &v)) volumeRecords[v.id] = v;
                    break;
                }
                case 0x33: {
                    LdmPartitionRecord p;
                    if (DecodePartitionRecord(r, &p)) partitionRecords[p.id] = p;
                    break;
                }
                case 0x32: {
                    LdmComponentRecord c;
                    if (DecodeComponentRecord(r, &c)) componentRecords[c.id] = c;
                    break;
                }
                default:
                    break;
            }
        }
    }
    return true;
}

// The fields are packed, so an offset is a fixed base plus the lengths of the fields before it.
// With an id of 1 byte and a name of 5, the name's length sits at 0x1A, its text at 0x1B, the
// guid's length at 0x20 and its text at 0x21.
bool LDMAnalyser::DecodeDiskRecord(const uint8_t* record, LdmDiskRecord* out) {
    RecordReader rr(record);
    uint8_t i = 0;
    if (!ReadObjectId(rr, &i, &out->id, "invalid disk id\n")) return false;
    uint8_t n = rr.Length(0x19 + i);
    out->name = rr.Text(0x1A + i, n);
    uint8_t g = rr.Length(0x1A + i + n);
    out->guid = rr.Text(0x1B + i + n, g);
    if (!rr.ok) Say("invalid disk record\n");
    return rr.ok;
}

bool LDMAnalyser::DecodeVolumeRecord(const uint8_t* record, LdmVolumeRecord* out) {
    RecordReader rr(record);
    uint8_t i = 0;
    if (!ReadObjectId(rr, &i, &out->id, "invalid volume id\n")) return false;
    uint32_t n = rr.Length(0x19 + i);
    uint32_t t = rr.Length(0x1A + i + n);
    uint32_t a = rr.Length(0x31 + i + n + t);
    // Sums the id and the three counted fields before the size. Lengths of 1, 7, 3 and 0 give 11,
    // which puts the size's length byte at 0x4D and the size at 0x4E.
    uint32_t base = i + n + t + a;
    uint8_t s = rr.Length(0x42 + base);
    out->size = rr.Number(0x43 + base, s);
    out->partitionType = rr.Byte(0x47 + base + s);
    uint8_t b = rr.Length(0x58 + base + s);
    std::string firstText = rr.Text(0x59 + base + s, b);
    uint8_t c = rr.Length(0x59 + base + s + b);
    std::string secondText = rr.Text(0x5A + base + s + b, c);
    // The second text wins when it is present; Analyse uses the result as the volume's name.
    out->text = c != 0 ? secondText : firstText;
    if (!rr.ok) Say("invalid volume record\n");
    return rr.ok;
}

// Start and volume offset are fixed 8-byte fields, the rest are counted. With a 1-byte id and an
// 8-byte name field, start is at 0x2F, volume offset at 0x37 and the size's length at 0x3F. The
// parent component and disk id are object ids that Analyse looks up in the other maps.
bool LDMAnalyser::DecodePartitionRecord(const uint8_t* record, LdmPartitionRecord* out) {
    RecordReader rr(record);
    uint8_t i = 0;
    if (!ReadObjectId(rr, &i, &out->id, "invalid partition id\n")) return false;
    uint32_t n = rr.Length(0x19 + i);
    out->start = rr.Fixed64(0x26 + i + n);
    out->volumeOffset = rr.Fixed64(0x2E + i + n);
    uint32_t s = rr.Length(0x36 + i + n);
    out->size = rr.Number(0x37 + i + n, s);
    uint32_t p = rr.Length(0x37 + i + n + s);
    out->parentComponent = rr.Number(0x38 + i + n + s, p);
    uint32_t d = rr.Length(0x38 + i + n + s + p);
    out->diskId = rr.Number(0x39 + i + n + s + p, d);
    if (!rr.ok) Say("invalid partition record\n");
    return rr.ok;
}

// The parent volume's object id links the component's partitions to a volume; type, stripe size
// and columns become the volume's layout in Analyse.
bool LDMAnalyser::DecodeComponentRecord(const uint8_t* record, LdmComponentRecord* out) {
    RecordReader rr(record);
    uint8_t i = 0;
    if (!ReadObjectId(rr, &i, &out->id, "invalid component id\n")) return false;
    uint32_t n = rr.Length(0x19 + i);
    uint32_t t = rr.Length(0x1A + i + n);
    out->type = rr.Byte(0x1B + i + n + t);
    uint32_t k = rr.Length(0x20 + i + n + t);
    uint32_t base = i + n + t + k;
    uint32_t p = rr.Length(0x31 + base);
    out->parentVolume = rr.Number(0x32 + base, p);
    uint32_t z = rr.Length(0x33 + base + p);
    out->stripeSize = rr.Number(0x34 + base + p, z);
    uint32_t l = rr.Length(0x34 + base + p + z);
    out->columns = rr.Number(0x35 + base + p + z, l);
    if (!rr.ok) Say("invalid component record\n");
    return rr.ok;
}

void LDMAnalyser::Analyse() {
    if (!ReadPrivHead()) {
        Say("Analyse privatehead fail\n");
        return;
    }
    if (!ReadVmdb()) {
        Say("Analyse vmdb fail\n");
        return;
    }
    // The answer is not needed: records decoded before an unreadable sector still serve to build
    // volumes.
    ReadVblks();
    for (const auto& vr : volumeRecords) {
        const LdmVolumeRecord& v = vr.second;
        LDMDiskPartion volume;
        volume.name = v.text;
        volume.size = v.size;
        volume.partitionType = v.partitionType;
        for (const auto& pr : partitionRecords) {
            const LdmPartitionRecord& p = pr.second;
            // A partition reaches its volume through its component. One whose component or disk
            // record is absent is left out, while the volume itself is still listed.
            auto comp = componentRecords.find(p.parentComponent);
            if (comp == componentRecords.end() || comp->second.parentVolume != v.id) continue;
            auto d = diskRecords.find(p.diskId);
            if (d == diskRecords.end()) continue;
            PartionComponent c;
            c.volumeOffset = p.volumeOffset;
            c.size = p.size;
            c.diskId = d->second.guid;
            c.diskObjectId = p.diskId;
            c.diskName = d->second.name;
            c.diskStart = p.start;
            volume.components.push_back(c);
            // Partitions of one component repeat the same values; with several components, the
            // last partition visited decides.
            volume.layout = comp->second.type;
            volume.stripeSize = comp->second.stripeSize;
            volume.columns = comp->second.columns;
        }
        // The pieces arrive in map order, but a spanned volume is laid out by volume offset, so
        // pieces at 5000 and 0 become 0 and 5000. When the first two offsets are equal the order
        // is left alone.
        if (volume.layout == DynamicVolumeSpanned && volume.components.size() >= 2 &&
            volume.components[0].volumeOffset != volume.components[1].volumeOffset) {
            std::stable_sort(volume.components.begin(), volume.components.end(),
                             [](const PartionComponent& a, const PartionComponent& b) {
                                 return a.volumeOffset < b.volumeOffset;
                             });
        }
        volumes.push_back(volume);
    }
}
