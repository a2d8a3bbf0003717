// Volumes with hostile names, made by mke2fs and mtools, scanned and recovered
// through the real engine: every file lands inside the recovery folder, byte
// for byte, and files whose names meet once made safe all survive.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EngineLibrary.h"
#include "engine/filesystems/ntfs/NtfsSupport.h"
#include "varnis/FileNode.h"
#include "RecoverySupport.h"
#include "TestSupport.h"
#include "model/RecoveryCopy.h"
#include "model/RecoveryPaths.h"

using namespace recovery;

namespace {

// Every file below a folder, with its full path.
void ListFiles(const std::wstring& folder, std::vector<std::wstring>* files, std::vector<std::wstring>* folders) {
    // The folder must end in a backslash, since the "*" is appended as it stands; the recursion
    // keeps to this. Each folder goes on the list before the ones inside it, and a folder that
    // cannot be opened adds nothing.
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        // Following these two entries would lead back into the same folder or its parent, and the
        // recursion would not end.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (folders) folders->push_back(folder + name + L"\\");
            ListFiles(folder + name + L"\\", files, folders);
        } else {
            files->push_back(folder + name);
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

// Siblings are followed in the loop and children by recursion, so a call takes in the node, the
// siblings after it and everything below them. A null node ends both.
void CollectFiles(FileNode* node, std::vector<FileNode*>* out) {
    for (; node; node = node->nextSibling) {
        if (!node->directory) out->push_back(node);
        CollectFiles(node->firstChild, out);
    }
}

// An id counts only once a newline ends it, so the last line of the list needs one too. Blank
// lines are skipped.
std::vector<std::string> ReadIds(const std::string& image) {
    std::vector<uint8_t> bytes = testsupport::ReadWholeFile(testsupport::FixturePath("recovery/" + image + ".ids"));
    std::vector<std::string> ids;
    std::string line;
    for (uint8_t c : bytes) {
        if (c == '\n') {
            if (!line.empty()) ids.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    return ids;
}

class HostileVolume : public ::testing::TestWithParam<const char*> {};

}  // namespace

// The scanned tree is flattened to a list of files, RecoverNodes writes them, and the folder is
// then read back from disk. Content files begin with "file ", their id and a newline, which ties
// each one to its reference bytes whatever name it was given.
TEST_P(HostileVolume, EveryFileLandsInsideTheFolderByteForByte) {
    const std::string image = GetParam();
    ASSERT_TRUE(testsupport::FixtureExists("recovery/" + image));
    IRecover* engine = LoadEngineLibrary();
    ASSERT_NE(engine, nullptr);
    std::string path = testsupport::FixturePath("recovery/" + image);
    Partition* volume = engine->OpenPartition(&path);
    ASSERT_NE(volume, nullptr);
    CRecoverScanResult* result = nullptr;
    char cancel = 0;
    ASSERT_TRUE(engine->Scan(volume, &result, &cancel, nullptr));
    std::vector<FileNode*> nodes;
    for (FileNode* root : result->roots) CollectFiles(root, &nodes);

    // The recovery folder sits alone in a folder of its own, so that anything
    // written beside it would show.
    std::wstring outer = recoverytest::ScratchFolder(std::wstring(image.begin(), image.end()));
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    std::wstring folder;
    ASSERT_EQ(CreateRecoveryFolder(outer, now, true, CP_ACP, &folder), kFolderOk);
    RecoveryTotals totals = RecoverNodes(engine, folder, CP_ACP, nodes, CopyGate(), nullptr);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.cancelled, 0);
    EXPECT_EQ(totals.files, static_cast<int>(nodes.size()));

    std::vector<std::wstring> outside;
    ListFiles(outer, &outside, nullptr);
    for (const std::wstring& file : outside)
        EXPECT_EQ(file.compare(0, folder.size(), folder), 0) << "outside the recovery folder";

    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;
    ListFiles(folder, &files, &folders);
    std::map<std::string, int> seen;
    for (const std::wstring& file : files) {
        EXPECT_TRUE(IsInsideFolder(folder, file));
        std::vector<uint8_t> bytes = recoverytest::ReadFileW(file);
        std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 16));
        if (head.compare(0, 5, "file ") != 0) continue;  // lost+found and the like
        // The 16 bytes of the head hold the mark, an id of up to ten characters and its newline.
        // "file 12\n" has the newline at 7, so 7 - 5 = 2 characters are taken.
        std::string id = head.substr(5, head.find('\n') - 5);
        ++seen[id];
        EXPECT_TRUE(bytes == testsupport::ReadWholeFile(testsupport::FixturePath("recovery/content/" + id + ".bin")))
            << id;
    }
    // A count of 0 means the file was lost, 2 that it was written twice; operator[] makes the 0
    // for an id that never turned up.
    for (const std::string& id : ReadIds(image)) EXPECT_EQ(seen[id], 1) << image << " " << id;
    // Every folder name the scanned volume gave is one plain component.
    for (const std::wstring& f : folders) EXPECT_TRUE(IsInsideFolder(folder, f.substr(0, f.size() - 1))) << f.size();

    result->Release();
    volume->Release();
    engine->Release();
}

INSTANTIATE_TEST_SUITE_P(Images, HostileVolume, ::testing::Values("hostile-ext.img", "hostile-fat.img", "hostile-ntfs.img"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // gtest takes no hyphen or dot in a test name, so "hostile-ext.img"
                             // is cut to "ext", the three characters from position 8.
                             return std::string(info.param).substr(8, 3);
                         });

