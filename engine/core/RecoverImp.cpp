/*
 * Carries out the engine's calls: it lists and opens volumes, scans them, copies found files out,
 * and saves or loads scan results. The scans share one path: check the arguments, create a result
 * if the caller brought none, let a file system reader or a scan driver fill it, then pass it to
 * EndScan. That step may release the result and null the caller's pointer, so the scans take their
 * return value from the pointer afterwards.
 */
#include "RecoverImp.h"

#include <cstdio>
#include <new>

#include "AdvanceScanImp.h"
#include "AdvanceScanImpEx.h"
#include "BufferedFile.h"
#include "File.h"
#include "FileSystemDescriptor.h"
#include "KVArchive.h"
#include "PartitionManager.h"
#include "Recovery.h"
#include "ScanHelpers.h"
#include "SectorReads.h"

namespace {


void ReleaseIfEmpty(CRecoverScanResult** result) {
    if (*result && (*result)->roots.empty()) {
        (*result)->Release();
        *result = nullptr;
    }
}

// A scan's end: its unreadable sectors go to the result and to the sink, and a
// result that holds nothing is released.
void EndScan(CRecoverScanResult** result, const UnreadableSectorTally& tally) {
    // The count is added before the release check, which looks at roots alone: a result without
    // roots goes even if sectors were unreadable, and then only the sink hears of them.
    if (*result) (*result)->unreadableSectors += tally.Count();
    ReleaseIfEmpty(result);
    tally.Report();
}

void HandOut(std::vector<Partition*>& found, VPartition** out) {
    VPartition* volumes = new VPartition();
    *out = volumes;
    if (found.empty()) {
        volumes->Release();
        *out = nullptr;
        return;
    }
    volumes->partitions = found;
}

}  // namespace

Partition* RecoverImp::OpenPartition(const std::string* path) {
    if (!path) return nullptr;
    Partition* volume = nullptr;
    PartitionManager::Instance()->OpenSingle(*path, &volume);
    return volume;
}

bool RecoverImp::EnumPartitions(const std::string* path, VPartition** out) {
    if (!out) return false;
    std::vector<Partition*> found;
    if (path) PartitionManager::Instance()->EnumPartitions(*path, &found);
    HandOut(found, out);
    // True says only that out was set: a null path or an empty search gives true with *out null.
    return true;
}

bool RecoverImp::EnumDynamicVolumes(const std::vector<std::string>* diskPaths, VPartition** out) {
    if (!out) return false;
    std::vector<Partition*> found;
    if (diskPaths) PartitionManager::Instance()->AssembleDynamicVolumes(*diskPaths, &found);
    HandOut(found, out);
    return true;
}

bool RecoverImp::Scan(Partition* volume, CRecoverScanResult** result, const char* cancel, IRecoverSink* sink) {
    // Set ahead of the checks, so a call that returns false has still replaced the sink.
    CurrentSink = sink;
    if (!volume || !result) return false;
    if (!*result) *result = new CRecoverScanResult(cancel, sink);
    UnreadableSectorTally tally(sink);
    uint32_t type = volume->GetFileSystemType();
    const FileSystemDescriptor* row = FindFileSystem(type);
    // An alias code or a file system without a tree reader reads nothing here; a result created
    // above then stays empty, EndScan releases it and the scan returns false.
    if (row && row->readTree && !row->FindCode(type)->alias) row->readTree(volume, cancel, sink, *result);
    EndScan(result, tally);
    if (sink) sink->OnProgress(100.0);
    return *result != nullptr;
}

bool RecoverImp::AdvanceScan(Partition* volume, CRecoverScanResult** result, int32_t mode,
                             const FileSystemTypeSet* types, const RawTypeSettings* raw, bool freeSpaceOnly,
                             const char* cancel, IRecoverSink* sink) {
    CurrentSink = sink;
    if (!volume || !result || !types || !raw) return false;
    if (!*result) *result = new CRecoverScanResult(cancel, sink);
    UnreadableSectorTally tally(sink);
    {
        // The inner block destroys the driver before EndScan, which may release the result the
        // driver worked on.
        AdvanceScanImpEx driver(volume, cancel, sink, mode, *types, *raw, freeSpaceOnly);
        driver.Run(*result);
    }
    EndScan(result, tally);
    return *result != nullptr;
}

