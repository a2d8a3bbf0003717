/*
 * Decodes one NTFS file record held in memory and answers questions about the file it describes.
 * The constructor copies the record and undoes its update sequence fixups; Parse then walks the
 * attributes, checks their bounds and files an object for each selected type into a list for that
 * type. The getters read from those lists, so they find nothing until Parse has run with a mask
 * that includes the attribute they need. Attribute objects point into the record's own copy of the
 * bytes, and live no longer than the record or its next Parse.
 */
#include "NTFSFileRecord.h"

#include <cstring>

#include "FileNode.h"
#include "core/ScanHelpers.h"

namespace {

// NTFS stores its numbers little-endian, which the true argument asks for.
uint16_t U16(const uint8_t* p) { return ReadU16(p, true); }
uint32_t U32(const uint8_t* p) { return ReadU32(p, true); }
uint64_t U64(const uint8_t* p) { return ReadU64(p, true); }

// This type value stands after the last attribute and has no length field behind it.
const uint32_t AttrEnd = 0xFFFFFFFFu;
const uint32_t TypeStdInfo = 0x10;
const uint32_t TypeFileName = 0x30;
const uint32_t TypeData = 0x80;
// The smallest headers that hold every field read from them.
const uint32_t ResidentHeaderSize = 0x18;
// The last field read is the eight-byte size at 0x38, which ends at 0x40.
const uint32_t NonResidentHeaderSize = 0x40;
// The fixed fields of a file name value; the UTF-16 name itself begins right after them.
const uint32_t FileNameFixedSize = 0x42;
const uint32_t StdInfoSize = 0x24;

}  // namespace

// Nothing is copied: h points into the record's buffer, and o is its distance from the start of
// the record.
void AttrBase::Init(const uint8_t* h, NTFSFileRecord* r, uint16_t o) {
    header = h;
    record = r;
    offset = o;
}

uint32_t AttrBase::GetType() const { return U32(header); }
uint32_t AttrBase::GetLength() const { return U32(header + 4); }
uint16_t AttrBase::GetFlags() const { return U16(header + 0x0C); }

// Returns the bytes written including the zero unit, 0 for an unnamed attribute, or the needed
// size negated when the buffer is null or too small. A name of 4 units needs 10 bytes, so the
// result is 10 or -10.
int32_t AttrBase::GetName(uint8_t* buffer, uint32_t size) const {
    uint32_t units = header[9];
    if (units == 0) return 0;
    uint32_t need = 2 * units + 2;
    if (!buffer || size < need) return -static_cast<int32_t>(need);
    // The record parse has checked that the name lies inside the attribute.
    std::memcpy(buffer, header + U16(header + 0x0A), 2 * units);
    buffer[2 * units] = buffer[2 * units + 1] = 0;
    return static_cast<int32_t>(need);
}

// Relies on ParseAttributes having checked that the value lies inside the attribute; nothing is
// checked again here.
AttrResident::AttrResident(const uint8_t* h, NTFSFileRecord* r, uint16_t o)
    : AttrBase(h, r, o), value(h + U16(h + 0x14)), valueLength(U32(h + 0x10)) {}

uint16_t AttrResident::GetValueOffset() { return U16(header + 0x14); }

uint64_t AttrResident::GetDataSize(uint64_t* allocated) {
    if (allocated) *allocated = valueLength;
    return valueLength;
}

uint64_t AttrNonResident::GetDataSize(uint64_t* allocated) {
    uint64_t allocatedSize = U64(header + 0x28);
    uint64_t dataSize = U64(header + 0x30);
    if (allocated) *allocated = allocatedSize;
    // A data size above the allocated size is not believed, and the initialized size at 0x38 is
    // returned instead.
    return dataSize <= allocatedSize ? dataSize : U64(header + 0x38);
}

uint64_t AttrNonResident::GetStartingVcn() const { return U64(header + 0x10); }

