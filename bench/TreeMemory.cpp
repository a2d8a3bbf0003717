// A found-file tree of ten million nodes through the whole life of a result,
// with the memory it takes: made through tree assembly (BuildTree, with nodes,
// names and extents in an arena as the NTFS quick scan makes them), browsed
// (on Windows: the results browser's per-node records and paths, as the
// program builds them), saved to a scan file, released, loaded again, browsed
// again and released. Built in both builds; the 32-bit one runs under Wine:
//     build/bench/bin/tree_memory [NODES] [SCAN FILE] [heap]
//     scripts/wine-run build/win32/bin/tree_memory.exe [NODES] [SCAN FILE] [heap]
// Goal: the 32-bit program finishes with ten million nodes (it would end with
// "out of memory" otherwise), and releasing a result of a million nodes takes
// well under a second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "RecoverImp.h"
#include "ScanHelpers.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>

#include "UIMain.h"
#include "model/ResultsTexts.h"
#else
#include <sys/resource.h>
#endif

namespace {

const uint64_t RootId = 5;
const uint64_t FilesPerFolder = 1000;

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Memory the process holds now and at most so far, in bytes: on Windows its
// private bytes (what uses up the address space), elsewhere its resident set.
void Memory(uint64_t* now, uint64_t* peak) {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters;
    std::memset(&counters, 0, sizeof counters);
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    *now = counters.PagefileUsage;
    *peak = counters.PeakPagefileUsage;
#else
    *now = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        unsigned long pages = 0, resident = 0;
        if (std::fscanf(f, "%lu %lu", &pages, &resident) == 2) *now = uint64_t(resident) * 4096;
        std::fclose(f);
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    *peak = uint64_t(usage.ru_maxrss) * 1024;
#endif
}

void Report(const char* step, double seconds, uint64_t nodes) {
    static uint64_t highest = 0;
    uint64_t now = 0, peak = 0;
    Memory(&now, &peak);
    // Wine's own peak follows the current value: the samples' highest is kept beside it.
    if (now > highest) highest = now;
    if (highest > peak) peak = highest;
    std::printf("%-22s %8.2f s   now %7.1f MiB (%6.1f B/node)   peak %7.1f MiB (%6.1f B/node)\n", step, seconds,
                now / 1048576.0, nodes ? double(now) / double(nodes) : 0.0, peak / 1048576.0,
                nodes ? double(peak) / double(nodes) : 0.0);
    std::fflush(stdout);
}

// With "heap" as the third argument nodes, names and extents come one by one
// from the general allocator, as every reader made them before arenas.
bool OneByOne = false;

FileNode* NewNode(NodeArena* arena) { return OneByOne ? new FileNode() : arena->NewNode(); }
FileDataList* NewExtent(NodeArena* arena, uint64_t start, uint64_t length) {
    return OneByOne ? new FileDataList(start, length) : arena->NewExtent(start, length);
}

// Folders of a thousand files under the root, named and laid out as an NTFS
// volume's: UTF-16 names with their zero unit, files of small resident data
// (every third one with the three extents of data that crosses a sector end).
CRecoverScanResult* MakeTree(uint64_t nodes) {
    NodeArena* arena = new NodeArena();
    uint64_t folders = nodes / (FilesPerFolder + 1);
    if (folders == 0) folders = 1;
    std::vector<FileNode*> directories, files;
    directories.reserve(static_cast<size_t>(folders));
    files.reserve(static_cast<size_t>(nodes - folders));
    uint16_t name[32];
    auto setName = [&](FileNode* node, const char* text) {
        size_t n = std::strlen(text);
        for (size_t i = 0; i < n; ++i) name[i] = static_cast<uint8_t>(text[i]);
        name[n] = 0;
        node->name.narrow = 0;
        if (OneByOne) node->name.Append(name, static_cast<uint32_t>(2 * (n + 1)));
        else arena->SetName(&node->name, name, static_cast<uint32_t>(2 * (n + 1)));
    };
    char text[32];
    uint64_t id = 64;
    for (uint64_t d = 0; d < folders; ++d) {
        FileNode* folder = NewNode(arena);
        folder->id = id++;
        folder->parentId = RootId;
        folder->directory = 1;
        std::snprintf(text, sizeof text, "folder%05u", static_cast<unsigned>(d));
        setName(folder, text);
        directories.push_back(folder);
    }
    for (uint64_t f = 0; directories.size() + files.size() < nodes; ++f) {
        FileNode* file = NewNode(arena);
        file->id = id++;
        file->parentId = directories[static_cast<size_t>(f / FilesPerFolder % folders)]->id;
        file->size = f % 3 == 0 ? 400 + f % 400 : 100 + f % 200;
        file->created = file->modified = file->accessed = 1300000000 + f;
        file->dataOffset = 0x100000 + f * 1024 + 0x160;
        std::snprintf(text, sizeof text, "file%07u.txt", static_cast<unsigned>(f));
        setName(file, text);
        if (f % 3 == 0) {
            file->extents = NewExtent(arena, file->dataOffset, 350);
            file->extents->next = NewExtent(arena, 0x100000 + f * 1024 + 0x32, 2);
            file->extents->next->next = NewExtent(arena, 0x100000 + f * 1024 + 512, file->size - 352);
        }
        files.push_back(file);
    }
    FileNode* root = BuildTree(directories, files, RootId, nullptr, nullptr);
    PruneEmptyDirs(&root);
    CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
    if (root) {
        NameRoot(4, &root->name, 0);
        result->roots.push_back(root);
    }
    result->AdoptArena(arena);
    return result;
}

// What the browser reads of every node.
uint64_t Walk(CRecoverScanResult* result, uint64_t* bytes) {
    uint64_t count = 0;
    *bytes = 0;
    std::vector<FileNode*> stack;
    for (FileNode* root : result->roots) {
        if (root) stack.push_back(root);
        while (!stack.empty()) {
            FileNode* n = stack.back();
            stack.pop_back();
            ++count;
            *bytes += n->size + n->name.length + (n->extents ? n->extents->GetCount() : 0);
            for (FileNode* c = n->firstChild; c; c = c->nextSibling) stack.push_back(c);
        }
    }
    return count;
}

void Browse(CRecoverScanResult* result, uint64_t nodes, const char* step) {
    auto start = std::chrono::steady_clock::now();
    uint64_t bytes = 0;
    uint64_t seen = Walk(result, &bytes);
#ifdef _WIN32
    // As the program hands a result to the browser: depth fields cleared, then a record per node.
    results::ClearNodeRecords(result);
    results::BuildNodePaths(result);
#endif
    Report(step, Since(start), nodes);
    if (seen != nodes) std::printf("walked %llu nodes of %llu\n", (unsigned long long)seen, (unsigned long long)nodes);
}

void Release(CRecoverScanResult* result, uint64_t nodes, const char* step) {
    auto start = std::chrono::steady_clock::now();
#ifdef _WIN32
    ReleaseScanResult(result);
#else
    result->Release();
#endif
    Report(step, Since(start), nodes);
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t nodes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    std::string path = argc > 2 ? argv[2] : "tree-memory.scn";
    OneByOne = argc > 3 && std::strcmp(argv[3], "heap") == 0;
    std::set_new_handler([] {
        std::printf("out of memory\n");
        std::fflush(stdout);
        std::exit(2);
    });
    std::printf("%llu nodes, %u-bit build%s\n", (unsigned long long)nodes, unsigned(sizeof(void*) * 8),
                OneByOne ? ", nodes from the general allocator" : "");
    Report("start", 0, nodes);

    auto start = std::chrono::steady_clock::now();
    CRecoverScanResult* result = MakeTree(nodes);
    uint64_t made = 0;
    for (FileNode* root : result->roots) made += CountNodes(root);
    Report("tree assembled", Since(start), made);
    Browse(result, made, "browsed");

    RecoverImp engine;
    start = std::chrono::steady_clock::now();
    engine.SaveScanResult(result, &path, nullptr, nullptr);
    Report("saved", Since(start), made);
    Release(result, made, "released");

    start = std::chrono::steady_clock::now();
    CRecoverScanResult* loaded = nullptr;
    if (!engine.LoadScanResult(&path, &loaded, nullptr, nullptr) || !loaded) {
        std::printf("the scan file did not load\n");
        std::remove(path.c_str());
        return 1;
    }
    uint64_t back = 0;
    for (FileNode* root : loaded->roots) back += CountNodes(root);
    Report("loaded", Since(start), back);
    Browse(loaded, back, "browsed again");
    Release(loaded, back, "released again");
    std::remove(path.c_str());
    if (back != made) {
        std::printf("loaded %llu nodes of %llu\n", (unsigned long long)back, (unsigned long long)made);
        return 1;
    }
    return 0;
}
