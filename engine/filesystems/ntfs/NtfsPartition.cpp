/*
 * Decodes an NTFS boot sector into sizes in bytes and positions in 512-byte sectors, and turns the
 * volume's allocation bitmap into a list of free sector ranges. The property constructor reads
 * sector 0 and fills in the geometry; GetFreeSections relies on those fields to find the bitmap's
 * record, follows its data runs and reports the clear bits. A lost volume takes its geometry from
 * the caller instead of a boot sector, so the same bitmap walk serves it too. ClusterLimit bounds
 * both the runs and the bits.
 */
#include "NtfsPartition.h"

#include <cstring>
#include <vector>

#include "NTFSFileRecord.h"
#include "FileNode.h"
#include "core/Progress.h"
#include "core/ScanHelpers.h"
#include "core/SectorReads.h"
#include "filesystems/FileSystems.h"

bool ParseNtfsBootSector(const uint8_t* sector, uint64_t* mftStart, uint32_t* clusterSize, uint64_t* totalBytes) {
    if (!sector) return false;
    uint8_t perCluster = sector[13];
    uint64_t sectors = perCluster;
    // Byte 0xF4 is 244, so the shift is 12: 4096 sectors, or 2 MiB clusters with 512-byte sectors.
    // 0x80 itself is still a plain count of 128.
    if (perCluster > 0x80) {
        uint32_t shift = 256u - perCluster;
        // Beyond 2^31 bytes no cluster size fits the 32-bit field: treat it as unreadable.
        sectors = shift <= 22 ? (uint64_t(1) << shift) : 0;
    }
    // Volumes of 4096-byte sectors (mkntfs -s 4096) count their clusters in those; any other value is
    // taken as 512, so a damaged field changes nothing.
    uint32_t bytesPerSector = ReadU16(sector + 11, true);
    if (bytesPerSector != 1024 && bytesPerSector != 2048 && bytesPerSector != 4096) bytesPerSector = 512;
    uint64_t bytes = sectors * bytesPerSector;
    uint32_t size = bytes <= 0x80000000ull ? static_cast<uint32_t>(bytes) : 0;
    uint64_t mftCluster = ReadU64(sector + 48, true);
    if (clusterSize) *clusterSize = size;
    // The table's cluster number becomes a 512-byte sector whatever the volume's own sector size:
    // cluster 786432 with 4096-byte clusters is sector 6291456. A cluster size of 0 gives 0 here
    // as well.
    if (mftStart) *mftStart = mftCluster * (size / 512);
    if (totalBytes) *totalBytes = static_cast<uint64_t>(ReadU32(sector + 40, true)) * bytesPerSector;
    return true;
}

NtfsPartition::NtfsPartition() : reserved(0), clusterSize(0), mftStart(0), totalBytes(0), recordSize(NtfsRecordSize) {}

NtfsPartition::NtfsPartition(const PartProperty& property)
    : CommonPartition(property), reserved(0), clusterSize(0), mftStart(0), totalBytes(0), recordSize(NtfsRecordSize) {
    uint8_t sector[512];
    // A zero-filled sector decodes to clusterSize 0, which later sends GetFreeSections to its
    // whole-volume fallback.
    ReadOrZeroFill(this, 0, sector, sizeof sector);
    ParseNtfsBootSector(sector, &mftStart, &clusterSize, nullptr);
    totalBytes = NtfsBootTotalBytes(sector);
    recordSize = NtfsRecordSizeOf(sector, clusterSize);
}

uint64_t NtfsBootTotalBytes(const uint8_t* sector) {
    // The full 64-bit count, for bounding run lists; the boot-sector decoder keeps the low half.
    uint64_t sectors = ReadU64(sector + 40, true);
    uint32_t bytesPerSector = ReadU16(sector + 11, true);
    if (bytesPerSector != 1024 && bytesPerSector != 2048 && bytesPerSector != 4096) bytesPerSector = 512;
    // Below 2^51 sectors, even 4096-byte sectors stay under 2^63 bytes, so the product cannot
    // overflow.
    return sectors < (uint64_t(1) << 51) ? sectors * bytesPerSector : 0;
}

uint64_t NtfsClusterLimit(uint64_t totalBytes, uint64_t volumeLength, uint32_t clusterSize) {
    // Also keeps the division below from dividing by zero when the boot sector gave no usable
    // cluster size.
    if (clusterSize < 512) return 0;
    uint64_t bytes = totalBytes;
    if (!bytes || (volumeLength && volumeLength < bytes)) bytes = volumeLength;
    return bytes / clusterSize;
}

NtfsPartition::~NtfsPartition() {}

