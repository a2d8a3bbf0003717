/*
 * Turns a path into volume objects. A file system found at byte 0 makes the whole device one
 * volume; otherwise the partition table is read, and either way CreatePartition picks the volume
 * class by type code.
 */
#include "PartitionManager.h"

#include <cstring>

#include "File.h"
#include "FileSystemDescriptor.h"
#include "LDMAnalyser.h"

PartitionManager* PartitionManager::Instance() {
    static PartitionManager* instance = new PartitionManager();
    return instance;
}

bool PartitionManager::CreatePartition(const PartProperty& p, Partition** out) {
    *out = nullptr;
    const FileSystemDescriptor* row = FindFileSystem(p.type);
    if (row && row->newVolume) *out = row->newVolume(p);
    return *out != nullptr;
}

bool PartitionManager::OpenSingle(const std::string& path, Partition** out) {
    *out = nullptr;
    WindowsFile* file = OpenWindowsFile(path, false);
    if (!file) return false;
    uint64_t size = 0;
    bool sized = file->GetSize(&size);
    // Only the size was needed: ProbeFsType opens the path again for itself.
    file->Release();
    if (!sized) return false;
    return CreatePartition(PartProperty("part1", path, 0, size, ProbeFsType(path, 0), 0), out);
}

bool PartitionManager::EnumPartitions(const std::string& path, std::vector<Partition*>* list) {
    // The probe has to come first, because an NTFS or FAT boot sector also ends in 55 AA and would
    // pass for an MBR.
    if (ProbeFsType(path, 0) != FsUnknown) {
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
