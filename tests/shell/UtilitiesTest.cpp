// The shared helpers of the main program: the single-instance name, file versions
// and the module folder, the picture cache.
#include <gtest/gtest.h>

#include <objidl.h>
#include <gdiplus.h>

#include <string>

#include "AppHelpers.h"
#include "ShellTestSupport.h"
#include "model/Utilities.h"

namespace {

TEST(ShellUtilities, SingleInstanceNameFromTheConfigurationFile) {
    shelltest::ScratchFolder folder;
    // The second key has to equal the file name of the running test program, because the lookup
    // with an empty name depends on it.
    folder.Write(L"Tarrowin.dll.cfg", "[QuenlorGUID]\r\nmain.exe=MainName\r\nshell_tests.exe=TestName\r\n");
    std::wstring config = folder / L"Tarrowin.dll.cfg";
    // The key is found in any letter case. A name without a key gives an empty text instead of an
    // error.
    EXPECT_EQ(ReadQuenlorGuid(L"Main.EXE", config), L"MainName");
    EXPECT_EQ(ReadQuenlorGuid(L"tray.exe", config), L"");
    // An empty file name is the running program's.
    EXPECT_EQ(ReadQuenlorGuid(L"", config), L"TestName");
    // An empty path is the file beside the running program.
    std::wstring beside = shelltest::ProgramFolder() + L"Tarrowin.dll.cfg";
    // Checked only when no such file lies beside the program, since an existing one could hold a
    // name for main.exe.
    if (::GetFileAttributesW(beside.c_str()) == INVALID_FILE_ATTRIBUTES) {
        EXPECT_EQ(ReadQuenlorGuid(L"main.exe", L""), L"");
    }
    EXPECT_EQ(ReadQuenlorGuid(L"main.exe", folder / L"missing.cfg"), L"");
}

TEST(ShellUtilities, FileVersionsAndSizes) {
    wchar_t version[32] = {};
    EXPECT_TRUE(GetFileVersionString(shelltest::ProgramFolder() + L"Dovrane.exe", version, 32));
    EXPECT_STREQ(version, L"1.0.2.17");
    shelltest::ScratchFolder folder;
    folder.Write(L"plain.txt", "12345");
    // An ordinary text file carries no version information, which fails in the same way as a file
    // that does not exist.
    EXPECT_FALSE(GetFileVersionString(folder / L"plain.txt", version, 32));
    EXPECT_FALSE(GetFileVersionString(folder / L"missing.exe", version, 32));
    EXPECT_FALSE(GetFileVersionString(shelltest::ProgramFolder() + L"Dovrane.exe", version, 8));

    EXPECT_EQ(GetFileSizeByFind(folder / L"plain.txt"), 5);
    // The path is used as a search pattern, so a wildcard gives the size of a matching file. Here
    // only one file matches.
    EXPECT_EQ(GetFileSizeByFind(folder / L"*.txt"), 5);
    // A missing file gives -1, which keeps it apart from an empty file of size 0.
    EXPECT_EQ(GetFileSizeByFind(folder / L"missing.txt"), -1);

    EXPECT_EQ(GetModuleDir(nullptr, true), shelltest::ProgramFolder());
    std::wstring withoutSlash = shelltest::ProgramFolder();
    withoutSlash.pop_back();
    EXPECT_EQ(GetModuleDir(nullptr, false), withoutSlash);
    EXPECT_EQ(ToAnsiString(L"abc"), "abc");
    EXPECT_EQ(ToAnsiString(L""), "");
}

TEST(ShellUtilities, PicturesAreLoadedOncePerPath) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // GDI+ has to be running before the first bitmap is made.
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    shelltest::ScratchFolder folder;
    // A 1x1 24-bit bitmap file.
    std::string bmp("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0"
                    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xFF\0\0\0",
                    58);
    // The string was built with an explicit length, because it contains zero bytes and would
    // otherwise end at the first one.
    folder.Write(L"dot.bmp", bmp);
    Gdiplus::Bitmap* first = LoadCachedBitmap(folder / L"dot.bmp");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(first->GetWidth(), 1u);
    // The same pointer comes back, so callers share one bitmap and must not delete it.
    EXPECT_EQ(LoadCachedBitmap(folder / L"dot.bmp"), first);
    Gdiplus::Bitmap* missing = LoadCachedBitmap(folder / L"missing.png");
    // A failed load still gives an object. Callers have to ask for its status, as a null check
    // would not notice the failure. The failed object is cached as well.
    ASSERT_NE(missing, nullptr);
    EXPECT_NE(missing->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(LoadCachedBitmap(folder / L"missing.png"), missing);
    // The cache lives to the process end, GDI+ with it.
}

}  // namespace
