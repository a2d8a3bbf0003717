#pragma once
// The common base of the signature recognisers, the raw types by id, and the
// bounded walk that the recognisers which follow a file's structure share.

#include <cstdint>
#include <string>
#include <vector>

#include "../core/DeepParseFileSystem.h"
#include "RawFileType.h"
#include "RawRecognisers.h"

class FileNode;
class Partition;

// The raw type of an id, from its recogniser's row; null for an id outside 0 to 61.
const RawTypeInfo* FindRawType(int32_t id);

// A file followed while its sectors pass by (recognisers that walk during the scan).
struct RawOpenHit {
    RawOpenHit();
    void Clear();
    void Open(uint64_t sector);

    uint8_t active;
    uint64_t position;
    uint64_t next;
    uint64_t firstSector;
    std::string extension;
};

// The sectors a volume holds and its length in bytes; both all ones when the
// volume does not say (then nothing is bounded by it).
struct RawVolumeBounds {
    explicit RawVolumeBounds(Partition* volume);
    // The size of a carved file from byte offset on, cut at the volume's end.
    uint64_t Clamp(uint64_t offset, uint64_t size) const;

    uint64_t sectors;
    uint64_t bytes;
};

// Reads count sectors from first on into buffer, cleared first: sectors past
// the volume's end are not asked for and read as zeros, and so do sectors that
// cannot be read (counted by ReadOrZeroFill).
void ReadRawSectors(Partition* volume, const RawVolumeBounds& bounds, uint64_t first, uint8_t* buffer,
                    uint32_t count);

// The walk of one hit: from byte 0 of its first sector up to its limit sector.
// The walk reads one sector, or the sector and the one after it, whenever its
// position enters a sector other than the one it holds; it never reads past the
// volume's last sector (the bytes there read as zero).
class RawWalk {
public:
    RawWalk(Partition* volume, const RawVolumeBounds& bounds, uint64_t start, uint64_t limit,
            uint32_t sectorsPerRead, uint64_t maximumSize, const char* cancel);

    // The tests before every step: past the maximum size, cancelled, or in a sector beyond the limit.
    bool Stopped() const { return position > maximumSize || Cancelled() || Beyond(); }
    bool Cancelled() const { return CancelRequested(cancel); }
    bool Beyond() const { return position / 512 > limit - start; }
    // The bytes from the position on: at least 512 - position % 512 of them, and
    // 512 more when the walk reads sector pairs.
    const uint8_t* Here();

    uint64_t start;
    uint64_t limit;
    uint64_t position;

private:
    void Load(uint64_t sector);

    Partition* volume;
    const RawVolumeBounds& bounds;
    uint32_t sectorsPerRead;
    uint64_t maximumSize;
    const char* cancel;
    uint64_t cached;
    bool loaded;
    uint8_t buffer[1024];
};

// A trailer searched for in sector bytes as they pass by (an end marker, a
// closing tag): the pattern with its failure table, built once.
class RawTrailer {
public:
    RawTrailer() {}
    explicit RawTrailer(const std::string& pattern) { Set(pattern); }
    void Set(const std::string& pattern);
    // The offset of the first occurrence in the bytes, or -1.
    int32_t Find(const uint8_t* data, int32_t length) const;
    int32_t Length() const { return static_cast<int32_t>(pattern.size()); }

private:
    std::string pattern;
    std::vector<int32_t> table;
};

// A byte that a sector where a file of the type begins holds at an offset:
// the scan offers a resting recogniser only the sectors that hold one of its keys.
struct RawStartKey {
    uint16_t offset;
    uint8_t value;
};
typedef std::vector<RawStartKey> RawStartKeys;

// A format's walk of one hit: whether the file is kept; its size is the walk's position.
typedef bool (*RawWalkFunction)(RawWalk& walk);

