#pragma once
// An engine of the test's own for the scan page: it records each scan call
// with its arguments and runs what the test gives it for that call (add files
// through the sink, wait for the cancel byte ...).

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "varnis/Partition.h"

namespace scantest {

class StubVolume : public Partition {
public:
    explicit StubVolume(const std::string& path) { property.path = path; }
    void Release() override { ++releases; }
    PartProperty* GetProperty() override { return &property; }
    uint32_t GetFileSystemType() override { return FsFat16; }
    // Reads zeros, or fails once the volume is gone.
    bool ReadSectors(uint64_t, void* buffer, uint32_t count, uint32_t* got) override {
        *got = gone ? 0 : count;
        if (!gone) memset(buffer, 0, count);
        return !gone;
    }
    PartProperty property;
    int releases = 0;
    bool gone = false;
};

struct ScanCall {
    std::string what;  // "Scan", "AdvanceScan", "AdvanceScanDevice", "OpenPartition"
    Partition* volume = nullptr;
    std::string path;
    int32_t mode = -1;
    const FileSystemTypeSet* fileSystems = nullptr;
    const RawTypeSettings* raw = nullptr;
    bool freeSpaceOnly = false;
    const char* cancel = nullptr;
    IRecoverSink* sink = nullptr;
    CRecoverScanResult** result = nullptr;
    bool cancelledAtCall = false;
    // Copies taken during the call (the page may change its own later).
    FileSystemTypeSet fileSystemsSeen;
    RawTypeSettings rawSeen;
};

// Makes a node the way the engine does: depth 1 from the constructor.
inline FileNode* MakeFound(const std::string& name, bool directory, uint64_t size) {
    FileNode* node = new FileNode;
    node->name.Append(name.data(), static_cast<uint32_t>(name.size()));
    node->name.narrow = 1;
    node->directory = directory ? 1 : 0;
    node->size = size;
    return node;
}

// Offers the node to the sink like the engine: kept (and counted) when the
// filter takes it, destroyed otherwise.
inline bool OfferFound(IRecoverSink* sink, FileNode* parent, FileNode* node) {
    if (!node->directory && !sink->Filter(node)) {
        delete node;
        return false;
    }
    parent->AddChild(node);
    if (!node->directory) sink->OnFileAccepted();
    return true;
}

// A root in the result, made when the result is still null.
inline FileNode* AddRoot(CRecoverScanResult** result, const std::string& name) {
    if (!*result) *result = new CRecoverScanResult(nullptr, nullptr);
    FileNode* root = MakeFound(name, true, 0);
    (*result)->roots.push_back(root);
    return root;
}

class RecordingScanEngine : public IRecover {
public:
    typedef std::function<void(const ScanCall&)> Body;

    std::vector<ScanCall> calls;
    CRITICAL_SECTION lock;
    // What the n-th scan call (0 first) does; calls past the list do nothing.
    std::vector<Body> bodies;
    // Volumes OpenPartition hands out by path; a missing path gives null.
    std::vector<std::pair<std::string, Partition*>> openable;

    RecordingScanEngine() { ::InitializeCriticalSection(&lock); }
    ~RecordingScanEngine() override { ::DeleteCriticalSection(&lock); }

    std::vector<ScanCall> Calls() {
        ::EnterCriticalSection(&lock);
        std::vector<ScanCall> copy = calls;
        ::LeaveCriticalSection(&lock);
        return copy;
    }
    size_t ScanCallCount() {
        size_t n = 0;
        for (const ScanCall& c : Calls())
            if (c.what != "OpenPartition") ++n;
        return n;
    }

    Partition* OpenPartition(const std::string* path) override {
        ScanCall call;
        call.what = "OpenPartition";
        call.path = *path;
        Record(call);
        for (auto& entry : openable)
            if (entry.first == *path) return entry.second;
        return nullptr;
    }
    bool EnumPartitions(const std::string*, VPartition** out) override { return *out = nullptr, false; }
    bool EnumDynamicVolumes(const std::vector<std::string>*, VPartition** out) override {
        return *out = nullptr, false;
    }
    bool Scan(Partition* volume, CRecoverScanResult** result, const char* cancel, IRecoverSink* sink) override {
        ScanCall call;
        call.what = "Scan";
        call.volume = volume;
        call.result = result;
        call.cancel = cancel;
        call.sink = sink;
        return Run(call);
    }
    bool AdvanceScan(Partition* volume, CRecoverScanResult** result, int32_t mode, const FileSystemTypeSet* types,
                     const RawTypeSettings* raw, bool freeSpaceOnly, const char* cancel,
                     IRecoverSink* sink) override {
        ScanCall call;
        call.what = "AdvanceScan";
        call.volume = volume;
        call.result = result;
        call.mode = mode;
        call.fileSystems = types;
        call.raw = raw;
        call.freeSpaceOnly = freeSpaceOnly;
        call.cancel = cancel;
        call.sink = sink;
        return Run(call);
    }
    bool AdvanceScanDevice(const std::string* path, CRecoverScanResult** result, int32_t mode,
                           const FileSystemTypeSet* types, const RawTypeSettings* raw, const char* cancel,
                           IRecoverSink* sink) override {
        ScanCall call;
        call.what = "AdvanceScanDevice";
        call.path = *path;
        call.result = result;
        call.mode = mode;
        call.fileSystems = types;
        call.raw = raw;
        call.cancel = cancel;
        call.sink = sink;
        return Run(call);
    }
    void RecoverFile(FileNode*, const std::string*, const char*, IRecoverSink*) override {}
    void SaveScanResult(CRecoverScanResult*, const std::string*, const char*, IRecoverSink*) override {}
    bool LoadScanResult(const std::string*, CRecoverScanResult** out, const char*, IRecoverSink*) override {
        return *out = nullptr, false;
    }
    bool ReadFileData(FileNode*, uint64_t, void*, uint32_t) override { return false; }

private:
    void Record(const ScanCall& call) {
        ::EnterCriticalSection(&lock);
        calls.push_back(call);
        ::LeaveCriticalSection(&lock);
    }
    bool Run(ScanCall call) {
        call.cancelledAtCall = call.cancel && *call.cancel;
        if (call.fileSystems) call.fileSystemsSeen = *call.fileSystems;
        if (call.raw) call.rawSeen = *call.raw;
        size_t index = ScanCallCount();
        Record(call);
        if (index < bodies.size() && bodies[index]) bodies[index](call);
        return true;
    }
};

// Waits (polling like the engine) until the call's cancel byte is set.
inline void WaitForCancel(const ScanCall& call, DWORD timeoutMs = 30000) {
    const DWORD start = ::GetTickCount();
    while (!*call.cancel && ::GetTickCount() - start < timeoutMs) ::Sleep(5);
}

}  // namespace scantest
