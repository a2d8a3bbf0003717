/*
 * Creates an image file and copies the source into it on a worker thread. StartImageCopyOfSource
 * checks the target and picks a CreateFrom method by the item's kind; these set up the source,
 * length and target, and StartWorker resets the shared state and starts the thread. Copy moves the
 * data through ReadChunk, falling back to RescueChunk, whose bad sectors are gathered into runs
 * for a log. Atomic flags and two events link the caller's thread to the worker. FinishPrevious
 * must run before the handles are closed or reused, since the worker uses them until it ends.
 */
#include "model/ImageCreator.h"

#include <winioctl.h>

#include <algorithm>
#include <cwctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "varnis/Partition.h"
#include "model/Utilities.h"
#include "model/ScanSourceItem.h"

namespace {

// Copy releases the buffer with std::free, so whatever replaces this allocator must hand out
// memory that std::free accepts.
void* MallocBuffer(size_t size) { return std::malloc(size); }

void CloseIfOpen(HANDLE* handle) {
    if (*handle != INVALID_HANDLE_VALUE && *handle != nullptr) CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
}

HANDLE CreateImageFile(const std::wstring& path) {
    // Create-new: an existing file, which may be the user's data or the very
    // device being copied, is never overwritten.
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsDevicePath(const std::wstring& path) { return path.compare(0, 4, L"\\\\.\\") == 0; }

// A disk or volume handle reports no file size; its length comes from the
// device itself.
bool SourceLength(HANDLE handle, const std::wstring& path, uint64_t* length) {
    if (IsDevicePath(path)) {
        GET_LENGTH_INFORMATION info = {};
        DWORD returned = 0;
        if (DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info, sizeof info, &returned, nullptr) &&
            returned >= sizeof info) {
            *length = static_cast<uint64_t>(info.Length.QuadPart);
            return true;
        }
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0) return false;
    *length = static_cast<uint64_t>(size.QuadPart);
    return true;
}

}  // namespace

CImageCreator::BufferAllocator CImageCreator::allocateBuffer = MallocBuffer;
const wchar_t* const CImageCreator::kUnreadableLogSuffix = L".unreadable.txt";

uint64_t FreeBytesForFile(const std::wstring& filePath) {
    wchar_t full[MAX_PATH * 4];
    wchar_t* name = nullptr;
    DWORD n = GetFullPathNameW(filePath.c_str(), sizeof full / sizeof full[0], full, &name);
    // A result as large as the buffer means the path did not fit. The 0 returned then makes a
    // source longer than 0 bytes fail with kNoSpace.
    if (n == 0 || n >= sizeof full / sizeof full[0]) return 0;
    std::wstring folder(full);
    // name points at the file part inside full: for D:\img\a.bin the folder becomes D:\img\, so
    // the file itself need not exist.
    if (name && name > full) folder.assign(full, name - full);
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return 0;
    return available.QuadPart;
}

