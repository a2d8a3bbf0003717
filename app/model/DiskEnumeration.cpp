/*
 * Lists the physical disks through a DiskSystem and matches drive letters to their MBR partitions.
 * EnumerateDisks asks for the device paths first, then queries number, size and volumes by path.
 * GetDiskVolumes reads the partition table, asks each fixed or removable letter where its volume
 * lies, and pairs the two when the disk number and the starting sector agree. Win32Disks answers
 * with the real devices, opening a handle for each query and closing it before returning. Failures
 * travel as marks such as -1 or ~0 rather than exceptions.
 */
#include "model/DiskEnumeration.h"

#include <setupapi.h>
#include <winioctl.h>

#include <set>

namespace {

const GUID kDiskInterface = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
const size_t kMaxChainLinks = 256;

// Closes its handle at the end of the scope, so the early returns below need no cleanup. A failed
// CreateFileW gives INVALID_HANDLE_VALUE, not null, hence that test.
class Handle {
public:
    explicit Handle(HANDLE h) : h(h) {}
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    bool Valid() const { return h != INVALID_HANDLE_VALUE; }
    HANDLE h;
};

// Sharing both read and write lets the open succeed while the system or other programs have the
// device open. OPEN_EXISTING is what CreateFileW requires for devices.
HANDLE OpenDevice(const std::wstring& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

class Win32Disks : public DiskSystem {
public:
    bool ListDiskInterfaces(std::map<std::wstring, std::wstring>* disks) override {
        HDEVINFO set = ::SetupDiGetClassDevsW(&kDiskInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) return false;
        // One buffer serves the whole loop; it grows when a longer path comes and never shrinks.
        std::vector<uint8_t> buffer;
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA data = {};
            data.cbSize = sizeof data;
            if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &kDiskInterface, index, &data)) break;
            DWORD needed = 0;
            // The first call passes no buffer and is expected to fail with
            // ERROR_INSUFFICIENT_BUFFER, leaving the required byte count in needed. Another error
            // ends the walk, and the disks found so far are still returned with true.
            if (!::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr) &&
                ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                break;
            if (needed > buffer.size()) buffer.resize(needed);
            if (buffer.size() < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) buffer.resize(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W));
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
            // cbSize takes the size of the fixed structure, not of the buffer with its path; the
            // setup call rejects other values.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            SP_DEVINFO_DATA device = {};
            device.cbSize = sizeof device;
            if (!::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, static_cast<DWORD>(buffer.size()), nullptr, &device))
                continue;
            // The name starts out zeroed, so a disk without a friendly name property is listed
            // with an empty name instead of being dropped.
            wchar_t name[1024] = {};
            ::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<BYTE*>(name),
                                                sizeof name - sizeof(wchar_t), nullptr);
            name[1023] = 0;
            (*disks)[detail->DevicePath] = name;
        }
        ::SetupDiDestroyDeviceInfoList(set);
        return true;
    }

    // The disk queries need no write access, and the program never holds a
    // writable handle to a disk it may scan (a write-blocked disk refuses one).
    int32_t DeviceNumber(const std::wstring& path) override {
        Handle h(OpenDevice(path, GENERIC_READ));
        if (!h.Valid()) return -1;
        STORAGE_DEVICE_NUMBER number = {};
        DWORD got = 0;
        if (!::DeviceIoControl(h.h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &got, nullptr))
            return -1;
        // Volume extents carry this same number, which lets GetDiskVolumes compare the two. The
        // failure value -1 stands for no disk.
        return static_cast<int32_t>(number.DeviceNumber);
    }

    uint64_t GeometrySectors(const std::wstring& path) override {
        Handle h(OpenDevice(path, GENERIC_READ));
        if (!h.Valid()) return ~0ull;
        DISK_GEOMETRY geometry = {};
        DWORD got = 0;
        if (!::DeviceIoControl(h.h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &got, nullptr))
            return ~0ull;
        // Total sectors are cylinders x tracks x sectors: 1000 cylinders of 255 tracks with 63
        // sectors give 16,065,000. The cylinder count is widened first so that the product is
        // formed in 64 bits.
        return static_cast<uint64_t>(geometry.Cylinders.QuadPart) * (geometry.TracksPerCylinder * geometry.SectorsPerTrack);
    }

    uint8_t RemovableMedia(int32_t number) override {
        Handle h(OpenDevice(L"\\\\.\\PhysicalDrive" + std::to_wstring(number), GENERIC_READ));
        if (!h.Valid()) return 0;
        STORAGE_PROPERTY_QUERY query = {};
        query.PropertyId = StorageDeviceProperty;
        query.QueryType = PropertyStandardQuery;
        uint8_t out[512] = {};
        DWORD got = 0;
        if (!::DeviceIoControl(h.h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out, sizeof out, &got, nullptr))
            return 0;
        // Byte 10 of the STORAGE_DEVICE_DESCRIPTOR is RemovableMedia: two DWORDs (version and
        // size) and two single bytes come before it. A failed query returns 0, the same as fixed
        // media.
        return out[10];
    }

    bool FixedAndRemovableLetters(std::vector<wchar_t>* letters) override {
        // Called without a buffer, this returns the length needed, final null included. The extra
        // zeroed element keeps the list terminated even when the call fails and returns 0, so the
        // loop then ends at once.
        DWORD length = ::GetLogicalDriveStringsW(0, nullptr);
        std::vector<wchar_t> strings(length + 1, 0);
        ::GetLogicalDriveStringsW(length, strings.data());
        // The roots lie one after another, each with its own null, and an empty string ends them.
        // For "C:\" the step is 3 + 1 characters to the next root.
        for (const wchar_t* root = strings.data(); *root; root += wcslen(root) + 1) {
            UINT type = ::GetDriveTypeW(root);
            if (type == DRIVE_FIXED || type == DRIVE_REMOVABLE) letters->push_back(root[0]);
        }
        return true;
    }

    bool ReadSector(const std::wstring& path, uint64_t offset, uint8_t* sector) override {
        Handle h(OpenDevice(path, GENERIC_READ));
        if (!h.Valid()) return false;
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!::SetFilePointerEx(h.h, to, nullptr, FILE_BEGIN)) return false;
        DWORD got = 0;
        // A raw device is read in whole sectors, so the offset must be sector aligned; the callers
        // here pass multiples of 512. A short read counts as a failure, as the partition decoding
        // needs the full 512 bytes.
        return ::ReadFile(h.h, sector, 512, &got, nullptr) && got == 512;
    }

    bool VolumeExtents(wchar_t letter, std::vector<std::pair<int32_t, uint64_t>>* extents) override {
        wchar_t path[] = L"\\\\.\\?:";
        // Index 4 is the question mark, so letter C gives \\.\C: without a trailing backslash.
        // That form opens the volume itself; with the backslash it would name the root folder.
        path[4] = letter;
        Handle h(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.Valid()) return false;
        // Room for one extent: a volume of several extents lies on no single disk.
        VOLUME_DISK_EXTENTS out = {};
        DWORD got = 0;
        if (!::DeviceIoControl(h.h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &out, sizeof out, &got, nullptr))
            return false;
        for (DWORD i = 0; i < out.NumberOfDiskExtents && i < 1; ++i)
            extents->push_back({static_cast<int32_t>(out.Extents[i].DiskNumber),
                                static_cast<uint64_t>(out.Extents[i].StartingOffset.QuadPart)});
        if (out.NumberOfDiskExtents > 1) extents->resize(2);  // more than one: never matched
        return true;
    }
};

