/*
 * Turns the master file table of an NTFS volume into a tree of file nodes. Build takes the
 * geometry from the boot sector, has ReadMftRuns find the table's extents, then reads them in
 * chunks and hands each record to NtfsRecordReader. The reader makes a node at once from a record
 * that stands alone and holds back those split over several records until Finish joins them, so
 * Finish must come after the last Add and before BuildTree. The nodes of such a scan share one
 * arena, which passes to the result together with the root.
 */
#include "NtfsParser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "NTFSFileRecord.h"
#include "NtfsPartition.h"
#include "FileNode.h"
#include "IRecover.h"
#include "core/Progress.h"
#include "core/ScanHelpers.h"
#include "core/SectorReads.h"
#include "filesystems/FileSystems.h"

namespace {

// Record 5 is the root directory of an NTFS volume. The reader makes no node for it, because
// BuildTree supplies the root under this number.
const uint64_t RootRecord = 5;
// 128 sectors are 65536 bytes, a whole number of records at 1024, 2048 or 4096 bytes, so a full
// chunk never cuts a record in two.
const uint32_t ChunkSectors = 128;

FileDataList* NewExtent(NodeArena* arena, uint64_t start, uint64_t length) {
    return arena ? arena->NewExtent(start, length) : new FileDataList(start, length);
}

// Empty pieces are dropped here, so callers can pass a computed length without testing it for zero
// first.
void AppendExtent(NodeArena* arena, FileDataList** head, FileDataList** tail, uint64_t start, uint64_t length) {
    if (!length) return;
    FileDataList* e = NewExtent(arena, start, length);
    if (*tail) (*tail)->next = e;
    else *head = e;
    *tail = e;
}

// Resident data that crosses the end of a 512-byte half holds, on disk, the
// update sequence number there: its true two bytes lie in the update sequence
// array, so the data is described as pieces that take them from there.
FileDataList* SplicedResidentData(NodeArena* arena, NTFSFileRecord& record, uint64_t recordByte, uint32_t offset,
                                  uint64_t length) {
    FileDataList* head = nullptr;
    FileDataList* tail = nullptr;
    // Both position and end are offsets inside the record, end being one past the data. With
    // offset 384 and length 200, end is 584: the pieces are 126 bytes from 384, the 2 bytes for
    // 510 and 511 from the array, then 72 bytes from 512, together 200.
    uint64_t position = offset;
    uint64_t end = offset + length;
    bool spliced = false;
    for (uint32_t half = 0; half < record.GetSize() / 512; ++half) {
        uint32_t tailBytes = (half + 1) * 512 - 2;
        if (!record.IsHalfFixed(half) || position > tailBytes || end <= tailBytes) continue;
        AppendExtent(arena, &head, &tail, recordByte + position, tailBytes - position);
        // Data that ends between the two replaced bytes needs just one of them: with end at 511,
        // take is 1 and the closing piece has length zero, so it is dropped.
        uint64_t take = end - tailBytes < 2 ? end - tailBytes : 2;
        AppendExtent(arena, &head, &tail, recordByte + record.GetFixupSource(half), take);
        position = tailBytes + take;
        spliced = true;
    }
    // Null tells the caller that no byte is replaced, so the node's dataOffset and size describe
    // the data by themselves.
    if (!spliced) return nullptr;
    AppendExtent(arena, &head, &tail, recordByte + position, end - position);
    return head;
}

}  // namespace

namespace {

// Records kept for their extensions: past this many, a record is taken alone.
const size_t MaxKeptRecords = size_t(1) << 16;

// The cast to 16 bits lets the difference wrap. A base at sequence 5 accepts extensions that name
// 5 or 4; one that names 6 gives 65535 and is refused.
bool SameOwner(NTFSFileRecord& base, NTFSFileRecord& extension) {
    // A freed record's sequence number has moved on by one since its extensions were written.
    return static_cast<uint16_t>(base.GetSequenceNumber() - extension.GetBaseSequence()) <= 1;
}

}  // namespace

