#include "Recovery.h"

#include <cstring>
#include <vector>

#include "File.h"
#include "FileNode.h"
#include "IRecover.h"
#include "Partition.h"

namespace {

const uint32_t kSector = 512;
const uint32_t kChunk = 65536;
const uint32_t kSmallWindow = 1024;

// Reads count bytes at any byte position of a volume. Volumes read whole
// sectors, so data that starts or ends inside a sector is read through a
// sector-aligned block and copied out. A failed read leaves the part of the
// buffer it did not deliver as it was.
void ReadVolumeBytes(Partition* volume, uint64_t position, uint8_t* out, uint32_t count) {
    if (count == 0) return;
    uint32_t skip = static_cast<uint32_t>(position % kSector);
    if (skip == 0 && count % kSector == 0) {
        volume->ReadSectors(position / kSector, out, count, nullptr);
        return;
    }
    uint64_t span = (static_cast<uint64_t>(skip) + count + kSector - 1) / kSector * kSector;
    std::vector<uint8_t> block(static_cast<size_t>(span));
    uint32_t got = 0;
    volume->ReadSectors(position / kSector, block.data(), static_cast<uint32_t>(span), &got);
    if (got > span) got = static_cast<uint32_t>(span);
    if (got <= skip) return;
    uint32_t n = got - skip < count ? got - skip : count;
    std::memcpy(out, block.data() + skip, n);
}

// The bytes a file can hold on its volume: a size read from a damaged disk
// must not make the copy grow past the volume itself.
uint64_t SizeWithinVolume(FileNode* node) {
    uint64_t size = node->size;
    PartProperty* property = node->volume->GetProperty();
    if (!property || property->length == 0) return size;
    uint64_t room = property->length;
    if (!node->extents) room = node->dataOffset < room ? room - node->dataOffset : 0;
    return size < room ? size : room;
}

}  // namespace

void RecoverFoundFile(IRecover* engine, FileNode* node, const std::string* outputPath, const char* cancel,
                      IRecoverSink* sink) {
    if (!node || !outputPath) return;
    WindowsFile* output = OpenWindowsFile(*outputPath, true);
    if (!output) return;
    if (node->size == 0 || !node->volume) {
        output->Release();
        return;
    }
    uint64_t size = SizeWithinVolume(node);

    if (node->dataOffset % kSector != 0 && !node->extents && size < kSmallWindow) {
        // Data kept inside a record (resident data): read from its exact byte.
        uint8_t window[kSmallWindow];
        std::memset(window, 0, sizeof window);
        ReadVolumeBytes(node->volume, node->dataOffset, window, static_cast<uint32_t>(size));
        output->Write(window, static_cast<uint32_t>(size), nullptr);
        if (sink) sink->OnProgress(100.0);
        output->Release();
        return;
    }

    std::vector<uint8_t> buffer(kChunk);
    for (uint64_t position = 0; position < size && !(cancel && *cancel); position += kChunk) {
        if (sink) sink->OnProgress(static_cast<double>(position) * 100.0 / static_cast<double>(size));
        uint32_t chunk = size - position < kChunk ? static_cast<uint32_t>(size - position) : kChunk;
        // A read that fails leaves its part of the buffer untouched: clear it, so
        // the copy holds zeros there rather than the previous chunk's bytes.
        std::memset(buffer.data(), 0, kChunk);
        engine->ReadFileData(node, position, buffer.data(), kChunk);
        output->Write(buffer.data(), chunk, nullptr);
    }
    if (sink) sink->OnProgress(100.0);
    output->Release();
}

bool ReadFoundFileData(FileNode* node, uint64_t offset, void* buffer, uint32_t length) {
    if (offset % kSector != 0) return false;
    if (!node || !node->volume) return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    Partition* volume = node->volume;

    if (node->extents) {
        FileDataList* extent = nullptr;
        uint64_t within = 0;
        if (!node->extents->FindExtent(offset, &extent, &within)) return false;
        uint32_t done = 0;
        for (; extent && done < length; extent = extent->next, within = 0) {
            while (within < extent->length && done < length) {
                uint64_t n = extent->length - within;
                if (n > kChunk) n = kChunk;
                if (n > length - done) n = length - done;
                if (extent->start > UINT64_MAX - within) return true;
                // The extents of a sparse file's holes have no bytes on any volume.
                if (extent->start >= kZeroExtentStart)
                    std::memset(out + done, 0, static_cast<size_t>(n));
                else
                    ReadVolumeBytes(volume, extent->start + within, out + done, static_cast<uint32_t>(n));
                done += static_cast<uint32_t>(n);
                within += n;
            }
        }
        // Extents that end before the file does leave bytes that no volume holds
        // (a deleted file whose clusters live files took): the read is incomplete.
        if (done < length && offset + done < node->size) return false;
        return true;
    }

    if (node->dataOffset > UINT64_MAX - length || offset > UINT64_MAX - node->dataOffset - length) return false;
    uint64_t start = offset + node->dataOffset;
    for (uint32_t done = 0; done < length;) {
        uint32_t n = length - done < kChunk ? length - done : kChunk;
        ReadVolumeBytes(volume, start + done, out + done, n);
        done += n;
    }
    return true;
}
