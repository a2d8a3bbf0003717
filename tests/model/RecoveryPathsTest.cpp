// The names and folders of recovered files: hostile names from a scanned disk
// made safe, exact narrowing, the dated recovery folder and the inside check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FakeEngine.h"
#include "varnis/Partition.h"
#include "RecoverySupport.h"
#include "ResultsSupport.h"
#include "model/RecoveryCopy.h"
#include "model/RecoveryPaths.h"

using namespace recovery;

namespace {

using recoverytest::ReadFileW;
using recoverytest::ScratchFolder;

// The code page is part of the case because a character it cannot hold becomes '_', even where the
// file system could store it.
struct NameCase {
    const wchar_t* name;
    UINT codePage;
    const wchar_t* safe;
};

}  // namespace

// A device name gets a leading '_'. It is judged by the part before the first dot, in either
// letter case and with spaces at its end ignored: "nul .txt" and "com1.tar.gz" count, while COM10
// and CONSOLE do not.
TEST(RecoveryNames, HostileNamesBecomeHarmlessComponents) {
    // Separators, reserved and control characters become one '_' each, dots and spaces at the end
    // go, and a name with nothing left becomes "_". A surrogate pair that the code page lacks
    // gives one '_', not two. The literal after \x1f is split because C++ would read the 'c' of
    // "chars" as one more hex digit.
    const NameCase cases[] = {
        {L"readme.txt", 1252, L"readme.txt"},
        {L"caf\u00e9 \u2026.txt", 1252, L"caf\u00e9 \u2026.txt"},
        {L"", 1252, L"_"},
        {L".", 1252, L"_"},
        {L"..", 1252, L"_"},
        {L"...", 1252, L"_"},
        {L"..\\..\\escape.txt", 1252, L".._.._escape.txt"},
        {L"../../etc/passwd", 1252, L".._.._etc_passwd"},
        {L"C:\\Windows\\win.ini", 1252, L"C__Windows_win.ini"},
        {L"stream:name:$DATA", 1252, L"stream_name_$DATA"},
        {L"a<b>c|d?e*f\"g", 1252, L"a_b_c_d_e_f_g"},
        {L"control\x01\x1f" L"chars\x7f", 1252, L"control__chars_"},
        {L"trailing dots...", 1252, L"trailing dots"},
        {L"trailing space . .", 1252, L"trailing space"},
        {L"CON", 1252, L"_CON"},
        {L"con.txt", 1252, L"_con.txt"},
        {L"COM1", 1252, L"_COM1"},
        {L"com1.tar.gz", 1252, L"_com1.tar.gz"},
        {L"LPT9.log", 1252, L"_LPT9.log"},
        {L"nul .txt", 1252, L"_nul .txt"},
        {L"AUX.", 1252, L"_AUX"},
        {L"CONIN$", 1252, L"_CONIN$"},
        {L"clock$.x", 1252, L"_clock$.x"},
        {L"COM\u00b9", 1252, L"_COM\u00b9"},
        {L"COM10", 1252, L"COM10"},
        {L"CONSOLE", 1252, L"CONSOLE"},
        // Fullwidth and small look-alikes never reach the path as separators.
        {L"\uff3c..\uff3cevil.txt", 1252, L"_.._evil.txt"},
        {L"\uff0f..\uff0fevil", 932, L"_.._evil"},
        {L"a\ufe68b\u2215c\ufe55d", 1252, L"a_b_c_d"},
        // Without best fit a fullwidth "CON" cannot turn into the device.
        {L"\uff23\uff2f\uff2e", 1252, L"___"},
        {L"\uff23\uff2f\uff2e", 932, L"\uff23\uff2f\uff2e"},
        {L"\uff23\uff1ax", 1252, L"__x"},
        {L"\u65e5\u672c.txt", 1252, L"__.txt"},
        {L"\u65e5\u672c.txt", 932, L"\u65e5\u672c.txt"},
        {L"\u0141\u00f3d\u017a", 1252, L"_\u00f3d_"},
        {L"lone\xd800x", 1252, L"lone_x"},
        {L"pair\xd83d\xde00.png", 1252, L"pair_.png"},
        {L"pair\xd83d\xde00.png", CP_UTF8, L"pair\xd83d\xde00.png"},
    };
    for (const NameCase& c : cases) {
        std::wstring safe = MakeRecoveryName(c.name, c.codePage);
        EXPECT_EQ(safe, c.safe) << "code page " << c.codePage << " case " << (&c - cases);
        std::string narrow;
        // Whatever the name was, the safe one must convert to the code page without loss, so that
        // the narrow path names the same file as the wide one.
        EXPECT_TRUE(NarrowExactly(safe, c.codePage, &narrow)) << (&c - cases);
    }
}

