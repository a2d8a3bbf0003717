#pragma once
// The hex view's data source: single bytes of one found file, read through the
// engine in windows of whole 512-byte sectors (the engine reads only at
// sector-aligned offsets).

#include <windows.h>

#include <cstdint>

#include "controls/ByteSource.h"
#include "model/CriticalSection.h"
#include "varnis/IRecover.h"

class CSectorCache : public controls::IByteSource {
public:
    static const uint32_t kSector = 512;
    static const uint32_t kMinimumCapacity = 20 * kSector;

    CSectorCache() = default;
    ~CSectorCache();
    CSectorCache(const CSectorCache&) = delete;
    CSectorCache& operator=(const CSectorCache&) = delete;

    void Attach(FileNode* node);
    uint64_t GetSize() const override;
    // Throws std::runtime_error when the byte cannot be read.
    uint8_t GetByte(uint64_t offset) override;
    // `length` bytes of the file at `offset` inside the buffer, valid until the next read;
    // throws std::runtime_error on a request it cannot serve. Callers hold the lock.
    const uint8_t* ReadAligned(uint64_t offset, uint32_t length);

    uint64_t m_windowStart = 0;
    uint32_t m_capacity = 0;
    uint8_t* m_buffer = nullptr;
    uint32_t m_valid = 0;
    FileNode* m_node = nullptr;
    IRecover* m_engine = nullptr;
    CCriticalSectionObject m_lock;

private:
    // Reads file bytes into the buffer; what the engine does not deliver stays zero.
    void Fill(uint8_t* target, uint64_t offset, uint32_t count);
};
