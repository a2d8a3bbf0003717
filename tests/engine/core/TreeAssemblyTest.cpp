#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "varnis/FileNode.h"
#include "varnis/IRecover.h"
#include "ScanHelpers.h"

namespace {

FileNode* Make(const char* name, uint64_t id, uint64_t parentId, bool directory, bool deleted = false) {
    FileNode* n = new FileNode();
    n->name.Append(name, static_cast<uint32_t>(std::strlen(name)));
    n->id = id;
    n->parentId = parentId;
    n->directory = directory ? 1 : 0;
    n->deleted = deleted ? 1 : 0;
    n->size = directory ? 0 : 10;
    return n;
}
FileNode* Dir(const char* name, uint64_t id, uint64_t parentId, bool deleted = false) {
    return Make(name, id, parentId, true, deleted);
}
FileNode* File(const char* name, uint64_t parentId) { return Make(name, 0, parentId, false); }

std::string Name(const FileNode* n) {
    return std::string(reinterpret_cast<const char*>(n->name.bytes), n->name.length);
}

// The tree as text: name(child,child,...), checking every parent link on the way.
std::string Dump(const FileNode* n) {
    std::string text = Name(n);
    if (!n->firstChild) return text;
    text += "(";
    for (const FileNode* c = n->firstChild; c; c = c->nextSibling) {
        EXPECT_EQ(c->parent, n) << Name(c);
        text += Dump(c);
        if (c->nextSibling) text += ",";
    }
    return text + ")";
}

class CountingSink : public IRecoverSink {
public:
    explicit CountingSink(bool keep) : keep(keep) {}
    bool Filter(FileNode*) override {
        ++filtered;
        return keep;
    }
    void OnFileAccepted() override { ++accepted; }
    bool keep;
    int filtered = 0;
    int accepted = 0;
};

}  // namespace

TEST(TreeAssemblyBuild, ChildrenOrderAndLostFolder) {
    struct Case {
        const char* what;
        std::vector<FileNode*> directories;
        std::vector<FileNode*> files;
        uint64_t rootId;
        const char* tree;
    } cases[] = {
        {"subdirectories by id, then files in list order",
         {Dir("root", 1, 0), Dir("d3", 3, 1), Dir("d2", 2, 1), Dir("d4", 4, 3)},
         {File("f1", 1), File("f2", 3), File("f0", 1)},
         1,
         "root(d2,d3(d4,f2),f1,f0)"},
        {"no directories: a new unnamed root, the rest lost", {}, {File("a", 5), File("b", 9), File("c", 5)}, 5,
         "(a,c,$LostFile(b))"},
        {"a duplicate that lost and an unparented directory, then orphan files",
         {Dir("d7", 7, 5), Dir("x", 9, 77), Dir("d7again", 7, 5)},
         {File("f", 7), File("orphan", 42)},
         5,
         "(d7(f),$LostFile(d7again,x,orphan))"},
        {"a live directory replaces a deleted one of the same id",
         {Dir("old", 7, 5, true), Dir("new", 7, 5), Dir("sub", 8, 7)},
         {},
         5,
         "(new(sub))"},
        {"duplicates that lost appear in list order, whatever their ids",
         {Dir("a7", 7, 5), Dir("b8", 8, 5), Dir("c8", 8, 5), Dir("d7", 7, 5)},
         {},
         5,
         "(a7,b8,$LostFile(c8,d7))"},
        {"two deleted and one live directory of one id",
         {Dir("del1", 7, 5, true), Dir("del2", 7, 5, true), Dir("live", 7, 5)},
         {File("f", 7)},
         5,
         "(live(f),$LostFile(del2))"},
        {"a directory that names itself as parent is lost", {Dir("self", 6, 6)}, {File("f", 6)}, 5,
         "($LostFile(self(f)))"},
        {"a cycle of parent ids lands in the lost folder with its files",
         {Dir("a", 10, 11), Dir("b", 11, 10), Dir("c", 12, 11), Dir("ok", 13, 5)},
         {File("fa", 10), File("fc", 12), File("fok", 13)},
         5,
         "(ok(fok),$LostFile(a(b(c(fc)),fa)))"},
        {"a chain hanging below a cycle keeps its shape",
         {Dir("tail2", 22, 21), Dir("tail1", 21, 30), Dir("x", 30, 31), Dir("y", 31, 30)},
         {},
         5,
         "($LostFile(x(tail1(tail2),y)))"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileNode* root = BuildTree(c.directories, c.files, c.rootId, nullptr, nullptr);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->directory);
        EXPECT_EQ(root->parent, nullptr);
        EXPECT_EQ(Dump(root), c.tree);
        FileNode* lost = root->firstChild;
        while (lost && lost->nextSibling) lost = lost->nextSibling;
        if (lost && Name(lost) == "$LostFile") {
            EXPECT_TRUE(lost->directory);
            EXPECT_TRUE(lost->deleted);
            EXPECT_EQ(lost->name.narrow, 1);
        }
        DeleteTree(&root);
    }
}

