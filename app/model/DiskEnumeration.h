#pragma once
// The program's own list of the machine's physical disks and of the lettered
// volumes on each, independent of the engine. The system is reached through a
// DiskSystem, so the walk over partition tables and the matching of volumes to
// disks can run over disks of a test's own.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct MbrPartitionEntry {
    uint8_t status = 0;
    uint32_t chsFirst = 0;
    uint8_t type = 0;
    uint32_t chsLast = 0;
    uint32_t firstSector = 0;
    uint32_t sectorCount = 0;
};

struct DiskVolume {
    wchar_t driveLetter = 0;
    MbrPartitionEntry entry;
};

struct DiskInfo {
    int32_t deviceNumber = -1;
    std::wstring devicePath;
    std::wstring friendlyName;
    uint64_t sectorCount = ~0ull;
    std::vector<DiskVolume> volumes;
};

// What the enumeration asks of the system.
class DiskSystem {
public:
    virtual ~DiskSystem() {}
    // Device-interface path -> friendly name of every present disk; false without a device list.
    virtual bool ListDiskInterfaces(std::map<std::wstring, std::wstring>* disks) = 0;
    virtual int32_t DeviceNumber(const std::wstring& devicePath) = 0;
    virtual uint64_t GeometrySectors(const std::wstring& devicePath) = 0;
    virtual uint8_t RemovableMedia(int32_t deviceNumber) = 0;
    // Letters of the fixed and removable drives, in the system's order; false when they cannot be listed.
    virtual bool FixedAndRemovableLetters(std::vector<wchar_t>* letters) = 0;
    // Reads 512 bytes at byte offset; false unless exactly 512 came.
    virtual bool ReadSector(const std::wstring& devicePath, uint64_t offset, uint8_t* sector) = 0;
    // The disk extents of a lettered volume: disk number and starting byte of each.
    virtual bool VolumeExtents(wchar_t letter, std::vector<std::pair<int32_t, uint64_t>>* extents) = 0;
};

// The Win32 disk services (device setup, CreateFile, DeviceIoControl).
DiskSystem& SystemDisks();

MbrPartitionEntry DecodeMbrEntry(const uint8_t* entry);

bool EnumerateDisks(std::vector<DiskInfo>* disks, DiskSystem& system = SystemDisks());
int32_t GetDiskDeviceNumber(const std::wstring& devicePath, DiskSystem& system = SystemDisks());
uint64_t GetDiskSizeByGeometry(const std::wstring& devicePath, DiskSystem& system = SystemDisks());
uint8_t QueryDiskDescriptorByte(int32_t deviceNumber, DiskSystem& system = SystemDisks());
bool ListLogicalDrives(std::vector<wchar_t>* letters, DiskSystem& system = SystemDisks());
// The MBR and its chain of extended boot records; the chain ends at a record read
// before or after 256 links, keeping what it found.
bool ReadPartitionTable(const std::wstring& devicePath, std::vector<MbrPartitionEntry>* entries,
                        DiskSystem& system = SystemDisks());
bool GetDiskVolumes(const std::wstring& devicePath, std::vector<DiskVolume>* volumes,
                    DiskSystem& system = SystemDisks());
