/*
 * Gives the base file class defaults that refuse each operation, and builds the system file's
 * sequential and chunked reads on its positioned read.
 */
#include "File.h"

#include <vector>

#include "KVArchive.h"

// There is no reference count: the object must come from new, and the pointer is dead after this
// call.
void KVObject::Release() { delete this; }
void KVObject::Serialize(KVArchive&) {}
KVObject::~KVObject() {}

bool File::Open(bool) { return false; }
bool File::Close() { return false; }
bool File::Tell(uint64_t*) { return false; }
bool File::Seek(uint64_t) { return false; }
bool File::IsOpen() { return false; }
bool File::Read(void*, uint32_t, uint32_t*) { return false; }
bool File::ReadAt(uint64_t, void*, uint32_t, uint32_t*) { return false; }
bool File::Write(const void*, uint32_t, uint32_t*) { return false; }
bool File::Flush() { return false; }
void File::ReadAllChunked(uint32_t, uint64_t, void*, FileChunkCallback) {}
std::string File::GetPath() { return std::string(); }
bool File::GetSize(uint64_t*) { return false; }

WindowsFile::WindowsFile(const std::string& path, bool write, bool cachedReads)
    : path(path), handle(InvalidHandle), open(0), write(write ? 1 : 0), cachedReads(cachedReads ? 1 : 0) {
    Open(write);
}

WindowsFile::~WindowsFile() { Close(); }

bool WindowsFile::IsOpen() { return open != 0; }
bool WindowsFile::IsOpened() { return open != 0; }
std::string WindowsFile::GetPath() { return path; }

bool WindowsFile::Read(void* buffer, uint32_t count, uint32_t* got) {
    if (got) *got = 0;
    uint64_t position = 0;
    if (handle == InvalidHandle || !Tell(&position)) return false;
    uint32_t n = 0;
    bool ok = ReadAt(position, buffer, count, &n);
    // Moves on by the bytes actually read, even when the read failed or fell short.
    Seek(position + n);
    if (got) *got = n;
    return ok;
}

void WindowsFile::ReadAllChunked(uint32_t chunkSize, uint64_t total, void* user, FileChunkCallback callback) {
    if (handle == InvalidHandle || callback == nullptr || chunkSize == 0) return;
    std::vector<uint8_t> buffer(chunkSize);
    // Chunks keep their fixed places: a total of 150 with chunks of 64 asks for 64, 64 and 22
    // bytes. A short read does not shift the next chunk, and one that yields nothing skips the
    // callback. The buffer is reused, so the callback must copy what it wants to keep.
    for (uint64_t position = 0; position < total; position += chunkSize) {
        uint32_t length = total - position < chunkSize ? static_cast<uint32_t>(total - position) : chunkSize;
        uint32_t got = 0;
        ReadAt(position, buffer.data(), length, &got);
        if (got > 0) callback(position, buffer.data(), got, user);
    }
}

// The constructor cannot report a failed open, so this checks for it and returns null. The caller
// releases the file it gets.
WindowsFile* OpenWindowsFile(const std::string& path, bool write, bool cachedReads) {
    WindowsFile* file = new WindowsFile(path, write, cachedReads);
    if (!file->IsOpen()) {
        file->Release();
        return nullptr;
    }
    return file;
}