NtfsRecordReader::NtfsRecordReader(Partition* owner, uint32_t clusterSize, uint64_t clusterLimit,
                                   std::vector<FileNode*>* directories, std::vector<FileNode*>* files,
                                   uint32_t recordSize)
    : owner(owner), clusterSize(clusterSize), clusterLimit(clusterLimit), directories(directories), files(files),
      recordSize(recordSize) {}

void NtfsRecordReader::Add(uint64_t sector, const uint8_t* bytes) {
    NTFSFileRecord record(bytes, recordSize);
    if (!record.IsValid()) return;
    Kept kept{sector, std::vector<uint8_t>()};
    // An extension may come before its base in the table, so it is filed under the base's number,
    // where several can share one key, and looked up in Finish.
    if (record.IsExtension()) {
        if (extensions.size() >= MaxKeptRecords) return;
        // The bytes are kept as handed in, before fixups, because Finish constructs a new
        // NTFSFileRecord from them and that constructor applies the fixups itself.
        kept.bytes.assign(bytes, bytes + record.GetSize());
        extensions.insert(std::make_pair(record.GetBaseRecord(), kept));
        return;
    }
    // Parse has to come before HasAttributeList, which looks among the attributes that Parse
    // collected.
    if (record.GetRecordNumber() == RootRecord || !record.Parse(NtfsReaderMask)) return;
    // Only the first record with a given number waits for extensions. A second one with the same
    // number, or one past the limit, falls through and becomes a node from its own attributes.
    if (record.HasAttributeList() && bases.size() < MaxKeptRecords && !bases.count(record.GetRecordNumber())) {
        kept.bytes.assign(bytes, bytes + record.GetSize());
        bases[record.GetRecordNumber()] = kept;
        return;
    }
    NTFSFileRecord* records[1] = {&record};
    MakeNode(records, &sector, 1);
}

// Extensions whose base was not kept produce no node and are discarded at the end. Both maps are
// emptied, so a second call finds nothing to do.
void NtfsRecordReader::Finish() {
    for (auto& base : bases) {
        // The attributes used by MakeNode belong to these record objects, so the objects must live
        // until it returns. Holding them by pointer also keeps their addresses fixed while the
        // vector grows.
        std::vector<std::unique_ptr<NTFSFileRecord>> owned;
        std::vector<NTFSFileRecord*> records;
        std::vector<uint64_t> sectors;
        auto take = [&](const Kept& kept) {
            owned.emplace_back(new NTFSFileRecord(kept.bytes.data(), static_cast<uint32_t>(kept.bytes.size())));
            records.push_back(owned.back().get());
            sectors.push_back(kept.sector);
        };
        take(base.second);
        auto range = extensions.equal_range(base.first);
        for (auto it = range.first; it != range.second; ++it) take(it->second);
        if (!records[0]->Parse(NtfsReaderMask)) continue;
        // A refused extension becomes null instead of being removed, so that index i still means
        // the same piece in records and in sectors.
        for (size_t i = 1; i < records.size(); ++i)
            if (!SameOwner(*records[0], *records[i]) || !records[i]->Parse(NtfsReaderMask)) records[i] = nullptr;
        MakeNode(records.data(), sectors.data(), records.size());
    }
    bases.clear();
    extensions.clear();
}

