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

// A GUID partition table header: where its entry array lies and what it holds.
struct GptHeader {
    uint64_t alternateSector;  // the other copy's header
    uint64_t arraySector;
    uint32_t count;
    uint32_t entrySize;
    uint32_t arrayCrc;
};

// The checksum of GUID partition table headers and entry arrays.
uint32_t GptCrc32(const uint8_t* data, size_t n);
// Fills out from one header sector; true when its signature and checksum hold.
bool DecodeGptHeader(const uint8_t* sector, GptHeader* out);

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