TEST(TreeAssemblyBuild, ProgressRunsThroughFourStages) {
    std::vector<double> seen;
    std::vector<FileNode*> directories = {Dir("a", 2, 1), Dir("lost", 3, 99)};
    std::vector<FileNode*> files = {File("f", 2), File("g", 1)};
    FileNode* root = BuildTree(directories, files, 1, &seen, [](double p, void* user) {
        static_cast<std::vector<double>*>(user)->push_back(p);
    });
    // Two directories, three map entries (the root's own skipped but counted), two files, one lost.
    std::vector<double> want = {0, 16.5, 33, 44, 55, 66, 75.5, 85};
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(seen[i], want[i], 1e-9) << i;
    DeleteTree(&root);
}

TEST(TreeAssemblyBuild, OrphanTreeJoinsTheGivenRoot) {
    FileNode* root = Dir("orphans", 0, 0);
    std::vector<FileNode*> directories = {Dir("p", 20, 1000),  Dir("q", 21, 20), Dir("a", 30, 31),
                                          Dir("b", 31, 30),    Dir("q2", 21, 20)};
    std::vector<FileNode*> files = {File("fq", 21), File("fb", 31), File("loose", 4242)};
    BuildOrphanTree(directories, files, root);
    // q2 lost to q and is left out of the tree: it is destroyed by its caller's list.
    EXPECT_EQ(Dump(root), "orphans(p(q(fq)),a(b(fb)),loose)");
    directories[4]->Release();
    DeleteTree(&root);
    BuildOrphanTree(directories, files, nullptr);
}

TEST(TreeAssemblyPrune, RemovesDirectoriesWithoutFiles) {
    FileNode* root = Dir("root", 1, 0);
    FileNode* e1 = Dir("e1", 2, 1);
    e1->AddChild(Dir("e2", 3, 2));
    FileNode* d = Dir("d", 4, 1);
    d->AddChild(File("f", 4));
    d->AddChild(Dir("e4", 6, 4));
    FileNode* zero = File("zero", 1);
    zero->size = 0;
    for (FileNode* n : {e1, d, Dir("e3", 5, 1), zero}) root->AddChild(n);
    PruneEmptyDirs(&root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Dump(root), "root(d(f),zero)");
    DeleteTree(&root);

    // Alternating files and empty folders in one flat folder.
    root = Dir("root", 1, 0);
    for (int i = 0; i < 6; ++i) root->AddChild(i % 2 ? File(("f" + std::to_string(i)).c_str(), 1) : Dir("e", 9, 1));
    root->AddChild(Dir("e", 9, 1));
    PruneEmptyDirs(&root);
    EXPECT_EQ(Dump(root), "root(f1,f3,f5)");
    DeleteTree(&root);

    // Only empty folders: the whole tree goes.
    root = Dir("root", 1, 0);
    FileNode* lost = Dir("$LostFile", 0, 1, true);
    lost->AddChild(Dir("x", 2, 1));
    root->AddChild(Dir("a", 3, 1));
    root->AddChild(lost);
    PruneEmptyDirs(&root);
    EXPECT_EQ(root, nullptr);

    FileNode* file = File("alone", 0);
    PruneEmptyDirs(&file);
    ASSERT_NE(file, nullptr);
    file->Release();
    PruneEmptyDirs(nullptr);
}

TEST(TreeAssemblyFilter, AcceptFoundFile) {
    FileNode* none = nullptr;
    EXPECT_FALSE(AcceptFoundFile(nullptr));
    EXPECT_FALSE(AcceptFoundFile(&none));

    FileNode* node = File("a.txt", 1);
    EXPECT_TRUE(AcceptFoundFile(&node));  // no current sink: kept, nothing counted

    CountingSink keep(true);
    CurrentSink = &keep;
    EXPECT_FALSE(AcceptFoundFile(&none));
    EXPECT_TRUE(AcceptFoundFile(&node));
    FileNode* dir = Dir("d", 2, 1);
    EXPECT_TRUE(AcceptFoundFile(&dir));
    EXPECT_EQ(keep.filtered, 1);
    EXPECT_EQ(keep.accepted, 1);

    CountingSink drop(false);
    CurrentSink = &drop;
    EXPECT_FALSE(AcceptFoundFile(&node));
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(drop.accepted, 0);
    CurrentSink = nullptr;
    dir->Release();
}

TEST(TreeAssemblyNames, NameRootByType) {
    struct Case {
        int32_t type;
        int32_t number;
        const char* name;
    } cases[] = {{0, 1, "Fat1"}, {2, 3, "Fat3"},    {3, 0, "exFAT0"}, {4, 0, "NTFS0"},  {5, 1, "raw1"},
                 {6, 2, "hfs2"}, {8, 4, "ext4"},    {10, 5, "iso5"},  {11, 2, "raw2"},  {12, 1, "ufs1_1"},
                 {13, 7, "ufs2_7"}, {14, 0, "raw0"}, {99, 12, "raw12"}};
    for (const Case& c : cases) {
        FileNodeName name;
        name.narrow = 0;
        name.Append("old name", 8);
        NameRoot(c.type, &name, c.number);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name.bytes), name.length), c.name);
        EXPECT_EQ(name.narrow, 1);
    }
}