// The first entry is the base record and must not be null; later entries may be. Identity, flags
// and times come from the base, while name and data may come from another piece.
void NtfsRecordReader::MakeNode(NTFSFileRecord* const* records, const uint64_t* sectors, size_t count) {
    NTFSFileRecord& record = *records[0];
    if (record.GetRecordNumber() == RootRecord) return;

    // The best name of all the pieces (the earliest on a tie) and the parent it names.
    Attr_FileName* best = nullptr;
    for (size_t i = 0; i < count; ++i) {
        NTFSFileRecord* r = records[i];
        if (!r) continue;
        for (AttrBase* a = r->GetFirstAttribute(0x30); a; a = r->GetNextAttribute(0x30)) {
            Attr_FileName* name = static_cast<Attr_FileName*>(a);
            if (!best || name->GetChoiceLength() > best->GetChoiceLength()) best = name;
        }
    }
    // The count includes a terminator: a name of 5 characters gives 6 units, or 12 bytes. It is 0
    // when there is no name or only a short DOS one, and then no node is made.
    uint32_t units = best ? best->GetChoiceLength() : 0;
    uint64_t parent = best ? best->GetParentReference() : ~uint64_t(0);
    // A record that names itself as its parent would form a loop in the tree.
    if (record.GetRecordNumber() == parent) return;
    if (units < 1 || units > 512) return;
    uint8_t name[2 * 512 + 4];
    std::memset(name, 0, 2 * units + 4);
    // The qualifier is required: Attr_FileName inherits a GetName from AttrBase as well, and the
    // plain call would be ambiguous.
    best->FileName::GetName(name, 2 * units + 4);
    name[2 * units + 2] = name[2 * units + 3] = 0;

    // The data: the base's own $DATA, or the piece that starts at the first cluster.
    pieces.clear();
    AttrBase* data = record.GetDataAttribute();
    size_t dataPiece = 0;
    for (size_t i = 0; i < count; ++i) {
        AttrBase* a = records[i] ? records[i]->GetDataAttribute() : nullptr;
        if (!a || !a->IsUnnamed()) continue;
        if (a->IsNonResident()) {
            AttrNonResident* n = static_cast<AttrNonResident*>(a);
            pieces.push_back(DataPiece{n->GetStartingVcn(), n});
            // The stream's sizes are kept in the piece that starts at cluster 0, so only that
            // piece can stand in when the base has no $DATA. The test on data keeps the base's own
            // attribute first.
            if (!data && n->GetStartingVcn() == 0) data = a, dataPiece = i;
        } else if (!data) {
            data = a, dataPiece = i;
        }
    }

    // A node the filter refuses gives its memory back to the arena at once.
    NodeArena::Mark mark{0, 0};
    // The mark is taken before the node and its name are allocated, so one Rewind releases both.
    if (arena) mark = arena->GetMark();
    FileNode* node = arena ? arena->NewNode() : new FileNode();
    node->id = record.GetRecordNumber();
    node->parentId = parent;
    node->deleted = record.IsDeleted() ? 1 : 0;
    node->directory = record.IsDirectory() ? 1 : 0;
    node->size = data ? data->GetDataSize(nullptr) : 0;
    record.GetTimes(&node->modified, &node->created, &node->accessed);
    node->name.narrow = 0;
    if (arena) arena->SetName(&node->name, name, 2 * units);
    else node->name.Append(name, 2 * units);
    node->volume = owner;
    // The filter runs before extents are built, so a refused file costs no run decoding and leaves
    // no extents behind in the arena.
    if (!AcceptFoundFile(&node)) {
        if (arena) arena->Rewind(mark);
        return;
    }
    bool directory = node->directory != 0;

    if (data && !data->IsNonResident()) {
        // The value offset counts from the attribute and the attribute offset from the record. An
        // attribute at 256 with its value at 24 gives 280; for a record at sector 100 the data
        // starts at byte 51200 + 280 = 51480.
        uint32_t offset = data->GetValueOffset() ? data->GetValueOffset() + data->GetOffset() : 0;
        uint64_t recordByte = sectors[dataPiece] * 512;
        node->dataOffset = recordByte + offset;
        if (offset) node->extents = SplicedResidentData(arena, *records[dataPiece], recordByte, offset, node->size);
    } else if (!pieces.empty()) {
        // Extensions arrive in table order, not in file order. The stable sort keeps the base
        // ahead of an extension that claims the same starting cluster.
        std::stable_sort(pieces.begin(), pieces.end(),
                         [](const DataPiece& a, const DataPiece& b) { return a.vcn < b.vcn; });
        runs.clear();
        // The cluster of the file that the next piece must start at. Pieces at 0 with 10 clusters,
        // at 10 with 5 and at 20 leave it at 15, so the third is not used.
        uint64_t nextVcn = 0;
        for (const DataPiece& piece : pieces) {
            // Pieces must follow one another; a gap or an overlap ends the file's runs.
            if (piece.vcn != nextVcn) break;
            size_t first = runs.size();
            if (!piece.attribute->AppendRuns(&runs, clusterLimit)) break;
            // Holes count too, since they occupy clusters of the file. A piece cut short by
            // clusterLimit leaves nextVcn below the next piece's start, which ends the loop.
            for (size_t i = first; i < runs.size(); ++i) nextVcn += runs[i].length;
        }
        // A compressed stream is read unit by unit: the node keeps the unit's size.
        if (data && data->IsNonResident()) {
            // The shift is a power of two in clusters: 4 with 4096-byte clusters gives a unit of
            // 65536 bytes.
            uint32_t shift = static_cast<AttrNonResident*>(data)->GetCompressionUnit();
            if (shift && shift < 32) SetCompressionUnit(node, static_cast<uint64_t>(clusterSize) << shift);
        }
        // A single ordinary run needs no extent, as dataOffset is enough. A single hole does,
        // because an offset cannot express zeros.
        if (runs.size() > 1 || (runs.size() == 1 && runs[0].start == NtfsHoleCluster)) {
            FileDataList* head = nullptr;
            FileDataList* tail = nullptr;
            for (const NtfsRun& r : runs) {
                // Holes read as zeros: they have no bytes on the volume.
                uint64_t start = r.start == NtfsHoleCluster ? kZeroExtentStart : r.start * clusterSize;
                FileDataList* e = NewExtent(arena, start, r.length * clusterSize);
                if (tail) tail->next = e;
                else head = e;
                tail = e;
            }
            node->extents = head;
        } else if (runs.size() == 1) {
            node->dataOffset = runs[0].start * clusterSize;
        }
    }
    (directory ? directories : files)->push_back(node);
}

