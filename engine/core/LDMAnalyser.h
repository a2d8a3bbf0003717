#pragma once
// The dynamic-disk (Logical Disk Manager) database of one member disk: the
// private header at sector 6, the VMDB header and the VBLK records of the
// configuration area, turned into the disk group's volume layouts.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "PartProperty.h"

class File;

struct LdmPrivateHeader {
    uint64_t logicalDiskStart = 0;
    uint64_t logicalDiskSize = 0;
    uint64_t configStart = 0;
    uint64_t configSize = 0;
    std::string diskGuid;
    std::string hostGuid;
};

struct LdmDiskRecord {
    uint64_t id = 0;
    std::string guid;
    std::string name;
};

struct LdmVolumeRecord {
    uint64_t id = 0;
    uint64_t size = 0;
    uint8_t partitionType = 0;
    std::string text;
};

struct LdmPartitionRecord {
    uint64_t id = 0;
    uint64_t start = 0;
    uint64_t volumeOffset = 0;
    uint64_t size = 0;
    uint64_t parentComponent = 0;
    uint64_t diskId = 0;
};

struct LdmComponentRecord {
    uint64_t id = 0;
    uint64_t parentVolume = 0;
    uint8_t type = 0;
    uint64_t stripeSize = 0;
    uint64_t columns = 0;
};

const uint32_t kVblkRecordSize = 128;

class LDMAnalyser {
public:
    // Reads the disk at once; the file stays the caller's.
    explicit LDMAnalyser(File* disk);
    virtual ~LDMAnalyser();

    const std::vector<LDMDiskPartion>& GetVolumes() const { return volumes; }
    std::string GetDiskId() const { return privateHeader.diskGuid; }

    bool ReadPrivHead();
    bool ReadVmdb();
    bool ReadVblks();

    // Each takes one 128-byte record; false (with its message) skips it.
    static bool DecodeDiskRecord(const uint8_t* record, LdmDiskRecord* out);
    static bool DecodeVolumeRecord(const uint8_t* record, LdmVolumeRecord* out);
    static bool DecodePartitionRecord(const uint8_t* record, LdmPartitionRecord* out);
    static bool DecodeComponentRecord(const uint8_t* record, LdmComponentRecord* out);

    File* disk;
    LdmPrivateHeader privateHeader;
    std::map<uint64_t, LdmDiskRecord> diskRecords;
    std::map<uint64_t, LdmVolumeRecord> volumeRecords;
    std::map<uint64_t, LdmPartitionRecord> partitionRecords;
    std::map<uint64_t, LdmComponentRecord> componentRecords;
    std::vector<LDMDiskPartion> volumes;

private:
    void Analyse();
    bool ReadSector(uint64_t sector, uint8_t* buffer);
    uint64_t diskSectors;
};

// Two members' copies of the group's volume list describe the same volumes.
bool LdmVolumeListsAgree(const std::vector<LDMDiskPartion>& a, const std::vector<LDMDiskPartion>& b);

class Partition;
// Reads every member's database, keeps the members that agree with the first
// usable one and makes a volume of kind 2 for every NTFS volume whose disks
// are all there. False when no member was usable.
bool AssembleLdmVolumes(const std::vector<std::string>& paths, std::vector<Partition*>* list);
