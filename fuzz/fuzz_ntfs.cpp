// Decodes arbitrary bytes as NTFS file records, and as the nodes the readers make of them.
#include <cstring>
#include <vector>

#include "varnis/FileNode.h"
#include "filesystems/ntfs/NTFSFileRecord.h"
#include "filesystems/ntfs/NtfsParser.h"
#include "filesystems/ntfs/NtfsPartition.h"

// Cuts the input into record-sized pieces and runs each through the record parser, the node
// builder, the parser again at the larger record size, and the boot sector reader. Empty input
// still gets one pass, over a record that is zero except for its signature.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t offset = 0; offset < size || offset == 0; offset += NtfsRecordSize) {
        uint8_t bytes[NtfsRecordSize];
        std::memset(bytes, 0, sizeof bytes);
        // The last piece may be short and keeps zeros after it: 1500 bytes make one full record of
        // 1024 and one holding 476.
        size_t n = size - offset < NtfsRecordSize ? size - offset : NtfsRecordSize;
        if (n) std::memcpy(bytes, data + offset, n);
        // Every input reads as a record.
        std::memcpy(bytes, "FILE", 4);

        NTFSFileRecord record(bytes);
        record.Parse(NtfsReaderMask);
        uint8_t name[600];
        record.GetFileName(name, sizeof name);
        record.GetFileNameLength();
        record.GetParentReference();
        record.GetDataSize();
        uint64_t m, c, a;
        record.GetTimes(&m, &c, &a);
        record.GetResidentDataOffset();
        record.IsSparse();
        // The caller frees the returned chain; the size test keeps empty input from being read.
        FileDataList* runs = record.GetDataRuns(size ? data[0] * 1000u : 0);
        FileDataList::DeleteChain(&runs);
        // 0x80 is the NTFS $DATA type, which a file with alternate streams has more than once.
        for (AttrBase* attribute = record.GetFirstAttribute(0x80); attribute;
             attribute = record.GetNextAttribute(0x80)) {
            attribute->GetName(name, sizeof name);
            attribute->GetDataSize(&m);
        }

        std::vector<FileNode*> directories, files;
        AddNtfsRecord(nullptr, 100, bytes, 4096, 0, &directories, &files);
        for (FileNode* node : directories) node->Release();
        for (FileNode* node : files) node->Release();
        // The same bytes as the first quarter of a 4096-byte record.
        std::vector<uint8_t> large(NtfsMaxRecordSize, 0);
        std::memcpy(large.data(), bytes, sizeof bytes);
        NTFSFileRecord wide(large.data(), NtfsMaxRecordSize);
        wide.Parse(NtfsReaderMask);
        wide.GetFileNameLength();
        runs = wide.GetDataRuns();
        FileDataList::DeleteChain(&runs);
        uint64_t mftStart, total;
        uint32_t clusterSize;
        // Reads the same buffer, so the sector starts with the signature written above, not with
        // input.
        ParseNtfsBootSector(bytes, &mftStart, &clusterSize, &total);
        if (offset >= size) break;
    }
    return 0;
}
