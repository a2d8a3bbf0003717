#pragma once
// One 1024-byte master-file-table record decoded into typed attributes. Pure
// over bytes: the caller reads the record, the record object never touches a
// device.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

class FileDataList;
class NTFSFileRecord;

const uint32_t NtfsRecordSize = 1024;
// Volumes of 4096-byte sectors keep 4096-byte records.
const uint32_t NtfsMaxRecordSize = 4096;

// The record size a boot sector gives (its byte 0x40: clusters per record, or a negative power of two in
// bytes); 1024 unless that is 1024, 2048 or 4096.
uint32_t NtfsRecordSizeOf(const uint8_t* boot, uint32_t clusterSize);
// The start of a run-list extent that is a hole (a sparse file's clusters that were never written).
const uint64_t NtfsHoleCluster = ~uint64_t(0);
// $STANDARD_INFORMATION, $ATTRIBUTE_LIST, $FILE_NAME and $DATA.
const uint32_t NtfsReaderMask = 135;

// Room inside an owner for the small objects of one parse: an allocation that
// does not fit gives null and the caller takes it from the general allocator.
class InlineStorage {
public:
    InlineStorage() : used(0) {}
    void* Allocate(size_t size) {
        size_t at = (used + 7) & ~size_t(7);
        if (at > sizeof space || size > sizeof space - at) return nullptr;
        used = at + size;
        return space + at;
    }
    bool Owns(const void* p) const {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return b >= space && b < space + sizeof space;
    }
    void Reset() { used = 0; }

private:
    InlineStorage(const InlineStorage&);
    InlineStorage& operator=(const InlineStorage&);
    alignas(8) uint8_t space[2048];
    size_t used;
};

// A singly linked list that owns its elements. With a storage, its nodes (and
// elements the owner placed there) live in that storage: removing them runs
// their destructors and frees nothing.
template <class T>
class CSList {
public:
    CSList() : count(0), head(nullptr), tail(nullptr), cursor(nullptr), storage(nullptr) {}
    virtual ~CSList() { RemoveAll(); }

    void SetStorage(InlineStorage* s) { storage = s; }
    bool Add(T* element) {
        void* place = storage ? storage->Allocate(sizeof(Node)) : nullptr;
        Node* n = place ? new (place) Node{nullptr, element} : new Node{nullptr, element};
        if (tail) tail->next = n;
        else head = n;
        tail = n;
        ++count;
        return true;
    }
    void RemoveAll() {
        for (Node* n = head; n;) {
            Node* next = n->next;
            if (storage && storage->Owns(n->element)) n->element->~T();
            else delete n->element;
            if (!storage || !storage->Owns(n)) delete n;
            n = next;
        }
        head = tail = cursor = nullptr;
        count = 0;
    }
    T* First() {
        cursor = head;
        return cursor ? cursor->element : nullptr;
    }
    T* Next() {
        if (cursor) cursor = cursor->next;
        return cursor ? cursor->element : nullptr;
    }
    T* Last() const { return tail ? tail->element : nullptr; }
    uint32_t Count() const { return count; }

private:
    struct Node {
        Node* next;
        T* element;
    };
    CSList(const CSList&);
    CSList& operator=(const CSList&);

    uint32_t count;
    Node* head;
    Node* tail;
    Node* cursor;
    InlineStorage* storage;
};

// One extent of a run list, in clusters.
struct NtfsRun {
    uint64_t start;
    uint64_t length;
};

class AttrBase {
public:
    AttrBase(const uint8_t* header, NTFSFileRecord* record, uint16_t offset) { Init(header, record, offset); }
    virtual ~AttrBase() {}
    virtual void Init(const uint8_t* header, NTFSFileRecord* record, uint16_t offset);
    virtual uint32_t Reserved() { return 0; }
    virtual uint16_t GetValueOffset() { return 0; }
    virtual uint64_t GetDataSize(uint64_t* allocated) = 0;

    const uint8_t* GetHeader() const { return header; }
    uint32_t GetType() const;
    uint32_t GetLength() const;
    bool IsNonResident() const { return header[8] != 0; }
    uint16_t GetFlags() const;
    uint16_t GetOffset() const { return offset; }
    bool IsUnnamed() const { return header[9] == 0; }
    // The attribute's own name and two zero bytes; the negative of the size needed when the buffer is short.
    int32_t GetName(uint8_t* buffer, uint32_t size) const;

protected:
    const uint8_t* header;
    NTFSFileRecord* record;
    uint16_t offset;
};

class AttrResident : public AttrBase {
public:
    AttrResident(const uint8_t* header, NTFSFileRecord* record, uint16_t offset);
    uint16_t GetValueOffset() override;
    uint64_t GetDataSize(uint64_t* allocated) override;
    const uint8_t* GetValue() const { return value; }
    uint32_t GetValueLength() const { return valueLength; }

protected:
    const uint8_t* value;
    uint32_t valueLength;
};

class AttrNonResident : public AttrBase {
public:
    AttrNonResident(const uint8_t* header, NTFSFileRecord* record, uint16_t offset)
        : AttrBase(header, record, offset) {}
    uint64_t GetDataSize(uint64_t* allocated) override;
    uint64_t GetStartingVcn() const;
    // log2 of the clusters in one compression unit of a compressed stream; 0 for a stream kept as it lies
    // (a sparse stream may name a unit without being compressed).
    uint32_t GetCompressionUnit() const;
    // One mapping pair at *position, which must not reach past end; the position moves past it.
    static bool DecodeRun(const uint8_t** position, const uint8_t* end, uint64_t* length, int64_t* offset);
    // The extents in clusters (holes start at NtfsHoleCluster); with a cluster limit, the list ends at the
    // first extent that passes it.
    FileDataList* GetRunList(uint64_t clusterLimit = 0) const;
    // The same extents appended to a list of the caller's; returns how many were appended.
    size_t AppendRuns(std::vector<NtfsRun>* runs, uint64_t clusterLimit = 0) const;
};