namespace {

// The volume sector that holds byte `position` of a file laid out in `runs` (clusters).
bool SectorOf(FileDataList* runs, uint64_t position, uint32_t clusterSize, uint64_t* sector) {
    // With 4096-byte clusters, position 9216 is cluster 2 plus 1024 bytes; in a run that starts at
    // cluster 100 this gives 102 * 8 + 2 = sector 818. A hole or a position past the last run
    // returns false.
    uint64_t vcn = position / clusterSize;
    for (FileDataList* e = runs; e; e = e->next) {
        if (vcn < e->length) {
            if (e->start == NtfsHoleCluster) return false;
            *sector = (e->start + vcn) * (clusterSize / 512) + (position % clusterSize) / 512;
            return true;
        }
        vcn -= e->length;
    }
    return false;
}

// Holes are included, so the sum is also the first cluster number the list does not yet cover.
uint64_t ClustersOf(FileDataList* runs) {
    uint64_t n = 0;
    for (FileDataList* e = runs; e; e = e->next) n += e->length;
    return n;
}

// The bytes of an attribute list, resident or in clusters of its own.
std::vector<uint8_t> AttributeListBytes(Partition* volume, AttrBase* list, uint32_t clusterSize,
                                        uint64_t clusterLimit) {
    std::vector<uint8_t> bytes;
    if (!list->IsNonResident()) {
        AttrResident* resident = static_cast<AttrResident*>(list);
        bytes.assign(resident->GetValue(), resident->GetValue() + resident->GetValueLength());
        return bytes;
    }
    // An attribute list names every attribute of one file: far below this however fragmented the file.
    const uint64_t MaxListBytes = 1 << 20;
    uint64_t size = list->GetDataSize(nullptr);
    if (size > MaxListBytes) size = MaxListBytes;
    FileDataList* runs = static_cast<AttrNonResident*>(list)->GetRunList(clusterLimit);
    bytes.assign(static_cast<size_t>(size), 0);
    for (uint64_t done = 0; done < size; done += 512) {
        uint64_t sector = 0;
        // Whatever could not be located stays zero. A zero entry has length 0, which ends the walk
        // in ReadMftRuns.
        if (!SectorOf(runs, done, clusterSize, &sector)) break;
        uint8_t block[512];
        ReadOrZeroFill(volume, sector, block, sizeof block);
        std::memcpy(&bytes[done], block, static_cast<size_t>(size - done < 512 ? size - done : 512));
    }
    FileDataList::DeleteChain(&runs);
    return bytes;
}

}  // namespace

