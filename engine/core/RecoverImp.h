/*
 * Declares the engine behind the IRecover interface. It adds no fields, so what a scan finds lives
 * in the result object that the caller passes from call to call.
 */
#pragma once

#include "IRecover.h"

class RecoverImp : public IRecover {
public:
    Partition* OpenPartition(const std::string* path) override;
    bool EnumPartitions(const std::string* path, VPartition** out) override;
    bool EnumDynamicVolumes(const std::vector<std::string>* diskPaths, VPartition** out) override;
    /* *result may come in null or hold an earlier result, and it can be null on return if there
       are no roots. */
    bool Scan(Partition* volume, CRecoverScanResult** result, const char* cancel, IRecoverSink* sink) override;
    bool AdvanceScan(Partition* volume, CRecoverScanResult** result, int32_t mode, const FileSystemTypeSet* types,
                     const RawTypeSettings* raw, bool freeSpaceOnly, const char* cancel,
                     IRecoverSink* sink) override;
    bool AdvanceScanDevice(const std::string* path, CRecoverScanResult** result, int32_t mode,
                           const FileSystemTypeSet* types, const RawTypeSettings* raw, const char* cancel,
                           IRecoverSink* sink) override;
    void RecoverFile(FileNode* node, const std::string* outputPath, const char* cancel, IRecoverSink* sink) override;
    void SaveScanResult(CRecoverScanResult* result, const std::string* path, const char* cancel,
                        IRecoverSink* sink) override;
    bool LoadScanResult(const std::string* path, CRecoverScanResult** result, const char* cancel,
                        IRecoverSink* sink) override;
    /* The offset must be a multiple of 512: 1024 is accepted, 1000 returns false. */
    bool ReadFileData(FileNode* node, uint64_t offset, void* buffer, uint32_t length) override;
    /* AdvanceScanDevice gets its volume here, so an override changes what that scan reads. */
    virtual Partition* OpenRawPartition(const std::string* path);
};
