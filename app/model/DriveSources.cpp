/*
 * Builds the drive list's items and the texts shown for them. EnumerateDriveItems takes the disks
 * from the enumeration, asks the engine for partitions where a disk has no lettered volumes, and
 * adds the remaining drive letters as volumes of their own. ImageItemOf does the same for an image
 * file. RowTextsOf then turns an item into its columns, with Windows asked through a
 * DriveLetterSystem. Items can hold engine partitions, which ReleaseEngineVolumes gives back; it
 * reads the items, so it must run while they still exist.
 */
#include "model/DriveSources.h"

#include <windows.h>

#include <cwctype>
#include <set>

#include "varnis/IRecover.h"
#include "varnis/Partition.h"
#include "model/Utilities.h"

namespace {

// Critical-error boxes stay off while a drive letter is asked.
class QuietErrors {
public:
    // SetErrorMode returns the mode it replaces, which the destructor restores. The mode applies
    // to the whole process, so an object of this class should live no longer than the query it
    // covers.
    QuietErrors() : m_old(::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
    ~QuietErrors() { ::SetErrorMode(m_old); }

private:
    UINT m_old;
};

std::wstring RootOf(wchar_t letter) { return std::wstring(1, letter) + L":\\"; }

// A drive that does not answer, such as an empty card reader, yields an empty string or 0 instead
// of an error. RowTextsOf replaces the empty texts with its own.
class WindowsDriveLetters : public DriveLetterSystem {
public:
    std::wstring DisplayName(wchar_t letter) override {
        QuietErrors quiet;
        std::wstring name;
        return GetDisplayName(RootOf(letter), name) ? name : std::wstring();
    }
    std::wstring FileSystemName(wchar_t letter) override {
        QuietErrors quiet;
        std::wstring name;
        return GetFileSystemName(RootOf(letter), name) ? name : std::wstring();
    }
    uint64_t TotalBytes(wchar_t letter) override {
        QuietErrors quiet;
        uint64_t freeBytes = 0, total = 0;
        return GetDiskSpace(RootOf(letter), freeBytes, total) ? total : 0;
    }
};

std::wstring SizeText(uint64_t bytes) { return FormatByteSize(static_cast<int64_t>(bytes)); }

// A missing volume or property counts as length 0, so callers need no null checks of their own.
uint64_t PropertyLength(Partition* volume) {
    PartProperty* property = volume ? volume->GetProperty() : nullptr;
    return property ? property->length : 0;
}

std::string DeviceOfDisk(int32_t number) {
    char path[48];
    _snprintf(path, sizeof path, "\\\\.\\PhysicalDrive%d", static_cast<int>(number));
    // _snprintf writes no terminator when the text fills the buffer, so the last byte is set by
    // hand.
    path[sizeof path - 1] = 0;
    return path;
}

// The item has no engine partition yet; it is known by its letter and size until DiskItemOf opens
// one.
ScanSourceItem* LetteredVolume(wchar_t letter, uint64_t size) {
    ScanSourceItem* item = new ScanSourceItem(SourceKindVolume);
    item->volume.volumeSource = VolumeSourceLetter;
    item->volume.driveLetter = letter;
    item->volume.sizeInBytes = size;
    return item;
}

void CopyDiskGroup(const DiskInfo& disk, ScanSourceItem* item) {
    item->disk.diskNumber = disk.deviceNumber;
    item->disk.devicePath = disk.devicePath;
    item->disk.friendlyName = disk.friendlyName;
    item->disk.sectorCount = disk.sectorCount;
}

// A disk without lettered volumes, listed through the partitions the engine finds on it.
ScanSourceItem* EngineDiskItem(IRecover* engine, const DiskInfo& disk) {
    // A negative number means the device query failed, so there is no PhysicalDrive path to hand
    // to the engine.
    if (!engine || disk.deviceNumber < 0) return nullptr;
    const std::string path = DeviceOfDisk(disk.deviceNumber);
    VPartition* found = nullptr;
    engine->EnumPartitions(&path, &found);
    // Success is judged by the list the engine delivers, not by the call's return value.
    if (!found) return nullptr;
    ScanSourceItem* item = new ScanSourceItem(SourceKindDisk);
    CopyDiskGroup(disk, item);
    for (Partition* volume : found->partitions) {
        if (!volume) continue;
        ScanSourceItem* child = new ScanSourceItem(SourceKindVolume);
        child->volume.volumeSource = VolumeSourceDisk;
        child->volume.parentDiskNumber = disk.deviceNumber;
        child->volume.partition = volume;
        child->volume.sizeInBytes = PropertyLength(volume);
        item->disk.diskVolumes.push_back(child);
    }
    // A disk on which the engine finds no volume gives null, and EnumerateDriveItems then leaves
    // it out of the list.
    if (item->disk.diskVolumes.empty()) {
        delete item;
        return nullptr;
    }
    return item;
}

}  // namespace

DriveLetterSystem& SystemDriveLetters() {
    static WindowsDriveLetters letters;
    return letters;
}

const wchar_t* FileSystemLabel(uint32_t code) {
    switch (code) {
    case FsFat12: return L"FAT12";
    case FsFat16: return L"FAT16";
    case FsFat32: return L"FAT32";
    case FsExFat: return L"exFAT";
    case FsNtfs: return L"NTFS";
    case FsHfsPlus: return L"HFSPLUS";
    case FsExtAlias7: return L"EXTX";
    case FsIso9660: return L"ISO9660";
    case FsUnknown: return L"Unknown";
    // A code without a label gives an empty string, never null, so RowTextsOf can test its first
    // character and leave the column blank.
    default: return L"";
    }
}

bool ScanButtonsEnabled(const ScanSourceItem* item, bool volumesOnly) {
    // A disk set cannot be scanned as a whole, but its volumes are of the volume kind and pass the
    // test below.
    if (!item || item->kind == SourceKindDiskSet) return false;
    if (volumesOnly) return item->kind == SourceKindVolume;
    return item->kind == SourceKindDisk || item->kind == SourceKindVolume || item->kind == SourceKindImage;
}

bool CreateImageEnabled(const ScanSourceItem* item) {
    return item && (item->kind == SourceKindDisk || item->kind == SourceKindVolume);
}

uint64_t ImageCopySourceSize(const ScanSourceItem& item) {
    switch (item.kind) {
    case SourceKindVolume:
        // The engine's length takes precedence over the size stored in the item, which serves when
        // no partition is open or it has no property.
        return item.volume.partition && item.volume.partition->GetProperty() ? PropertyLength(item.volume.partition)
                                                                             : item.volume.sizeInBytes;
    case SourceKindDisk:
        // ~0 marks an unread geometry. Multiplied by 512 it would wrap round to a huge false size,
        // so it becomes 0.
        return item.disk.sectorCount == ~0ull ? 0 : item.disk.sectorCount * 512;
    case SourceKindImage: {
        int64_t size = GetFileSizeByFind(item.image.imagePath);
        return size < 0 ? 0 : static_cast<uint64_t>(size);
    }
    default:
        return 0;
    }
}

// Fills %s, %c and %d in order with ready-made texts, whatever the letter: "Disk %d" with "3"
// gives "Disk 3", and "%%" gives a single percent sign. A mark without a value disappears, and an
// unknown mark stays as written. Inserted values are not scanned again, so a percent sign in a
// file name is kept.
std::wstring FillMarks(const std::wstring& format, const std::vector<std::wstring>& values) {
    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        wchar_t c = format[i];
        // A percent sign at the very end has no mark after it and is copied as plain text.
        if (c != L'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        wchar_t mark = format[i + 1];
        if (mark == L'%') {
            out += L'%';
            ++i;
        } else if (mark == L's' || mark == L'c' || mark == L'd') {
            if (next < values.size()) out += values[next];
            ++next;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits the null-separated answer of a multi-select file dialog. One part is already a full path
// and is returned as it is; with more, the first is the folder: "C:\pics", "a.img", "b.img" become
// C:\pics\a.img and C:\pics\b.img. The capacity bounds the scan even when the closing null is
// missing.
std::vector<std::wstring> SplitOpenFileNames(const wchar_t* answer, size_t capacity) {
    std::vector<std::wstring> parts;
    size_t at = 0;
    while (at < capacity && answer[at]) {
        size_t end = at;
        while (end < capacity && answer[end]) ++end;
        parts.emplace_back(answer + at, answer + end);
        at = end + 1;
    }
    if (parts.size() <= 1) return parts;
    std::wstring folder = parts[0];
    if (folder.back() != L'\\') folder += L'\\';
    std::vector<std::wstring> paths;
    for (size_t i = 1; i < parts.size(); ++i) paths.push_back(folder + parts[i]);
    return paths;
}

// Succeeds only when the ANSI name stands for exactly this path. The output is cleared first and
// set last, so a failure always leaves it empty, which DiskSetEnginePaths relies on.
bool ExactAnsiPath(const std::wstring& path, std::string* narrow) {
    narrow->clear();
    if (path.empty()) return false;
    const UINT codePage = ::GetACP();
    // UTF-8 converts every path exactly and takes no best-fit flags.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    // WideCharToMultiByte fails for UTF-8 when given a default-character flag, so the pointer is
    // null there and usedDefault stays FALSE.
    BOOL* defaultFlag = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int length = static_cast<int>(path.size());
    // The first call just measures. As the length is passed explicitly, n counts no terminator and
    // the string gets exactly the converted bytes.
    int n = ::WideCharToMultiByte(codePage, flags, path.data(), length, nullptr, 0, nullptr, defaultFlag);
    if (n <= 0 || usedDefault) return false;
    std::string text(static_cast<size_t>(n), '\0');
    if (::WideCharToMultiByte(codePage, flags, path.data(), length, &text[0], n, nullptr, defaultFlag) != n ||
        usedDefault)
        return false;
    // What comes back must be the very path: the engine opens the narrow name.
    if (FromAnsiString(text) != path) return false;
    *narrow = text;
    return true;
}

// The position is the number shown in "Partition %d" for a volume without a display name of its
// own; other kinds ignore it. Columns that are not set stay empty.
DriveRowTexts RowTextsOf(const ScanSourceItem& item, int position, const TranslateKey& translate,
                         DriveLetterSystem& letters) {
    DriveRowTexts row;
    switch (item.kind) {
    case SourceKindDisk:
        row.image = 2;
        row.columns[0] = item.disk.friendlyName.empty()
                             ? FillMarks(translate(L"Disk %d"), {std::to_wstring(item.disk.diskNumber)})
                             : item.disk.friendlyName;
        // A disk whose geometry could not be read has no size to show.
        if (item.disk.sectorCount != ~0ull) row.columns[1] = SizeText(item.disk.sectorCount * 512);
        break;
    case SourceKindVolume:
        row.image = 0;
        if (item.volume.volumeSource == VolumeSourceLetter) {
            const wchar_t letter = item.volume.driveLetter;
            row.columns[0] = letters.DisplayName(letter);
            // An empty name covers both a failed query and a drive that reports none, so the row
            // still gets a text.
            if (row.columns[0].empty())
                row.columns[0] = FillMarks(translate(L"Partition %d"), {std::to_wstring(position)});
            row.columns[1] = SizeText(item.volume.sizeInBytes);
            row.columns[2] = letters.FileSystemName(letter);
            if (row.columns[2].empty()) row.columns[2] = translate(L"Unknown");
        } else if (Partition* volume = item.volume.partition) {
            // Named like a disk's volumes: the volumes of one image, disk or set
            // share its path, which would tell them apart by their sizes alone.
            PartProperty* property = volume->GetProperty();
            row.columns[0] = FillMarks(translate(L"Partition %d"), {std::to_wstring(position)});
            row.columns[1] = SizeText(property ? property->length : 0);
            const wchar_t* label = FileSystemLabel(volume->GetFileSystemType());
            if (*label) row.columns[2] = translate(label);
        }
        break;
    case SourceKindImage: {
        row.image = 3;
        row.columns[0] = item.image.imagePath;
        // The size is looked up anew on each call, so the row follows a file that grows; a missing
        // file shows as size 0.
        int64_t size = GetFileSizeByFind(item.image.imagePath);
        row.columns[1] = SizeText(size < 0 ? 0 : static_cast<uint64_t>(size));
        break;
    }
    case SourceKindDiskSet:
        row.image = 1;
        row.columns[0] = L"Raid";
        break;
    default:
        break;
    }
    return row;
}

// Builds a disk item from the lettered volumes already matched to it. With a null engine the
// children get no partition, which is how EnumerateDriveItems lists disks without opening their
// volumes.
ScanSourceItem* DiskItemOf(const DiskInfo& disk, IRecover* engine) {
    ScanSourceItem* item = new ScanSourceItem(SourceKindDisk);
    CopyDiskGroup(disk, item);
    for (const DiskVolume& volume : disk.volumes) {
        ScanSourceItem* child =
            LetteredVolume(volume.driveLetter, static_cast<uint64_t>(volume.entry.sectorCount) * 512);
        if (engine) {
            char path[16];
            _snprintf(path, sizeof path, "\\\\.\\%c:", static_cast<char>(volume.driveLetter));
            path[sizeof path - 1] = 0;
            const std::string device = path;
            // The volume is opened by its device name, \\.\C: for letter C. A null result leaves
            // the child in the list with its letter and size.
            child->volume.partition = engine->OpenPartition(&device);
        }
        item->disk.diskVolumes.push_back(child);
    }
    return item;
}

// The caller owns the items returned. If the disks cannot be listed, records is empty and the
// letters below still appear as volumes.
std::vector<ScanSourceItem*> EnumerateDriveItems(IRecover* engine, DiskSystem& disks, DriveLetterSystem& letters) {
    std::vector<ScanSourceItem*> roots;
    std::vector<DiskInfo> records;
    EnumerateDisks(&records, disks);
    std::set<wchar_t> onDisks;
    for (const DiskInfo& disk : records) {
        // Letters are compared in upper case, so a volume shown under its disk is not listed a
        // second time as a root, even if the two sources differ in case.
        for (const DiskVolume& volume : disk.volumes) onDisks.insert(static_cast<wchar_t>(towupper(volume.driveLetter)));
        ScanSourceItem* item = disk.volumes.empty() ? EngineDiskItem(engine, disk) : DiskItemOf(disk, nullptr);
        if (item) roots.push_back(item);
    }
    std::vector<wchar_t> drives;
    ListLogicalDrives(&drives, disks);
    for (wchar_t letter : drives) {
        if (onDisks.count(static_cast<wchar_t>(towupper(letter)))) continue;
        // The mask rounds down to whole 512-byte sectors: 1,000,000 bytes become 999,936.
        roots.push_back(LetteredVolume(letter, letters.TotalBytes(letter) & ~511ull));
    }
    return roots;
}

ScanSourceItem* ImageItemOf(IRecover* engine, const std::wstring& path) {
    std::string narrow;
    // A path without an exact ANSI form is refused here, before the engine could open a different
    // file under a similar name.
    if (!engine || !ExactAnsiPath(path, &narrow)) return nullptr;
    VPartition* found = nullptr;
    engine->EnumPartitions(&narrow, &found);
    if (!found) return nullptr;
    ScanSourceItem* item = new ScanSourceItem(SourceKindImage);
    item->image.imagePath = path;
    for (Partition* volume : found->partitions) {
        if (!volume) continue;
        ScanSourceItem* child = new ScanSourceItem(SourceKindVolume);
        child->volume.volumeSource = VolumeSourceImage;
        child->volume.imageFilePath = path;
        child->volume.partition = volume;
        child->volume.sizeInBytes = PropertyLength(volume);
        item->image.imageVolumes.push_back(child);
    }
    // An image without volumes gives null like a file the engine cannot list, so the caller has
    // one failure to handle.
    if (item->image.imageVolumes.empty()) {
        delete item;
        return nullptr;
    }
    return item;
}

// Returns a copy, so the result does not depend on the list afterwards. When no disk holds the
// letter, the default record comes back with device number -1.
DiskInfo DiskHoldingLetter(const std::vector<DiskInfo>& disks, wchar_t letter) {
    for (const DiskInfo& disk : disks)
        for (const DiskVolume& volume : disk.volumes)
            if (towupper(volume.driveLetter) == towupper(letter)) return disk;
    return DiskInfo();
}

void ReleaseEngineVolumes(const std::vector<ScanSourceItem*>& roots) {
    // Two items may point at the same partition; the set makes sure that it is released once.
    std::set<Partition*> released;
    auto release = [&released](ScanSourceItem* item) {
        if (!item || item->kind != SourceKindVolume || !item->volume.partition) return;
        Partition* volume = item->volume.partition;
        // The pointer is cleared before the release, also in items that share the partition, so
        // none of the items visited keeps a dead pointer and a second call finds nothing to
        // release.
        item->volume.partition = nullptr;
        if (released.insert(volume).second) volume->Release();
    };
    for (ScanSourceItem* root : roots) {
        if (!root) continue;
        for (ScanSourceItem* child : root->Children()) release(child);
        // A root can be a volume itself, as the letters without a listed disk are; for other kinds
        // this does nothing.
        release(root);
    }
}
