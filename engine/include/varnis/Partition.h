#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "KVObject.h"
#include "PartProperty.h"

class SectionDatas;
class WindowsFile;

typedef void (*ProgressCallback)(double percent, void* user);

// One readable volume: its descriptor, its file-system type, sector reads
// relative to its start and its unallocated sectors.
class Partition : public KVObject {
public:
    void Serialize(KVArchive& archive) override;
    virtual PartProperty* GetProperty();
    virtual uint32_t GetFileSystemType();
    virtual bool Read(void* buffer, uint32_t count, uint32_t* got);
    virtual bool ReadSectors(uint64_t firstSector, void* buffer, uint32_t count, uint32_t* got);
    virtual bool GetFreeSections(SectionDatas** out, void* user, ProgressCallback progress);
};

// Volumes that found nodes point to (lost volumes a deep scan rebuilds, the
// volume of a device scan) live until the process ends; registering one keeps
// it reachable, so leak checkers see it as alive rather than lost.
void KeepVolumeAlive(Partition* volume);

// Adds every sector of the volume to the free list: where a volume's allocation
// map cannot be read, lost data may lie anywhere on it, so a free-space scan
// reads it whole rather than nothing.
void ListWholeVolume(Partition* volume, SectionDatas* free);

typedef std::map<std::string, WindowsFile*> DiskFileMap;

// A volume over one device or image file, or over the member disks of a dynamic volume.
class CommonPartition : public Partition {
public:
    CommonPartition();
    explicit CommonPartition(const PartProperty& property);
    ~CommonPartition() override;

    void Serialize(KVArchive& archive) override;
    PartProperty* GetProperty() override;
    uint32_t GetFileSystemType() override;
    bool Read(void* buffer, uint32_t count, uint32_t* got) override;
    bool ReadSectors(uint64_t firstSector, void* buffer, uint32_t count, uint32_t* got) override;
    virtual uint32_t GetKind();
    virtual bool SeekSector(uint64_t sector);
    virtual bool SetName(const std::string& text);
    virtual bool GetName(std::string* out);

    // Opens the device (or every member disk) named by the descriptor for reading.
    void OpenDevices();
    // Reads over the member disks of a dynamic volume (byte position relative to the volume).
    bool ReadMultiDisk(uint64_t position, void* buffer, uint32_t count, uint32_t* got);

    DiskFileMap diskFiles;
    PartProperty property;
    WindowsFile* device;

private:
    CommonPartition(const CommonPartition&);
    CommonPartition& operator=(const CommonPartition&);
    void CloseDevices();
};
