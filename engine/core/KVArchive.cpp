/*
 * Moves integers, strings and objects between memory and a File, lowest byte first. Loads go
 * through ReadBytes, which counts down the bytes left in the file; the first shortfall sets a
 * failure mark that is not cleared and stops later reads. Callers can therefore chain getters and
 * ask Failed once.
 */
#include "KVArchive.h"

#include <cstring>
#include <vector>

#include "File.h"
#include "KVObject.h"

// When the size or position cannot be learned, remaining stays 0 and the first load of any byte
// fails.
KVArchive::KVArchive(File* file, bool storing) : file(file), storing(storing), failed(false), remaining(0) {
    if (!storing && file) {
        uint64_t size = 0, position = 0;
        if (file->GetSize(&size) && file->Tell(&position) && position <= size) remaining = size - position;
    }
}

KVArchive::~KVArchive() {}

bool KVArchive::WriteBytes(const void* bytes, uint32_t n) {
    if (!storing || !file) return false;
    uint32_t written = 0;
    bool ok = file->Write(bytes, n, &written);
    if (!ok) failed = true;
    return ok;
}

uint32_t KVArchive::ReadBytes(void* buffer, uint32_t n) {
    if (storing || !file || buffer == nullptr) return 0;
    if (failed || n > remaining) {
        failed = true;
        return 0;
    }
    uint32_t got = 0;
    file->Read(buffer, n, &got);
    // Counts what really arrived, even on a short read.
    remaining -= got;
    if (got != n) failed = true;
    return got;
}

bool KVArchive::CanRead(uint64_t n) {
    if (storing || failed || n > remaining) {
        failed = true;
        return false;
    }
    return true;
}

namespace {

template <typename T>
void PutLE(KVArchive& ar, T v) {
    uint8_t b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    ar.WriteBytes(b, sizeof(T));
}

// Bytes 34 12 hex load as 0x1234. On a short read the target keeps its value, so callers set a
// default first.
template <typename T>
void GetLE(KVArchive& ar, T* v) {
    uint8_t b[sizeof(T)];
    if (ar.ReadBytes(b, sizeof(T)) != sizeof(T)) return;
    uint64_t r = 0;
    for (size_t i = 0; i < sizeof(T); ++i) r |= static_cast<uint64_t>(b[i]) << (8 * i);
    if (v) *v = static_cast<T>(r);
}

}  // namespace

KVArchive& KVArchive::PutU8(uint8_t v) { PutLE(*this, v); return *this; }
KVArchive& KVArchive::PutU16(uint16_t v) { PutLE(*this, v); return *this; }
KVArchive& KVArchive::PutU32(uint32_t v) { PutLE(*this, v); return *this; }
KVArchive& KVArchive::PutU64(uint64_t v) { PutLE(*this, v); return *this; }
KVArchive& KVArchive::GetU8(uint8_t* v) { GetLE(*this, v); return *this; }
KVArchive& KVArchive::GetU16(uint16_t* v) { GetLE(*this, v); return *this; }
KVArchive& KVArchive::GetU32(uint32_t* v) { GetLE(*this, v); return *this; }
KVArchive& KVArchive::GetU64(uint64_t* v) { GetLE(*this, v); return *this; }

void KVArchive::WriteString(const std::string& s) {
    PutU32(static_cast<uint32_t>(s.size() + 1));
    WriteBytes(s.c_str(), static_cast<uint32_t>(s.size() + 1));
}

// A length of 0 is taken as an empty string, although WriteString stores at least 1 for the NUL.
// After a failure the string is unchanged.
void KVArchive::ReadString(std::string* s) {
    uint32_t n = 0;
    GetU32(&n);
    if (failed) return;
    if (n == 0) {
        if (s) s->clear();
        return;
    }
    if (!CanRead(n)) return;
    std::vector<char> bytes(n);
    if (ReadBytes(bytes.data(), n) != n) return;
    // The text ends at its first NUL, or after n bytes when there is none.
    if (s) s->assign(bytes.data(), strnlen(bytes.data(), n));
}

void KVArchive::WriteText(const char* text) {
    if (text) WriteBytes(text, static_cast<uint32_t>(std::strlen(text) + 1));
}

void KVArchive::WriteObject(KVObject* o) {
    if (storing && o) o->Serialize(*this);
}

void KVArchive::ReadObject(KVObject* o) {
    if (!storing && o) o->Serialize(*this);
}