// The files go straight into the scratch folder, without a dated folder between, so the expected
// paths start at "ext0\". Only their existence is checked here, not their content.
TEST(HostileVolumeNames, DeviceNamesAndTraversalBecomeFoldersOfTheTree) {
    IRecover* engine = LoadEngineLibrary();
    ASSERT_NE(engine, nullptr);
    std::string path = testsupport::FixturePath("recovery/hostile-ext.img");
    Partition* volume = engine->OpenPartition(&path);
    ASSERT_NE(volume, nullptr);
    CRecoverScanResult* result = nullptr;
    char cancel = 0;
    ASSERT_TRUE(engine->Scan(volume, &result, &cancel, nullptr));
    ASSERT_FALSE(result->roots.empty());
    std::vector<FileNode*> nodes;
    CollectFiles(result->roots[0], &nodes);
    std::wstring folder = recoverytest::ScratchFolder(L"hostile-names");
    RecoverNodes(engine, folder, CP_ACP, nodes, CopyGate(), nullptr);
    std::wstring root = folder + L"ext0\\";
    // A backslash here is a true folder level; one inside a scanned name has become '_'. _CON and
    // _AUX.dir show that the rule for device names holds for files and folders alike.
    const wchar_t* expected[] = {
        L".._.._.._escape.txt", L"C__Windows_win.ini", L"_CON", L"_com1.txt", L"stream_name_$DATA",
        L"deep\\_CON\\_AUX.dir\\_\\file.txt", L"folder.._big.bin", L"exact\\piece.bin", L"trailing dots",
        // A UTF-8 name read as UTF-16: what code page 1252 holds stays, the rest becomes '_'.
        L"\u00dcn\u00ef-____.txt",
    };
    for (const wchar_t* e : expected)
        EXPECT_NE(::GetFileAttributesW((root + e).c_str()), INVALID_FILE_ATTRIBUTES) << (root + e).size();
    result->Release();
    volume->Release();
    engine->Release();
}

// The files of a compressed folder (ntfs-3g -o compression) are recovered with
// the bytes icat gives. On the copy whose unit is damaged, the one file it
// spoils is counted as not whole and keeps every part that still decodes.
TEST(CompressedVolume, FilesAreRecoveredDecompressedAndADamagedOneIsCounted) {
    // The undamaged image is checked against the reference, and its recovered bytes then serve as
    // the expected ones for the damaged image.
    IRecover* engine = LoadEngineLibrary();
    ASSERT_NE(engine, nullptr);
    std::vector<ntfstest::RefLine> reference = ntfstest::ReadRef("ntfs/compressed.ref");
    // An empty or very short reference would let the loops below pass with little or nothing
    // compared.
    ASSERT_GT(reference.size(), 10u);
    std::map<std::string, std::vector<uint8_t>> recovered[2];
    const char* images[] = {"compressed.img", "compressed-damaged.img"};
    // k is also the number of files expected to be spoiled: 0 on the first image, 1 on the second.
    for (int k = 0; k < 2; ++k) {
        std::string path = testsupport::FixturePath(std::string("ntfs/") + images[k]);
        Partition* volume = engine->OpenPartition(&path);
        ASSERT_NE(volume, nullptr);
        CRecoverScanResult* result = nullptr;
        ASSERT_TRUE(engine->Scan(volume, &result, nullptr, nullptr));
        std::vector<FileNode*> all, nodes;
        CollectFiles(result->roots[0]->firstChild, &all);
        // Names that begin with "$", as those of NTFS metadata files such as $MFT do, are left out
        // here, and such paths are left out of both loops over the reference.
        for (FileNode* node : all)
            if (ntfstest::Utf8(node->name).compare(0, 1, "$") != 0) nodes.push_back(node);
        std::wstring folder = recoverytest::ScratchFolder(k ? L"compressed-damaged" : L"compressed");
        RecoveryTotals totals = RecoverNodes(engine, folder, CP_ACP, nodes, CopyGate(), nullptr);
        EXPECT_EQ(totals.failed, 0);
        EXPECT_EQ(totals.incomplete, k);
        EXPECT_EQ(totals.files, static_cast<int>(nodes.size()) - k);
        for (const ntfstest::RefLine& line : reference) {
            if (line.path.compare(0, 1, "$") == 0) continue;
            // The reference separates with '/' and is widened byte by byte, which is right only
            // for ASCII paths: "packed/text.txt" becomes "NTFS0\packed\text.txt".
            std::wstring file = folder + L"NTFS0\\" + std::wstring(line.path.begin(), line.path.end());
            for (wchar_t& c : file)
                if (c == L'/') c = L'\\';
            recovered[k][line.path] = recoverytest::ReadFileW(file);
        }
        result->Release();
        volume->Release();
    }
    for (const ntfstest::RefLine& line : reference) {
        if (line.path.compare(0, 1, "$") == 0) continue;
        EXPECT_EQ(recovered[0][line.path].size(), line.size) << line.path;
        EXPECT_EQ(ntfstest::Fnv(recovered[0][line.path]), line.hash) << line.path;
        // The zeros run from 65536 + 4096 = 69632 up to 131072, which is 61440 bytes or 15 of the
        // unit's 16 chunks of 4 KiB. The fill needs text.txt to be at least 131072 bytes long;
        // every other file must match the undamaged copy in full.
        std::vector<uint8_t> expected = recovered[0][line.path];
        // The damaged unit is the second of text.txt; its first 4 KiB chunk still decodes.
        if (line.path == "packed/text.txt") std::fill(expected.begin() + 65536 + 4096, expected.begin() + 131072, 0);
        EXPECT_TRUE(recovered[1][line.path] == expected) << line.path;
    }
    engine->Release();
}