TEST(RecoveryNames, LongNamesAreCutKeepingTheExtension) {
    std::wstring name(300, L'L');
    std::wstring safe = MakeRecoveryName(name + L".txt", 1252);
    // 300 + 4 = 304 units go in. Asking for exactly the limit shows that the stem loses no more
    // than it must to leave room for ".txt".
    EXPECT_EQ(safe.size(), kMaxComponentUnits);
    EXPECT_EQ(safe.substr(safe.size() - 4), L".txt");
    // A cut falls before a surrogate pair, never inside it.
    std::wstring pairs;
    // Each pair takes two units, 400 in all, so an odd length after the cut would mean that half a
    // pair was left.
    for (int i = 0; i < 200; ++i) pairs += L"\xd83d\xde00";
    std::wstring cut = MakeSafeComponent(pairs);
    EXPECT_LE(cut.size(), kMaxComponentUnits);
    EXPECT_EQ(cut.size() % 2, 0u);
    // A cut that leaves trailing dots drops them.
    EXPECT_EQ(MakeSafeComponent(std::wstring(254, L'a') + L". " + std::wstring(20, L'b')), std::wstring(254, L'a'));
}

// Windows' best fit conversion would turn U+0141 into a plain L and the fullwidth letters into the
// device name CON under code page 1252. NarrowExactly has to return false for these instead of
// giving a different name.
TEST(RecoveryNames, ExactNarrowingRefusesLookAlikes) {
    std::string narrow;
    EXPECT_TRUE(NarrowExactly(L"caf\u00e9", 1252, &narrow));
    EXPECT_EQ(narrow, "caf\xe9");
    EXPECT_FALSE(NarrowExactly(L"\uff23\uff2f\uff2e", 1252, &narrow));
    EXPECT_FALSE(NarrowExactly(L"\u0141", 1252, &narrow));
    EXPECT_FALSE(NarrowExactly(L"x\xd800", CP_UTF8, &narrow));
    EXPECT_TRUE(NarrowExactly(L"\u65e5", 932, &narrow));
    EXPECT_EQ(narrow.size(), 2u);
    // The length is in bytes of the code page: two characters of two bytes each make 4. Text that
    // the code page cannot hold gives SIZE_MAX, so it fails a plain comparison with a limit.
    EXPECT_EQ(NarrowLength(L"\u65e5\u672c", 932), 4u);
    EXPECT_EQ(NarrowLength(L"\u65e5", 1252), SIZE_MAX);
}

TEST(RecoveryNames, NumberedNamesAndDatedFolders) {
    EXPECT_EQ(NumberedName(L"a.txt", 1), L"a.txt");
    EXPECT_EQ(NumberedName(L"a.txt", 2), L"a (2).txt");
    EXPECT_EQ(NumberedName(L"a.tar.gz", 3), L"a.tar (3).gz");
    EXPECT_EQ(NumberedName(L"noext", 3), L"noext (3)");
    EXPECT_EQ(NumberedName(L".bashrc", 2), L".bashrc (2)");
    EXPECT_EQ(NumberedName(L"a.b", 2, true), L"a.b (2)");
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 4;
    t.wHour = 5;
    t.wMinute = 6;
    t.wSecond = 7;
    // The flag chooses between a form with separators and one of digits only. Month, day and time
    // are padded to two digits, and the time uses dots because a Windows file name cannot hold a
    // colon.
    EXPECT_EQ(RecoveryFolderName(t, false), L"Recovery2026-03-04 05.06.07");
    EXPECT_EQ(RecoveryFolderName(t, true), L"Recovery20260304050607");
}

