#pragma once
// The engine interface: what the main program asks of libvarnis and what the
// engine reports back. Both sides are built with one standard library, so the
// strings, vectors, sets and maps here, and the records the main program reads
// directly (FileNode, PartProperty, VPartition, CRecoverScanResult), share one layout.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FileNode.h"
#include "KVObject.h"
#include "PartProperty.h"
#include "Partition.h"
#include "RawFileType.h"

enum FileSystemType : uint32_t {
    FsFat12 = 0,
    FsFat16 = 1,
    FsFat32 = 2,
    FsExFat = 3,
    FsNtfs = 4,
    FsHfsPlusAlias = 5,
    FsHfsPlus = 6,
    FsExtAlias7 = 7,
    FsExt = 8,
    FsExtAlias9 = 9,
    FsIso9660 = 10,
    FsUdf = 11,
    FsUfs1 = 12,
    FsUfs2 = 13,
    FsUnknown = 14,
};

enum ScanMode : int32_t {
    ScanModeFileSystems = 0,
    ScanModeSignatures = 1,
    ScanModeBoth = 2,
};

typedef std::set<uint32_t> FileSystemTypeSet;

struct RawTypeSetting {
    bool enabled;
    uint64_t maxSize;
};

// Raw file type id (0 to 61) to its setting.
typedef std::map<int32_t, RawTypeSetting> RawTypeSettings;

// The caller's callbacks. The base bodies do nothing and keep every found file.
class IRecoverSink {
public:
    virtual void OnProgress(double percent);
    virtual void OnFileAccepted();
    // At the end of a scan that had to zero-fill sectors it could not read: their
    // count (low and high 32 bits); the last two values are 0. The scan's result
    // is then partial.
    virtual void OnUnreadableSectors(uint32_t countLow, uint32_t countHigh, uint32_t, uint32_t);
    // False makes the engine destroy the node at once.
    virtual bool Filter(FileNode* node);
};

// A list of volumes; it never releases the volumes in it.
class VPartition : public KVObject {
public:
    std::vector<Partition*> partitions;
};

class IRecover : public KVObject {
public:
    virtual Partition* OpenPartition(const std::string* path) = 0;
    virtual bool EnumPartitions(const std::string* path, VPartition** out) = 0;
    virtual bool EnumDynamicVolumes(const std::vector<std::string>* diskPaths, VPartition** out) = 0;
    virtual bool Scan(Partition* volume, CRecoverScanResult** result, const char* cancel, IRecoverSink* sink) = 0;
    virtual bool AdvanceScan(Partition* volume, CRecoverScanResult** result, int32_t mode,
                             const FileSystemTypeSet* types, const RawTypeSettings* raw, bool freeSpaceOnly,
                             const char* cancel, IRecoverSink* sink) = 0;
    virtual bool AdvanceScanDevice(const std::string* path, CRecoverScanResult** result, int32_t mode,
                                   const FileSystemTypeSet* types, const RawTypeSettings* raw, const char* cancel,
                                   IRecoverSink* sink) = 0;
    virtual void RecoverFile(FileNode* node, const std::string* outputPath, const char* cancel,
                             IRecoverSink* sink) = 0;
    virtual void SaveScanResult(CRecoverScanResult* result, const std::string* path, const char* cancel,
                                IRecoverSink* sink) = 0;
    virtual bool LoadScanResult(const std::string* path, CRecoverScanResult** result, const char* cancel,
                                IRecoverSink* sink) = 0;
    virtual bool ReadFileData(FileNode* node, uint64_t offset, void* buffer, uint32_t length) = 0;
};

// The library's one export: a new engine object, its pointer widened to 64 bits.
typedef int64_t (*CreateObjectFunction)(const char* text);

#ifdef VARNIS_BUILDING_LIBRARY
extern "C" int64_t CreateObject(const char* text);
#endif

// Inline sink bodies keep the interface usable from the main program, which
// does not link the engine.
inline void IRecoverSink::OnProgress(double) {}
inline void IRecoverSink::OnFileAccepted() {}
inline void IRecoverSink::OnUnreadableSectors(uint32_t, uint32_t, uint32_t, uint32_t) {}
inline bool IRecoverSink::Filter(FileNode* node) { return node != nullptr; }
