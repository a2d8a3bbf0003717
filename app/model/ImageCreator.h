#pragma once
// Copies a disk, a lettered volume, an engine volume or an image file, byte
// for byte, into a new image file on a worker thread. The image has no header:
// the engine reads it back as a device. The source is only ever read.

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class Partition;

class CImageCreator {
public:
    class IImageCreateNotify {
    public:
        virtual void OnStart() = 0;
        virtual void OnProgress(uint64_t bytesCopied) = 0;
        virtual void OnError(int code) = 0;
        virtual void OnEnd() = 0;

    protected:
        ~IImageCreateNotify() {}
    };

    static const uint32_t kSectorSize = 512;

    // Start codes.
    enum { kStarted = 0, kNoSource = 1, kNoImage = 2, kNoSpace = 3, kTargetOnSource = 4 };
    // Error codes reported through OnError; every one ends the copy.
    enum { kErrorNoBuffer = 4, kErrorRead = 5, kErrorWrite = 6 };

    static const uint32_t kLargestChunk = 4u << 20;
    static const uint32_t kSmallestChunk = 1024;

    // The copy buffer's allocation; tests replace it to see the fall-back to
    // smaller chunks. Returns null when the size cannot be had.
    typedef void* (*BufferAllocator)(size_t size);
    static BufferAllocator allocateBuffer;

    CImageCreator();
    ~CImageCreator();

    int CreateFromFile(const std::wstring& sourcePath, const std::wstring& imagePath, IImageCreateNotify* notify);
    int CreateFromDisk(int deviceNumber, const std::wstring& imagePath, IImageCreateNotify* notify);
    int CreateFromVolume(wchar_t driveLetter, const std::wstring& imagePath, IImageCreateNotify* notify);
    int CreateFromPartition(Partition* volume, const std::wstring& imagePath, IImageCreateNotify* notify);

    void Pause();
    void Resume();
    // Ends the copy; returns after the worker has ended or about 500 ms,
    // whichever comes first, with OnEnd reported exactly once either way.
    int Stop();

    // The sleep after each chunk of a file copy, which keeps a copy from
    // starving the machine's other disk users.
    DWORD fileChunkPauseMs = 100;

    // A chunk that cannot be read whole is read again sector by sector; a
    // sector that still cannot be read is written as zeros and the copy goes
    // on to the end. After OnEnd: how many sectors of the last copy could not
    // be read, and the log beside the image that lists them (the image path
    // followed by kUnreadableLogSuffix; empty when every sector was read or
    // the log could not be made).
    static const wchar_t* const kUnreadableLogSuffix;
    uint64_t UnreadableSectors() const { return unreadable.load(); }
    const std::wstring& UnreadableLog() const { return unreadableLog; }

private:
    CImageCreator(const CImageCreator&);
    CImageCreator& operator=(const CImageCreator&);

    static DWORD WINAPI Worker(void* self);
    void Copy();
    bool ReadChunk(uint64_t offset, void* buffer, uint32_t want, uint32_t* got);
    // Reads [offset, offset + want) sector by sector from `from` bytes into the
    // buffer on; unreadable sectors become zeros and go into the log.
    void RescueChunk(uint64_t offset, uint8_t* buffer, uint32_t want, uint32_t from);
    void NoteUnreadable(uint64_t sector);
    void FlushUnreadableRun();
    void FinishUnreadableLog();
    void* AllocateChunk(uint32_t* size);
    bool StartWorker(IImageCreateNotify* notify);
    // Waits while paused; false once the copy is to stop.
    bool Proceed();
    void Report(int code);
    void ReportEnd();
    void FinishPrevious();
    void CloseHandles();

    HANDLE source;
    HANDLE target;
    HANDLE worker;
    IImageCreateNotify* notify;
    std::atomic<uint32_t> stop;
    Partition* volume;

    uint64_t length;
    HANDLE wake;       // manual-reset: set while running, clear while paused
    HANDLE stopEvent;  // manual-reset: set once the copy is to end
    std::atomic<uint32_t> endReported;
    std::atomic<uint32_t> stopped;

    std::wstring sourceName;  // what the log names the source by
    std::wstring imageName;
    std::atomic<uint64_t> unreadable{0};
    std::wstring unreadableLog;
    HANDLE logFile = INVALID_HANDLE_VALUE;
    bool logFailed = false;
    // The run of unreadable sectors not yet written to the log.
    uint64_t runFirst = 0, runCount = 0;
};

// The free bytes the user may use in the folder that will hold the file
// (drive or UNC share); 0 when the folder cannot be asked.
uint64_t FreeBytesForFile(const std::wstring& filePath);

struct ScanSourceItem;

// What the create-image page names the copy by: a translatable format with
// two %s (or a %c and a %s) and the source's name that fills it in first.
struct ImageCopyName {
    std::wstring format;
    std::wstring source;
    wchar_t driveLetter = 0;  // set for a lettered volume, whose format takes %c
};

// Whether the image file would lie on the lettered volume being copied, or on
// one of the lettered volumes of the disk being copied: its blocks would be
// written over the very data (the deleted files too) the copy is meant to keep.
bool ImageTargetOnSource(const ScanSourceItem& item, const std::wstring& imagePath);

// Starts the copy of a drive-tree item into a new image file the way its kind
// asks for and returns the copier's start code; a disk set cannot be copied
// as a whole and gives 1; a target on the copied volume or disk gives 4 and
// creates nothing.
int StartImageCopyOfSource(CImageCreator& copier, const ScanSourceItem& item, const std::wstring& imagePath,
                           CImageCreator::IImageCreateNotify* notify, ImageCopyName* name);