// The two extended partition types of the MBR, with CHS and with LBA addressing. Such an entry is
// a container that leads to further records, so it is not listed as a volume.
bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F; }

}  // namespace

DiskSystem& SystemDisks() {
    // Built on the first call and shared by callers that leave the system argument at its default.
    static Win32Disks disks;
    return disks;
}

// Decodes one 16-byte table entry byte by byte, so the pointer needs no alignment. The CHS fields
// just pack their three raw bytes with the first one highest; they are not split into cylinder,
// head and sector.
MbrPartitionEntry DecodeMbrEntry(const uint8_t* e) {
    MbrPartitionEntry m;
    m.status = e[0];
    m.chsFirst = (uint32_t(e[1]) << 16) | (uint32_t(e[2]) << 8) | e[3];
    m.type = e[4];
    m.chsLast = (uint32_t(e[5]) << 16) | (uint32_t(e[6]) << 8) | e[7];
    // Sector numbers are stored little-endian: the bytes 00 08 00 00 give 0x800, sector 2048.
    m.firstSector = uint32_t(e[8]) | (uint32_t(e[9]) << 8) | (uint32_t(e[10]) << 16) | (uint32_t(e[11]) << 24);
    m.sectorCount = uint32_t(e[12]) | (uint32_t(e[13]) << 8) | (uint32_t(e[14]) << 16) | (uint32_t(e[15]) << 24);
    return m;
}

bool EnumerateDisks(std::vector<DiskInfo>* disks, DiskSystem& system) {
    disks->clear();
    std::map<std::wstring, std::wstring> paths;
    // False comes back only when there is no device list; a disk whose later queries fail is still
    // added.
    if (!system.ListDiskInterfaces(&paths)) return false;
    for (const auto& p : paths) {
        DiskInfo disk;
        disk.devicePath = p.first;
        disk.friendlyName = p.second;
        disk.deviceNumber = system.DeviceNumber(p.first);
        disk.sectorCount = system.GeometrySectors(p.first);
        // The result is ignored on purpose of keeping the disk in the list: GetDiskVolumes clears
        // its output first, so an unreadable table leaves the disk with no volumes.
        GetDiskVolumes(p.first, &disk.volumes, system);
        disks->push_back(disk);
    }
    return true;
}

