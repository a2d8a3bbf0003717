/*
 * Deletes child items from all three lists, so a child may sit in only one, and picks the list
 * that fits the kind.
 */
#include "model/ScanSourceItem.h"

ScanSourceItem::~ScanSourceItem() {
    for (ScanSourceItem* c : disk.diskVolumes) delete c;
    for (ScanSourceItem* c : image.imageVolumes) delete c;
    for (ScanSourceItem* c : diskSet.setVolumes) delete c;
}

const std::vector<ScanSourceItem*>& ScanSourceItem::Children() const {
    switch (kind) {
        case SourceKindImage: return image.imageVolumes;
        case SourceKindDiskSet: return diskSet.setVolumes;
        // A volume lands here too, with a disk list that is empty by default.
        default: return disk.diskVolumes;
    }
}