TEST(RecoveryFolder, CreatedOnceReusedAndRefusedWithAReason) {
    std::wstring base = ScratchFolder(L"recovery-folder");
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 19;
    std::wstring folder;
    // The base goes in without its closing backslash, yet the folder that comes back ends in one,
    // ready for a file name to be appended. The time of day was left at zero, hence the 000000 in
    // the name.
    ASSERT_EQ(CreateRecoveryFolder(base.substr(0, base.size() - 1), t, true, CP_ACP, &folder), kFolderOk);
    EXPECT_EQ(folder, base + L"Recovery20261219000000\\");
    DWORD a = ::GetFileAttributesW(folder.c_str());
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_DIRECTORY);
    // Two recoveries in one second share the folder; nothing in it goes.
    HANDLE f = ::CreateFileW((folder + L"kept.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    // CREATE_NEW fails if the file is already there, so the scratch folder must start out empty:
    // the date is fixed and every run uses the same folder name.
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    ::CloseHandle(f);
    std::wstring again;
    EXPECT_EQ(CreateRecoveryFolder(base, t, true, CP_ACP, &again), kFolderOk);
    EXPECT_EQ(again, folder);
    // A chosen folder named in a roundabout way is the same folder.
    EXPECT_EQ(CreateRecoveryFolder(base + L"x\\..\\.", t, true, CP_ACP, &again), kFolderOk);
    // The returned path has "x\..\." taken out of it, although the test never creates a folder x.
    EXPECT_EQ(again, folder);
    EXPECT_NE(::GetFileAttributesW((folder + L"kept.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    // A file in the folder's place, a missing parent, an empty choice.
    t.wSecond = 1;
    // The new second gives a name that is still free, so a plain file can take it. The flag must
    // be the same false as in the call below, or the file would not stand in the folder's way.
    f = ::CreateFileW((base + RecoveryFolderName(t, false)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    ::CloseHandle(f);
    EXPECT_EQ(CreateRecoveryFolder(base, t, false, CP_ACP, &again), kFolderCannotCreate);
    // The string still held the folder of the last success, so a failure has to clear it; a caller
    // cannot go on with an old path by mistake.
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(CreateRecoveryFolder(base + L"missing\\deeper", t, false, CP_ACP, &again), kFolderCannotCreate);
    EXPECT_EQ(CreateRecoveryFolder(L"", t, false, CP_ACP, &again), kFolderEmpty);
    // A chosen folder the code page cannot name, or one too deep for any file below it.
    EXPECT_EQ(CreateRecoveryFolder(base + L"\u0141\u65e5", t, false, 1252, &again), kFolderNotAnsi);
    // Neither this folder nor the one before exists, yet the answers are not kFolderCannotCreate:
    // code page and length are checked before anything is created.
    EXPECT_EQ(CreateRecoveryFolder(base + std::wstring(200, L'd'), t, false, 1252, &again), kFolderTooDeep);
    EXPECT_FALSE(FolderErrorText(kFolderNotAnsi, L"X:\\y").empty());
}

// Nothing here needs to exist on disk. Dot components, a '/', a colon, an empty component and a
// dot or space at the end are refused even where the path would resolve to a place inside, as
// "Recovery1\.\a" would. The folder itself is not inside either, and the closing backslash keeps
// Recovery12 from matching Recovery1.
TEST(RecoveryFolder, InsideCheckReadsThePathAsTheSystemDoes) {
    const std::wstring folder = L"C:\\target\\Recovery1\\";
    struct {
        const wchar_t* path;
        bool inside;
    } cases[] = {
        {L"C:\\target\\Recovery1\\a.txt", true},
        {L"C:\\target\\Recovery1\\Fat0\\docs\\a.txt", true},
        {L"C:\\target\\Recovery1\\..\\a.txt", false},
        {L"C:\\target\\Recovery1\\a\\..\\..\\x", false},
        {L"C:\\target\\Recovery1\\.\\a", false},
        {L"C:\\target\\Recovery1\\a. ", false},
        {L"C:\\target\\Recovery1\\a:b", false},
        {L"C:\\target\\Recovery1\\a/../../b", false},
        {L"C:\\target\\Recovery1\\\\x", false},
        {L"C:\\target\\Recovery1\\", false},
        {L"C:\\target\\Recovery12\\a", false},
        {L"D:\\target\\Recovery1\\a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsInsideFolder(folder, c.path), c.inside) << c.path;
}

TEST(RecoveryFolder, PathsFollowTheTreeAndStayWithinMaxPath) {
    std::wstring base = ScratchFolder(L"recovery-tree");
    resultstest::FakeResult result;
    FileNode* root = result.AddRoot("NTFS0");
    FileNode* a = resultstest::AddFolder(resultstest::AddFolder(root, "Users"), "a");
    FileNode* file = resultstest::AddFile(a, "x.txt", 10);
    RecoveryPathMaker maker(base + L"R", CP_ACP);
    ::CreateDirectoryW((base + L"R").c_str(), nullptr);
    // The path is built from the parent chain, root name first, and the folders are made on disk
    // on the way. A null node stands for the recovery folder itself.
    std::wstring folder = maker.MakeFolderFor(file->parent);
    EXPECT_EQ(folder, base + L"R\\NTFS0\\Users\\a\\");
    EXPECT_NE(::GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(maker.MakeFolderFor(nullptr), base + L"R\\");
    // The index counts from 0 here, so 0 is the plain name and 1 gives "(2)", unlike NumberedName,
    // where 1 is the plain name.
    EXPECT_EQ(maker.FileNameCandidate(folder, L"x.txt", 1), folder + L"x (2).txt");

    // A deep chain of long folder names: the deepest folder that fits, and a
    // file name still fits below it.
    FileNode* deep = root;
    // Sixty levels of 30 characters and a backslash come to 1860, far beyond MAX_PATH, so the
    // maker has to stop at some level on the way down.
    for (int i = 0; i < 60; ++i) deep = resultstest::AddFolder(deep, std::string(30, static_cast<char>('a' + i % 26)));
    std::wstring deepFolder = maker.MakeFolderFor(deep);
    EXPECT_LE(NarrowLength(deepFolder, CP_ACP) + kFileNameReserve, kMaxPathBytes + 1);
    std::wstring deepFile = maker.FileNameCandidate(deepFolder, std::wstring(200, L'n') + L".jpeg", 0);
    // An empty path must end the test here, since size() - 5 below would wrap and substr would
    // throw.
    ASSERT_FALSE(deepFile.empty());
    EXPECT_LE(NarrowLength(deepFile, CP_ACP), kMaxPathBytes);
    EXPECT_EQ(deepFile.substr(deepFile.size() - 5), L".jpeg");
    EXPECT_TRUE(IsInsideFolder(maker.Folder(), deepFile));

    // A damaged tree whose parent chain loops ends.
    FileNode* loop = resultstest::AddFolder(root, "loop");
    // The true parent is kept and put back at the end, so that the tree is whole again when the
    // fake result is destroyed.
    FileNode* saved = loop->parent;
    loop->parent = loop;
    std::wstring looped = maker.MakeFolderFor(loop);
    // Which folder comes back is left open; the call only has to end and stay below the recovery
    // folder.
    EXPECT_TRUE(looped.compare(0, maker.Folder().size(), maker.Folder()) == 0);
    loop->parent = saved;
}

TEST(RecoveryCopy, BytesThatTheEngineDoesNotDeliverAreZerosAndTheSizeIsExact) {
    controltest::RecordingEngine engine;
    std::wstring base = ScratchFolder(L"recovery-copy");
    resultstest::FakeResult result;
    FileNode* root = result.AddRoot("Fat0");
    // 196613 bytes: three full pieces of 65536 and a last one of 5.
    const uint64_t size = 3 * 65536 + 5;
    FileNode* file = resultstest::AddFile(root, "short.bin", size);
    engine.deliveredEnd = 65536 + 100;  // the second piece is delivered only in part
    // The folder "sub" is never created; the maker has to resolve the path to the base itself, as
    // the written path below shows.
    RecoveryPathMaker maker(base + L"sub\\..\\", CP_ACP);
    std::wstring written;
    ASSERT_EQ(RecoverNode(&engine, maker, file, CopyGate(), nullptr, &written), kCopyDone);
    EXPECT_EQ(written, base + L"Fat0\\short.bin");
    std::vector<uint8_t> bytes = ReadFileW(written);
    ASSERT_EQ(bytes.size(), size);
    // Bytes 0 to 65635 must carry the engine's pattern and the rest, up to 196612, must be zero.
    // The loop stops at the first wrong byte, or one fault could print many thousands of failures.
    for (uint64_t i = 0; i < size; ++i) {
        uint8_t want = i < engine.deliveredEnd ? controltest::RecordingEngine::Pattern(i, 0) : 0;
        if (bytes[i] != want) {
            ADD_FAILURE() << "byte " << i;
            break;
        }
    }
    // Reads have to start on a 512-byte boundary, even for the tail: the last piece begins at 3 *
    // 65536 = 196608 = 384 * 512.
    for (const auto& r : engine.reads) EXPECT_EQ(r.offset % 512, 0u);

    // A second file of the same name survives beside the first; an empty file is empty.
    ASSERT_EQ(RecoverNode(&engine, maker, file, CopyGate(), nullptr, &written), kCopyDone);
    EXPECT_EQ(written, base + L"Fat0\\short (2).bin");
    // The first file still has its full size, so the second copy neither replaced nor shortened
    // it.
    EXPECT_EQ(ReadFileW(base + L"Fat0\\short.bin").size(), size);
    FileNode* empty = resultstest::AddFile(root, "empty.txt", 0);
    ASSERT_EQ(RecoverNode(&engine, maker, empty, CopyGate(), nullptr, &written), kCopyDone);
    EXPECT_NE(::GetFileAttributesW(written.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ReadFileW(written).empty());
}

TEST(RecoveryCopy, AFileTheEngineCannotReadIsKeptAsZerosAndCounted) {
    controltest::RecordingEngine engine;
    engine.fail = true;
    std::wstring base = ScratchFolder(L"recovery-unreadable");
    resultstest::FakeResult result;
    FileNode* root = result.AddRoot("Fat0");
    // 70000 bytes are one full piece and 4464 more, so a failed read is met on both a whole and a
    // partial piece.
    std::vector<FileNode*> nodes = {resultstest::AddFile(root, "lost.bin", 70000)};
    RecoveryTotals totals = RecoverNodes(&engine, base, CP_ACP, nodes, CopyGate(), nullptr);
    EXPECT_EQ(totals.files, 0);
    // The file is on disk at full size but counts as incomplete and not under files, which holds
    // whole ones only.
    EXPECT_EQ(totals.incomplete, 1);
    std::vector<uint8_t> bytes = ReadFileW(base + L"Fat0\\lost.bin");
    ASSERT_EQ(bytes.size(), 70000u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 70000);
}

TEST(RecoveryCopy, TheGateStopsBeforeTheNextPieceAndTheNextFile) {
    controltest::RecordingEngine engine;
    std::wstring base = ScratchFolder(L"recovery-gate");
    resultstest::FakeResult result;
    FileNode* root = result.AddRoot("Fat0");
    std::vector<FileNode*> nodes = {resultstest::AddFile(root, "a.bin", 4 * 65536), nullptr,
                                    resultstest::AddFile(root, "b.bin", 10), resultstest::AddFile(root, "c.bin", 10)};
    // The gate says yes three times and stops at the fourth call. Asked once before the file and
    // once before each piece, it lets pieces one and two through and refuses the third.
    int calls = 0;
    std::vector<int> begun;
    // Stops while the first file is in its third piece.
    RecoveryTotals totals = RecoverNodes(
        &engine, base, CP_ACP, nodes, [&]() { return ++calls < 4; }, nullptr,
        [&](int index, FileNode*) { begun.push_back(index); });
    EXPECT_EQ(totals.cancelled, 1);
    EXPECT_EQ(totals.files, 0);
    EXPECT_EQ(begun, std::vector<int>({0}));
    // A stopped file keeps the pieces already written, 131072 of its 262144 bytes, and is not
    // filled up with zeros as an unreadable one is.
    EXPECT_EQ(ReadFileW(base + L"Fat0\\a.bin").size(), 2u * 65536);
    EXPECT_EQ(::GetFileAttributesW((base + L"Fat0\\b.bin").c_str()), INVALID_FILE_ATTRIBUTES);

    // Without a stop every entry is begun, the null one included and skipped.
    begun.clear();
    totals = RecoverNodes(&engine, ScratchFolder(L"recovery-gate-all"), CP_ACP, nodes, CopyGate(), nullptr,
                          [&](int index, FileNode*) { begun.push_back(index); });
    EXPECT_EQ(totals.files, 3);
    EXPECT_EQ(totals.failed, 0);
    // The index is the position in the list handed in, so the null entry uses up 1 and b.bin is 2.
    // It counts neither as a file nor as failed.
    EXPECT_EQ(begun, std::vector<int>({0, 1, 2, 3}));
}

namespace {

// A volume that only names the device it is read through.
class NamedVolume : public Partition {
public:
    explicit NamedVolume(const std::string& device) { property.path = device; }
    // The pointer leads into the object itself, so it is good only as long as the volume lives.
    PartProperty* GetProperty() override { return &property; }
    PartProperty property;
};

}  // namespace

TEST(RecoveryFolder, AFolderOnAScannedVolumeIsRefused) {
    std::wstring temp = ScratchFolder(L"recovery-target");
    // The cases below rest on the scratch folder being on drive C:, so the test ends here if it is
    // elsewhere.
    ASSERT_EQ(temp.compare(0, 3, L"C:\\"), 0);
    struct {
        const char* device;
        bool refused;
    } cases[] = {
        {"\\\\.\\C:", true},
        {"\\\\.\\c:", true},
        {"\\\\.\\Q:", false},
        {"C:\\images\\disk.img", false},
        {"", false},
    };
    // Only a device path that names the folder's own drive letter is refused, in either letter
    // case. An image file is accepted although it lies on C: too, and so is an empty path.
    for (const auto& c : cases) EXPECT_EQ(FolderIsOnDevice(temp, c.device), c.refused) << c.device;

    NamedVolume scanned("\\\\.\\C:");
    NamedVolume image("C:\\images\\disk.img");
    resultstest::FakeResult result;
    FileNode* root = result.AddRoot("NTFS0");
    FileNode* file = resultstest::AddFile(resultstest::AddFolder(root, "docs"), "a.txt", 5);
    EXPECT_EQ(CheckTargetFolder(temp, {file, nullptr}), kFolderOk);  // no volume known
    // The file's own volume is looked at first here: an image is no drive, so the folder is
    // accepted.
    file->volume = &image;
    EXPECT_EQ(CheckTargetFolder(temp, {file}), kFolderOk);
    file->volume = nullptr;
    root->volume = &scanned;
    // The file has no volume of its own now, so the check must climb through "docs" to the root to
    // find the scanned drive. The null entry in front must not end the search.
    EXPECT_EQ(CheckTargetFolder(temp, {nullptr, file}), kFolderOnScannedVolume);
    EXPECT_FALSE(FolderErrorText(kFolderOnScannedVolume, temp).empty());
    // The volume is a local of this test, so the tree lets go of it before the fake result is
    // destroyed.
    root->volume = nullptr;
}