class RawFile {
public:
    explicit RawFile(uint64_t maximumSize);
    virtual ~RawFile();
    virtual void Reserved1(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
    // Whether a file of this type begins in this sector (512 bytes).
    virtual bool CheckSignature(const uint8_t* sector);
    virtual void Reserved3();
    // Every sector of the scan in ascending order; the 512 bytes behind it are readable too.
    // Records the sector as a hit when its signature is there.
    virtual void OnSector(uint64_t sector, const uint8_t* data);
    // Appends this recogniser's folders of carved files; called once, after the last sector.
    virtual void BuildResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out);

    // Every sector where CheckSignature (or the recogniser's own start test)
    // holds has at least one of these bytes; none: the scan offers every sector.
    virtual RawStartKeys StartKeys() const { return RawStartKeys(); }
    // False while OnSector acts on sectors that start no file (it follows one
    // across sectors); while true, a sector that holds no start key changes nothing.
    virtual bool Idle() const { return true; }

    std::vector<uint64_t> hits;
    uint64_t maximumSize;
    uint64_t sectorMark;
    RawOpenHit openHit;

protected:
    // The size of a file whose length the recogniser does not determine.
    uint64_t FixedSizeLow() const { return static_cast<uint32_t>(maximumSize); }
    uint64_t FixedSizeWhole() const { return maximumSize; }

    // One folder of the type holding a file of the given size at every hit, cut at
    // the volume's end (a practically unlimited maximum would otherwise make a
    // file that no copy ever finishes) and at the next hit; with a cancel byte, a
    // set byte ends the folder early.
    void BuildFixedSizeResult(Partition* volume, std::vector<FileNode*>* out, int32_t type, uint64_t size,
                              const char* cancel = nullptr);
    // One folder of the type holding, per hit in order, the file whose size sizeOf
    // reads from the hit's header sector (read back from the volume); a size of 0
    // or above the maximum gives no file, its number is not reused.
    void BuildHeaderSizedResult(Partition* volume, std::vector<FileNode*>* out, int32_t type,
                                uint64_t (*sizeOf)(const uint8_t* sector));
    // One folder of the type holding the file that walk finds at each hit, in hit
    // order; the walk of a hit may reach the next hit's first sector.
    void BuildWalkedResult(Partition* volume, const char* cancel, std::vector<FileNode*>* out, int32_t type,
                           uint32_t sectorsPerRead, RawWalkFunction walk);

private:
    RawFile(const RawFile&);
    RawFile& operator=(const RawFile&);
};

// Files filtered as they are found, numbered by those kept, and filed in the
// type's folder at the end (the recognisers that ask the sink while scanning).
class RawFoundFiles {
public:
    RawFoundFiles() {}
    ~RawFoundFiles();
    // Makes the next file of the type and offers it to the filter; true when kept.
    bool Offer(int32_t type, uint64_t offset, uint64_t size);
    // One folder of the type with every kept file, its size cut at the volume's end.
    void HandOut(Partition* volume, int32_t type, std::vector<FileNode*>* out);

    std::vector<FileNode*> nodes;

private:
    RawFoundFiles(const RawFoundFiles&);
    RawFoundFiles& operator=(const RawFoundFiles&);
};

// A carved file named "RawFile<number>.<extension>" of the type, not yet filtered.
FileNode* MakeRawNode(int32_t type, uint32_t number, uint64_t offset, uint64_t size, Partition* volume);

// Files carved files under their folder in the order they are offered.
class RawFolder {
public:
    explicit RawFolder(int32_t type);
    ~RawFolder();
    // Names the file "RawFile<number>.<extension>", offers it to the found-file
    // filter and, when kept, makes it the folder's last child.
    void Offer(Partition* volume, uint32_t number, uint64_t offset, uint64_t size);
    // Makes the file the folder's last child without asking the filter again
    // (files filtered when they were found).
    void Adopt(FileNode* node, Partition* volume);
    // Hands the folder to the list, also when it kept nothing.
    void HandOut(std::vector<FileNode*>* out);

private:
    const RawTypeInfo* info;
    FileNode* folder;
    FileNode* last;

    RawFolder(const RawFolder&);
    RawFolder& operator=(const RawFolder&);
};
