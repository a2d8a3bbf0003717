#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "RecoverImp.h"

TEST(FileDataList, FindExtentWalksTheChain) {
    FileDataList first(0, 4096);
    FileDataList second(100000, 8192);
    first.next = &second;
    struct Case {
        uint64_t offset;
        bool found;
        FileDataList* extent;
        uint64_t within;
    } cases[] = {
        {0, true, &first, 0}, {4096, true, &second, 0}, {12287, true, &second, 8191}, {12288, false, nullptr, 0}};
    for (const Case& c : cases) {
        FileDataList* found = nullptr;
        uint64_t within = 99;
        EXPECT_EQ(first.FindExtent(c.offset, &found, &within), c.found) << c.offset;
        if (c.found) {
            EXPECT_EQ(found, c.extent);
            EXPECT_EQ(within, c.within);
        }
    }
    EXPECT_EQ(first.GetCount(), 2);
    EXPECT_EQ(first.GetTotalLength(), 12288u);
    EXPECT_EQ(first.next, &second);
    first.next = nullptr;
}

TEST(FileNode, ChildListOperations) {
    FileNode* parent = new FileNode();
    FileNode* a = new FileNode();
    FileNode* b = new FileNode();
    FileNode* c = new FileNode();
    parent->AddChild(a);
    parent->AddChild(b);
    parent->AddChild(b);
    parent->AddChild(a);
    parent->AddChild(c);
    EXPECT_EQ(parent->firstChild, a);
    EXPECT_EQ(a->nextSibling, b);
    EXPECT_EQ(b->nextSibling, c);
    EXPECT_EQ(c->nextSibling, nullptr);
    EXPECT_EQ(c->parent, parent);
    EXPECT_EQ(CountNodes(parent), 4u);

    parent->RemoveChild(a);
    EXPECT_EQ(parent->firstChild, b);
    parent->RemoveChild(c);
    EXPECT_EQ(b->nextSibling, nullptr);
    DeleteTree(&parent);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(CountNodes(nullptr), 0u);
}

TEST(FileNode, NewNodeDefaults) {
    FileNode n;
    EXPECT_EQ(n.flag, 1);
    EXPECT_EQ(n.depth, 1u);
    EXPECT_EQ(n.name.narrow, 1);
    EXPECT_EQ(n.name.length, 0);
    const char16_t text[] = u"abc";
    n.name.narrow = 0;
    n.name.Append(text, 6);
    EXPECT_EQ(n.name.length, 6);
    EXPECT_EQ(n.name.narrow, 0);
}

// Nodes, names and extents from an arena are destroyed through the usual calls
// (the sanitizers see every free), mix with heap nodes in one tree, and are
// freed with the result that took the arena.
TEST(NodeArena, TreeOfArenaAndHeapNodesIsDestroyedWithItsResult) {
    NodeArena* arena = new NodeArena();
    CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
    FileNode* root = new FileNode();
    root->directory = 1;
    result->roots.push_back(root);
    result->AdoptArena(arena);

    FileNode* folder = arena->NewNode();
    EXPECT_EQ(folder->flag, 1);
    EXPECT_EQ(folder->depth, 1u);
    folder->directory = 1;
    arena->SetName(&folder->name, "folder", 6);
    root->AddChild(folder);
    for (int i = 0; i < 3000; ++i) {
        FileNode* file = arena->NewNode();
        char name[16];
        int n = std::snprintf(name, sizeof name, "f%d.txt", i);
        arena->SetName(&file->name, name, static_cast<uint32_t>(n));
        file->extents = arena->NewExtent(4096 * i, 4096);
        // A chain may mix arena extents with ones of the general allocator.
        file->extents->next = new FileDataList(0, 512);
        folder->AddChild(file);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(folder->name.bytes), folder->name.length), "folder");
    EXPECT_EQ(CountNodes(root), 3002u);
    EXPECT_EQ(folder->firstChild->extents->GetCount(), 2);
    EXPECT_EQ(folder->firstChild->extents->GetTotalLength(), 4608u);

    // A name that grows moves out of the arena; one that is set again as well.
    FileNode* first = folder->firstChild;
    first->name.Append(".bak", 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first->name.bytes), first->name.length), "f0.txt.bak");
    arena->SetName(&first->name, "g", 1);
    first->name.Clear();
    EXPECT_EQ(first->name.length, 0);
    FileDataList::DeleteChain(&first->extents);
    folder->RemoveFirstChild();
    folder->RemoveChild(folder->firstChild->nextSibling);
    EXPECT_EQ(CountNodes(root), 3000u);
    EXPECT_GE(arena->BytesReserved(), arena->BytesUsed());
    EXPECT_GT(arena->BytesUsed(), 3000u * sizeof(FileNode));
    result->Release();
}