class Attr_StdInfo : public AttrResident {
public:
    Attr_StdInfo(const uint8_t* header, NTFSFileRecord* record, uint16_t offset)
        : AttrResident(header, record, offset) {}
    void GetTimes(uint64_t* modified, uint64_t* created, uint64_t* accessed) const;
    uint32_t GetAttributes() const;
    bool IsReadOnly() const { return (GetAttributes() & 0x0001) != 0; }
    bool IsHidden() const { return (GetAttributes() & 0x0002) != 0; }
    bool IsSystem() const { return (GetAttributes() & 0x0004) != 0; }
    bool IsSparse() const { return (GetAttributes() & 0x0200) != 0; }
    bool IsCompressed() const { return (GetAttributes() & 0x0800) != 0; }
    bool IsEncrypted() const { return (GetAttributes() & 0x4000) != 0; }
};

// A view of a $FILE_NAME value; the name never reaches past the value.
class FileName {
public:
    FileName(const uint8_t* value, uint32_t valueLength);
    virtual ~FileName() {}
    uint32_t GetName(uint8_t* buffer, uint32_t size) const;
    bool HasName() const { return nameLength != 0; }
    bool IsWin32Name() const { return HasName() && value[0x41] != 2; }
    uint32_t GetChoiceLength() const { return IsWin32Name() ? nameLength + 1u : 0u; }
    uint64_t GetParentReference() const;
    uint64_t GetDataSize() const;
    uint32_t GetFlags() const;
    bool IsDirectory() const { return (GetFlags() & 0x10000000) != 0; }
    void GetTimes(uint64_t* created, uint64_t* accessed) const;
    const uint8_t* GetNameBytes() const { return name; }
    uint8_t GetNameLength() const { return nameLength; }

protected:
    const uint8_t* value;
    const uint8_t* name;
    uint8_t nameLength;
};

class Attr_FileName : public AttrResident, public FileName {
public:
    Attr_FileName(const uint8_t* header, NTFSFileRecord* record, uint16_t offset);
};

template <class Base>
class Attr_Data : public Base {
public:
    Attr_Data(const uint8_t* header, NTFSFileRecord* record, uint16_t offset) : Base(header, record, offset) {}
};

class NTFSFileRecord {
public:
    // Copies the record and applies its update-sequence fixups to the copy, so
    // attributes that cross a sector end read as they were written.
    // `size` bytes of the buffer are the record: 1024, or as the volume says up to 4096.
    explicit NTFSFileRecord(const void* buffer, uint32_t size = NtfsRecordSize);
    virtual ~NTFSFileRecord();

    bool IsValid() const { return valid; }
    bool Parse(uint32_t mask);
    void SetAttributeMask(uint32_t mask) { attributeMask = mask; }
    bool ParseAttributes();

    uint64_t GetRecordNumber() const { return recordNumber; }
    // The base record this one extends (0 for a base record) and the sequence number of its reference.
    uint64_t GetBaseRecord() const;
    bool IsExtension() const;
    uint16_t GetBaseSequence() const;
    uint16_t GetSequenceNumber() const;
    bool HasAttributeList() { return GetFirstAttribute(0x20) != nullptr; }
    bool IsDeleted() const;
    bool IsDirectory() const;
    AttrBase* GetFirstAttribute(uint32_t type);
    AttrBase* GetNextAttribute(uint32_t type);

    uint32_t GetFileName(uint8_t* buffer, uint32_t size);
    uint32_t GetFileNameLength();
    // The parent named by the same $FILE_NAME as the best name, so a hard link is placed with its name.
    uint64_t GetParentReference();
    uint64_t GetDataSize();
    void GetTimes(uint64_t* modified, uint64_t* created, uint64_t* accessed);
    bool HasData();
    bool IsDataResident();
    uint32_t GetResidentDataOffset();
    FileDataList* GetDataRuns(uint64_t clusterLimit = 0);
    // The unnamed $DATA, else the first named one; null without $DATA.
    AttrBase* GetDataAttribute();

    bool IsReadOnly();
    bool IsHidden();
    bool IsSystem();
    bool IsCompressed();
    bool IsEncrypted();
    bool IsSparse();

    // The record with its fixups applied.
    const uint8_t* GetBytes() const { return bytes; }
    uint32_t GetSize() const { return recordSize; }
    // Whether the end of 512-byte stride `half` was restored from the update sequence array, and where in
    // the record the stored bytes lie.
    bool IsHalfFixed(uint32_t half) const { return half < MaxStrides && fixed[half]; }
    uint32_t GetFixupSource(uint32_t half) const { return updateSequenceOffset + 2 * (half + 1); }
    static const uint32_t MaxStrides = NtfsMaxRecordSize / 512;

private:
    NTFSFileRecord(const NTFSFileRecord&);
    NTFSFileRecord& operator=(const NTFSFileRecord&);
    AttrBase* CreateAttribute(uint16_t offset, const uint8_t* header);
    void EmptyLists();
    Attr_FileName* BestName();
    Attr_StdInfo* StdInfo();

    uint8_t bytes[NtfsMaxRecordSize];
    uint32_t recordSize;
    bool valid;
    bool fixed[MaxStrides];
    uint16_t updateSequenceOffset;
    uint32_t attributeMask;
    uint64_t recordNumber;
    bool ownsBuffer;
    CSList<AttrBase> lists[16];
    // Bit i: list i may hold attributes.
    uint32_t filledLists;
    // The attribute objects of the last parse, made without the general allocator.
    InlineStorage storage;
};
