// Dynamic-disk database records from arbitrary bytes: each 128-byte window
// through every record decoder, and the bytes as the VBLK area of a disk
// whose private header and VMDB are in order.
#include <cstring>
#include <vector>

#include "File.h"
#include "FuzzSupport.h"
#include "LDMAnalyser.h"
#include "varnis/Partition.h"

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
    const std::string path = FuzzInputFile(disk.data(), disk.size());
    WindowsFile* file = OpenWindowsFile(path, false);
    if (!file) return 0;
    std::vector<LDMDiskPartion> volumes;
    {
        LDMAnalyser analyser(file);
        volumes = analyser.GetVolumes();
    }
    file->Release();
    // Whatever layout the records describe, reads over it stay inside their buffer.
    std::vector<uint8_t> buffer(4096);
    for (const LDMDiskPartion& v : volumes) {
        LDMPartProperty dynamic;
        dynamic.volume = v;
        for (const PartionComponent& c : v.components) dynamic.disks[c.diskId] = path;
        CommonPartition volume(PartProperty("part1", dynamic, 0, v.size * 512, 4, 2));
        const uint64_t sectors[] = {0, 1, 127, v.size / 2, v.size ? v.size - 1 : 0, v.size};
        for (uint64_t s : sectors) {
            uint32_t got = 0;
            volume.ReadSectors(s, buffer.data(), uint32_t(buffer.size()), &got);
            if (got > buffer.size()) __builtin_trap();
        }
    }
    return 0;
}