CImageCreator::CImageCreator()
    : source(INVALID_HANDLE_VALUE),
      target(INVALID_HANDLE_VALUE),
      worker(nullptr),
      notify(nullptr),
      stop(0),
      volume(nullptr),
      length(0),
      wake(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      endReported(1),
      stopped(1) {}

// The worker waits on both events, so they are closed after FinishPrevious has seen it end; that
// wait has no time limit.
CImageCreator::~CImageCreator() {
    Stop();
    FinishPrevious();
    CloseHandles();
    CloseHandle(wake);
    CloseHandle(stopEvent);
}

void CImageCreator::CloseHandles() {
    CloseIfOpen(&source);
    CloseIfOpen(&target);
}

void CImageCreator::FinishPrevious() {
    // A worker that Stop gave up waiting for still owns the handles until it
    // comes back from the system.
    if (!worker) return;
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    worker = nullptr;
}

int CImageCreator::CreateFromDisk(int deviceNumber, const std::wstring& imagePath, IImageCreateNotify* n) {
    wchar_t path[64];
    _snwprintf(path, sizeof path / sizeof path[0], L"\\\\.\\PhysicalDrive%d", deviceNumber);
    path[63] = 0;
    return CreateFromFile(path, imagePath, n);
}

int CImageCreator::CreateFromVolume(wchar_t driveLetter, const std::wstring& imagePath, IImageCreateNotify* n) {
    wchar_t path[16];
    _snwprintf(path, sizeof path / sizeof path[0], L"\\\\.\\%c:", driveLetter);
    path[15] = 0;
    return CreateFromFile(path, imagePath, n);
}

int CImageCreator::CreateFromFile(const std::wstring& sourcePath, const std::wstring& imagePath,
                                  IImageCreateNotify* n) {
    FinishPrevious();
    CloseHandles();
    volume = nullptr;
    // The image is created first, so when both paths are bad the caller gets kNoImage. A file that
    // already existed is left alone, because this return comes before the deletion below.
    target = CreateImageFile(imagePath);
    if (target == INVALID_HANDLE_VALUE) return kNoImage;
    // Write sharing is needed to open a disk or volume that Windows or other programs have open
    // for writing.
    source = CreateFileW(sourcePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    int code = kStarted;
    sourceName = sourcePath;
    imageName = imagePath;
    if (source == INVALID_HANDLE_VALUE || !SourceLength(source, sourcePath, &length))
        code = kNoSource;
    else if (length > FreeBytesForFile(imagePath))
        code = kNoSpace;
    if (code == kStarted && !StartWorker(n)) code = kNoSource;
    if (code != kStarted) {
        // The empty image is ours: leaving it would offer the user a scan of nothing.
        CloseHandles();
        DeleteFileW(imagePath.c_str());
    }
    return code;
}

// The partition is borrowed: the worker reads through it without a source handle, so it must live
// until the worker has ended, which can be later than the return of Stop.
int CImageCreator::CreateFromPartition(Partition* v, const std::wstring& imagePath, IImageCreateNotify* n) {
    if (!v) return kNoSource;
    PartProperty* property = v->GetProperty();
    if (!property) return kNoSource;
    FinishPrevious();
    CloseHandles();
    target = CreateImageFile(imagePath);
    if (target == INVALID_HANDLE_VALUE) return kNoImage;
    length = property->length;
    volume = v;
    sourceName = FromAnsiString(property->path);
    imageName = imagePath;
    int code = kStarted;
    if (length > FreeBytesForFile(imagePath))
        code = kNoSpace;
    else if (!StartWorker(n))
        code = kNoSource;
    if (code != kStarted) {
        CloseHandles();
        DeleteFileW(imagePath.c_str());
    }
    return code;
}

// The state is set before CreateThread because the worker may read it at once. Setting wake clears
// a pause left from the last copy. If no thread starts, stopped and endReported go back to 1 so
// that a later Stop has nothing to wait for or report.
bool CImageCreator::StartWorker(IImageCreateNotify* n) {
    notify = n;
    stop = 0;
    stopped = 0;
    endReported = 0;
    unreadable = 0;
    unreadableLog.clear();
    logFailed = false;
    runFirst = runCount = 0;
    ResetEvent(stopEvent);
    SetEvent(wake);
    worker = CreateThread(nullptr, 0, Worker, this, 0, nullptr);
    if (worker) return true;
    stopped = 1;
    endReported = 1;
    return false;
}

// Takes effect at the worker's next Proceed; a chunk already under way is still read and written.
void CImageCreator::Pause() { ResetEvent(wake); }

void CImageCreator::Resume() { SetEvent(wake); }

int CImageCreator::Stop() {
    // The first Stop of a running copy gets past here. The worker sets the same flag before it
    // reports its end, so an OnEnd handler may call Stop without waiting for its own thread.
    if (stopped.exchange(1)) return 1;
    // The flag goes first: the events then wake a paused or sleeping worker, which must find stop
    // set.
    stop = 1;
    SetEvent(stopEvent);
    SetEvent(wake);
    if (worker && WaitForSingleObject(worker, 500) != WAIT_OBJECT_0) {
        // The worker is inside a slow read; it ends by itself when that comes
        // back, without a second end notice.
        ReportEnd();
    }
    return 1;
}

bool CImageCreator::Proceed() {
    if (stop) return false;
    // Stop also sets wake to free a paused worker, so the flag is checked again after the wait.
    WaitForSingleObject(wake, INFINITE);
    return !stop;
}

void CImageCreator::Report(int code) {
    if (notify && !endReported) notify->OnError(code);
}

void CImageCreator::ReportEnd() {
    // The exchange lets through either the worker or a Stop that timed out, whichever comes first;
    // later checks of endReported hold back errors and progress.
    if (!endReported.exchange(1) && notify) notify->OnEnd();
}

void* CImageCreator::AllocateChunk(uint32_t* size) {
    // Halves from 4 MiB down to 1024 bytes, 13 sizes at most, each a multiple of kSectorSize.
    for (uint32_t s = kLargestChunk; s >= kSmallestChunk; s /= 2) {
        void* buffer = allocateBuffer(s);
        if (buffer) {
            *size = s;
            return buffer;
        }
    }
    return nullptr;
}

DWORD WINAPI CImageCreator::Worker(void* self) {
    CImageCreator* creator = static_cast<CImageCreator*>(self);
    // An exception leaving a thread function would end the program, so it is reported as a read
    // error instead.
    try {
        creator->Copy();
    } catch (...) {
        creator->Report(kErrorRead);
    }
    // Log and handles are finished first, so when the worker itself reports the end, the handler
    // finds the final sector count and closed files.
    creator->FinishUnreadableLog();
    CloseIfOpen(&creator->source);
    CloseIfOpen(&creator->target);
    creator->stopped = 1;
    creator->ReportEnd();
    return 0;
}

bool CImageCreator::ReadChunk(uint64_t offset, void* buffer, uint32_t want, uint32_t* got) {
    *got = 0;
    // ReadSectors is given a sector number but a size in bytes: offset 4194304 becomes sector
    // 8192. Offsets must be multiples of 512, or the division would shift the read.
    if (volume) {
        uint32_t n = 0;
        const bool ok = volume->ReadSectors(offset / kSectorSize, buffer, want, &n);
        *got = std::min(n, want);
        return ok && n == want;
    }
    // Every read says where: after a failed read a device's position is not to
    // be trusted. The source ending before its own length is as much a failure
    // as a refused read: the image would be silently shorter than the disk.
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(source, at, nullptr, FILE_BEGIN)) return false;
    DWORD n = 0;
    const bool ok = ReadFile(source, buffer, want, &n, nullptr) != FALSE;
    *got = ok ? std::min<DWORD>(n, want) : 0;
    return ok && n == want;
}

void CImageCreator::RescueChunk(uint64_t offset, uint8_t* buffer, uint32_t want, uint32_t from) {
    // What the whole read delivered before it failed is kept up to its last whole sector.
    for (uint32_t at = (from / kSectorSize) * kSectorSize; at < want && !stop; at += kSectorSize) {
        // The last part may be short: a want of 1300 is read as 512, 512 and 276 bytes. With from
        // at 700, reading resumes at 512.
        const uint32_t part = std::min(kSectorSize, want - at);
        uint32_t got = 0;
        if (ReadChunk(offset + at, buffer + at, part, &got)) continue;
        std::memset(buffer + at, 0, part);
        NoteUnreadable((offset + at) / kSectorSize);
    }
}

// Sectors arrive in rising order. 100, 101 and 102 make a run starting at 100 with count 3; a
// following 200 sends that run to the log as 100-102 and starts a new one.
void CImageCreator::NoteUnreadable(uint64_t sector) {
    ++unreadable;
    if (runCount && sector == runFirst + runCount) {
        ++runCount;
        return;
    }
    FlushUnreadableRun();
    runFirst = sector;
    runCount = 1;
}

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

bool WriteText(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

}  // namespace

void CImageCreator::FlushUnreadableRun() {
    if (!runCount || logFailed) return;
    // The log is created with the first run, so a copy without bad sectors leaves no log file.
    if (logFile == INVALID_HANDLE_VALUE) {
        // Beside the image, made new like the image: nothing of the user's is replaced.
        const std::wstring path = imageName + kUnreadableLogSuffix;
        logFile = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
        if (logFile == INVALID_HANDLE_VALUE) {
            logFailed = true;
            return;
        }
        unreadableLog = path;
        WriteText(logFile, "Sectors of 512 bytes that could not be read from " + Utf8(sourceName) +
                               ", counted from its first sector.\r\nThe image " + Utf8(imageName) +
                               " holds zeros in their place.\r\n");
    }
    char line[64];
    if (runCount == 1)
        snprintf(line, sizeof line, "%llu\r\n", static_cast<unsigned long long>(runFirst));
    else
        snprintf(line, sizeof line, "%llu-%llu\r\n", static_cast<unsigned long long>(runFirst),
                 static_cast<unsigned long long>(runFirst + runCount - 1));
    if (!WriteText(logFile, line)) logFailed = true;
    runCount = 0;
}

void CImageCreator::FinishUnreadableLog() {
    FlushUnreadableRun();
    if (logFile == INVALID_HANDLE_VALUE) return;
    char line[64];
    snprintf(line, sizeof line, "%llu sectors in all.\r\n", static_cast<unsigned long long>(unreadable.load()));
    if (!WriteText(logFile, line)) logFailed = true;
    CloseHandle(logFile);
    logFile = INVALID_HANDLE_VALUE;
    // A log that lacks a line is not offered: its path is cleared, though the file stays.
    if (logFailed) unreadableLog.clear();
}

void CImageCreator::Copy() {
    if (notify && !endReported) notify->OnStart();
    uint32_t chunk = 0;
    void* buffer = AllocateChunk(&chunk);
    if (!buffer) {
        Report(kErrorNoBuffer);
        return;
    }
    // Volumes are read in whole sectors.
    const uint64_t chunkBytes = volume ? (chunk / 512) * 512ull : chunk;
    // done is both the source offset and the number of bytes already in the image. With the
    // largest chunk, 10 MiB go as 4, 4 and 2 MiB; a length of 0 skips the loop.
    uint64_t done = 0;
    while (done < length && Proceed()) {
        uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(chunkBytes, length - done));
        uint32_t got = 0;
        if (!ReadChunk(done, buffer, want, &got)) {
            // A bad stretch of the source: the chunk is read again sector by
            // sector, and the image keeps its full size and every offset.
            RescueChunk(done, static_cast<uint8_t*>(buffer), want, got);
            got = want;
        }
        // A stop during the rescue can leave part of the buffer unfilled, so the chunk is dropped
        // and the image ends at the last chunk written.
        if (stop) break;
        DWORD written = 0;
        if (!WriteFile(target, buffer, got, &written, nullptr) || written != got) {
            Report(kErrorWrite);
            break;
        }
        done += written;
        if (notify && !endReported) notify->OnProgress(done);
        // A file or device copy leaves the disk to the machine's other
        // programs between chunks; a volume copy runs flat out.
        if (!volume && done < length && fileChunkPauseMs) WaitForSingleObject(stopEvent, fileChunkPauseMs);
    }
    std::free(buffer);
}

