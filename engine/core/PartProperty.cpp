/*
 * Moves the description of a volume in and out of a KVArchive as a plain run of fields.
 * PartProperty handles its own fields and hands the dynamic-disk layout to LDMDiskPartion, which
 * passes each extent to PartionComponent. The storing and loading branches of each Serialize must
 * keep the same fields, order and widths, since a mismatch would shift everything read after it.
 */
#include "PartProperty.h"

#include "KVArchive.h"

PartionComponent::PartionComponent() : volumeOffset(0), size(0), diskObjectId(0), diskStart(0) {}

void PartionComponent::Serialize(KVArchive& ar) {
    if (ar.IsStoring()) {
        ar.PutU64(volumeOffset).PutU64(size);
        ar.WriteString(diskId);
        ar.PutU64(diskObjectId);
        ar.WriteString(diskName);
        ar.PutU64(diskStart);
    } else {
        ar.GetU64(&volumeOffset).GetU64(&size);
        ar.ReadString(&diskId);
        ar.GetU64(&diskObjectId);
        ar.ReadString(&diskName);
        ar.GetU64(&diskStart);
    }
}

LDMDiskPartion::LDMDiskPartion() : size(0), partitionType(0), layout(0), stripeSize(0), columns(0) {}

void LDMDiskPartion::Serialize(KVArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteString(name);
        ar.PutU64(size).PutU8(partitionType).PutU32(layout).PutU64(stripeSize).PutU64(columns);
        // The count goes ahead of the records because nothing else marks where they end.
        ar.PutU32(static_cast<uint32_t>(components.size()));
        for (auto& c : components) c.Serialize(ar);
    } else {
        ar.ReadString(&name);
        ar.GetU64(&size).GetU8(&partitionType).GetU32(&layout).GetU64(&stripeSize).GetU64(&columns);
        // The count comes from the archive, so the loop also checks what is left: 40 is four
        // 8-byte numbers plus two 4-byte string lengths.
        uint32_t count = 0;
        ar.GetU32(&count);
        // Every component record takes at least 40 bytes.
        for (uint32_t i = 0; i < count && ar.CanRead(40); ++i) {
            PartionComponent c;
            c.Serialize(ar);
            // A record cut short is dropped, while the complete ones before it stay.
            if (ar.Failed()) break;
            components.push_back(c);
        }
    }
}

LDMPartProperty::LDMPartProperty() {}

void LDMPartProperty::Serialize(KVArchive& ar) { volume.Serialize(ar); }

PartProperty::PartProperty() : type(0), kind(0), start(0), length(0) {}

PartProperty::PartProperty(const std::string& name, const std::string& path, uint64_t start, uint64_t length,
                           uint32_t type, uint32_t kind)
    : type(type), kind(kind), path(path), start(start), length(length), name(name) {}

// path stays empty here: a dynamic volume is reached through the disk paths in dynamic.disks.
PartProperty::PartProperty(const std::string& name, const LDMPartProperty& dynamic, uint64_t start, uint64_t length,
                           uint32_t type, uint32_t kind)
    : type(type), kind(kind), dynamic(dynamic), start(start), length(length), name(name) {}

void PartProperty::Serialize(KVArchive& ar) {
    if (ar.IsStoring()) {
        ar.PutU32(type).PutU32(kind).PutU32(static_cast<uint32_t>(dynamic.disks.size()));
        // The layout is written only when there is at least one disk. Loading makes the same
        // choice from the count, so after a count of 0 the path follows directly.
        if (!dynamic.disks.empty()) {
            for (auto& d : dynamic.disks) {
                ar.WriteString(d.first);
                ar.WriteString(d.second);
            }
            dynamic.volume.Serialize(ar);
        }
        ar.WriteString(path);
        ar.PutU64(start).PutU64(length);
        ar.WriteString(name);
    } else {
        uint32_t disks = 0;
        ar.GetU32(&type).GetU32(&kind).GetU32(&disks);
        if (disks > 0) {
            // Each pair takes at least two string lengths.
            for (uint32_t i = 0; i < disks && ar.CanRead(8); ++i) {
                std::string id, devicePath;
                ar.ReadString(&id);
                ar.ReadString(&devicePath);
                if (ar.Failed()) break;
                dynamic.disks[id] = devicePath;
            }
            dynamic.volume.Serialize(ar);
        }
        ar.ReadString(&path);
        ar.GetU64(&start).GetU64(&length);
        ar.ReadString(&name);
    }
}
