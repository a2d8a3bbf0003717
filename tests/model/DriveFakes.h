/*
 * Serves the disk, letter and engine interfaces from plain containers, so the drive page's sources
 * run without real hardware. Machine ties the three fakes together, and they agree just by the
 * values its constructor repeats: disk number 1 in FakeDisks goes with the path ending in
 * PhysicalDrive1 in FakeEngine, and a letter is listed by FakeDisks but named by FakeLetters. The
 * engine owns the volumes and lists and hands out raw pointers to them, so it must outlive the
 * items built from it. Calls are logged and releases counted for the test to check afterwards.
 */
#pragma once
// A machine of the test's own for the drive page's sources: disks with
// partition tables and lettered volumes, drive letters with their names and
// sizes, and an engine whose volumes count their releases.

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "varnis/Partition.h"
#include "model/DiskEnumeration.h"
#include "model/DriveSources.h"

namespace drivetest {

// A volume that counts its releases and stays alive for the test to look at.
class CountingVolume : public Partition {
public:
    CountingVolume(const std::string& path, uint64_t length, uint32_t type) : fileSystem(type) {
        property.path = path;
        property.length = length;
    }
    // Frees nothing, so a volume given back twice shows a count of 2 instead of ending in a double
    // delete.
    void Release() override { ++releases; }
    PartProperty* GetProperty() override { return &property; }
    uint32_t GetFileSystemType() override { return fileSystem; }
    // Fills exactly count bytes with zeros and reports them all as read, whatever the position.
    bool ReadSectors(uint64_t, void* buffer, uint32_t count, uint32_t* got) override {
        std::memset(buffer, 0, count);
        *got = count;
        return true;
    }
    PartProperty property;
    uint32_t fileSystem;
    int releases = 0;
};

class FakeEngine : public IRecover {
public:
    // A deque, because growing it at the end leaves the existing elements where they are.
    // partitionsOf and the callers hold pointers into it, which a growing vector would break.
    std::deque<CountingVolume> volumes;
    std::map<std::string, std::vector<Partition*>> partitionsOf;  // by device or image path
    std::vector<std::string> opened;
    // Holds the full path list of each EnumDynamicVolumes call, including calls that find no
    // volumes.
    std::vector<std::vector<std::string>> dynamicCalls;
    std::vector<Partition*> dynamicVolumes;

    // Repeated calls with one path add to the same list, and EnumPartitions gives the volumes back
    // in that order.
    CountingVolume* Add(const std::string& path, uint64_t length, uint32_t type) {
        volumes.emplace_back(path, length, type);
        partitionsOf[path].push_back(&volumes.back());
        return &volumes.back();
    }
    // Adds up all releases, so one volume released twice counts like two released once. Look at
    // the volumes themselves to tell these apart.
    int Releases() const {
        int n = 0;
        for (const CountingVolume& v : volumes) n += v.releases;
        return n;
    }

