#pragma once
// Shared by the signature carving tests: a volume over bytes in memory, a scan
// fed the way the deep-scan drivers feed it, and lookups in the raw tree.

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "varnis/Partition.h"
#include "ScanHelpers.h"
#include "TestSupport.h"
#include "carving/RawDeepScan.h"

namespace carving {

// A volume over a byte image; it remembers the furthest byte any read asked for.
class MemoryVolume : public Partition {
public:
    explicit MemoryVolume(std::vector<uint8_t> bytes) : bytes(std::move(bytes)), furthestRead(0), reads(0) {
        property.length = this->bytes.size();
        property.type = 14;
    }
    PartProperty* GetProperty() override { return &property; }
    bool ReadSectors(uint64_t first, void* buffer, uint32_t count, uint32_t* got) override {
        ++reads;
        uint64_t at = first * 512;
        if (at + count > furthestRead) furthestRead = at + count;
        if (got) *got = 0;
        if (at >= bytes.size()) return false;
        uint64_t n = bytes.size() - at < count ? bytes.size() - at : count;
        std::memcpy(buffer, bytes.data() + at, n);
        if (got) *got = static_cast<uint32_t>(n);
        return n == count;
    }

    std::vector<uint8_t> bytes;
    PartProperty property;
    uint64_t furthestRead;
    uint64_t reads;
};

inline RawTypeSettings Enable(std::initializer_list<std::pair<int32_t, uint64_t>> ids) {
    RawTypeSettings settings;
    for (const auto& id : ids) settings[id.first] = RawTypeSetting{true, id.second};
    return settings;
}

// Every sector of the image in ascending order, each with the next one readable
// behind it (zeros after the last), then the tree. True when a root was added.
inline bool Carve(Partition* volume, const std::vector<uint8_t>& image, const RawTypeSettings& settings,
                  CRecoverScanResult* result, const char* cancel = nullptr, ProgressCallback progress = nullptr,
                  void* user = nullptr) {
    RawDeepScan scan(&settings, volume, cancel, nullptr);
    std::vector<uint8_t> padded(image);
    padded.resize((image.size() + 511) / 512 * 512 + 512, 0);
    for (uint64_t s = 0; s * 512 < image.size(); ++s) scan.ParseSector(s, padded.data() + s * 512);
    return scan.BuildResult(result, progress, user);
}

inline std::string NameOf(const FileNode* node) {
    return std::string(reinterpret_cast<const char*>(node->name.bytes), node->name.length);
}

inline std::vector<FileNode*> Children(const FileNode* node) {
    std::vector<FileNode*> children;
    for (FileNode* c = node ? node->firstChild : nullptr; c; c = c->nextSibling) children.push_back(c);
    return children;
}

inline std::vector<std::string> ChildNames(const FileNode* node) {
    std::vector<std::string> names;
    for (FileNode* c : Children(node)) names.push_back(NameOf(c));
    return names;
}

inline FileNode* Child(const FileNode* node, const std::string& name) {
    for (FileNode* c : Children(node))
        if (NameOf(c) == name) return c;
    return nullptr;
}

// The bytes of a carved file, read through its volume.
inline std::vector<uint8_t> CarvedBytes(FileNode* node) {
    std::vector<uint8_t> bytes((node->size + 511) / 512 * 512);
    if (!bytes.empty()) node->volume->ReadSectors(node->dataOffset / 512, bytes.data(), bytes.size(), nullptr);
    bytes.resize(node->size);
    return bytes;
}

struct Carved {
    std::string folder;
    std::string name;
    uint64_t offset;
    uint64_t size;
};

// The carved files of the raw tree, folder by folder.
inline std::vector<Carved> Flatten(const FileNode* root) {
    std::vector<Carved> all;
    for (FileNode* folder : Children(root))
        for (FileNode* file : Children(folder)) all.push_back({NameOf(folder), NameOf(file), file->dataOffset, file->size});
    return all;
}

inline std::vector<Carved> CarveImage(const std::vector<uint8_t>& image, const RawTypeSettings& settings,
                                      uint64_t* furthestRead = nullptr, const char* cancel = nullptr) {
    MemoryVolume volume(image);
    CRecoverScanResult result(nullptr, nullptr);
    std::vector<Carved> all;
    if (Carve(&volume, image, settings, &result, cancel)) all = Flatten(result.roots[0]);
    if (furthestRead) *furthestRead = volume.furthestRead;
    return all;
}

inline std::string Describe(const std::vector<Carved>& all) {
    std::ostringstream s;
    for (const Carved& c : all) s << c.folder << "/" << c.name << " @" << c.offset << " +" << c.size << "; ";
    return s.str();
}

// A sample laid into a fixture image: "name type offset size" per line of its layout file.
struct Placed {
    std::string name;
    int32_t type;
    uint64_t offset;
    uint64_t size;
};

inline std::vector<Placed> ReadPlaced(const std::string& layoutFixture) {
    std::vector<uint8_t> text = testsupport::ReadWholeFile(testsupport::FixturePath(layoutFixture));
    std::istringstream in(std::string(text.begin(), text.end()));
    std::vector<Placed> out;
    Placed p;
    while (in >> p.name >> p.type >> p.offset >> p.size) out.push_back(p);
    return out;
}

// One image scanned for signatures through the engine by both deep-scan drivers:
// the device scan of the image and the threaded scan of it opened as a volume.
// Everything the engine handed out is released with the object.
struct BothDrivers {
    BothDrivers(std::string imagePath, RawTypeSettings settings) : device(nullptr), threaded(nullptr), volume(nullptr) {
        engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(CreateObject("")));
        if (!engine) return;
        FileSystemTypeSet types;
        engine->AdvanceScanDevice(&imagePath, &device, ScanModeSignatures, &types, &settings, nullptr, nullptr);
        volume = engine->OpenPartition(&imagePath);
        if (volume) engine->AdvanceScan(volume, &threaded, ScanModeSignatures, &types, &settings, false, nullptr, nullptr);
    }
    ~BothDrivers() {
        // The engine keeps the volumes it hands out alive; the test frees them itself.
        Partition* deviceVolume = device && !device->roots.empty() ? device->roots[0]->volume : nullptr;
        if (device) device->Release();
        if (threaded) threaded->Release();
        if (deviceVolume) deviceVolume->Release();
        if (volume) volume->Release();
        if (engine) engine->Release();
    }
    // Both scans ran and each added one raw tree.
    bool Ran() const { return device && threaded && device->roots.size() == 1 && threaded->roots.size() == 1; }

    IRecover* engine;
    CRecoverScanResult* device;
    CRecoverScanResult* threaded;
    Partition* volume;

private:
    BothDrivers(const BothDrivers&);
    BothDrivers& operator=(const BothDrivers&);
};

}  // namespace carving
