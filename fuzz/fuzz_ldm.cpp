// Dynamic-disk database records from arbitrary bytes: each 128-byte window
// through every record decoder, and the bytes as the VBLK area of a disk
// whose private header and VMDB are in order.
#include <cstring>
#include <vector>

#include "File.h"
#include "FuzzSupport.h"
#include "LDMAnalyser.h"

namespace {

void PutBE64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(v >> (56 - 8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t record[128];
    for (size_t at = 0; at < size; at += 128) {
        std::memset(record, 0, sizeof record);
        std::memcpy(record, data + at, size - at < 128 ? size - at : 128);
        LdmDiskRecord d;
        LdmVolumeRecord v;
        LdmPartitionRecord p;
        LdmComponentRecord c;
        LDMAnalyser::DecodeDiskRecord(record, &d);
        LDMAnalyser::DecodeVolumeRecord(record, &v);
        LDMAnalyser::DecodePartitionRecord(record, &p);
        LDMAnalyser::DecodeComponentRecord(record, &c);
    }

    const uint64_t configStart = 8;
    std::vector<uint8_t> disk((configStart + 18) * 512, 0);
    std::memcpy(&disk[6 * 512], "PRIVHEAD", 8);
    std::memcpy(&disk[6 * 512 + 0x30], "disk-guid", 9);
    PutBE64(disk, 6 * 512 + 0x12B, configStart);
    PutBE64(disk, 6 * 512 + 0x133, 64);
    std::memcpy(&disk[(configStart + 17) * 512], "VMDB", 4);
    // Every input sector is a VBLK sector; the walk ends where the input does.
    for (size_t at = 0; at < size; at += 508) {
        size_t n = size - at < 508 ? size - at : 508;
        size_t base = disk.size();
        disk.resize(base + 512, 0);
        std::memcpy(&disk[base], "VBLK", 4);
        std::memcpy(&disk[base + 4], data + at, n);
    }
    WindowsFile* file = OpenWindowsFile(FuzzInputFile(disk.data(), disk.size()), false);
    if (!file) return 0;
    {
        LDMAnalyser analyser(file);
        analyser.GetVolumes();
    }
    file->Release();
    return 0;
}
