#pragma once

#include <cstdint>
#include <string>

#include "KVObject.h"

typedef void (*FileChunkCallback)(uint64_t position, const void* data, uint32_t count, void* user);

// An abstract byte file addressed by a narrow path.
class File : public KVObject {
public:
    virtual bool Open(bool write);
    virtual bool Close();
    virtual bool Tell(uint64_t* position);
    virtual bool Seek(uint64_t position);
    virtual bool IsOpen();
    virtual bool Read(void* buffer, uint32_t count, uint32_t* got);
    virtual bool ReadAt(uint64_t position, void* buffer, uint32_t count, uint32_t* got);
    virtual bool Write(const void* buffer, uint32_t count, uint32_t* written);
    virtual bool Flush();
    virtual void ReadAllChunked(uint32_t chunkSize, uint64_t total, void* user, FileChunkCallback callback);
    virtual std::string GetPath();
    virtual bool GetSize(uint64_t* size);
};

// The platform file. Reads go straight to the device (no system cache) unless
// the file was opened with cached reads; writes create the file anew.
// The same class is implemented over Win32 handles and over POSIX descriptors.
class WindowsFile : public File {
public:
#ifdef _WIN32
    typedef void* Handle;
#else
    typedef intptr_t Handle;
#endif
    static const Handle InvalidHandle;

    WindowsFile(const std::string& path, bool write, bool cachedReads = false);
    ~WindowsFile() override;

    bool Open(bool write) override;
    bool Close() override;
    bool Tell(uint64_t* position) override;
    bool Seek(uint64_t position) override;
    bool IsOpen() override;
    bool Read(void* buffer, uint32_t count, uint32_t* got) override;
    bool ReadAt(uint64_t position, void* buffer, uint32_t count, uint32_t* got) override;
    bool Write(const void* buffer, uint32_t count, uint32_t* written) override;
    bool Flush() override;
    void ReadAllChunked(uint32_t chunkSize, uint64_t total, void* user, FileChunkCallback callback) override;
    std::string GetPath() override;
    bool GetSize(uint64_t* size) override;
    virtual bool IsOpened();

private:
    std::string path;
    Handle handle;
    uint8_t open;
    uint8_t write;
    uint8_t cachedReads;
};

// Opens a file, volume or drive; null when it cannot be opened. Read mode never
// asks for write access. cachedReads lets reads go through the system cache
// (scan files), so they need not be whole sectors.
WindowsFile* OpenWindowsFile(const std::string& path, bool write, bool cachedReads = false);