namespace {

// A volume's name (folder mount points count), or its mount root when it has none.
std::wstring VolumeOfMountPoint(const std::wstring& mount) {
    wchar_t name[64] = {};
    std::wstring found = ::GetVolumeNameForVolumeMountPointW(mount.c_str(), name, 64) ? name : mount;
    for (wchar_t& c : found) c = static_cast<wchar_t>(towupper(c));
    return found;
}

std::wstring VolumeOfPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 4] = {}, mount[MAX_PATH * 4] = {};
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 4) return std::wstring();
    // Finds the mount point nearest the file, so a path below a folder where another volume is
    // mounted counts as lying on that volume, not on the drive its letter names.
    if (!GetVolumePathNameW(full, mount, MAX_PATH * 4)) return std::wstring();
    return VolumeOfMountPoint(mount);
}

std::wstring VolumeOfLetter(wchar_t letter) {
    if (!letter) return std::wstring();
    return VolumeOfMountPoint(std::wstring(1, letter) + L":\\");
}

}  // namespace

bool ImageTargetOnSource(const ScanSourceItem& item, const std::wstring& imagePath) {
    const std::wstring target = VolumeOfPath(imagePath);
    if (target.empty()) return false;
    if (item.kind == SourceKindVolume && item.volume.volumeSource == VolumeSourceLetter)
        return VolumeOfLetter(item.volume.driveLetter) == target;
    if (item.kind == SourceKindDisk) {
        for (const ScanSourceItem* child : item.disk.diskVolumes)
            if (child && child->volume.volumeSource == VolumeSourceLetter &&
                VolumeOfLetter(child->volume.driveLetter) == target)
                return true;
    }
    return false;
}

