#pragma once
// One row of the drive tree and one source the user can scan or copy: a disk, a
// volume, a disk-image file or a disk set. Items own their child items, never
// the engine volumes they point to.

#include <cstdint>
#include <string>
#include <vector>

class Partition;

enum ScanSourceKind : int32_t {
    SourceKindDisk = 0,
    SourceKindVolume = 1,
    SourceKindImage = 2,
    SourceKindDiskSet = 3,
};

enum VolumeSource : int32_t {
    VolumeSourceLetter = 0,
    VolumeSourceImage = 1,
    VolumeSourceDisk = 2,
    VolumeSourceDiskSet = 3,
    VolumeSourceNone = 4,
};

struct ScanSourceItem;

struct DiskFields {
    int32_t diskNumber = 0;
    std::wstring devicePath;
    std::wstring friendlyName;
    uint64_t sectorCount = 0;
    std::vector<ScanSourceItem*> diskVolumes;
};

struct VolumeFields {
    int32_t volumeSource = VolumeSourceNone;
    wchar_t driveLetter = 0;
    std::wstring imageFilePath;
    int32_t parentDiskNumber = 0;
    std::vector<int32_t> setDiskNumbers;
    std::vector<std::wstring> setImagePaths;
    uint64_t sizeInBytes = 0;
    Partition* partition = nullptr;
};

struct ImageFields {
    std::wstring imagePath;
    std::vector<ScanSourceItem*> imageVolumes;
};

struct DiskSetFields {
    std::vector<int32_t> memberDiskNumbers;
    std::vector<std::wstring> memberImagePaths;
    std::vector<ScanSourceItem*> setVolumes;
};

struct ScanSourceItem {
    ScanSourceItem() = default;
    explicit ScanSourceItem(ScanSourceKind kind) : kind(kind) {}
    ~ScanSourceItem();
    ScanSourceItem(const ScanSourceItem&) = delete;
    ScanSourceItem& operator=(const ScanSourceItem&) = delete;

    // The item's children, whatever its kind (volumes of a disk, image or set).
    const std::vector<ScanSourceItem*>& Children() const;

    int32_t kind = SourceKindDisk;
    DiskFields disk;
    VolumeFields volume;
    ImageFields image;
    DiskSetFields diskSet;
};
