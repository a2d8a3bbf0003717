#include "PartitionManager.h"

#include <cstring>

#include "../filesystems/FileSystems.h"
#include "File.h"
#include "LDMAnalyser.h"

PartitionManager* PartitionManager::Instance() {
    static PartitionManager* instance = new PartitionManager();
    return instance;
}

bool PartitionManager::CreatePartition(const PartProperty& p, Partition** out) {
    *out = nullptr;
    switch (p.type) {
        case 0: case 1: case 2: *out = NewFatPartition(p); break;
        case 3: *out = NewExFatPartition(p); break;
        case 4: *out = NewNtfsPartition(p); break;
        case 5: case 6: *out = NewHFSPlusPartition(p); break;
        case 7: case 8: case 9: *out = NewExtXPartition(p); break;
        case 10: *out = NewISO9660Partition(p); break;
        case 11: *out = NewUDFPartition(p); break;
        case 12: case 13: *out = NewUFSPartition(p); break;
        case 14: *out = NewUnknowPartition(p); break;
        default: break;
    }
    return *out != nullptr;
}

bool PartitionManager::OpenSingle(const std::string& path, Partition** out) {
    *out = nullptr;
    WindowsFile* file = OpenWindowsFile(path, false);
    if (!file) return false;
    uint64_t size = 0;
    bool sized = file->GetSize(&size);
    file->Release();
    if (!sized) return false;
    return CreatePartition(PartProperty("part1", path, 0, size, ProbeFsType(path, 0), 0), out);
}

bool PartitionManager::EnumPartitions(const std::string& path, std::vector<Partition*>* list) {
    if (ProbeFsType(path, 0) != 14) {
        Partition* volume = nullptr;
        bool ok = OpenSingle(path, &volume);
        if (volume) list->push_back(volume);
        return ok;
    }
    return ParsePartitionTable(path, list);
}

bool PartitionManager::AssembleDynamicVolumes(const std::vector<std::string>& paths, std::vector<Partition*>* list) {
    return AssembleLdmVolumes(paths, list);
}

// ParsePartitionTable, the table readers and ProbeFsType live in PartitionTables.cpp.