// Record 0 of the table describes the table itself. mftStart is a sector, the extents returned are
// in clusters, and the caller must free the chain. Null means that record 0 was not valid or gave
// no runs.
FileDataList* ReadMftRuns(Partition* volume, uint64_t mftStart, uint32_t clusterSize, uint64_t clusterLimit,
                          uint32_t recordSize) {
    if (!volume || clusterSize < 512) return nullptr;
    std::vector<uint8_t> buffer(recordSize, 0);
    ReadOrZeroFill(volume, mftStart, buffer.data(), recordSize);
    NTFSFileRecord mft(buffer.data(), recordSize);
    if (!mft.IsValid()) return nullptr;
    mft.Parse(NtfsReaderMask);
    FileDataList* runs = mft.GetDataRuns(clusterLimit);
    AttrBase* list = mft.GetFirstAttribute(0x20);
    if (!runs || !list) return runs;
    // A table in so many runs that they do not fit its first record goes on in
    // extension records, named by the attribute list in order of their first cluster.
    std::vector<uint8_t> entries = AttributeListBytes(volume, list, clusterSize, clusterLimit);
    FileDataList* tail = runs;
    while (tail->next) tail = tail->next;
    // An entry has 0x1A fixed bytes: type at 0, length at 4, name length at 6, first cluster at 8
    // and record reference at 0x10. A shorter length would stall or misread the walk, so it stops
    // there.
    for (size_t at = 0; at + 0x1A <= entries.size();) {
        const uint8_t* entry = &entries[at];
        uint32_t length = ReadU16(entry + 4, true);
        if (length < 0x1A || at + length > entries.size()) break;
        at += length;
        // The low 48 bits are the record number; the upper 16 hold a sequence number.
        uint64_t reference = ReadU64(entry + 0x10, true) & 0xFFFFFFFFFFFFull;
        if (ReadU32(entry, true) != 0x80 || entry[6] != 0 || reference == 0) continue;
        uint64_t vcn = ReadU64(entry + 8, true);
        // Only the entry that continues the known runs is followed: when they cover 1000 clusters,
        // it must start at 1000. Others are skipped without ending the walk.
        if (vcn != ClustersOf(runs)) continue;
        uint64_t sector = 0;
        // The bound keeps the product within 64 bits for records up to 4096 bytes. The lookup uses
        // the runs gathered so far, so an extension record must lie in the part of the table
        // already mapped.
        if (reference > (~uint64_t(0) >> 12) || !SectorOf(runs, reference * recordSize, clusterSize, &sector))
            continue;
        ReadOrZeroFill(volume, sector, buffer.data(), recordSize);
        NTFSFileRecord extension(buffer.data(), recordSize);
        if (!extension.Parse(NtfsReaderMask) || !extension.IsExtension()) continue;
        AttrBase* data = extension.GetDataAttribute();
        if (!data || !data->IsNonResident() || !data->IsUnnamed()) continue;
        // The record must confirm the starting cluster its list entry gave; otherwise its runs
        // would be joined at the wrong place.
        if (static_cast<AttrNonResident*>(data)->GetStartingVcn() != vcn) continue;
        FileDataList* more = static_cast<AttrNonResident*>(data)->GetRunList(clusterLimit);
        if (!more) continue;
        tail->next = more;
        while (tail->next) tail = tail->next;
    }
    return runs;
}

// Handles one record with no others to join: Finish follows at once, so a base with an attribute
// list becomes a node from its own attributes, and an extension yields nothing.
void AddNtfsRecord(Partition* owner, uint64_t sector, const uint8_t* bytes, uint32_t clusterSize,
                   uint64_t clusterLimit, std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    NtfsRecordReader reader(owner, clusterSize, clusterLimit, directories, files);
    reader.Add(sector, bytes);
    reader.Finish();
}

void NtfsParser::AddRecord(uint64_t sector, const uint8_t* record, uint32_t clusterSize,
                           std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    // The shared reader is set only while Build scans the table; at other times each record is
    // taken alone.
    if (reader) reader->Add(sector, record);
    else AddNtfsRecord(volume, sector, record, clusterSize, clusterLimit, directories, files);
}

