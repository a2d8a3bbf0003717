/*
 * Keeps the disks and image files chosen for a disk set and turns them into one item through the
 * engine. The same member objects sit in two lists, one in display order and one in the order they
 * were added; members owns them and rows merely points at them. DiskSetEnginePaths converts
 * members to the names the engine opens, and AssembleDiskSet passes these on and wraps the volumes
 * that come back. The assembled item copies disk numbers and image paths, so it does not depend on
 * the member objects afterwards.
 */
#include "model/DiskSetMembers.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "varnis/IRecover.h"
#include "model/Utilities.h"
#include "model/DriveSources.h"

DiskSetMembers::~DiskSetMembers() { Clear(); }

void DiskSetMembers::AddDisks(const std::vector<DiskInfo>& disks) {
    for (size_t i = 0; i < disks.size(); ++i) {
        ScanSourceItem* member = new ScanSourceItem(SourceKindDisk);
        member->disk.diskNumber = disks[i].deviceNumber;
        member->disk.devicePath = disks[i].devicePath;
        member->disk.friendlyName = disks[i].friendlyName;
        member->disk.sectorCount = disks[i].sectorCount;
        // Disk i goes to row i, which keeps the batch in order above the older rows. With X
        // present, adding A and B gives the rows A, B, X but the members X, A, B.
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(i, rows.size())), member);
        members.push_back(member);
    }
}

void DiskSetMembers::AddImages(const std::vector<std::wstring>& paths) {
    for (const std::wstring& path : paths) {
        ScanSourceItem* member = new ScanSourceItem(SourceKindImage);
        member->image.imagePath = path;
        members.push_back(member);
        rows.push_back(member);
    }
}

void DiskSetMembers::RemoveRows(std::vector<int> indexes) {
    // Rows are removed from the highest index down, so the lower indexes still fit. For {1, 3},
    // removing 1 first would move row 3 to 2. Duplicates must go too, or the second pass would
    // delete the row that slid into the gap.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (*it < 0 || static_cast<size_t>(*it) >= rows.size()) continue;
        ScanSourceItem* member = rows[*it];
        rows.erase(rows.begin() + *it);
        auto found = std::find(members.begin(), members.end(), member);
        if (found != members.end()) {
            // Both lists drop the pointer before the object is destroyed, so neither is left with
            // a dangling row.
            members.erase(found);
            delete member;
        }
    }
}

void DiskSetMembers::Clear() {
    // Deleting through members alone frees each object once, as rows holds the same pointers.
    for (ScanSourceItem* member : members) delete member;
    members.clear();
    rows.clear();
}

int64_t DiskSetMembers::RowSize(const ScanSourceItem& member) {
    if (member.kind != SourceKindImage) return static_cast<int64_t>(member.disk.sectorCount * 512);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(member.image.imagePath.c_str(), GetFileExInfoStandard, &data)) return -1;
    // The size comes in two 32-bit halves; the high one is widened before the shift, so files of 4
    // GiB and more keep their size.
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool ChooseCheckedDisks(const std::vector<DiskInfo>& disks, const std::vector<bool>& checked,
                        std::vector<DiskInfo>* chosen) {
    chosen->clear();
    // The shorter list sets the limit, so disks without a check state count as unchecked.
    for (size_t i = 0; i < disks.size() && i < checked.size(); ++i)
        if (checked[i]) chosen->push_back(disks[i]);
    return !chosen->empty();
}

std::vector<std::string> DiskSetEnginePaths(const std::vector<ScanSourceItem*>& members) {
    std::vector<std::string> paths;
    for (const ScanSourceItem* member : members) {
        if (!member) continue;
        if (member->kind == SourceKindImage) {
            // A best-fit name would open another file: such a member stays empty
            // and the engine assembles nothing from it.
            std::string narrow;
            // The result needs no test here: on failure ExactAnsiPath leaves narrow empty, and
            // pushing it keeps the paths in step with the members.
            ExactAnsiPath(member->image.imagePath, &narrow);
            paths.push_back(narrow);
        } else {
            char device[48];
            std::snprintf(device, sizeof device, "\\\\.\\PhysicalDrive%d", member->disk.diskNumber);
            paths.push_back(device);
        }
    }
    return paths;
}

// The caller owns the item returned. Null means no engine, a failed assembly or a set without
// usable volumes.
ScanSourceItem* AssembleDiskSet(IRecover* engine, const std::vector<ScanSourceItem*>& members) {
    if (!engine) return nullptr;
    ScanSourceItem* set = new ScanSourceItem(SourceKindDiskSet);
    for (const ScanSourceItem* member : members) {
        if (!member) continue;
        if (member->kind == SourceKindImage)
            set->diskSet.memberImagePaths.push_back(member->image.imagePath);
        else
            set->diskSet.memberDiskNumbers.push_back(member->disk.diskNumber);
    }
    // The set stores disk numbers and image paths in separate lists, which loses the order between
    // the two kinds; the paths for the engine keep the full member order.
    std::vector<std::string> paths = DiskSetEnginePaths(members);
    VPartition* found = nullptr;
    if (!engine->EnumDynamicVolumes(&paths, &found) || !found || found->partitions.empty()) {
        delete set;
        return nullptr;
    }
    for (Partition* volume : found->partitions) {
        if (!volume) continue;
        ScanSourceItem* child = new ScanSourceItem(SourceKindVolume);
        child->volume.volumeSource = VolumeSourceDiskSet;
        // Each volume carries its own copy of the member lists, so it can name its set without a
        // pointer to the parent.
        child->volume.setDiskNumbers = set->diskSet.memberDiskNumbers;
        child->volume.setImagePaths = set->diskSet.memberImagePaths;
        child->volume.partition = volume;
        PartProperty* property = volume->GetProperty();
        if (property) child->volume.sizeInBytes = property->length;
        set->diskSet.setVolumes.push_back(child);
    }
    if (set->diskSet.setVolumes.empty()) {
        delete set;
        return nullptr;
    }
    return set;
}