    // Makes a new volume at every call, even for a path opened before, so each opening has its own
    // release count. The volume has length 0 and is not entered in partitionsOf.
    Partition* OpenPartition(const std::string* path) override {
        opened.push_back(*path);
        volumes.emplace_back(*path, 0, 14);
        return &volumes.back();
    }
    bool EnumPartitions(const std::string* path, VPartition** out) override {
        *out = nullptr;
        auto found = partitionsOf.find(*path);
        // Finding nothing is a success with a null list, so callers have to check the pointer as
        // well as the result.
        if (found == partitionsOf.end() || found->second.empty()) return true;
        // Each call gets its own list object holding copies of the volume pointers; the volumes
        // themselves are shared between the lists.
        lists.emplace_back();
        lists.back().partitions = found->second;
        *out = &lists.back();
        return true;
    }
    bool EnumDynamicVolumes(const std::vector<std::string>* paths, VPartition** out) override {
        dynamicCalls.push_back(*paths);
        *out = nullptr;
        // The answer depends on dynamicVolumes alone; the paths are logged but not looked at.
        if (dynamicVolumes.empty()) return true;
        lists.emplace_back();
        lists.back().partitions = dynamicVolumes;
        *out = &lists.back();
        return true;
    }
    // The scanning, loading and file-reading calls report failure and leave their outputs
    // untouched, while recovering and saving do nothing.
    bool Scan(Partition*, CRecoverScanResult**, const char*, IRecoverSink*) override { return false; }
    bool AdvanceScan(Partition*, CRecoverScanResult**, int32_t, const FileSystemTypeSet*, const RawTypeSettings*, bool,
                     const char*, IRecoverSink*) override {
        return false;
    }
    bool AdvanceScanDevice(const std::string*, CRecoverScanResult**, int32_t, const FileSystemTypeSet*,
                           const RawTypeSettings*, const char*, IRecoverSink*) override {
        return false;
    }
    void RecoverFile(FileNode*, const std::string*, const char*, IRecoverSink*) override {}
    void SaveScanResult(CRecoverScanResult*, const std::string*, const char*, IRecoverSink*) override {}
    bool LoadScanResult(const std::string*, CRecoverScanResult**, const char*, IRecoverSink*) override { return false; }
    bool ReadFileData(FileNode*, uint64_t, void*, uint32_t) override { return false; }

private:
    // Also a deque, so that lists handed out earlier stay in place when a later call adds one.
    std::deque<VPartition> lists;
};

// Disks by device-interface path, each with one sector 0; letters with the
// disk extents of their volumes.
class FakeDisks : public DiskSystem {
public:
    struct Disk {
        int32_t number = -1;
        std::wstring name;
        uint64_t sectors = 0;
        uint8_t removable = 0;
        // All zeros means four empty slots, that is, a disk without partitions until PutEntry
        // fills one.
        std::vector<uint8_t> mbr = std::vector<uint8_t>(512, 0);
    };
    std::map<std::wstring, Disk> disks;
    // Kept apart from extents so that a letter can be listed while VolumeExtents fails for it,
    // which is what makes an orphan.
    std::vector<wchar_t> letters;
    std::map<wchar_t, std::vector<std::pair<int32_t, uint64_t>>> extents;

    // The reference stays valid when more disks are added, since map nodes do not move. A second
    // call with the same path replaces number, name and sectors but keeps the partition table.
    Disk& AddDisk(const std::wstring& path, int32_t number, const std::wstring& name, uint64_t sectors) {
        Disk& disk = disks[path];
        disk.number = number;
        disk.name = name;
        disk.sectors = sectors;
        return disk;
    }
    // Numbers go in low byte first: first sector 206848 (0x32800) is stored as 00 28 03 00. index
    // must be 0 to 3 to stay within the table.
    static void PutEntry(Disk& disk, int index, uint8_t type, uint32_t first, uint32_t count) {
        uint8_t* e = disk.mbr.data() + 446 + 16 * index;
        e[4] = type;
        for (int i = 0; i < 4; ++i) {
            e[8 + i] = static_cast<uint8_t>(first >> (8 * i));
            e[12 + i] = static_cast<uint8_t>(count >> (8 * i));
        }
    }
    // A lettered volume on a disk at its partition's first sector.
    void AddLetter(wchar_t letter, int32_t disk, uint32_t firstSector) {
        letters.push_back(letter);
        // The cast comes before the multiplication because a 32-bit product would wrap from sector
        // 8388608 on, which is 4 GiB.
        extents[letter] = {{disk, static_cast<uint64_t>(firstSector) * 512}};
    }
    // A letter of a volume that lies on no disk the machine lists.
    void AddOrphanLetter(wchar_t letter) { letters.push_back(letter); }

