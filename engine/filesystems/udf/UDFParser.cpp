/*
 * Walks a UDF volume from its anchor block through the volume descriptors and file sets down to
 * the directories, and builds a tree of found nodes for each logical volume that yields any. Build
 * must collect the partitions and logical volumes first, because PartitionStart needs them to turn
 * block addresses into positions. BuildVolumeTrees then sets current to one logical volume at a
 * time and works through a stack of directories, to which ReadDirectory adds the subdirectories it
 * meets. Block positions are in bytes and are divided by 512 for the sector reads.
 */
#include "UDFParser.h"

#include <algorithm>
#include <cstring>

#include "../FileSystems.h"
#include "ScanHelpers.h"
#include "SectorReads.h"

namespace {

// One block is four 512-byte sectors, hence the factor 4 when a block number becomes a sector.
const uint32_t kBlock = 2048;
// Bounds for damaged or hostile images: descriptor sequences, file-set chains,
// continuation chains and the directory data read in one scan.
const uint32_t kMaxSequenceBlocks = 256;
const uint32_t kMaxFileSets = 64;
const uint32_t kMaxContinuations = 64;
const uint64_t kMaxDirectoryBytes = 16ull << 20;
const uint64_t kMaxTotalBytes = 256ull << 20;

}  // namespace

UDFParser::UDFParser(Partition* volume, const char* cancel, IRecoverSink* sink)
    : sink(sink), volume(volume), cancel(cancel), current(nullptr), bytesRead(0) {}

bool UDFParser::Build(CRecoverScanResult* result) {
    uint8_t block[kBlock];
    // Sector 1024 is block 256, where UDF keeps an anchor; its bytes 16 to 23 give the length and
    // location of the main descriptor sequence.
    ReadOrZeroFill(volume, 1024, block, kBlock);
    uint32_t length = ReadU32(block + 16, true);
    uint32_t location = ReadU32(block + 20, true);
    uint32_t count = std::min(length / kBlock, kMaxSequenceBlocks);
    for (uint32_t i = 0; i < count; ++i) {
        ReadOrZeroFill(volume, (static_cast<uint64_t>(location) + i) * 4, block, kBlock);
        uint16_t tag = ReadU16(block, true);
        // A block that was zero-filled ends the sequence here too.
        if (tag == 0) break;
        if (tag == UdfTagPartition) {
            UdfPartitionInfo info;
            ParseUdfPartitionDescriptor(block, &info);
            // A later descriptor with the same partition number replaces the earlier one.
            partitions[info.number] = info;
        } else if (tag == UdfTagLogicalVolume) {
            UdfLogicalVolumeInfo info;
            ParseUdfLogicalVolumeDescriptor(block, &info);
            logicalVolumes.push_back(info);
        }
    }
    BuildVolumeTrees(result);
    return true;
}

// An address's partition reference names a partition map of the logical volume,
// which names the partition; a volume without type-1 maps uses it as the number.
bool UDFParser::PartitionStart(uint16_t reference, uint64_t* start) {
    uint16_t number = reference;
    // With partition maps {5}, reference 0 means partition 5, while reference 1 lies past the list
    // and is used as number 1.
    if (current && reference < current->partitionNumbers.size()) number = current->partitionNumbers[reference];
    auto it = partitions.find(number);
    if (it == partitions.end()) return false;
    *start = it->second.start;
    return true;
}

void UDFParser::BuildVolumeTrees(CRecoverScanResult* result) {
    for (const UdfLogicalVolumeInfo& lv : logicalVolumes) {
        // Points into logicalVolumes, so that vector must not grow during this loop.
        // PartitionStart reads it for every address resolved below.
        current = &lv;
        // Directories are tracked per logical volume, while bytesRead runs on, so the volumes
        // share one read budget.
        visited.clear();
        std::vector<FileNode*> directories, files;
        std::vector<UdfExtent> roots;
        UdfExtent fileSet = lv.fileSet;
        std::set<uint64_t> seenFileSets;
        uint64_t start = 0;
        // The limit is tested between extents, and one extent can add up to 64 roots, so the list
        // may end somewhat above kMaxFileSets.
        while (roots.size() < kMaxFileSets && PartitionStart(fileSet.partitionReference, &start)) {
            // A chain of file sets that leads back to an earlier one stops here.
            if (!seenFileSets.insert(BlockPosition(start, fileSet.location)).second) break;
            UdfExtent next{0, 0, 0, 0};
            uint32_t blocks = static_cast<uint32_t>(std::min<uint64_t>(fileSet.length / kBlock, kMaxFileSets));
            for (uint32_t j = 0; j < blocks; ++j) {
                uint8_t block[kBlock];
                ReadOrZeroFill(volume, BlockPosition(start, fileSet.location + j) / 512, block, kBlock);
                if (ReadU16(block, true) != UdfTagFileSet) break;
                UdfExtent root{0, 0, 0, 0};
                DecodeUdfLongAd(block + 400, &root);
                roots.push_back(root);
                UdfExtent link{0, 0, 0, 0};
                DecodeUdfLongAd(block + 448, &link);
                // When several blocks of the extent carry a link, the last one is followed.
                if (link.length != 0) next = link;
            }
            if (next.length == 0) break;
            fileSet = next;
        }

        std::vector<Directory> pending;
        for (const UdfExtent& icb : roots) {
            Directory root;
            // Entries directly inside a root get parentId 0, the same value BuildTree is given
            // below; the roots of one volume therefore share one tree.
            root.id = 0;
            if (ReadFileEntry(icb, &root.data, &root.entryPosition)) pending.push_back(root);
        }
        // The stack is popped from its end, so reversing makes the first root the first one read.
        std::reverse(pending.begin(), pending.end());
        while (!pending.empty()) {
            Directory dir = pending.back();
            pending.pop_back();
            ReadDirectory(dir, &pending, &directories, &files);
        }

        FileNode* tree = BuildTree(directories, files, 0, nullptr, nullptr);
        PruneEmptyDirs(&tree);
        if (!tree) continue;
        tree->directory = 1;
        tree->volume = volume;
        // The index is taken before the push, so the first root in the result is numbered 0.
        NameRoot(FsUdf, &tree->name, static_cast<int32_t>(result->roots.size()));
        result->roots.push_back(tree);
    }
    current = nullptr;
}