uint32_t AttrNonResident::GetCompressionUnit() const {
    // The low byte of the attribute flags names the compression method.
    return (GetFlags() & 0x00FF) ? U16(header + 0x22) : 0;
}

// Decodes one length and offset pair and moves *position past it. The head byte's low half counts
// the length bytes and its high half the offset bytes: 11 08 F6 gives 8 clusters at an offset of
// -10. On failure neither *position nor the outputs are changed.
bool AttrNonResident::DecodeRun(const uint8_t** position, const uint8_t* end, uint64_t* length, int64_t* offset) {
    const uint8_t* p = *position;
    if (p >= end) return false;
    uint8_t head = *p++;
    uint32_t lengthBytes = head & 0x0F;
    uint32_t offsetBytes = head >> 4;
    if (lengthBytes > 8 || offsetBytes > 8) return false;
    if (static_cast<uint64_t>(end - p) < lengthBytes + offsetBytes) return false;
    uint64_t n = ReadUN(p, static_cast<uint8_t>(lengthBytes), true);
    // A length with the top bit set cannot be a real cluster count, and would upset the sums made
    // by the caller.
    if (static_cast<int64_t>(n) < 0) return false;
    p += lengthBytes;
    uint64_t delta = 0;
    if (offsetBytes) {
        delta = ReadUN(p, static_cast<uint8_t>(offsetBytes), true);
        // Offsets are signed, so a set top bit is spread over the higher bytes: the single byte F6
        // becomes -10. Eight bytes already fill the value, and shifting by 64 would be undefined.
        if (offsetBytes < 8 && (p[offsetBytes - 1] & 0x80)) delta |= ~uint64_t(0) << (8 * offsetBytes);
        p += offsetBytes;
    }
    *length = n;
    *offset = static_cast<int64_t>(delta);
    *position = p;
    return true;
}

// Appends the runs in file order and returns how many were added. A damaged pair ends the walk,
// but the runs before it are kept, so the result may cover only the front of the stream. A
// clusterLimit of 0 turns the volume bound off.
size_t AttrNonResident::AppendRuns(std::vector<NtfsRun>* runs, uint64_t clusterLimit) const {
    uint32_t pairsOffset = U16(header + 0x20);
    uint32_t length = GetLength();
    if (pairsOffset > NtfsMaxRecordSize || pairsOffset >= length) return 0;
    const uint8_t* p = header + pairsOffset;
    const uint8_t* end = header + length;
    // Last cluster number minus the first, so one less than the clusters covered: 0 to 15 gives 15
    // and allows 16 clusters in all.
    uint64_t vcnSpan = U64(header + 0x18) - U64(header + 0x10);
    int64_t cluster = 0;
    uint64_t count = 0;
    size_t appended = 0;
    while (p < end && *p != 0) {
        uint64_t n = 0;
        int64_t delta = 0;
        // A pair without offset bytes is a hole of a sparse file: no clusters at all.
        bool hole = (*p >> 4) == 0;
        if (!DecodeRun(&p, end, &n, &delta)) break;
        // Signed sums that overflow would be undefined: compute them unsigned.
        cluster = static_cast<int64_t>(static_cast<uint64_t>(cluster) + static_cast<uint64_t>(delta));
        if (cluster < 0) break;
        count += n;
        if (count - 1 > vcnSpan) break;
        // The start is tested first, so the subtraction cannot wrap below zero. Holes occupy no
        // clusters and are exempt.
        if (!hole && clusterLimit &&
            (static_cast<uint64_t>(cluster) >= clusterLimit || n > clusterLimit - cluster))
            break;
        runs->push_back(NtfsRun{hole ? NtfsHoleCluster : static_cast<uint64_t>(cluster), n});
        ++appended;
    }
    return appended;
}

