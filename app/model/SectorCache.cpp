#include "model/SectorCache.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "model/RecoveryCopy.h"

namespace {

[[noreturn]] void Fail(const char* format, long long position, int length) {
    char text[128];
    std::snprintf(text, sizeof text, format, position, length);
    throw std::runtime_error(text);
}

// Whether [start, start + length) lies inside [windowStart, windowStart + valid), without wrapping.
bool Inside(uint64_t start, uint64_t length, uint64_t windowStart, uint64_t valid) {
    return start >= windowStart && start - windowStart <= valid && length <= valid - (start - windowStart);
}

}  // namespace

CSectorCache::~CSectorCache() { delete[] m_buffer; }

void CSectorCache::Attach(FileNode* node) {
    m_windowStart = 0;
    m_valid = 0;
    m_node = node;
}

uint64_t CSectorCache::GetSize() const { return m_engine && m_node ? m_node->size : 0; }

uint8_t CSectorCache::GetByte(uint64_t offset) {
    CCriticalSectionLock lock(m_lock);
    if (offset >= m_windowStart && offset - m_windowStart < m_valid) return m_buffer[offset - m_windowStart];
    return ReadAligned(offset - offset % kSector, kSector)[offset % kSector];
}

void CSectorCache::Fill(uint8_t* target, uint64_t offset, uint32_t count) {
    if (count == 0) return;
    // A short or failed read leaves bytes that belong to no file, or to the file shown before: they
    // show as zeros, and of a file read only in part (a damaged compression unit) the parts it holds.
    recovery::ReadNodePiece(m_engine, m_node, offset, target, count);
}

const uint8_t* CSectorCache::ReadAligned(uint64_t offset, uint32_t length) {
    if (m_windowStart % kSector || m_capacity % kSector)
        Fail("buffer size no multiple pos = %lld, length = %d", static_cast<long long>(m_windowStart),
             static_cast<int>(m_capacity));
    if (offset % kSector || length % kSector)
        Fail("Read data no multiple pos = %lld, length = %d", static_cast<long long>(offset), static_cast<int>(length));
    if (length == 0) throw std::runtime_error("Read data must no zero");
    if (!m_node || m_node->size == 0 || !m_engine) throw std::runtime_error("Read data is empty");

    if (Inside(offset, length, m_windowStart, m_valid)) return m_buffer + (offset - m_windowStart);

    uint8_t* old = m_buffer;
    std::unique_ptr<uint8_t[]> replaced;
    uint32_t capacity = m_capacity;
    if (length > m_capacity) {
        capacity = length < kMinimumCapacity ? kMinimumCapacity : length;
        m_buffer = new uint8_t[capacity];
        replaced.reset(old);
    }
    uint8_t* buffer = m_buffer;
    const uint64_t oldStart = m_windowStart;
    const uint32_t oldValid = old ? m_valid : 0;

    if (oldValid && offset >= oldStart && offset - oldStart < oldValid) {
        // The request begins inside the old window: its tail becomes the new head.
        uint32_t kept = static_cast<uint32_t>(oldStart + oldValid - offset);
        if (kept > capacity) kept = capacity;
        std::memmove(buffer, old + (offset - oldStart), kept);
        Fill(buffer + kept, offset + kept, capacity - kept);
    } else if (oldValid && offset < oldStart && oldStart - offset < capacity) {
        // The request begins before the old window and reaches it: the old bytes move up.
        uint32_t shift = static_cast<uint32_t>(oldStart - offset);
        uint32_t moved = oldValid < capacity - shift ? oldValid : capacity - shift;
        std::memmove(buffer + shift, old, moved);
        Fill(buffer, offset, shift);
        Fill(buffer + shift + moved, offset + shift + moved, capacity - shift - moved);
    } else {
        Fill(buffer, offset, capacity);
    }
    m_capacity = capacity;
    m_windowStart = offset;
    m_valid = capacity;
    return buffer;
}
