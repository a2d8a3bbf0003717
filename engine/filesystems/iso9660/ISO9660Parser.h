#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "IRecover.h"
#include "IsoRecords.h"

// Lists the directory tree of the primary volume descriptor.
class ISO9660Parser {
public:
    ISO9660Parser(Partition* volume, const char* cancel, IRecoverSink* sink);
    bool Build(CRecoverScanResult* result);

private:
    struct Pending {
        uint64_t parentId;
        uint64_t id;
        IsoDirectoryRecord* record;
        // A file recorded in several extents: each one's {byte position, bytes}, in
        // file order; empty for a file of one extent.
        std::vector<std::pair<uint64_t, uint64_t>> parts;
    };
    void ReadDirectory(const Pending& entry, std::vector<Pending>* stack, std::vector<FileNode*>* directories,
                       std::vector<FileNode*>* files);

    IRecoverSink* sink;
    Partition* volume;
    const char* cancel;
    IsoVolumeInfo info;
    std::set<uint64_t> visitedExtents;
    uint64_t directoryBytesRead;
};