// Turns the runs into a linked list in the same order. The caller owns it and frees it with
// FileDataList::DeleteChain; null means that no run could be decoded.
FileDataList* AttrNonResident::GetRunList(uint64_t clusterLimit) const {
    std::vector<NtfsRun> runs;
    AppendRuns(&runs, clusterLimit);
    FileDataList* head = nullptr;
    FileDataList* tail = nullptr;
    for (const NtfsRun& r : runs) {
        FileDataList* extent = new FileDataList(r.start, r.length);
        if (tail) tail->next = extent;
        else head = extent;
        tail = extent;
    }
    return head;
}

// Gives the times as stored, or zeros when the value is too short to hold all of them.
// NTFSFileRecord::GetTimes does the conversion.
void Attr_StdInfo::GetTimes(uint64_t* modified, uint64_t* created, uint64_t* accessed) const {
    bool whole = valueLength >= 0x20;
    if (modified) *modified = whole ? U64(value + 8) : 0;
    if (created) *created = whole ? U64(value) : 0;
    if (accessed) *accessed = whole ? U64(value + 0x18) : 0;
}

uint32_t Attr_StdInfo::GetAttributes() const { return valueLength >= StdInfoSize ? U32(value + 0x20) : 0; }

// The stored length is cut to what the value has room for: a value of 0x4A bytes leaves 8 for the
// name, so a claimed length of 10 units becomes 4. A value shorter than the fixed fields gives an
// empty name.
FileName::FileName(const uint8_t* v, uint32_t valueLength) : value(v), name(v + 0x42), nameLength(0) {
    if (valueLength < FileNameFixedSize) return;
    uint32_t units = v[0x40];
    uint32_t room = (valueLength - FileNameFixedSize) / 2;
    nameLength = static_cast<uint8_t>(units < room ? units : room);
}

uint32_t FileName::GetName(uint8_t* buffer, uint32_t size) const {
    uint32_t need = 2u * nameLength + 2;
    if (!buffer || size < need) return 0;
    std::memcpy(buffer, name, 2u * nameLength);
    buffer[2 * nameLength] = buffer[2 * nameLength + 1] = 0;
    return need;
}

uint64_t FileName::GetParentReference() const {
    if (!value) return ~uint64_t(0);
    // The low 48 bits are the parent's record number; the upper 16 hold its sequence number and
    // are dropped. The all-ones result for a missing value can therefore never equal a real
    // number.
    return U64(value) & 0xFFFFFFFFFFFFull;
}

uint64_t FileName::GetDataSize() const { return U64(value + 0x30); }
uint32_t FileName::GetFlags() const { return U32(value + 0x38); }

void FileName::GetTimes(uint64_t* created, uint64_t* accessed) const {
    if (created) *created = U64(value + 8);
    if (accessed) *accessed = U64(value + 0x20);
}

// AttrResident has to be constructed before FileName, which takes its value and length; the order
// of the base classes in the class declaration decides this, not the order written here.
Attr_FileName::Attr_FileName(const uint8_t* h, NTFSFileRecord* r, uint16_t o)
    : AttrResident(h, r, o), FileName(AttrResident::value, AttrResident::valueLength) {}

// A positive byte counts clusters per record, a negative one is a power of two in bytes: 0xF4 is
// -12 and gives 4096, and 1 with 4096-byte clusters gives the same. Results other than 2048 and
// 4096 fall back to NtfsRecordSize.
uint32_t NtfsRecordSizeOf(const uint8_t* boot, uint32_t clusterSize) {
    int8_t v = static_cast<int8_t>(boot[0x40]);
    uint64_t size = v > 0 ? static_cast<uint64_t>(v) * clusterSize : (v < 0 && v >= -12 ? 1u << -v : 0);
    return size == 2048 || size == 4096 ? static_cast<uint32_t>(size) : NtfsRecordSize;
}