void NtfsParser::Build(CRecoverScanResult* result) {
    if (Cancelled() || !volume || !result) return;
    uint8_t boot[512];
    ReadOrZeroFill(volume, 0, boot, sizeof boot);
    uint64_t mftStart = 0;
    uint32_t clusterSize = 0;
    ParseNtfsBootSector(boot, &mftStart, &clusterSize, nullptr);
    if (clusterSize < 512) return;
    PartProperty* property = volume->GetProperty();
    clusterLimit = NtfsClusterLimit(NtfsBootTotalBytes(boot), property ? property->length : 0, clusterSize);
    uint32_t recordSize = NtfsRecordSizeOf(boot, clusterSize);

    FileDataList* runs = ReadMftRuns(volume, mftStart, clusterSize, clusterLimit, recordSize);
    if (!runs) {
        // $MFTMirr keeps a copy of the first records: a damaged record 0 is read from there.
        uint64_t mirror = ReadU64(boot + 0x38, true);
        // The boot sector gives the mirror as a cluster, while ReadMftRuns expects a sector. The
        // runs found this way still describe the main table, which is what gets scanned.
        if (mirror < clusterLimit)
            runs = ReadMftRuns(volume, mirror * (clusterSize / 512), clusterSize, clusterLimit, recordSize);
    }
    if (!runs) return;
    std::vector<uint8_t> buffer(ChunkSectors * 512, 0);

    ProgressStages stages;
    BuildProgressStages(&stages, 70, 98, 0);
    ProgressReporter reporter(&stages, sink);
    reporter.SetStage(0);

    uint64_t perCluster = clusterSize / 512;
    uint64_t total = 0;
    // The total is in sectors and includes holes, which is why the loop below adds them to done
    // even though it reads nothing for them.
    for (FileDataList* e = runs; e; e = e->next) total += e->length * perCluster;
    std::vector<FileNode*> directories;
    std::vector<FileNode*> files;
    NtfsRecordReader records(volume, clusterSize, clusterLimit, &directories, &files, recordSize);
    // The tree's nodes live in one arena that the result takes with the root.
    std::unique_ptr<NodeArena> arena(new NodeArena());
    records.SetArena(arena.get());
    // This points at a local object, so it must be cleared before Build returns.
    reader = &records;
    uint64_t done = 0;
    for (FileDataList* e = runs; e && !Cancelled(); e = e->next) {
        if (e->start == NtfsHoleCluster) {
            done += e->length * perCluster;
            continue;
        }
        uint64_t current = e->start * perCluster;
        uint64_t end = current + e->length * perCluster;
        while (current < end && !Cancelled()) {
            uint64_t count = end - current < ChunkSectors ? end - current : ChunkSectors;
            uint32_t bytes = static_cast<uint32_t>(count * 512);
            // A failed read must not leave the previous chunk's records to be listed again.
            ReadOrZeroFill(volume, current, buffer.data(), bytes);
            // A remainder shorter than a record is passed over: a run of 1536 bytes with 1024-byte
            // records yields one record and leaves 512 bytes.
            for (uint32_t k = 0; k + recordSize <= bytes && !Cancelled(); k += recordSize)
                AddRecord(current + k / 512, buffer.data() + k, clusterSize, &directories, &files);
            current += count;
            done += count;
            if (total) ReportProgress(done * 100.0 / total, &reporter);
        }
    }
    FileDataList::DeleteChain(&runs);
    // Held records become nodes only here, so without this call split files would be absent from
    // the tree.
    records.Finish();
    reader = nullptr;

    reporter.SetStage(1);
    FileNode* root = BuildTree(directories, files, RootRecord, &reporter, ReportProgress);
    PruneEmptyDirs(&root);
    // The arena is still owned by this function at this point, so leaving here frees the nodes.
    if (!root) return;
    root->directory = 1;
    root->volume = volume;
    NameRoot(FsNtfs, &root->name, static_cast<int32_t>(result->roots.size()));
    result->roots.push_back(root);
    // The root and its descendants live in the arena, so the result must own it, or they would
    // dangle when this function returns.
    result->AdoptArena(arena.release());
    reporter.SetStage(2);
    ReportProgress(100, &reporter);
}

// The parser lives only for this call; what remains is at most one new root in the result.
void RunNtfsParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result) {
    NtfsParser parser(volume, cancel, sink);
    parser.Build(result);
}