uint64_t NtfsPartition::ClusterLimit() { return NtfsClusterLimit(totalBytes, property.length, clusterSize); }

bool NtfsPartition::GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress) {
    if (!out) return false;
    // The caller gets the list before anything is read, and a cancelled scan still returns true
    // with the ranges found so far.
    SectionDatas* free = new SectionDatas();
    *out = free;
    FileDataList* runs = nullptr;
    if (clusterSize >= 512) {
        // Record 6 ($Bitmap); records lie one after another from the MFT start.
        std::vector<uint8_t> record(recordSize, 0);
        // With 1024-byte records, record 6 starts 12 sectors into the table; with 4096-byte
        // records, 48.
        ReadOrZeroFill(this, mftStart + 6 * (recordSize / 512), record.data(), recordSize);
        NTFSFileRecord bitmapRecord(record.data(), recordSize);
        if (bitmapRecord.IsValid()) {
            bitmapRecord.Parse(NtfsReaderMask);
            runs = bitmapRecord.GetDataRuns(ClusterLimit());
        }
    }
    if (!runs) {
        ListWholeVolume(this, free);
        return true;
    }
    uint64_t clusters = ClusterLimit();
    uint64_t perCluster = clusterSize / 512;
    uint64_t total = 0;
    for (FileDataList* e = runs; e; e = e->next) total += e->length * perCluster;
    std::vector<uint8_t> buffer(65536);
    uint64_t processed = 0;
    // Offset within the bitmap's own data, not on disk. Holes advance it too, because the cluster
    // numbers after them are computed from it.
    uint64_t bitmapBytes = 0;
    for (FileDataList* e = runs; e && !ProgressCancelled(progress, user); e = e->next) {
        if (e->start == NtfsHoleCluster) {
            // The allocation bitmap is never sparse: a hole is damage, and lists nothing as free.
            bitmapBytes += e->length * clusterSize;
            continue;
        }
        uint64_t current = e->start * perCluster;
        uint64_t end = current + e->length * perCluster;
        while (current < end && !ProgressCancelled(progress, user)) {
            // 128 sectors are 65536 bytes, exactly the buffer's size.
            uint64_t count = end - current < 128 ? end - current : 128;
            uint32_t bytes = static_cast<uint32_t>(count * 512);
            // An unreadable part of the bitmap lists nothing as free.
            ReadOrFill(this, current, buffer.data(), bytes, 0xFF);
            for (uint32_t p = 0; p < bytes; ++p) {
                uint8_t b = buffer[p];
                if (b == 0xFF) continue;
                for (uint32_t bit = 0; bit < 8; ++bit) {
                    if (b & (1u << bit)) continue;
                    // A clear bit is a free cluster. With 65536 bitmap bytes done, p = 2 and bit =
                    // 3 give cluster 65538 * 8 + 3 = 524307.
                    uint64_t cluster = (bitmapBytes + p) * 8 + bit;
                    // The bitmap's last bytes reach past the volume's clusters: that slack is not free space.
                    if (clusters && cluster >= clusters) continue;
                    free->AddRange(cluster * perCluster, static_cast<uint32_t>(perCluster));
                }
            }
            bitmapBytes += bytes;
            current += count;
            processed += count;
            if (progress && total) progress(processed * 100.0 / total, user);
        }
    }
    FileDataList::DeleteChain(&runs);
    return true;
}

NTFSLostPartition::NTFSLostPartition(Partition* source, uint64_t startSector, uint32_t clusterSize,
                                     uint64_t mftStart, uint64_t extentBytes)
    : source(source), start(startSector), extent(extentBytes) {
    // The base's default constructor has run, so no boot sector was read and recordSize stays at
    // NtfsRecordSize.
    this->clusterSize = clusterSize;
    this->mftStart = mftStart;
    totalBytes = extentBytes;
    PartProperty* from = source ? source->GetProperty() : nullptr;
    if (from) property = *from;
    property.type = FsNtfs;
    // Lost volumes are placed relative to their source: a source at byte 1048576 and startSector
    // 2048 give byte 2097152.
    property.start += startSector * 512;
    property.length = extentBytes;
    OpenDevices();
}

NTFSLostPartition::~NTFSLostPartition() {}

NTFSLostPartition* NTFSLostPartition::Create(Partition* source, uint64_t startSector, uint32_t clusterSize,
                                             uint64_t mftStart, uint64_t extentBytes) {
    return new NTFSLostPartition(source, startSector, clusterSize, mftStart, extentBytes);
}

Partition* NewNtfsPartition(const PartProperty& property) { return new NtfsPartition(property); }