int32_t GetDiskDeviceNumber(const std::wstring& path, DiskSystem& system) { return system.DeviceNumber(path); }
uint64_t GetDiskSizeByGeometry(const std::wstring& path, DiskSystem& system) { return system.GeometrySectors(path); }
uint8_t QueryDiskDescriptorByte(int32_t number, DiskSystem& system) { return system.RemovableMedia(number); }

bool ListLogicalDrives(std::vector<wchar_t>* letters, DiskSystem& system) {
    letters->clear();
    return system.FixedAndRemovableLetters(letters);
}

// Appends to entries without clearing them, so the caller passes an empty vector. When a later
// record cannot be read the result is false, yet the entries found before it stay in the vector.
bool ReadPartitionTable(const std::wstring& path, std::vector<MbrPartitionEntry>* entries, DiskSystem& system) {
    uint8_t sector[512];
    if (!system.ReadSector(path, 0, sector)) return false;
    bool haveExtended = false;
    uint32_t extended = 0;
    for (int j = 0; j < 4; ++j) {
        // The table starts at byte 446, so the four entries lie at 446, 462, 478 and 494. A start
        // of sector 0 marks an unused slot, since that sector is the MBR itself.
        MbrPartitionEntry e = DecodeMbrEntry(sector + 446 + 16 * j);
        if (e.firstSector == 0) continue;
        if (IsExtended(e.type)) {
            haveExtended = true;
            // Should several entries be extended, the last one wins and its chain alone is
            // followed.
            extended = e.firstSector;
        } else if (e.type != 0x42) {
            entries->push_back(e);
        }
    }
    if (!haveExtended) return true;
    std::set<uint64_t> visited;
    // 64 bits wide, because the sum of two 32-bit sector numbers and the byte offset current * 512
    // can both exceed 32 bits.
    uint64_t current = extended;
    for (size_t links = 0; links < kMaxChainLinks; ++links) {
        // A chain that leads back to a record read already ends there.
        if (!visited.insert(current).second) return true;
        if (!system.ReadSector(path, current * 512, sector)) return false;
        MbrPartitionEntry first = DecodeMbrEntry(sector + 446);
        // The first entry counts from the record that holds it: a record at 206848 with a first
        // sector of 2048 puts the volume at 208896. A sum beyond 32 bits would not fit
        // firstSector, so that entry is skipped while the walk goes on.
        uint64_t absolute = current + first.firstSector;
        if (absolute != 0 && absolute <= 0xFFFFFFFFull && !IsExtended(first.type) && first.type != 0x42) {
            first.firstSector = static_cast<uint32_t>(absolute);
            entries->push_back(first);
        }
        MbrPartitionEntry link = DecodeMbrEntry(sector + 446 + 16);
        if (!IsExtended(link.type) || link.firstSector == 0) return true;
        // The link counts from the start of the extended partition, not from the current record.
        // With extended at 206848, a link of 1024000 leads to 1230848 wherever the current record
        // lies.
        current = static_cast<uint64_t>(extended) + link.firstSector;
    }
    return true;
}

bool GetDiskVolumes(const std::wstring& path, std::vector<DiskVolume>* volumes, DiskSystem& system) {
    volumes->clear();
    std::vector<MbrPartitionEntry> entries;
    if (!ReadPartitionTable(path, &entries, system)) return false;
    // Without partitions no letter can match, so the drives need not be opened.
    if (entries.empty()) return true;
    std::vector<wchar_t> letters;
    ListLogicalDrives(&letters, system);
    int32_t number = system.DeviceNumber(path);
    for (wchar_t letter : letters) {
        std::vector<std::pair<int32_t, uint64_t>> extents;
        // Only a volume of exactly one extent lies on one disk (Wine answers with none).
        if (!system.VolumeExtents(letter, &extents) || extents.size() != 1) continue;
        if (extents[0].first != number) continue;
        // Extents start at a byte offset, table entries at a sector: 1048576 / 512 = 2048 matches
        // an entry whose first sector is 2048. A start beyond 32 bits cannot equal an MBR entry.
        uint64_t start = extents[0].second / 512;
        if (start > 0xFFFFFFFFull) continue;
        for (const MbrPartitionEntry& e : entries) {
            if (e.firstSector == start) {
                DiskVolume v;
                v.driveLetter = letter;
                v.entry = e;
                volumes->push_back(v);
                // One letter takes one partition; the first entry with that start wins.
                break;
            }
        }
    }
    return true;
}