bool RecoverImp::AdvanceScanDevice(const std::string* path, CRecoverScanResult** result, int32_t mode,
                                   const FileSystemTypeSet* types, const RawTypeSettings* raw, const char* cancel,
                                   IRecoverSink* sink) {
    CurrentSink = sink;
    if (!result || !types || !raw) return false;
    // The volume is never released: the found nodes refer to it.
    Partition* volume = OpenRawPartition(path);
    // Checked before a result is created, so a device that can't be opened leaves *result as the
    // caller passed it.
    if (!volume) return false;
    if (!*result) *result = new CRecoverScanResult(cancel, sink);
    UnreadableSectorTally tally(sink);
    {
        AdvanceScanImp driver(volume, cancel, sink, mode, *types, *raw);
        driver.Run(*result);
    }
    EndScan(result, tally);
    return *result != nullptr;
}

void RecoverImp::RecoverFile(FileNode* node, const std::string* outputPath, const char* cancel, IRecoverSink* sink) {
    if (!node || !outputPath) return;
    // Passing this sends the chunked copy reads back through the virtual ReadFileData, so an
    // override of it takes part in them; small resident data is read straight from the volume.
    RecoverFoundFile(this, node, outputPath, cancel, sink);
}

void RecoverImp::SaveScanResult(CRecoverScanResult* result, const std::string* path, const char* cancel,
                                IRecoverSink* sink) {
    // Checked before the file is opened for writing, so saving an empty result leaves whatever is
    // at the path alone.
    if (!result || result->roots.empty() || !path) return;
    WindowsFile* file = OpenWindowsFile(*path, true);
    if (!file) return;
    // Saving takes its cancel byte and sink from the result's own fields. They are lent for this
    // call and put back afterwards, so the result doesn't keep pointers that belong to this
    // caller.
    const char* savedCancel = result->cancel;
    IRecoverSink* savedSink = result->sink;
    result->cancel = cancel;
    result->sink = sink;
    bool complete;
    {
        BufferedFile buffered(file, true);
        KVArchive archive(&buffered, true);
        result->Serialize(archive);
        // Flush comes first because bytes still in the buffer can fail to reach the disk after the
        // archive has accepted them.
        complete = buffered.Flush() && !archive.Failed();
    }
    result->cancel = savedCancel;
    result->sink = savedSink;
    file->Release();
    // A file cut off by a failed write must not pass for a saved scan.
    if (!complete) std::remove(path->c_str());
}

bool RecoverImp::LoadScanResult(const std::string* path, CRecoverScanResult** result, const char* cancel,
                                IRecoverSink* sink) {
    if (!path || !result) return false;
    WindowsFile* file = OpenWindowsFile(*path, false, true);
    if (!file) return false;
    // Only a new result takes this cancel and sink; loading into an existing one reports to the
    // sink it already has.
    if (!*result) *result = new CRecoverScanResult(cancel, sink);
    {
        BufferedFile buffered(file, false);
        KVArchive archive(&buffered, false);
        (*result)->Serialize(archive);
    }
    file->Release();
    // The result is kept even when no roots were loaded, so true means that the file could be
    // opened.
    return *result != nullptr;
}

bool RecoverImp::ReadFileData(FileNode* node, uint64_t offset, void* buffer, uint32_t length) {
    if (!node) return false;
    return ReadFoundFileData(node, offset, buffer, length);
}

// Presents a whole device or image file as one volume of unknown file system. The file is opened
// here just to learn its size, which becomes the volume's length, and is released before the
// volume is created.
Partition* RecoverImp::OpenRawPartition(const std::string* path) {
    if (!path) return nullptr;
    WindowsFile* file = OpenWindowsFile(*path, false);
    if (!file) return nullptr;
    uint64_t size = 0;
    bool sized = file->GetSize(&size);
    file->Release();
    if (!sized) return nullptr;
    char name[256] = "part1";
    Partition* volume = nullptr;
    PartitionManager::Instance()->CreatePartition(PartProperty(name, *path, 0, size, FsUnknown, 0), &volume);
    if (volume) KeepVolumeAlive(volume);
    return volume;
}

extern "C" int64_t CreateObject(const char*) {
    RecoverImp* engine = new (std::nothrow) RecoverImp();
    // The cast to IRecover* comes before the integer cast, so the number can be turned straight
    // back into an IRecover*. A failed allocation gives 0.
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(static_cast<IRecover*>(engine)));
}
