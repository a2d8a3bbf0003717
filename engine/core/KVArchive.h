#pragma once

#include <cstdint>
#include <string>

class File;
class KVObject;

// Binary store and load over a File: little-endian integers, strings as a
// 32-bit length (characters + 1), the characters and a NUL.
//
// Loading is bounded by the bytes that remain in the file: a length or count
// taken from the file is checked with CanRead before anything is allocated,
// and a short read makes the archive fail for good (Failed).
class KVArchive {
public:
    KVArchive(File* file, bool storing);
    ~KVArchive();

    bool IsStoring() const { return storing; }
    bool IsLoading() const { return !storing; }

    bool WriteBytes(const void* bytes, uint32_t n);
    uint32_t ReadBytes(void* buffer, uint32_t n);

    KVArchive& PutU8(uint8_t v);
    KVArchive& PutU16(uint16_t v);
    KVArchive& PutU32(uint32_t v);
    KVArchive& PutU64(uint64_t v);
    KVArchive& GetU8(uint8_t* v);
    KVArchive& GetU16(uint16_t* v);
    KVArchive& GetU32(uint32_t* v);
    KVArchive& GetU64(uint64_t* v);
    KVArchive& PutU8(int8_t v) { return PutU8(static_cast<uint8_t>(v)); }
    KVArchive& PutU16(int16_t v) { return PutU16(static_cast<uint16_t>(v)); }
    KVArchive& PutU32(int32_t v) { return PutU32(static_cast<uint32_t>(v)); }
    KVArchive& PutU64(int64_t v) { return PutU64(static_cast<uint64_t>(v)); }
    KVArchive& GetU8(int8_t* v) { return GetU8(reinterpret_cast<uint8_t*>(v)); }
    KVArchive& GetU16(int16_t* v) { return GetU16(reinterpret_cast<uint16_t*>(v)); }
    KVArchive& GetU32(int32_t* v) { return GetU32(reinterpret_cast<uint32_t*>(v)); }
    KVArchive& GetU64(int64_t* v) { return GetU64(reinterpret_cast<uint64_t*>(v)); }

    void WriteString(const std::string& s);
    void ReadString(std::string* s);
    void WriteText(const char* text);

    void WriteObject(KVObject* o);
    void ReadObject(KVObject* o);

    // Loading only: true when n more bytes can still come from the file. A false
    // answer marks the archive failed, so callers may simply stop.
    bool CanRead(uint64_t n);
    // A store or load went short somewhere; everything after it is suspect.
    bool Failed() const { return failed; }
    void SetFailed() { failed = true; }

private:
    File* file;
    bool storing;
    bool failed;
    uint64_t remaining;
};
