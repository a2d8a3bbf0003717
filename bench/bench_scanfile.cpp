// Saving and loading a scan result of one million nodes (1000 folders of 999
// files, each with a name and two extents). Goal: each under two seconds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>
#include <string>

#include "varnis/FileNode.h"
#include "varnis/Partition.h"
#include "RecoverImp.h"
#include "TestSupport.h"

namespace {

const int kFolders = 1000;
const int kFilesPerFolder = 999;

// Builds the tree by hand: one root, 1000 folders and 999,000 files, 1,000,001 nodes in all. The
// nodes keep the caller's volume pointer, so the volume must outlive the result, which the caller
// releases.
CRecoverScanResult* MillionNodes(Partition* volume) {
    CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
    FileNode* root = new FileNode();
    root->directory = 1;
    root->name.Append("NTFS0", 5);
    root->volume = volume;
    // Ids run in tree order: folder 0 takes 16, its files 17 to 1015, folder 1 takes 1016.
    uint64_t id = 16;
    for (int d = 0; d < kFolders; ++d) {
        FileNode* folder = new FileNode();
        folder->directory = 1;
        std::string name = "folder" + std::to_string(d);
        folder->name.Append(name.data(), uint32_t(name.size()));
        folder->id = id++;
        folder->volume = volume;
        root->AddChild(folder);
        FileNode* last = nullptr;
        for (int f = 0; f < kFilesPerFolder; ++f) {
            FileNode* file = new FileNode();
            std::string fname = "document_" + std::to_string(f) + ".txt";
            file->name.Append(fname.data(), uint32_t(fname.size()));
            file->id = id++;
            file->parentId = folder->id;
            file->size = 12345;
            // id has already moved on here: the file with id 17 gets extents at 4096 * 18 = 73728
            // and at 139264. Their lengths, 8192 + 4153, add up to the size of 12345.
            file->extents = new FileDataList(4096 * id, 8192);
            file->extents->next = new FileDataList(4096 * id + 65536, 4153);
            file->volume = volume;
            // Appended at the tail directly: AddChild walks the list.
            if (last) last->nextSibling = file;
            else folder->firstChild = file;
            // Linking without AddChild means the parent has to be set here too.
            file->parent = folder;
            last = file;
        }
    }
    result->roots.push_back(root);
    return result;
}

// For loaded results only, since MillionNodes borrows a volume from the stack. The volumes are
// gathered before the result and its roots are let go, and the set releases one shared by several
// roots just once.
void ReleaseWithVolumes(CRecoverScanResult* result) {
    std::set<Partition*> volumes;
    for (FileNode* root : result->roots) volumes.insert(root->volume);
    result->Release();
    for (Partition* v : volumes)
        if (v) v->Release();
}

void SaveMillion(benchmark::State& state) {
    CommonPartition volume(PartProperty("part1", "/dev/null", 0, 1 << 30, 4, 0));
    CRecoverScanResult* result = MillionNodes(&volume);
    RecoverImp engine;
    std::string path = testsupport::ScratchPath("bench.scn");
    for (auto _ : state) engine.SaveScanResult(result, &path, nullptr, nullptr);
    state.counters["nodes"] = double(CountNodes(result->roots[0]));
    result->Release();
    std::remove(path.c_str());
}

void LoadMillion(benchmark::State& state) {
    CommonPartition volume(PartProperty("part1", "/dev/null", 0, 1 << 30, 4, 0));
    CRecoverScanResult* source = MillionNodes(&volume);
    RecoverImp engine;
    std::string path = testsupport::ScratchPath("bench.scn");
    // Saved once, outside the timed loop, so this benchmark also runs when SaveMillion is filtered
    // out.
    engine.SaveScanResult(source, &path, nullptr, nullptr);
    source->Release();
    for (auto _ : state) {
        CRecoverScanResult* loaded = nullptr;
        engine.LoadScanResult(&path, &loaded, nullptr, nullptr);
        // Counting and freeing the loaded tree stay out of the measured time.
        state.PauseTiming();
        if (loaded) {
            state.counters["nodes"] = double(CountNodes(loaded->roots.at(0)));
            ReleaseWithVolumes(loaded);
        }
        state.ResumeTiming();
    }
    std::remove(path.c_str());
}

}  // namespace

BENCHMARK(SaveMillion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LoadMillion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
