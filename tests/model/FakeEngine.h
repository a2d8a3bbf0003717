#pragma once
// An engine of the test's own: it records every ReadFileData call and answers
// from a byte pattern, short (the rest of the buffer untouched) or failing.

#include <cstdint>
#include <vector>

#include "varnis/IRecover.h"

namespace controltest {

class RecordingEngine : public IRecover {
public:
    struct Read {
        uint64_t offset;
        uint32_t count;
        bool operator==(const Read& o) const { return offset == o.offset && count == o.count; }
    };
    std::vector<Read> reads;
    // Bytes at or past this file offset are not delivered (the buffer keeps what it held).
    uint64_t deliveredEnd = ~0ull;
    bool fail = false;
    uint8_t salt = 0;

    static uint8_t Pattern(uint64_t offset, uint8_t salt) {
        return static_cast<uint8_t>((offset * 7 + (offset >> 9) + salt) & 0xFF);
    }

    bool ReadFileData(FileNode*, uint64_t offset, void* buffer, uint32_t length) override {
        reads.push_back({offset, length});
        auto* out = static_cast<uint8_t*>(buffer);
        if (fail) {
            for (uint32_t i = 0; i < length; ++i) out[i] = 0xEE;  // a read that failed half-way
            return false;
        }
        for (uint32_t i = 0; i < length && offset + i < deliveredEnd; ++i) out[i] = Pattern(offset + i, salt);
        return offset % 512 == 0;
    }

    Partition* OpenPartition(const std::string*) override { return nullptr; }
    bool EnumPartitions(const std::string*, VPartition** out) override { return *out = nullptr, true; }
    bool EnumDynamicVolumes(const std::vector<std::string>*, VPartition** out) override { return *out = nullptr, true; }
    bool Scan(Partition*, CRecoverScanResult**, const char*, IRecoverSink*) override { return false; }
    bool AdvanceScan(Partition*, CRecoverScanResult**, int32_t, const FileSystemTypeSet*, const RawTypeSettings*, bool,
                     const char*, IRecoverSink*) override {
        return false;
    }
    bool AdvanceScanDevice(const std::string*, CRecoverScanResult**, int32_t, const FileSystemTypeSet*,
                           const RawTypeSettings*, const char*, IRecoverSink*) override {
        return false;
    }
    void RecoverFile(FileNode*, const std::string*, const char*, IRecoverSink*) override {}
    void SaveScanResult(CRecoverScanResult*, const std::string*, const char*, IRecoverSink*) override {}
    bool LoadScanResult(const std::string*, CRecoverScanResult**, const char*, IRecoverSink*) override { return false; }
};

}  // namespace controltest