// The buffer must hold as many bytes as the chosen record size, which is NtfsRecordSize when size
// is neither 2048 nor 4096. A null buffer makes a zeroed, invalid record that Parse refuses.
NTFSFileRecord::NTFSFileRecord(const void* buffer, uint32_t size)
    : recordSize(size == 2048 || size == 4096 ? size : NtfsRecordSize), valid(false), updateSequenceOffset(0),
      attributeMask(0), recordNumber(0), ownsBuffer(false), filledLists(0) {
    std::memset(fixed, 0, sizeof fixed);
    for (CSList<AttrBase>& list : lists) list.SetStorage(&storage);
    // Only the record's own bytes are ever read: the rest of the array is left as it is.
    if (!buffer) {
        std::memset(bytes, 0, recordSize);
        return;
    }
    std::memcpy(bytes, buffer, recordSize);
    valid = std::memcmp(bytes, "FILE", 4) == 0;
    recordNumber = U32(bytes + 0x2C);
    if (!valid) return;
    uint32_t usaOffset = U16(bytes + 4);
    uint32_t usaCount = U16(bytes + 6);
    // A malformed update sequence leaves the record valid but without any fixups applied.
    if (usaOffset < 8 || (usaOffset & 1) || usaCount < 2 || usaOffset + 2 * usaCount > recordSize) return;
    updateSequenceOffset = static_cast<uint16_t>(usaOffset);
    // A stride whose end does not hold the sequence number was torn in writing: it stays as read.
    for (uint32_t half = 0; half < recordSize / 512 && half + 1 < usaCount; ++half) {
        // Each 512-byte stride ends in the sequence number, and the two bytes it displaced are
        // saved in the array after that number. The first stride restores bytes 510 and 511 from
        // entry 1, the second restores 1022 and 1023 from entry 2.
        uint8_t* end = bytes + (half + 1) * 512 - 2;
        if (std::memcmp(end, bytes + usaOffset, 2) != 0) continue;
        std::memcpy(end, bytes + usaOffset + 2 * (half + 1), 2);
        fixed[half] = true;
    }
}

NTFSFileRecord::~NTFSFileRecord() { EmptyLists(); }

// The lists must let go of their attributes before the storage is reset, since Make places the
// objects there. Shifting filledLists ends the loop after the highest filled list and leaves the
// mask at zero for the next parse.
void NTFSFileRecord::EmptyLists() {
    for (uint32_t i = 0; filledLists; ++i, filledLists >>= 1)
        if (filledLists & 1) lists[i].RemoveAll();
    storage.Reset();
}

bool NTFSFileRecord::Parse(uint32_t mask) {
    if (!IsValid()) return false;
    SetAttributeMask(mask);
    return ParseAttributes();
}

// Returns false for an impossible start, type or length, yet the attributes accepted before that
// point stay in the lists. A record that ends without its end marker, or whose last attribute runs
// past the record, still counts as parsed.
bool NTFSFileRecord::ParseAttributes() {
    if (!IsValid()) return false;
    EmptyLists();
    uint32_t position = U16(bytes + 0x14);
    if (position > recordSize) return false;
    for (;;) {
        if (position + 4 > recordSize) return true;
        const uint8_t* header = bytes + position;
        uint32_t type = U32(header);
        if (type == AttrEnd) return true;
        if (position + 8 > recordSize) return true;
        uint32_t length = U32(header + 4);
        if (position + static_cast<uint64_t>(length) > recordSize) return true;
        if (type < 16 || type > 256 || (type & 15)) return false;
        if (length == 0 || length > recordSize) return false;
        // Types are multiples of 16, so 0x10 maps to list 0, 0x80 to list 7 and 0x100 to list 15.
        // The same index selects the bit in attributeMask.
        uint32_t index = type / 16 - 1;
        if (attributeMask & (1u << index)) {
            bool nonResident = header[8] != 0;
            // An attribute that fails these checks is skipped, not fatal: its length was already
            // found to fit, so the walk can go on behind it.
            bool accept = length >= (nonResident ? NonResidentHeaderSize : ResidentHeaderSize);
            uint32_t nameOffset = U16(header + 0x0A);
            uint32_t limit = length & 0xFFFF;
            if (accept && (nameOffset > limit || nameOffset + 2u * header[9] > limit)) accept = false;
            if (accept && !nonResident) {
                uint32_t valueOffset = U16(header + 0x14);
                uint32_t valueLength = U32(header + 0x10);
                // Both parts are compared on their own first, so that their sum cannot wrap around
                // and pass.
                if (valueOffset > length || valueLength > length || valueOffset + valueLength > length) accept = false;
            }
            if (accept) {
                AttrBase* attribute = CreateAttribute(static_cast<uint16_t>(position), header);
                if (attribute) {
                    lists[index].Add(attribute);
                    filledLists |= 1u << index;
                }
            }
        }
        position += length;
        if (position > recordSize) return false;
    }
}

