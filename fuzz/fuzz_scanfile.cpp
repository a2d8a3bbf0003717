// Loads arbitrary bytes as a scan file, as a user's damaged .scn would arrive.
#include <set>

#include "varnis/FileNode.h"
#include "FuzzSupport.h"
#include "varnis/Partition.h"
#include "RecoverImp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = FuzzInputFile(data, size);
    RecoverImp engine;
    CRecoverScanResult* result = nullptr;
    engine.LoadScanResult(&path, &result, nullptr, nullptr);
    if (!result) return 0;
    // The volumes of a loaded file outlive it by design; here they go with it.
    std::set<Partition*> volumes;
    for (FileNode* root : result->roots) volumes.insert(root->volume);
    result->Release();
    for (Partition* v : volumes)
        if (v) v->Release();
    return 0;
}
