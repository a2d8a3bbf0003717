// Dynamic-disk sets over several in-memory disks: the engine assembles the
// volumes the disks' databases describe (simple, spanned, striped, mirrored,
// RAID-5) and each is read at its edges and quick-scanned. The first input
// byte gives the number of disks (1 to 3); bytes 4 on are sparse sector
// records, disk d holding the sectors from d * 32768 on.
#include <cstdio>
#include <vector>

#include "FuzzSupport.h"
#include "varnis/IRecover.h"
#include "RecoverImp.h"

namespace {

const uint32_t kDiskSectors = 32768;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The dynamic-disk parser writes its diagnostics to standard output.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static FuzzMemoryFile disks[3] = {FuzzMemoryFile("varnis_fuzz_disk1"), FuzzMemoryFile("varnis_fuzz_disk2"),
                                      FuzzMemoryFile("varnis_fuzz_disk3")};
    const uint32_t count = 1 + data[0] % 3;
    const std::vector<FuzzSparseSector> sectors = FuzzSparseSectors(data + 4, size - 4, count * kDiskSectors);
    std::vector<std::string> paths;
    for (uint32_t d = 0; d < count; ++d) {
        FuzzWriteSparse(disks[d], sectors, d * kDiskSectors, kDiskSectors, 64);
        paths.push_back(disks[d].Path());
    }

    RecoverImp engine;
    VPartition* volumes = nullptr;
    engine.EnumDynamicVolumes(&paths, &volumes);
    if (!volumes) return 0;
    std::vector<uint8_t> buffer(8192);
    for (Partition* volume : volumes->partitions) {
        PartProperty* property = volume->GetProperty();
        const uint64_t last = property && property->length >= 512 ? property->length / 512 - 1 : 0;
        for (uint64_t s : {uint64_t(0), last / 2, last}) {
            uint32_t got = 0;
            volume->ReadSectors(s, buffer.data(), uint32_t(buffer.size()), &got);
            if (got > buffer.size()) __builtin_trap();
        }
        CRecoverScanResult* result = nullptr;
        engine.Scan(volume, &result, nullptr, nullptr);
        if (result) result->Release();
        volume->Release();
    }
    volumes->Release();
    return 0;
}