namespace {

// Makes an attribute object in the record's storage, or from the general allocator when that is full.
template <class A>
AttrBase* Make(InlineStorage& storage, const uint8_t* header, NTFSFileRecord* record, uint16_t offset) {
    void* place = storage.Allocate(sizeof(A));
    if (place) return new (place) A(header, record, offset);
    return new A(header, record, offset);
}

}  // namespace

// Standard information and file names are resident in NTFS, so a non-resident one yields null and
// the parse leaves it out. Types without a class of their own get the plain resident or
// non-resident object.
AttrBase* NTFSFileRecord::CreateAttribute(uint16_t offset, const uint8_t* header) {
    uint32_t type = U32(header);
    bool nonResident = header[8] != 0;
    switch (type) {
        case TypeStdInfo:
            return nonResident ? nullptr : Make<Attr_StdInfo>(storage, header, this, offset);
        case TypeFileName:
            return nonResident ? nullptr : Make<Attr_FileName>(storage, header, this, offset);
        case TypeData:
            if (nonResident) return Make<Attr_Data<AttrNonResident>>(storage, header, this, offset);
            return Make<Attr_Data<AttrResident>>(storage, header, this, offset);
        default:
            if (nonResident) return Make<AttrNonResident>(storage, header, this, offset);
            return Make<AttrResident>(storage, header, this, offset);
    }
}

uint64_t NTFSFileRecord::GetBaseRecord() const { return U64(bytes + 0x20) & 0xFFFFFFFFFFFFull; }
// Tests the whole reference, sequence number included, because an extension of record 0 has a
// record number of zero.
bool NTFSFileRecord::IsExtension() const { return U64(bytes + 0x20) != 0; }
uint16_t NTFSFileRecord::GetBaseSequence() const { return U16(bytes + 0x26); }
uint16_t NTFSFileRecord::GetSequenceNumber() const { return U16(bytes + 0x10); }

// Bit 0 marks a record in use and bit 1 a directory, so flags of 2 mean a deleted directory.
bool NTFSFileRecord::IsDeleted() const { return (U16(bytes + 0x16) & 1) == 0; }
bool NTFSFileRecord::IsDirectory() const { return (U16(bytes + 0x16) & 2) != 0; }

// Starts a walk that GetNextAttribute continues. The position is kept in the list itself, so a
// second walk over the same type disturbs one in progress. The upper bound of 271 keeps the index
// at 15 or below.
AttrBase* NTFSFileRecord::GetFirstAttribute(uint32_t type) {
    if (type < 16 || type > 271) return nullptr;
    return lists[type / 16 - 1].First();
}

AttrBase* NTFSFileRecord::GetNextAttribute(uint32_t type) {
    if (type < 16 || type > 271) return nullptr;
    return lists[type / 16 - 1].Next();
}

// A record may carry several names for one file; the one with the greatest choice length wins, and
// the first of equals is kept. This walks the file name list, so it must not be called inside
// another walk over it.
Attr_FileName* NTFSFileRecord::BestName() {
    Attr_FileName* best = nullptr;
    for (AttrBase* a = GetFirstAttribute(TypeFileName); a; a = GetNextAttribute(TypeFileName)) {
        Attr_FileName* name = static_cast<Attr_FileName*>(a);
        if (!best || name->GetChoiceLength() > best->GetChoiceLength()) best = name;
    }
    return best;
}

