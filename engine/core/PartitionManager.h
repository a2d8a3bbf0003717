#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Partition.h"

class File;

struct ByteExtent {
    uint64_t start;
    uint64_t length;
};

// Turns a path into volume objects: the volume class of a type code, the
// file-system probe, whole devices, and partition maps.
class PartitionManager {
public:
    static PartitionManager* Instance();

    virtual bool CreatePartition(const PartProperty& property, Partition** out);
    virtual bool OpenSingle(const std::string& path, Partition** out);
    virtual bool EnumPartitions(const std::string& path, std::vector<Partition*>* list);
    virtual bool AssembleDynamicVolumes(const std::vector<std::string>& paths, std::vector<Partition*>* list);

    bool ParsePartitionTable(const std::string& path, std::vector<Partition*>* list);
    bool ParseMbr(File* device, std::vector<ByteExtent>* extents);
    bool ParseGpt(File* device, std::vector<ByteExtent>* extents);
    bool ParseApm(File* device, std::vector<ByteExtent>* extents);
    uint32_t ProbeFsType(const std::string& path, uint64_t offset);

protected:
    PartitionManager() {}
    virtual ~PartitionManager() {}
};
