#pragma once
// One row per file system: the type codes it owns and, for them, the probe that
// recognises its volumes, the volume class, the quick-scan tree reader and the
// deep scanner. The rows live beside each reader (engine/filesystems/<fs>/) and
// are listed in engine/filesystems/FileSystemTable.cpp; the engine's core only
// looks them up here.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "DeepParseFileSystem.h"
#include "DeepScanners.h"
#include "IRecover.h"

class File;

// The bytes of one volume as its probes read them: each range is read once
// however many probes look at it.
class VolumeProbe {
public:
    VolumeProbe(File* device, uint64_t offset) : device(device), offset(offset) {}

    // The count bytes at byte `at` of the volume, or null when they cannot be read.
    const uint8_t* Read(uint64_t at, uint32_t count);
    // True when the count bytes at `at` are readable and hold the n bytes of
    // `bytes` from their byte `where` on.
    bool Holds(uint64_t at, uint32_t count, size_t where, const void* bytes, size_t n);

private:
    File* device;
    uint64_t offset;
    std::map<std::pair<uint64_t, uint32_t>, std::vector<uint8_t>> reads;
    std::set<std::pair<uint64_t, uint32_t>> unreadable;
};

// One type code of a file system.
struct FileSystemCode {
    uint32_t code;
    // The printf pattern of the roots found with this code ("NTFS%d"); null names them "raw%d".
    const char* rootName;
    // An alias is opened with the row's volume class but is neither read by the
    // tree reader nor chooses the deep scanner.
    bool alias;
};

struct FileSystemDescriptor {
    const char* label;
    FileSystemCode codes[3];
    size_t codeCount;
    // True, with the code found, when the volume's own signature is there; null for none.
    bool (*probe)(VolumeProbe& volume, uint32_t* code);
    Partition* (*newVolume)(const PartProperty& property);
    // Appends at most one root to the result; null where quick scans read nothing.
    void (*readTree)(Partition* volume, const char* cancel, IRecoverSink* sink, CRecoverScanResult* result);
    // The deep scanner and its kind; null where the file system has none.
    DeepParseFileSystem* (*newDeepScanner)(Partition* volume, const char* cancel, IRecoverSink* sink);
    DeepScannerKind deepScannerKind;
    // The decoder of the compression units its files may be kept in
    // (CompressionUnitOf); null where there are none.
    bool (*decodeUnit)(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength, size_t* produced);

    const FileSystemCode* FindCode(uint32_t code) const;
};

// The rows, in the order the probes run and the deep scanners see each sector.
extern const FileSystemDescriptor* const FileSystemRows[];
extern const size_t FileSystemRowCount;

// The row that owns a type code, null for none.
const FileSystemDescriptor* FindFileSystem(uint32_t code);

// The code of the first row whose probe claims the volume; FsUnknown when none does.
uint32_t ProbeFileSystem(VolumeProbe& volume);

// The engine's plain volume class: it reads any descriptor's sectors. Dynamic-disk
// volumes and the volumes of loaded scan files are made with it.
Partition* NewPlainVolume();
Partition* NewPlainVolume(const PartProperty& property);
