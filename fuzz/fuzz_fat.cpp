// Decodes arbitrary bytes as FAT directory entries and boot sectors, walks them
// as a whole FAT volume with the quick-scan tree reader, then deep-scans them.
#include <vector>

#include "varnis/FileNode.h"
#include "FuzzSupport.h"
#include "varnis/PartProperty.h"
#include "filesystems/FileSystems.h"
#include "filesystems/fat/FatDeepScan.h"
#include "filesystems/fat/FatLongName.h"
#include "filesystems/fat/FatPartition.h"

// Feeds one input to the FAT code three ways: as a run of 32-byte directory entries, as a whole
// volume for the quick scan and free-section search, and sector by sector through the deep scan.
// The first pass takes any size; the others need a full boot sector.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lives outside the loop so that parts collected from long-name entries reach the file or
    // directory entry after them.
    FatLongName longName;
    for (size_t i = 0; i + 32 <= size; i += 32) {
        const uint8_t* e = data + i;
        switch (ClassifyFatEntry(e)) {
            case FatEntryLongName:
                CollectFatLongName(e, longName);
                break;
            case FatEntryFile:
            case FatEntryDirectory: {
                FileNode* node = nullptr;
                FatEntryToNode(e, &node, longName);
                if (node) node->Release();
                break;
            }
            default:
                break;
        }
    }
    if (size < 512) return 0;
    FatGeometry g;
    ParseFatBootSector(data, &g);
    // Byte 510 picks one of three volume types: the usual 0x55 there gives 85 % 3 = 1.
    PartProperty property("fuzz", FuzzInputFile(data, size), 0, size, data[510] % 3, 0);
    FatPartition* volume = new FatPartition(property);
    CRecoverScanResult result(nullptr, nullptr);
    RunFatParser(volume, nullptr, nullptr, &result);
    SectionDatas* free = nullptr;
    volume->GetFreeSections(&free, nullptr, nullptr);
    if (free) free->Release();
    {
        // The scan works on this volume, so the block ends it before the volume is deleted.
        FatDeepScan scan(volume, nullptr, nullptr);
        for (size_t s = 0; s + 512 <= size; s += 512) scan.ParseSector(s / 512, data + s);
        CRecoverScanResult deep(nullptr, nullptr);
        scan.BuildResult(&deep, nullptr, nullptr);
        for (FatLostPartition* lost : scan.lostVolumes) delete lost;
    }
    delete volume;
    return 0;
}
