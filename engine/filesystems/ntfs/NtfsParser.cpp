#include "NtfsParser.h"

#include <cstring>
#include <vector>

#include "NTFSFileRecord.h"
#include "NtfsPartition.h"
#include "core/FileNode.h"
#include "core/IRecover.h"
#include "core/Progress.h"
#include "core/ScanHelpers.h"
#include "filesystems/FileSystems.h"

namespace {

const uint64_t RootRecord = 5;
const uint32_t ChunkSectors = 128;

void AppendExtent(FileDataList** head, FileDataList** tail, uint64_t start, uint64_t length) {
    if (!length) return;
    FileDataList* e = new FileDataList(start, length);
    if (*tail) (*tail)->next = e;
    else *head = e;
    *tail = e;
}

// Resident data that crosses the end of a 512-byte half holds, on disk, the
// update sequence number there: its true two bytes lie in the update sequence
// array, so the data is described as pieces that take them from there.
FileDataList* SplicedResidentData(NTFSFileRecord& record, uint64_t recordByte, uint32_t offset, uint64_t length) {
    FileDataList* head = nullptr;
    FileDataList* tail = nullptr;
    uint64_t position = offset;
    uint64_t end = offset + length;
    bool spliced = false;
    for (uint32_t half = 0; half < 2; ++half) {
        uint32_t tailBytes = (half + 1) * 512 - 2;
        if (!record.IsHalfFixed(half) || position > tailBytes || end <= tailBytes) continue;
        AppendExtent(&head, &tail, recordByte + position, tailBytes - position);
        uint64_t take = end - tailBytes < 2 ? end - tailBytes : 2;
        AppendExtent(&head, &tail, recordByte + record.GetFixupSource(half), take);
        position = tailBytes + take;
        spliced = true;
    }
    if (!spliced) return nullptr;
    AppendExtent(&head, &tail, recordByte + position, end - position);
    return head;
}

}  // namespace

void AddNtfsRecord(Partition* owner, uint64_t sector, const uint8_t* bytes, uint32_t clusterSize,
                   uint64_t clusterLimit, std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    NTFSFileRecord record(bytes);
    if (!record.IsValid()) return;
    if (record.GetRecordNumber() == RootRecord || !record.Parse(NtfsReaderMask)) return;
    bool directory = record.IsDirectory();
    bool deleted = record.IsDeleted();
    uint64_t parent = record.GetParentReference();
    if (record.GetRecordNumber() == parent) return;
    uint32_t units = record.GetFileNameLength();
    if (units < 1 || units > 512) return;
    std::vector<uint8_t> name(2 * units + 4, 0);
    record.GetFileName(name.data(), static_cast<uint32_t>(name.size()));
    name[2 * units + 2] = name[2 * units + 3] = 0;

    FileNode* node = new FileNode();
    node->id = record.GetRecordNumber();
    node->parentId = parent;
    node->deleted = deleted ? 1 : 0;
    node->directory = directory ? 1 : 0;
    node->size = record.GetDataSize();
    record.GetTimes(&node->modified, &node->created, &node->accessed);
    node->name.narrow = 0;
    node->name.Append(name.data(), 2 * units);
    node->volume = owner;
    if (!AcceptFoundFile(&node)) return;

    if (record.IsDataResident()) {
        uint32_t offset = record.GetResidentDataOffset();
        uint64_t recordByte = sector * 512;
        node->dataOffset = recordByte + offset;
        if (offset) node->extents = SplicedResidentData(record, recordByte, offset, node->size);
    } else {
        FileDataList* runs = record.GetDataRuns(clusterLimit);
        if (runs && runs->next) {
            for (FileDataList* e = runs; e; e = e->next) {
                e->start *= clusterSize;
                e->length *= clusterSize;
            }
            node->extents = runs;
        } else if (runs) {
            node->dataOffset = runs->start * clusterSize;
            FileDataList::DeleteChain(&runs);
        }
    }
    (directory ? directories : files)->push_back(node);
}

void NtfsParser::AddRecord(uint64_t sector, const uint8_t* record, uint32_t clusterSize,
                           std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    AddNtfsRecord(volume, sector, record, clusterSize, clusterLimit, directories, files);
}

void NtfsParser::Build(CRecoverScanResult* result) {
    if (Cancelled() || !volume || !result) return;
    uint8_t boot[512];
    std::memset(boot, 0, sizeof boot);
    volume->ReadSectors(0, boot, sizeof boot, nullptr);
    uint64_t mftStart = 0;
    uint32_t clusterSize = 0;
    ParseNtfsBootSector(boot, &mftStart, &clusterSize, nullptr);
    if (clusterSize < 512) return;
    PartProperty* property = volume->GetProperty();
    clusterLimit = NtfsClusterLimit(NtfsBootTotalBytes(boot), property ? property->length : 0, clusterSize);

    std::vector<uint8_t> buffer(ChunkSectors * 512, 0);
    volume->ReadSectors(mftStart, buffer.data(), NtfsRecordSize, nullptr);
    NTFSFileRecord mft(buffer.data());
    if (!mft.IsValid()) return;
    mft.Parse(NtfsReaderMask);
    FileDataList* runs = mft.GetDataRuns(clusterLimit);
    if (!runs) return;

    ProgressStages stages;
    BuildProgressStages(&stages, 70, 98, 0);
    ProgressReporter reporter(&stages, sink);
    reporter.SetStage(0);

    uint64_t perCluster = clusterSize / 512;
    uint64_t total = 0;
    for (FileDataList* e = runs; e; e = e->next) total += e->length * perCluster;
    std::vector<FileNode*> directories;
    std::vector<FileNode*> files;
    uint64_t done = 0;
    for (FileDataList* e = runs; e && !Cancelled(); e = e->next) {
        uint64_t current = e->start * perCluster;
        uint64_t end = current + e->length * perCluster;
        while (current < end && !Cancelled()) {
            uint64_t count = end - current < ChunkSectors ? end - current : ChunkSectors;
            uint32_t bytes = static_cast<uint32_t>(count * 512);
            // A failed read must not leave the previous chunk's records to be listed again.
            std::memset(buffer.data(), 0, bytes);
            volume->ReadSectors(current, buffer.data(), bytes, nullptr);
            for (uint32_t k = 0; k + NtfsRecordSize <= bytes && !Cancelled(); k += NtfsRecordSize)
                AddRecord(current + k / 512, buffer.data() + k, clusterSize, &directories, &files);
            current += count;
            done += count;
            if (total) ReportProgress(done * 100.0 / total, &reporter);
        }
    }
    FileDataList::DeleteChain(&runs);

    reporter.SetStage(1);
    FileNode* root = BuildTree(directories, files, RootRecord, &reporter, ReportProgress);
    PruneEmptyDirs(&root);
    if (!root) return;
    root->directory = 1;
    root->volume = volume;
    NameRoot(4, &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
    reporter.SetStage(2);
    ReportProgress(100, &reporter);
}

void RunNtfsParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result) {
    NtfsParser parser(volume, cancel, sink);
    parser.Build(result);
}
