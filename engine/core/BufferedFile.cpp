/*
 * Puts a 64 KiB buffer between small sequential reads or writes and another file. One object
 * either reads or writes. When reading, begin to end is the part not yet handed out; when writing,
 * begin stays 0 and end counts the bytes waiting for Flush. The position is kept here, because the
 * inner file runs ahead of it when reading and behind it when writing.
 */
#include "BufferedFile.h"

#include <cstring>

namespace {

const size_t kBlock = 1 << 16;

}  // namespace

BufferedFile::BufferedFile(File* inner, bool writing)
    : inner(inner), writing(writing), failed(false), position(0), buffer(kBlock), begin(0), end(0) {
    if (!inner || !inner->Tell(&position)) position = 0;
}

BufferedFile::~BufferedFile() {
    if (writing) Flush();
}

bool BufferedFile::IsOpen() { return inner && inner->IsOpen(); }

bool BufferedFile::Tell(uint64_t* at) {
    if (!inner) return false;
    *at = position;
    return true;
}

std::string BufferedFile::GetPath() { return inner ? inner->GetPath() : std::string(); }

bool BufferedFile::GetSize(uint64_t* size) {
    if (!inner || !inner->GetSize(size)) return false;
    // Bytes still in the buffer are not yet in the inner file's size.
    if (writing && *size < position) *size = position;
    return true;
}

bool BufferedFile::Read(void* out, uint32_t count, uint32_t* got) {
    if (got) *got = 0;
    if (!inner || writing) return false;
    uint8_t* to = static_cast<uint8_t*>(out);
    uint32_t done = 0;
    while (done < count) {
        if (begin == end) {
            begin = end = 0;
            if (count - done >= kBlock) {
                // Large reads go straight through.
                uint32_t n = 0;
                // The buffer is empty here, so the inner file stands exactly at position. One
                // direct read ends the call, even when short.
                inner->Read(to + done, count - done, &n);
                done += n;
                position += n;
                break;
            }
            uint32_t n = 0;
            inner->Read(buffer.data(), static_cast<uint32_t>(kBlock), &n);
            if (n == 0) break;
            end = n;
        }
        size_t take = end - begin < count - done ? end - begin : count - done;
        std::memcpy(to + done, buffer.data() + begin, take);
        begin += take;
        done += static_cast<uint32_t>(take);
        position += take;
    }
    if (got) *got = done;
    return done == count;
}

bool BufferedFile::Write(const void* in, uint32_t count, uint32_t* written) {
    if (written) *written = 0;
    if (!inner || !writing || failed) return false;
    const uint8_t* from = static_cast<const uint8_t*>(in);
    uint32_t done = 0;
    while (done < count) {
        // A full buffer is written out only when more bytes arrive, so a write that just fills it
        // leaves all 65536 bytes waiting.
        if (end == kBlock && !Flush()) break;
        size_t take = kBlock - end < count - done ? kBlock - end : count - done;
        std::memcpy(buffer.data() + end, from + done, take);
        end += take;
        done += static_cast<uint32_t>(take);
    }
    position += done;
    if (written) *written = done;
    return done == count && !failed;
}

bool BufferedFile::Flush() {
    if (!inner || !writing) return false;
    if (end > 0 && !failed) {
        uint32_t n = 0;
        bool ok = inner->Write(buffer.data(), static_cast<uint32_t>(end), &n);
        // A short write is final: the flag is never cleared, and later writes are refused.
        if (!ok || n != end) failed = true;
        end = 0;
    }
    return !failed;
}
