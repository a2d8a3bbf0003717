// Byte files over POSIX descriptors, for the native build (image files and block devices).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <cerrno>

#include "../../File.h"

const WindowsFile::Handle WindowsFile::InvalidHandle = -1;

// Write mode creates the file or empties an existing one, and its descriptor cannot be read from.
bool WindowsFile::Open(bool writeMode) {
    write = writeMode ? 1 : 0;
    // Reopening first gives up the old descriptor, which would otherwise leak; a failed open
    // therefore leaves the object closed.
    Close();
    int fd = writeMode ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                       : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // POSIX lets a directory be opened read-only, so it is refused here and not at the first read.
    if (!writeMode && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    handle = fd;
    open = 1;
    return true;
}

bool WindowsFile::Close() {
    open = 0;
    if (handle != InvalidHandle) {
        ::close(static_cast<int>(handle));
        handle = InvalidHandle;
    }
    return true;
}

bool WindowsFile::Tell(uint64_t* position) {
    if (!open) return false;
    off_t at = lseek(static_cast<int>(handle), 0, SEEK_CUR);
    if (at < 0) return false;
    *position = static_cast<uint64_t>(at);
    return true;
}

bool WindowsFile::Seek(uint64_t position) {
    if (!open) return false;
    return lseek(static_cast<int>(handle), static_cast<off_t>(position), SEEK_SET) >= 0;
}

// pread does not move the file position, so Tell, Seek and Write are unaffected. Example: 512
// bytes at 1000 of a 1200-byte file give got = 200 and false.
bool WindowsFile::ReadAt(uint64_t position, void* buffer, uint32_t count, uint32_t* got) {
    uint32_t total = 0;
    if (got) *got = 0;
    if (handle == InvalidHandle) return false;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (total < count) {
        ssize_t n = pread(static_cast<int>(handle), p + total, count - total, static_cast<off_t>(position + total));
        // A signal that interrupts the call is no failure; the same piece is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<uint32_t>(n);
    }
    if (got) *got = total;
    return total == count;
}

// Writes at the current position and continues after partial writes. On failure written still
// tells how many bytes went out.
bool WindowsFile::Write(const void* buffer, uint32_t count, uint32_t* written) {
    uint32_t total = 0;
    bool ok = handle != InvalidHandle;
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    while (ok && total < count) {
        ssize_t n = ::write(static_cast<int>(handle), p + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else total += static_cast<uint32_t>(n);
    }
    if (written) *written = total;
    return ok && total == count;
}

bool WindowsFile::Flush() {
    // A file opened for reading has nothing to flush and gets false.
    if (!write || handle == InvalidHandle) return false;
    return fsync(static_cast<int>(handle)) == 0;
}

bool WindowsFile::GetSize(uint64_t* size) {
    if (handle == InvalidHandle) return false;
    struct stat st;
    if (fstat(static_cast<int>(handle), &st) != 0) return false;
#ifdef BLKGETSIZE64
    // On a block device st_size does not give the capacity, so the kernel is asked for it in
    // bytes.
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (ioctl(static_cast<int>(handle), BLKGETSIZE64, &bytes) != 0) return false;
        *size = bytes;
        return true;
    }
#endif
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}