// Fills out and entryPosition from the entry that icb points at. The position is set before the
// tag is checked, so it can be valid although the result is false; with an unknown partition it is
// left untouched.
bool UDFParser::ReadFileEntry(const UdfExtent& icb, UdfEntryData* out, uint64_t* entryPosition) {
    *out = UdfEntryData();
    uint64_t start = 0;
    if (!PartitionStart(icb.partitionReference, &start)) return false;
    uint8_t block[kBlock];
    *entryPosition = BlockPosition(start, icb.location);
    ReadOrZeroFill(volume, *entryPosition / 512, block, kBlock);
    uint16_t tag = ReadU16(block, true);
    if (tag != UdfTagFileEntry && tag != UdfTagExtendedFileEntry) return false;
    ReadUdfAllocationDescriptors(block, kBlock, icb.partitionReference, out);
    // The low three bits tell which form the allocation descriptors have. Continuation blocks do
    // not repeat it, so it is passed along to them.
    uint16_t kind = ReadU16(block + 34, true) & 7;
    // Long lists continue in allocation extent descriptors.
    for (uint32_t n = 0; n < kMaxContinuations && out->continuation.length != 0; ++n) {
        uint64_t at = 0;
        // An unresolvable continuation ends the list, and the extents gathered so far are kept.
        if (!PartitionStart(out->continuation.partitionReference, &at)) break;
        uint8_t more[kBlock];
        ReadOrZeroFill(volume, BlockPosition(at, out->continuation.location) / 512, more, kBlock);
        ReadUdfAllocationExtent(more, kBlock, kind, out->continuation.partitionReference, out);
    }
    return out->valid;
}

bool UDFParser::ReadDirectoryData(const Directory& dir, std::vector<uint8_t>* bytes) {
    bytes->clear();
    uint64_t size = std::min(dir.data.size, kMaxDirectoryBytes);
    // The capped size is charged before reading, whatever the extents then deliver. Sixteen
    // directories of 16 MiB use up the 256 MiB budget, and a further non-empty one is refused.
    if (bytesRead + size > kMaxTotalBytes) return false;
    bytesRead += size;
    if (dir.data.embedded) {
        uint8_t block[kBlock];
        ReadOrZeroFill(volume, dir.entryPosition / 512, block, kBlock);
        // Embedded data cannot run past the entry's own block.
        uint64_t end = std::min<uint64_t>(dir.data.embeddedOffset + size, kBlock);
        bytes->assign(block + dir.data.embeddedOffset, block + end);
        return true;
    }
    for (const UdfExtent& e : dir.data.extents) {
        if (bytes->size() >= size) break;
        uint64_t start = 0;
        if (!PartitionStart(e.partitionReference, &start)) break;
        uint64_t want = std::min<uint64_t>(e.length, size - bytes->size());
        // Reads cover whole sectors and the surplus is trimmed afterwards, so that the next
        // extent's bytes follow on directly: 700 wanted bytes read 1024 and keep 700.
        uint64_t rounded = (want + 511) / 512 * 512;
        size_t at = bytes->size();
        bytes->resize(at + rounded, 0);
        ReadOrZeroFill(volume, BlockPosition(start, e.location) / 512, bytes->data() + at,
                       static_cast<uint32_t>(rounded));
        bytes->resize(at + want);
    }
    return true;
}

