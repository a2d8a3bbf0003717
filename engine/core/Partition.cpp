/*
 * Gives volumes their sector access. The Partition base answers with failure or nothing, while
 * CommonPartition opens the files its property names and turns sector numbers into byte positions.
 * An ordinary volume reads from one device, a dynamic one from its member disks through
 * ReadMultiDisk.
 */
#include "Partition.h"

#include <mutex>
#include <vector>

#include "File.h"
#include "FileNode.h"
#include "IRecover.h"
#include "KVArchive.h"

// The list is allocated once and never freed, so it outlasts static destruction at exit. The lock
// lets several threads add volumes at once.
void KeepVolumeAlive(Partition* volume) {
    static std::mutex lock;
    static std::vector<Partition*>* alive = new std::vector<Partition*>();
    std::lock_guard<std::mutex> hold(lock);
    alive->push_back(volume);
}

// Adds the volume's full sector range to free, counting a partial last sector: 1300 bytes give 2 +
// 1 = 3 sectors.
void ListWholeVolume(Partition* volume, SectionDatas* free) {
    PartProperty* property = volume ? volume->GetProperty() : nullptr;
    if (!property || !free) return;
    // Volumes of 2 TiB and more hold 2^32 sectors or more: AddRange64 splits them.
    free->AddRange64(0, property->length / 512 + (property->length % 512 ? 1 : 0));
}

void Partition::Serialize(KVArchive&) {}
PartProperty* Partition::GetProperty() { return nullptr; }
uint32_t Partition::GetFileSystemType() { return FsUnknown; }
bool Partition::Read(void*, uint32_t, uint32_t*) { return false; }
bool Partition::ReadSectors(uint64_t, void*, uint32_t, uint32_t*) { return false; }
bool Partition::GetFreeSections(SectionDatas**, void*, ProgressCallback) { return false; }

CommonPartition::CommonPartition() : device(nullptr) {}

CommonPartition::CommonPartition(const PartProperty& p) : property(p), device(nullptr) { OpenDevices(); }

CommonPartition::~CommonPartition() { CloseDevices(); }

void CommonPartition::CloseDevices() {
    for (auto& d : diskFiles)
        if (d.second) d.second->Release();
    diskFiles.clear();
    if (device) device->Release();
    device = nullptr;
}

void CommonPartition::OpenDevices() {
    CloseDevices();
    if (property.kind == PartitionKindDynamic) {
        // A member that fails to open keeps a null entry; ReadMultiDisk then reports failure but
        // still reads the pieces on the other disks.
        for (auto& d : property.dynamic.disks) diskFiles[d.first] = OpenWindowsFile(d.second, false);
    } else {
        device = OpenWindowsFile(property.path, false);
    }
}

void CommonPartition::Serialize(KVArchive& ar) {
    property.Serialize(ar);
    // Loading may have replaced the paths, so the files have to be opened anew.
    if (ar.IsLoading()) OpenDevices();
}

PartProperty* CommonPartition::GetProperty() { return &property; }
uint32_t CommonPartition::GetFileSystemType() { return property.type; }
uint32_t CommonPartition::GetKind() { return property.kind; }

// count is in bytes, while firstSector counts 512-byte sectors from the start of the volume.
bool CommonPartition::ReadSectors(uint64_t firstSector, void* buffer, uint32_t count, uint32_t* got) {
    // A sector number read from a damaged disk must not wrap round to bytes
    // before the volume or to another place of the device.
    if (firstSector > (UINT64_MAX - property.start) / 512) {
        if (got) *got = 0;
        return false;
    }
    uint64_t position = property.start + firstSector * 512;
    // ReadMultiDisk takes the position as an offset within the volume, so property.start must be 0
    // for sector 0 to be the volume's first byte.
    if (property.kind == PartitionKindDynamic) return ReadMultiDisk(position, buffer, count, got);
    if (!device) {
        if (got) *got = 0;
        return false;
    }
    return device->ReadAt(position, buffer, count, got);
}

bool CommonPartition::SeekSector(uint64_t sector) {
    if (property.kind != PartitionKindDynamic && device) device->Seek(property.start + sector * 512);
    return true;
}

bool CommonPartition::Read(void* buffer, uint32_t count, uint32_t* got) {
    if (property.kind != PartitionKindDynamic && device) device->Read(buffer, count, got);
    return true;
}

bool CommonPartition::SetName(const std::string& text) {
    property.name = text;
    return true;
}

bool CommonPartition::GetName(std::string* out) {
    if (out) *out = property.name;
    return true;
}
