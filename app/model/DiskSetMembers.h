#pragma once
// The members of a disk set as the user assembles it from disks and image
// files, in two orders: the rows the user sees (a batch of disks goes to the
// top) and the order the members reach the engine (the order they were added).
// The disk-set dialog shows the rows; the drive page hands the members on.

#include <cstdint>
#include <string>
#include <vector>

#include "model/DiskEnumeration.h"
#include "model/ScanSourceItem.h"

class IRecover;

class DiskSetMembers {
public:
    DiskSetMembers() {}
    ~DiskSetMembers();

    // One kind-0 member per disk, their rows inserted at the top in order.
    void AddDisks(const std::vector<DiskInfo>& disks);
    // One kind-2 member per image file, their rows appended.
    void AddImages(const std::vector<std::wstring>& paths);
    // Removes the members of the given rows (indexes into Rows()).
    void RemoveRows(std::vector<int> rows);
    // Destroys every member.
    void Clear();

    const std::vector<ScanSourceItem*>& Rows() const { return rows; }
    const std::vector<ScanSourceItem*>& Members() const { return members; }

    // The size shown beside a member's row: a disk's sectors x 512, an image
    // file's size as the file system reports it (-1 when it cannot be found).
    static int64_t RowSize(const ScanSourceItem& member);

private:
    DiskSetMembers(const DiskSetMembers&);
    DiskSetMembers& operator=(const DiskSetMembers&);

    std::vector<ScanSourceItem*> rows;
    std::vector<ScanSourceItem*> members;
};

// The checked disks of the disk list, in list order; false (and nothing
// chosen) when no row is checked, which asks the user to check one.
bool ChooseCheckedDisks(const std::vector<DiskInfo>& disks, const std::vector<bool>& checked,
                        std::vector<DiskInfo>* chosen);

// The engine's paths of the members, in their order: image paths and
// "\\.\PhysicalDrive<n>" for disks, in the ANSI code page.
std::vector<std::string> DiskSetEnginePaths(const std::vector<ScanSourceItem*>& members);

// Assembles the members through the engine: a kind-3 item whose volumes are
// the engine's, or null when the engine assembles nothing ("Unknown Raid").
ScanSourceItem* AssembleDiskSet(IRecover* engine, const std::vector<ScanSourceItem*>& members);
