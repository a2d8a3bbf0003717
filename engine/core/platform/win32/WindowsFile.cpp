// Byte files over Win32 handles.
#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "../../File.h"

const WindowsFile::Handle WindowsFile::InvalidHandle = INVALID_HANDLE_VALUE;

namespace {

// Block size for realigned reads. It is a multiple of 512, so blocks cut on it suit devices with
// 512-byte and 4096-byte sectors alike.
const uint32_t kAlign = 4096;

bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The position travels with the read itself, split into two 32-bit halves, so no seek is needed
// first. A short read counts as failure, but got still says how many bytes arrived.
bool ReadDirect(HANDLE h, uint64_t position, void* buffer, uint32_t count, uint32_t* got) {
    OVERLAPPED ov;
    std::memset(&ov, 0, sizeof ov);
    ov.Offset = static_cast<DWORD>(position);
    ov.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD n = 0;
    BOOL ok = ReadFile(h, buffer, count, &n, &ov);
    *got = n;
    return ok && n == count;
}

}  // namespace

// Any earlier handle is closed first, so a failed open leaves the object closed rather than on its
// old file. Write mode uses CREATE_ALWAYS, which empties an existing file.
bool WindowsFile::Open(bool writeMode) {
    write = writeMode ? 1 : 0;
    Close();
    HANDLE h;
    if (writeMode) {
        h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0,
                        nullptr);
    } else {
        // Reading never asks for write access: the scanned device stays untouched.
        DWORD flags = cachedReads ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_NO_BUFFERING;
        h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                        nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    handle = h;
    open = 1;
    return true;
}

// Resetting the handle makes repeated calls harmless: the second one finds nothing to close.
bool WindowsFile::Close() {
    open = 0;
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    return true;
}

bool WindowsFile::Tell(uint64_t* position) {
    if (!open) return false;
    LARGE_INTEGER zero, now;
    zero.QuadPart = 0;
    // Moving by zero bytes from the current position changes nothing and reports where the pointer
    // stands.
    if (!SetFilePointerEx(handle, zero, &now, FILE_CURRENT)) return false;
    *position = static_cast<uint64_t>(now.QuadPart);
    return true;
}

bool WindowsFile::Seek(uint64_t position) {
    if (!open) return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
}

// Reads at an absolute position. A count of zero succeeds on an open handle without touching it,
// and got, when passed, is set on every path, including failures.
bool WindowsFile::ReadAt(uint64_t position, void* buffer, uint32_t count, uint32_t* got) {
    uint32_t n = 0;
    if (got) *got = 0;
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (count == 0) return true;
    // Testing for 512 is only a first guess. A device with larger sectors refuses such a read with
    // ERROR_INVALID_PARAMETER, and the block path below then takes over.
    bool aligned = (position % 512) == 0 && (count % 512) == 0 && (reinterpret_cast<uintptr_t>(buffer) % 512) == 0;
    if (write || cachedReads || aligned) {
        bool ok = ReadDirect(handle, position, buffer, count, &n);
        // Only an alignment refusal on an unbuffered handle goes on to the block path; any other
        // outcome is final, and a partial count is still reported.
        if (ok || write || cachedReads || GetLastError() != ERROR_INVALID_PARAMETER) {
            if (got) *got = n;
            return ok;
        }
    }
    // Unbuffered handles take only sector-aligned positions, lengths and buffers:
    // read the surrounding aligned range into an aligned block and copy out.
    uint64_t first = position / kAlign * kAlign;
    // For example, position 5000 and count 100 give first 4096, end 5100, last 8192 and a span of
    // 4096; the wanted bytes start 904 into the block.
    uint64_t end = position + count;
    uint64_t last = (end + kAlign - 1) / kAlign * kAlign;
    uint64_t span = last - first;
    // ReadFile takes a 32-bit length, and rounding can exceed it: count 0xFFFFFFFF at position 0
    // gives a span of 0x100000000.
    if (span > 0xFFFFFFFFull) return false;
    // VirtualAlloc returns memory that starts on a page, which meets the buffer alignment an
    // unbuffered read asks for.
    uint8_t* block = static_cast<uint8_t*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(span), MEM_COMMIT, PAGE_READWRITE));
    if (!block) return false;
    uint32_t blockGot = 0;
    // The result is ignored on purpose: near the end of a file the rounded range comes back short
    // although the wanted bytes may all be there. Only blockGot decides.
    ReadDirect(handle, first, block, static_cast<uint32_t>(span), &blockGot);
    uint64_t skip = position - first;
    // Bytes ahead of the position do not count. With skip 904 and count 100, a blockGot of 1000
    // yields 96 bytes and a false return.
    if (blockGot > skip) {
        n = static_cast<uint32_t>(blockGot - skip < count ? blockGot - skip : count);
        std::memcpy(buffer, block + skip, n);
    }
    VirtualFree(block, 0, MEM_RELEASE);
    if (got) *got = n;
    return n == count;
}

// WriteFile may take fewer bytes than offered, so the rest is offered again. A call that succeeds
// with zero bytes is treated as failure, since the loop would otherwise never end.
bool WindowsFile::Write(const void* buffer, uint32_t count, uint32_t* written) {
    uint32_t total = 0;
    bool ok = handle != INVALID_HANDLE_VALUE;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    while (ok && total < count) {
        DWORD n = 0;
        if (!WriteFile(handle, p + total, count - total, &n, nullptr) || n == 0) ok = false;
        total += n;
    }
    if (written) *written = total;
    return ok && total == count;
}

bool WindowsFile::Flush() {
    // FlushFileBuffers needs a handle with write access, so a file opened for reading is refused
    // here.
    if (!write || handle == INVALID_HANDLE_VALUE) return false;
    return FlushFileBuffers(handle) != 0;
}

bool WindowsFile::GetSize(uint64_t* size) {
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    // This prefix must be tested before the shorter device prefix below, which matches physical
    // drives too. A failure here is final, while other devices fall through to further ways of
    // asking.
    if (StartsWith(path, "\\\\.\\PhysicalDrive")) {
        GET_LENGTH_INFORMATION info;
        if (!DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info, sizeof info, &n, nullptr))
            return false;
        *size = static_cast<uint64_t>(info.Length.QuadPart);
        return true;
    }
    if (StartsWith(path, "\\\\.\\")) {
        PARTITION_INFORMATION info;
        if (DeviceIoControl(handle, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &info, sizeof info, &n, nullptr)) {
            *size = static_cast<uint64_t>(info.PartitionLength.QuadPart);
            return true;
        }
        // A DOS device that stands for an image file (as Wine's drive links do) has no partition information.
        GET_LENGTH_INFORMATION length;
        if (DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &n, nullptr)) {
            *size = static_cast<uint64_t>(length.Length.QuadPart);
            return true;
        }
    }
    LARGE_INTEGER li;
    if (!GetFileSizeEx(handle, &li)) return false;
    *size = static_cast<uint64_t>(li.QuadPart);
    return true;
}