// Builds a node from a file identifier and its entry's data. It does not check fid's bounds;
// ReadDirectory has made sure that the name and the bytes before it lie inside the directory data.
FileNode* UDFParser::MakeNode(uint64_t parentId, const uint8_t* fid, uint32_t fidLength, const UdfEntryData& data,
                              uint64_t entryPosition, uint64_t* id) {
    uint8_t nameLength = fid[19];
    uint16_t useLength = ReadU16(fid + 36, true);
    std::vector<uint8_t> name;
    DecodeUdfDString(fid + 38 + useLength, nameLength, &name);
    FileNode* node = new FileNode();
    node->parentId = parentId;
    // A node is known by the block where its data starts as seen from the volume;
    // data kept inside the entry is known by the entry's own block.
    if (!data.extents.empty()) {
        uint64_t start = 0;
        PartitionStart(data.extents.back().partitionReference, &start);
        *id = start + data.extents.back().location;
    } else if (entryPosition != 0) {
        *id = entryPosition / kBlock;
    } else {
        *id = unreadableIds++;  // an entry that could not be read links nothing
    }
    node->id = *id;
    node->deleted = (fid[18] & 0x04) ? 1 : 0;
    node->directory = (fid[18] & 0x02) ? 1 : 0;
    node->volume = volume;
    uint32_t keep = std::min<uint32_t>(nameLength, static_cast<uint32_t>(name.size()));
    node->name.Append(name.data(), keep);
    // The first byte of a UDF name is its compression ID; 8 means one byte per character.
    node->name.narrow = (nameLength > 0 && fid[38 + useLength] == 8) ? 1 : 0;
    if (!node->directory) {
        node->size = data.size;
        if (data.embedded) {
            node->dataOffset = entryPosition + data.embeddedOffset;
        } else {
            // Extents are cut to the file's size: 5000 bytes over two extents of 4096 become
            // lengths 4096 and 904.
            uint64_t remaining = data.size;
            FileDataList** tail = &node->extents;
            for (const UdfExtent& e : data.extents) {
                if (remaining == 0) break;
                uint64_t start = 0;
                if (!PartitionStart(e.partitionReference, &start)) break;
                uint64_t length = std::min(e.length, remaining);
                *tail = new FileDataList(BlockPosition(start, e.location), length);
                tail = &(*tail)->next;
                remaining -= length;
            }
            // A file in one piece is described by dataOffset alone, so a chain is left only where
            // there are two or more extents. The start must be copied before the chain is deleted.
            if (node->extents && !node->extents->next) {
                node->dataOffset = node->extents->start;
                FileDataList::DeleteChain(&node->extents);
            }
        }
    }
    (void)fidLength;
    return node;
}

void UDFParser::ReadDirectory(const Directory& dir, std::vector<Directory>* pending,
                              std::vector<FileNode*>* directories, std::vector<FileNode*>* files) {
    // Every directory is read once, whatever points back at it.
    if (!visited.insert(dir.entryPosition).second) return;
    std::vector<uint8_t> bytes;
    if (!ReadDirectoryData(dir, &bytes)) return;
    std::vector<Directory> subdirectories;
    uint64_t position = 0;
    // 38 bytes is the fixed part of a file identifier, ahead of the implementation use and the
    // name.
    while (position + 38 <= bytes.size()) {
        const uint8_t* d = bytes.data() + position;
        uint16_t tag = ReadU16(d, true);
        if (tag == 0) break;
        uint64_t length = UdfDescriptorLength(d);
        if (tag == UdfTagFileIdentifier) {
            uint8_t nameLength = d[19];
            uint16_t useLength = ReadU16(d + 36, true);
            // Checked before MakeNode reads the name. An identifier that overruns the data ends
            // the directory, and the nodes already made stay.
            if (38 + static_cast<uint64_t>(useLength) + nameLength > bytes.size() - position) break;
            // The entry for the parent directory has no name and is passed over here.
            if (nameLength != 0 && useLength < kBlock) {
                UdfExtent icb{0, 0, 0, 0};
                DecodeUdfLongAd(d + 20, &icb);
                Directory child;
                // Stays 0 when the entry's partition is unknown; MakeNode then takes an id from
                // unreadableIds.
                child.entryPosition = 0;
                bool haveEntry = ReadFileEntry(icb, &child.data, &child.entryPosition);
                uint64_t id = 0;
                // The node is made even if the entry could not be read, since its name and flags
                // come from the identifier.
                FileNode* node = MakeNode(dir.id, d, static_cast<uint32_t>(length), child.data, child.entryPosition, &id);
                if (node->directory) {
                    directories->push_back(node);
                    child.id = id;
                    // A directory without a readable entry is still listed, but there is nothing
                    // to descend into.
                    if (haveEntry) subdirectories.push_back(child);
                } else if (AcceptFoundFile(&node)) {
                    files->push_back(node);
                }
            }
        }
        position += length;
    }
    // Pushed last to first, so that A is popped before B when the directory lists A, B: depth
    // first, in directory order.
    for (size_t i = subdirectories.size(); i-- > 0;) pending->push_back(subdirectories[i]);
}

void RunUDFParser(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result) {
    UDFParser parser(volume, cancel, sink);
    parser.Build(result);
}
