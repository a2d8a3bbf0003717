#pragma once
// Sequential reading or writing through a block buffer over another File: the
// archive moves one to eight bytes at a time, which would otherwise be one
// system call each.

#include <cstdint>
#include <vector>

#include "File.h"

class BufferedFile : public File {
public:
    // The inner file stays the caller's; a writing BufferedFile must be flushed
    // (Flush) before the inner file is closed.
    BufferedFile(File* inner, bool writing);
    ~BufferedFile() override;

    bool IsOpen() override;
    bool Tell(uint64_t* position) override;
    bool Read(void* buffer, uint32_t count, uint32_t* got) override;
    bool Write(const void* buffer, uint32_t count, uint32_t* written) override;
    // Hands the buffered bytes to the inner file; false when any write went short.
    bool Flush() override;
    std::string GetPath() override;
    bool GetSize(uint64_t* size) override;

private:
    BufferedFile(const BufferedFile&);
    BufferedFile& operator=(const BufferedFile&);

    File* inner;
    bool writing;
    bool failed;
    uint64_t position;
    std::vector<uint8_t> buffer;
    size_t begin;
    size_t end;
};
