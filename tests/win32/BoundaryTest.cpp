// The engine library as the main program sees it: loaded at run time, reached
// only through CreateObject and virtual calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>

#include "varnis/IRecover.h"

// The records that the main program reads field by field.
static_assert(sizeof(void*) == 4, "the deliverables are 32-bit");
// The library and the main program must agree on these offsets. A moved field would be read from
// the wrong place with no error at run time, so the build stops here instead.
static_assert(offsetof(FileNodeName, bytes) == 4 && offsetof(FileNodeName, length) == 8 &&
                  offsetof(FileNodeName, narrow) == 10 && sizeof(FileNodeName) == 12,
              "FileNodeName layout");
// The last field starts at 24 and takes 4 bytes; the size is rounded from 28 up to 32 for the
// 8-byte alignment.
static_assert(offsetof(FileDataList, start) == 8 && offsetof(FileDataList, length) == 16 &&
                  offsetof(FileDataList, next) == 24 && sizeof(FileDataList) == 32,
              "FileDataList layout");
// Three one-byte fields sit at 16, 17 and 18, and size follows at 24, the next multiple of 8. The
// record ends at 108 after parent and is padded to 112.
static_assert(offsetof(FileNode, name) == 4 && offsetof(FileNode, deleted) == 16 && offsetof(FileNode, flag) == 17 &&
                  offsetof(FileNode, directory) == 18 && offsetof(FileNode, size) == 24 &&
                  offsetof(FileNode, created) == 32 && offsetof(FileNode, modified) == 40 &&
                  offsetof(FileNode, accessed) == 48 && offsetof(FileNode, depth) == 56 &&
                  offsetof(FileNode, id) == 64 && offsetof(FileNode, parentId) == 72 &&
                  offsetof(FileNode, dataOffset) == 80 && offsetof(FileNode, extents) == 88 &&
                  offsetof(FileNode, volume) == 92 && offsetof(FileNode, firstChild) == 96 &&
                  offsetof(FileNode, nextSibling) == 100 && offsetof(FileNode, parent) == 104 &&
                  sizeof(FileNode) == 112,
              "FileNode layout");
// Pins only the offsets of these three fields, not the total size.
static_assert(offsetof(PartProperty, type) == 4 && offsetof(PartProperty, kind) == 8 &&
                  offsetof(PartProperty, dynamic) == 16,
              "PartProperty layout");
static_assert(offsetof(CRecoverScanResult, roots) == 4, "CRecoverScanResult layout");
static_assert(offsetof(VPartition, partitions) == 4, "VPartition layout");

namespace {

// Counts the calls that the library makes back into this program. They go through virtual slots,
// so the order of the methods in IRecoverSink is part of the agreement between both sides.
struct RecordingSink : IRecoverSink {
    int progress = 0, accepted = 0, filtered = 0;
    void OnProgress(double) override { ++progress; }
    void OnFileAccepted() override { ++accepted; }
    bool Filter(FileNode*) override {
        ++filtered;
        return true;
    }
};

// Each successful load adds a reference, which every test gives back with FreeLibrary.
HMODULE LoadEngine() { return LoadLibraryA("libvarnis.dll"); }

}  // namespace

TEST(Boundary, CreateObjectByNameAndByOrdinal) {
    HMODULE lib = LoadEngine();
    ASSERT_NE(lib, nullptr);
    FARPROC byName = GetProcAddress(lib, "CreateObject");
    // An ordinal is passed in place of the name pointer. The export must keep number 1 as well as
    // its name.
    FARPROC byOrdinal = GetProcAddress(lib, MAKEINTRESOURCEA(1));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName, byOrdinal);
    CreateObjectFunction create = reinterpret_cast<CreateObjectFunction>(byName);
    // The function returns the object's address as an integer, which can hold a whole pointer only
    // because the build is 32-bit, as asserted above.
    IRecover* a = reinterpret_cast<IRecover*>(static_cast<intptr_t>(create("")));
    IRecover* b = reinterpret_cast<IRecover*>(static_cast<intptr_t>(create("")));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Must come before FreeLibrary, because the code behind the virtual call lies in the library.
    a->Release();
    b->Release();
    FreeLibrary(lib);
}

TEST(Boundary, EngineCallsTheSinkThroughItsSlots) {
    HMODULE lib = LoadEngine();
    ASSERT_NE(lib, nullptr);
    CreateObjectFunction create = reinterpret_cast<CreateObjectFunction>(GetProcAddress(lib, "CreateObject"));
    ASSERT_NE(create, nullptr);
    IRecover* engine = reinterpret_cast<IRecover*>(static_cast<intptr_t>(create("")));
    ASSERT_NE(engine, nullptr);

    // A volume of no known file system: the scan reports its end and finds nothing.
    char path[MAX_PATH];
    // The running test program serves as the volume, a file that surely exists and can be opened.
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self = path;
    Partition* volume = engine->OpenPartition(&self);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetFileSystemType(), 14u);
    RecordingSink sink;
    CRecoverScanResult* result = nullptr;
    // On failure the result pointer stays null, and the sink still gets exactly one progress call.
    EXPECT_FALSE(engine->Scan(volume, &result, nullptr, &sink));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(sink.progress, 1);
    engine->Release();
    FreeLibrary(lib);
}