uint32_t NTFSFileRecord::GetFileName(uint8_t* buffer, uint32_t size) {
    Attr_FileName* best = BestName();
    return best ? best->FileName::GetName(buffer, size) : 0;
}

uint32_t NTFSFileRecord::GetFileNameLength() {
    Attr_FileName* best = BestName();
    return best ? best->GetChoiceLength() : 0;
}

uint64_t NTFSFileRecord::GetParentReference() {
    Attr_FileName* best = BestName();
    return best ? best->GetParentReference() : ~uint64_t(0);
}

// Falls back to the first named stream when there is no unnamed one, so HasData and GetDataSize
// can be answering for a named stream.
AttrBase* NTFSFileRecord::GetDataAttribute() {
    // The unnamed stream holds the file's contents; named streams come after it on disk.
    AttrBase* first = nullptr;
    for (AttrBase* a = GetFirstAttribute(TypeData); a; a = GetNextAttribute(TypeData)) {
        if (a->IsUnnamed()) return a;
        if (!first) first = a;
    }
    return first;
}

Attr_StdInfo* NTFSFileRecord::StdInfo() { return static_cast<Attr_StdInfo*>(GetFirstAttribute(TypeStdInfo)); }

uint64_t NTFSFileRecord::GetDataSize() {
    AttrBase* data = GetDataAttribute();
    return data ? data->GetDataSize(nullptr) : 0;
}

void NTFSFileRecord::GetTimes(uint64_t* modified, uint64_t* created, uint64_t* accessed) {
    Attr_StdInfo* info = StdInfo();
    uint64_t m = 0, c = 0, a = 0;
    // Without standard information all three times are reported as 0.
    if (info) {
        info->GetTimes(&m, &c, &a);
        m = FileTimeToTime(m);
        c = FileTimeToTime(c);
        a = FileTimeToTime(a);
    }
    if (modified) *modified = m;
    if (created) *created = c;
    if (accessed) *accessed = a;
}

bool NTFSFileRecord::HasData() { return GetDataAttribute() != nullptr; }

bool NTFSFileRecord::IsDataResident() {
    AttrBase* data = GetDataAttribute();
    return data && !data->IsNonResident();
}

// The offset counts from the start of the record: an attribute at 0x98 with its value at 0x18
// gives 0xB0. Zero means there is no such data.
uint32_t NTFSFileRecord::GetResidentDataOffset() {
    AttrBase* data = GetDataAttribute();
    if (!data) return 0;
    uint16_t valueOffset = data->GetValueOffset();
    return valueOffset ? valueOffset + data->GetOffset() : 0;
}

FileDataList* NTFSFileRecord::GetDataRuns(uint64_t clusterLimit) {
    AttrBase* data = GetDataAttribute();
    // The cast below is valid only for objects that CreateAttribute made in non-resident form.
    // Null therefore covers missing data, resident data and an empty run list alike; the caller
    // frees the list.
    if (!data || !data->IsNonResident()) return nullptr;
    return static_cast<AttrNonResident*>(data)->GetRunList(clusterLimit);
}

// These flags read as false when the record has no standard information or the mask left it out.
bool NTFSFileRecord::IsReadOnly() { return StdInfo() && StdInfo()->IsReadOnly(); }
bool NTFSFileRecord::IsHidden() { return StdInfo() && StdInfo()->IsHidden(); }
bool NTFSFileRecord::IsSystem() { return StdInfo() && StdInfo()->IsSystem(); }
bool NTFSFileRecord::IsCompressed() { return StdInfo() && StdInfo()->IsCompressed(); }
bool NTFSFileRecord::IsEncrypted() { return StdInfo() && StdInfo()->IsEncrypted(); }
bool NTFSFileRecord::IsSparse() { return StdInfo() && StdInfo()->IsSparse(); }