int StartImageCopyOfSource(CImageCreator& copier, const ScanSourceItem& item, const std::wstring& imagePath,
                           CImageCreator::IImageCreateNotify* notify, ImageCopyName* name) {
    ImageCopyName unused;
    if (!name) name = &unused;
    *name = ImageCopyName();
    // The name first: the page shows it whatever the start gives.
    switch (item.kind) {
        case SourceKindVolume:
            if (item.volume.partition) {
                name->format = L"Clone %s to %s";
                PartProperty* property = item.volume.partition->GetProperty();
                if (property) name->source = FromAnsiString(property->path);
            } else {
                name->format = L"Clone Drive %c to %s";
                name->driveLetter = item.volume.driveLetter;
            }
            break;
        case SourceKindDisk:
            name->format = L"Clone %s to %s";
            name->source = item.disk.friendlyName;
            break;
        case SourceKindImage:
            name->format = L"Clone Image File %s to %s";
            name->source = item.image.imagePath;
            break;
        default:
            return CImageCreator::kNoSource;
    }
    // Tested before a copier method runs, because those create the image file, which would already
    // write to the source's volume.
    if (ImageTargetOnSource(item, imagePath)) return CImageCreator::kTargetOnSource;
    switch (item.kind) {
        case SourceKindVolume:
            // An engine volume is preferred to the letter, matching the name chosen above.
            if (item.volume.partition) return copier.CreateFromPartition(item.volume.partition, imagePath, notify);
            return copier.CreateFromVolume(item.volume.driveLetter, imagePath, notify);
        case SourceKindDisk:
            return copier.CreateFromDisk(item.disk.diskNumber, imagePath, notify);
        default:
            return copier.CreateFromFile(item.image.imagePath, imagePath, notify);
    }
}
