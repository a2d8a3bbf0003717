#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "NTFSFileRecord.h"

class CRecoverScanResult;
class FileDataList;
class NodeArena;
class FileNode;
class IRecoverSink;
class Partition;

// Turns one 1024-byte MFT record at volume sector `sector` of `owner` into a
// found node and appends it to the directory or the file list, or does nothing.
// With a cluster limit, data runs past the volume's last cluster are cut off.
void AddNtfsRecord(Partition* owner, uint64_t sector, const uint8_t* record, uint32_t clusterSize,
                   uint64_t clusterLimit, std::vector<FileNode*>* directories, std::vector<FileNode*>* files);

// The extents (clusters) of a volume's master file table, read from record 0 at
// volume sector mftStart and, when its runs go on in extension records, from those.
FileDataList* ReadMftRuns(Partition* volume, uint64_t mftStart, uint32_t clusterSize, uint64_t clusterLimit,
                          uint32_t recordSize = 1024);

// Turns the records of one table into found nodes. A record whose attributes
// go on in extension records (it holds an $ATTRIBUTE_LIST) is kept until
// Finish, when every record has been seen; extension records are never nodes
// of their own, their names and data runs join their base record's node.
class NtfsRecordReader {
public:
    NtfsRecordReader(Partition* owner, uint32_t clusterSize, uint64_t clusterLimit,
                     std::vector<FileNode*>* directories, std::vector<FileNode*>* files, uint32_t recordSize = 1024);
    uint32_t RecordSize() const { return recordSize; }
    // Nodes, names and extents from then on come from the arena (null: the general allocator).
    // Whoever keeps the nodes keeps the arena.
    void SetArena(NodeArena* nodes) { arena = nodes; }
    void Add(uint64_t sector, const uint8_t* record);
    void Finish();

private:
    struct Kept {
        uint64_t sector;
        std::vector<uint8_t> bytes;
    };
    struct DataPiece {
        uint64_t vcn;
        AttrNonResident* attribute;
    };
    // records[0] is the base record, parsed; the others are its extensions (null when they do not belong to it).
    void MakeNode(NTFSFileRecord* const* records, const uint64_t* sectors, size_t count);

    Partition* owner;
    uint32_t clusterSize;
    uint64_t clusterLimit;
    std::vector<FileNode*>* directories;
    std::vector<FileNode*>* files;
    uint32_t recordSize;
    std::map<uint64_t, Kept> bases;
    std::multimap<uint64_t, Kept> extensions;
    NodeArena* arena = nullptr;
    // Working lists of MakeNode, kept between records so that a record costs no allocation.
    std::vector<DataPiece> pieces;
    std::vector<NtfsRun> runs;
};

// The quick-scan tree reader of an intact NTFS volume: every record of its
// master file table, in use or deleted.
class NtfsParser {
public:
    NtfsParser(Partition* volume, const char* cancel, IRecoverSink* sink)
        : volume(volume), cancel(cancel), sink(sink) {}
    void Build(CRecoverScanResult* result);
    void AddRecord(uint64_t sector, const uint8_t* record, uint32_t clusterSize, std::vector<FileNode*>* directories,
                   std::vector<FileNode*>* files);

    NtfsRecordReader* reader = nullptr;

private:
    bool Cancelled() const { return cancel && *cancel; }

    Partition* volume;
    const char* cancel;
    IRecoverSink* sink;
    uint64_t clusterLimit = 0;
};