    bool ListDiskInterfaces(std::map<std::wstring, std::wstring>* out) override {
        for (auto& d : disks) (*out)[d.first] = d.second.name;
        return true;
    }
    int32_t DeviceNumber(const std::wstring& path) override { return disks.count(path) ? disks[path].number : -1; }
    uint64_t GeometrySectors(const std::wstring& path) override {
        // An unknown path gives all ones, which is the value for a disk without geometry.
        return disks.count(path) ? disks[path].sectors : ~0ull;
    }
    uint8_t RemovableMedia(int32_t number) override {
        for (auto& d : disks)
            if (d.second.number == number) return d.second.removable;
        return 0;
    }
    bool FixedAndRemovableLetters(std::vector<wchar_t>* out) override {
        *out = letters;
        return true;
    }
    bool ReadSector(const std::wstring& path, uint64_t offset, uint8_t* sector) override {
        auto d = disks.find(path);
        if (d == disks.end()) return false;
        // Sector 0 is the one with content; the rest read as zeros, so a chain of logical
        // partitions cannot be set up here.
        if (offset == 0)
            std::memcpy(sector, d->second.mbr.data(), 512);
        else
            std::memset(sector, 0, 512);
        return true;
    }
    bool VolumeExtents(wchar_t letter, std::vector<std::pair<int32_t, uint64_t>>* out) override {
        auto e = extents.find(letter);
        if (e == extents.end()) return false;
        *out = e->second;
        return true;
    }
};

class FakeLetters : public DriveLetterSystem {
public:
    struct Letter {
        std::wstring display;
        std::wstring fileSystem;
        uint64_t total = 0;
    };
    std::map<wchar_t, Letter> letters;
    // A letter without an entry is added with empty texts and size 0, so asking for it is no
    // error. Keys are case-sensitive: e and E are two entries.
    std::wstring DisplayName(wchar_t letter) override { return letters[letter].display; }
    std::wstring FileSystemName(wchar_t letter) override { return letters[letter].fileSystem; }
    uint64_t TotalBytes(wchar_t letter) override { return letters[letter].total; }
};

// The machine of the drive tests: a lettered disk (C: and D:), a disk
// without letters whose two partitions the engine finds, an empty disk the
// engine finds nothing on, and an orphan letter E: of 5 GiB and 1000 bytes.
struct Machine {
    FakeDisks disks;
    FakeLetters letters;
    FakeEngine engine;
    Machine() {
        FakeDisks::Disk& fixed = disks.AddDisk(L"\\\\?\\disk#0", 0, L"Fixed Disk", 1000000);
        // The partitions touch: 2048 + 204800 = 206848, where the second one begins. Their sizes
        // are 100 MiB and 200 MiB.
        FakeDisks::PutEntry(fixed, 0, 0x07, 2048, 204800);
        FakeDisks::PutEntry(fixed, 1, 0x0B, 206848, 409600);
        // The first sectors must equal those of the entries above, or the letters would match no
        // partition and become orphans.
        disks.AddLetter(L'C', 0, 2048);
        disks.AddLetter(L'D', 0, 206848);
        // D: gets no entry on purpose of the tests, so its row has to fall back to a made-up name
        // and an unknown file system.
        letters.letters[L'C'] = {L"Local Disk (C:)", L"NTFS", 0};
        // With an empty name the row text comes from the disk number, and with an empty table its
        // volumes can come from the engine alone.
        FakeDisks::Disk& bare = disks.AddDisk(L"\\\\?\\disk#1", 1, L"", 65536);
        bare.removable = 1;
        engine.Add("\\\\.\\PhysicalDrive1", 8u << 20, 2);
        engine.Add("\\\\.\\PhysicalDrive1", 16u << 20, 8);
        disks.AddDisk(L"\\\\?\\disk#2", 2, L"Empty Disk", 4096);
        disks.AddOrphanLetter(L'e');
        // The 1000 extra bytes are no multiple of 512, so the tests can see the size cut to whole
        // sectors, and the total does not fit in 32 bits.
        letters.letters[L'e'] = {L"Big (E:)", L"exFAT", (5ull << 30) + 1000};
    }
};

}  // namespace drivetest
