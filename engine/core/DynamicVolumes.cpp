/*
 * Builds partitions for the volumes of a dynamic disk group from the paths of its members. Each
 * disk carries a list of the group's volumes; the first usable list becomes the reference, and
 * disks whose list differs are left out. A volume is then created only if each disk it has a
 * component on was found.
 */
#include <cstdio>
#include <map>
#include <set>

#include "File.h"
#include "FileSystemDescriptor.h"
#include "LDMAnalyser.h"
#include "Partition.h"

namespace {

bool SameComponent(const PartionComponent& a, const PartionComponent& b) {
    return a.volumeOffset == b.volumeOffset && a.size == b.size && a.diskId == b.diskId &&
           a.diskObjectId == b.diskObjectId && a.diskName == b.diskName && a.diskStart == b.diskStart;
}

}  // namespace

// Compares by position, so the same volumes or components in another order do not agree.
bool LdmVolumeListsAgree(const std::vector<LDMDiskPartion>& a, const std::vector<LDMDiskPartion>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const LDMDiskPartion& x = a[i];
        const LDMDiskPartion& y = b[i];
        if (x.components.size() != y.components.size() || x.name != y.name || x.size != y.size ||
            x.layout != y.layout || x.partitionType != y.partitionType || x.columns != y.columns)
            return false;
        for (size_t j = 0; j < x.components.size(); ++j)
            if (!SameComponent(x.components[j], y.components[j])) return false;
    }
    return true;
}

bool AssembleLdmVolumes(const std::vector<std::string>& paths, std::vector<Partition*>* list) {
    std::vector<LDMDiskPartion> reference;
    std::map<std::string, std::string> members;
    for (const std::string& path : paths) {
        WindowsFile* file = OpenWindowsFile(path, false);
        if (!file) continue;
        std::vector<LDMDiskPartion> volumes;
        std::string diskId;
        {
            // The inner scope destroys the analyser before the file it was given is released.
            LDMAnalyser analyser(file);
            volumes = analyser.GetVolumes();
            diskId = analyser.GetDiskId();
        }
        file->Release();
        if (volumes.empty() || diskId.empty()) continue;
        // The order of the paths matters: the first disk with volumes and an id sets the list the
        // others must match.
        if (members.empty()) reference = volumes;
        else if (!LdmVolumeListsAgree(reference, volumes)) continue;
        // If two paths give the same disk id, the later one replaces the earlier.
        members[diskId] = path;
    }
    if (members.empty()) return false;

    int number = 0;
    for (const LDMDiskPartion& volume : reference) {
        // A volume without extents has no bytes to read, and one with a member
        // missing would read holes.
        if (volume.components.empty() || volume.partitionType != 0x07) continue;
        bool complete = true;
        for (const PartionComponent& c : volume.components)
            if (!members.count(c.diskId)) complete = false;
        if (!complete) continue;
        // Counted after the checks, so names have no gaps: if the second of three volumes is
        // skipped, the others are part1 and part2.
        ++number;
        char name[32];
        std::snprintf(name, sizeof name, "part%d", number);
        LDMPartProperty dynamic;
        for (const PartionComponent& c : volume.components) dynamic.disks[c.diskId] = members[c.diskId];
        dynamic.volume = volume;
        PartProperty property(name, dynamic, 0, volume.size * 512, FsNtfs, PartitionKindDynamic);
        Partition* created = NewPlainVolume(property);
        if (created) list->push_back(created);
    }
    // True means that member disks were found, even if no volume was added to the list.
    return true;
}
