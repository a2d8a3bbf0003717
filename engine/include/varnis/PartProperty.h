#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "KVObject.h"

enum PartitionKind : uint32_t {
    PartitionKindDevice = 0,
    PartitionKindDynamic = 2,
};

enum DynamicVolumeType : uint32_t {
    DynamicVolumeStriped = 1,
    DynamicVolumeSpanned = 2,
    DynamicVolumeRaid5 = 3,
};

// One extent of a dynamic volume on one member disk.
class PartionComponent : public KVObject {
public:
    PartionComponent();
    void Serialize(KVArchive& archive) override;

    uint64_t volumeOffset;
    uint64_t size;
    std::string diskId;
    uint64_t diskObjectId;
    std::string diskName;
    uint64_t diskStart;
};

// The layout of one dynamic volume over its member disks.
class LDMDiskPartion : public KVObject {
public:
    LDMDiskPartion();
    void Serialize(KVArchive& archive) override;

    std::string name;
    uint64_t size;
    uint8_t partitionType;
    uint32_t layout;
    uint64_t stripeSize;
    uint64_t columns;
    std::vector<PartionComponent> components;
};

// The dynamic-disk part of a volume descriptor: member disks and the layout.
class LDMPartProperty : public KVObject {
public:
    LDMPartProperty();
    void Serialize(KVArchive& archive) override;

    std::map<std::string, std::string> disks;
    LDMDiskPartion volume;
};

// Where one volume lies and how it is read.
class PartProperty : public KVObject {
public:
    PartProperty();
    PartProperty(const std::string& name, const std::string& path, uint64_t start, uint64_t length, uint32_t type,
                 uint32_t kind);
    PartProperty(const std::string& name, const LDMPartProperty& dynamic, uint64_t start, uint64_t length,
                 uint32_t type, uint32_t kind);
    void Serialize(KVArchive& archive) override;

    uint32_t type;
    uint32_t kind;
    LDMPartProperty dynamic;
    std::string path;
    uint64_t start;
    uint64_t length;
    std::string name;
};