TEST(NodeArena, RewindGivesTheLastAllocationsBack) {
    NodeArena arena;
    FileNode* kept = arena.NewNode();
    arena.SetName(&kept->name, "kept", 4);
    uint64_t used = arena.BytesUsed();
    // Enough refused nodes to fill several blocks: each is given back at once.
    for (int i = 0; i < 20000; ++i) {
        NodeArena::Mark mark = arena.GetMark();
        FileNode* refused = arena.NewNode();
        arena.SetName(&refused->name, "refused", 7);
        refused->Release();
        arena.Rewind(mark);
    }
    EXPECT_EQ(arena.BytesUsed(), used);
    // A rewind past a block's end keeps the later blocks for the next allocations.
    NodeArena::Mark mark = arena.GetMark();
    std::vector<FileNode*> many;
    for (int i = 0; i < 20000; ++i) many.push_back(arena.NewNode());
    uint64_t reserved = arena.BytesReserved();
    for (FileNode* n : many) n->Release();
    arena.Rewind(mark);
    EXPECT_EQ(arena.BytesUsed(), used);
    for (int i = 0; i < 20000; ++i) arena.NewNode()->Release();
    EXPECT_EQ(arena.BytesReserved(), reserved);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(kept->name.bytes), kept->name.length), "kept");
    kept->Release();
}

TEST(SectionDatas, MergesContiguousRanges) {
    SectionDatas s;
    s.AddRange(100, 8);
    s.AddRange(108, 4);
    ASSERT_EQ(s.extents.size(), 1u);
    EXPECT_EQ(s.extents[0].count, 12u);
    EXPECT_EQ(s.total, 12u);
    s.AddRange(200, 1);
    EXPECT_EQ(s.extents.size(), 2u);
    EXPECT_EQ(s.total, 13u);
    EXPECT_TRUE(s.Contains(111));
    EXPECT_FALSE(s.Contains(112));
    EXPECT_TRUE(s.Contains(200));

    // Free space of 2^32 sectors or more never wraps the 32-bit count.
    SectionDatas big;
    big.AddRange64(0, 0x180000000ull);
    EXPECT_EQ(big.total, 0x180000000ull);
    uint64_t sum = 0;
    for (const SectionData& e : big.extents) sum += e.count;
    EXPECT_EQ(sum, 0x180000000ull);
    EXPECT_TRUE(big.Contains(0x17FFFFFFFull));
}

namespace {

struct CountingSink : IRecoverSink {
    int progress = 0;
    double last = -1;
    void OnProgress(double p) override {
        ++progress;
        last = p;
    }
};

}  // namespace

TEST(Engine, ScanOfAVolumeWithoutReaderGivesNoResult) {
    int64_t handle = CreateObject("");
    IRecover* engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(handle));
    ASSERT_NE(engine, nullptr);
    CountingSink sink;
    CRecoverScanResult* result = nullptr;
    EXPECT_FALSE(engine->Scan(nullptr, &result, nullptr, &sink));
    EXPECT_EQ(result, nullptr);

    Partition bare;
    EXPECT_EQ(bare.GetFileSystemType(), 14u);
    EXPECT_FALSE(engine->Scan(&bare, &result, nullptr, &sink));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(sink.last, 100.0);

    VPartition* list = reinterpret_cast<VPartition*>(1);
    std::string missing = "/nonexistent/disk.img";
    EXPECT_TRUE(engine->EnumPartitions(&missing, &list));
    EXPECT_EQ(list, nullptr);

    CRecoverScanResult empty(nullptr, nullptr);
    std::string scn = "/nonexistent/out.scn";
    engine->SaveScanResult(&empty, &scn, nullptr, nullptr);
    engine->Release();
}
