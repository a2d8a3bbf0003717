#include <gtest/gtest.h>

#include "FileNode.h"
#include "IRecover.h"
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
