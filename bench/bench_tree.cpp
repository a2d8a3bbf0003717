// Tree assembly of one million found files: spread over 1000 folders, in one
// flat folder, and all orphans (a "$LostFile" folder of a million entries);
// also a million directories and their pruning. Goal: each under one second
// on one core. Making and freeing the nodes is not timed.
#include <benchmark/benchmark.h>

#include <vector>

#include "varnis/FileNode.h"
#include "ScanHelpers.h"

namespace {

const uint64_t kRootId = 5;
const int kMillion = 1000000;

FileNode* Node(uint64_t id, uint64_t parentId, bool directory) {
    FileNode* n = new FileNode();
    n->id = id;
    n->parentId = parentId;
    n->directory = directory ? 1 : 0;
    n->size = directory ? 0 : 4096;
    return n;
}

// folders directories below the root, then files spread over parents chosen by parentOf.
template <typename ParentOf>
void Make(int folders, int files, ParentOf parentOf, std::vector<FileNode*>* directories,
          std::vector<FileNode*>* found) {
    directories->clear();
    found->clear();
    directories->reserve(folders);
    found->reserve(files);
    // Deeper folders under the first ten, in an order that is not sorted by id.
    for (int i = folders - 1; i >= 0; --i) directories->push_back(Node(100 + i, i < 10 ? kRootId : 100 + i / 10, true));
    for (int i = 0; i < files; ++i) found->push_back(Node(0, parentOf(i), false));
}

template <typename ParentOf>
void RunBuildTree(benchmark::State& state, int folders, int files, ParentOf parentOf) {
    std::vector<FileNode*> directories, found;
    for (auto _ : state) {
        state.PauseTiming();
        Make(folders, files, parentOf, &directories, &found);
        state.ResumeTiming();
        FileNode* root = BuildTree(directories, found, kRootId, nullptr, nullptr);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        DeleteTree(&root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMillion);
}

void BM_BuildTreeSpread(benchmark::State& state) {
    RunBuildTree(state, 1000, kMillion, [](int i) { return static_cast<uint64_t>(100 + i % 1000); });
}

void BM_BuildTreeFlatFolder(benchmark::State& state) {
    RunBuildTree(state, 0, kMillion, [](int) { return kRootId; });
}

void BM_BuildTreeMillionOrphans(benchmark::State& state) {
    RunBuildTree(state, 1000, kMillion, [](int i) { return static_cast<uint64_t>(5000000 + i); });
}

void BM_BuildTreeMillionDirectories(benchmark::State& state) {
    RunBuildTree(state, kMillion, 0, [](int) { return kRootId; });
}

void BM_PruneMillionEmptyFolders(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // One flat folder of empty folders and files, alternating, and deep chains.
        FileNode* root = Node(kRootId, 0, true);
        FileNode* last = nullptr;
        for (int i = 0; i < kMillion; ++i) {
            FileNode* n = Node(10 + i, kRootId, i % 2 == 0);
            if (i % 1000 == 0) {
                FileNode* chain = n;
                for (int d = 0; d < 100; ++d) {
                    FileNode* c = Node(0, 0, true);
                    chain->firstChild = c;
                    c->parent = chain;
                    chain = c;
                }
            }
            if (last) last->nextSibling = n;
            else root->firstChild = n;
            n->parent = root;
            last = n;
        }
        state.ResumeTiming();
        PruneEmptyDirs(&root);
        state.PauseTiming();
        DeleteTree(&root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMillion);
}

}  // namespace

BENCHMARK(BM_BuildTreeSpread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildTreeFlatFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildTreeMillionOrphans)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildTreeMillionDirectories)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PruneMillionEmptyFolders)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
