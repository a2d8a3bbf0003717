// The skin that ships beside the program: every control it places is a command
// item of the main module, every view it embeds is a name the module creates,
// every image it names is there and fits its control, and the real program starts
// on it and ends cleanly.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "DefaultSkinSupport.h"
#include "UIMain.h"
#include "UIMainCommandTable.h"
#include "skin/SkinIniFile.h"
#include "skin/SkinText.h"
#include "wnd/GdiObject.h"
#include "wnd/Image.h"

namespace {

using skintest::DefaultSkinFile;
using skintest::DefaultSkinFolder;
using skintest::Narrow;

bool HasCommandRow(const std::wstring& name) {
    for (int i = 0; i < UIMainCommandTableSize; ++i)
        if (nsSkin::SameSkinName(UIMainCommandTable[i].name, name)) return true;
    return false;
}

SIZE ImageSize(const std::wstring& path) {
    wnd::CBitmap image(wnd::LoadImageFile(path));
    return image ? wnd::BitmapSize(image) : SIZE{0, 0};
}

// Every section of the description: the windows (no "/") and their lists.
std::vector<std::wstring> SectionNames(const std::wstring& file) {
    std::vector<wchar_t> buffer(65536, 0);
    DWORD n = ::GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    std::vector<std::wstring> names;
    for (const wchar_t* p = buffer.data(); p < buffer.data() + n && *p; p += wcslen(p) + 1) names.push_back(p);
    return names;
}

// The values of a numbered list, keys 1 to the section's line count.
std::vector<std::wstring> ListValues(const nsSkin::CSkinIniFile& ini, const std::wstring& section) {
    std::vector<std::wstring> lines, values;
    ini.ReadSection(section, lines);
    for (size_t i = 1; i <= lines.size(); ++i) {
        std::wstring value = ini.ReadString(section, std::to_wstring(i));
        if (!value.empty()) values.push_back(value);
    }
    return values;
}

struct Placed {
    std::wstring name;
    RECT rect;
};

// Name and rectangle of each entry of a control list whose rectangle follows `skip` tokens after the name.
std::vector<Placed> PlacedControls(const nsSkin::CSkinIniFile& ini, const std::wstring& section, int skip = 0) {
    std::vector<Placed> placed;
    for (std::wstring value : ListValues(ini, section)) {
        Placed p;
        p.name = nsSkin::NextSkinToken(value);
        for (int i = 0; i < skip; ++i) nsSkin::NextSkinToken(value);
        p.rect = nsSkin::ParseSkinRect(value);
        placed.push_back(p);
    }
    return placed;
}

class DefaultSkin : public ::testing::Test {
protected:
    void SetUp() override {
        file = DefaultSkinFile();
        ASSERT_NE(::GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(file);
        for (const std::wstring& name : SectionNames(file))
            if (name.find(L'/') == std::wstring::npos && name != L"SKININFO" && name != L"IMAGELISTINFO" &&
                name != L"FONTSINFO" && name != L"ENUMS" && name != L"SCROLLBAR")
                windows.push_back(name);
    }
    RECT InitSize(const std::wstring& window) const {
        std::wstring value = nsSkin::CSkinIniFile(file).ReadString(window, L"InitSize");
        return nsSkin::ParseSkinRect(value);
    }

    std::wstring file;
    std::vector<std::wstring> windows;
};

TEST_F(DefaultSkin, EveryControlIsACommandItemAndLiesInsideItsWindow) {
    nsSkin::CSkinIniFile ini(file);
    int controls = 0;
    for (const std::wstring& window : windows) {
        RECT size = InitSize(window);
        ASSERT_GT(size.right, 0) << Narrow(window) << ": no InitSize";
        // Labels may be plain texts; everything the user acts on, or that shows a job, has a row.
        const struct {
            const wchar_t* list;
            int skip;
            bool needsRow;
        } lists[] = {{L"/BUTTONS", 0, true},      {L"/EDITS", 0, true},   {L"/COMBOBOXINFO", 0, true},
                     {L"/PROGRESSINFO", 1, true}, {L"/TEXTINFO", 8, false}};
        for (const auto& list : lists) {
            for (const Placed& control : PlacedControls(ini, window + list.list, list.skip)) {
                ++controls;
                if (list.needsRow)
                    EXPECT_TRUE(HasCommandRow(control.name)) << Narrow(window + L": " + control.name);
                EXPECT_TRUE(control.rect.left >= 0 && control.rect.top >= 0 && control.rect.right <= size.right &&
                            control.rect.bottom <= size.bottom && control.rect.right > control.rect.left &&
                            control.rect.bottom > control.rect.top)
                    << Narrow(window + L": " + control.name) << " lies outside its window";
            }
        }
    }
    EXPECT_GT(controls, 100);
}

TEST_F(DefaultSkin, EveryEmbeddedViewIsACreationNameAndEveryWindowOfTheProgramHasItsSection) {
    nsSkin::CSkinIniFile ini(file);
    std::set<std::wstring> embedded;
    for (const std::wstring& window : windows) {
        for (std::wstring value : ListValues(ini, window + L"/APPVIEWS")) {
            std::wstring name = value.substr(0, value.find(L','));
            EXPECT_NE(CUIMain::FindViewName(name.c_str()), CUIMain::ViewCount) << Narrow(window + L": " + name);
            embedded.insert(name);
        }
    }
    // Every name the module creates is placed somewhere (but the drive page's two lists: the page
    // draws its own tree there), and every window among them has its own section.
    const std::set<std::wstring> lists = {L"ScanDriveList", L"ScanDriveTree", L"RAIDDList",   L"DiskList",
                                          L"FileTypeTree",  L"FileTypeList",  L"ResultsList", L"MainDlgConfig",
                                          L"WaitingParam"};
    std::set<std::wstring> sections(windows.begin(), windows.end());
    for (const wchar_t* name : CUIMain::kViewNames) {
        if (wcscmp(name, L"ScanDriveList") != 0 && wcscmp(name, L"ScanDriveTree") != 0)
            EXPECT_TRUE(embedded.count(name)) << Narrow(name) << " is not placed";
        if (!lists.count(name)) EXPECT_TRUE(sections.count(name)) << Narrow(name) << " has no section";
    }
    EXPECT_TRUE(sections.count(L"MainDlg"));
}

TEST_F(DefaultSkin, EveryImageLoadsAndFitsItsWindowOrButton) {
    nsSkin::CSkinIniFile ini(file);
    const std::wstring folder = DefaultSkinFolder();
    int images = 0;
    for (const std::wstring& window : windows) {
        RECT size = InitSize(window);
        std::vector<std::wstring> lines;
        ini.ReadSection(window, lines);
        for (const wchar_t* key : {L"Main", L"Over", L"Down", L"Disabled", L"MaskNoAdvancedPanel"}) {
            std::wstring name = nsSkin::CSkinIniFile::GetSectionValue(lines, key);
            if (name.empty()) continue;
            ++images;
            SIZE s = ImageSize(folder + name);
            EXPECT_GE(s.cx, size.right) << Narrow(window + L" " + key + L" " + name);
            EXPECT_GE(s.cy, size.bottom) << Narrow(window + L" " + key + L" " + name);
            if (wcscmp(key, L"MaskNoAdvancedPanel") == 0)
                EXPECT_TRUE(s.cx == size.right && s.cy == size.bottom) << Narrow(window) << ": the mask sets the size";
        }
        // A button's strip: four bands of its own size, stacked or side by side.
        std::map<std::wstring, RECT> buttons;
        for (const Placed& b : PlacedControls(ini, window + L"/BUTTONS")) buttons[nsSkin::UpperSkinText(b.name)] = b.rect;
        for (std::wstring value : ListValues(ini, window + L"/BUTTONSEX")) {
            std::wstring button = nsSkin::UpperSkinText(nsSkin::NextSkinToken(value));
            std::wstring image = nsSkin::NextSkinToken(value);
            ASSERT_TRUE(buttons.count(button)) << Narrow(window + L": " + button);
            ++images;
            const RECT r = buttons[button];
            const int w = r.right - r.left, h = r.bottom - r.top;
            SIZE s = ImageSize(folder + image);
            EXPECT_TRUE((s.cx == w && s.cy == 4 * h) || (s.cx == 4 * w && s.cy == h))
                << Narrow(window + L": " + button + L" " + image) << " is " << s.cx << "x" << s.cy;
        }
    }
    EXPECT_GT(images, 100);

    // The pictures the program loads by fixed names from the default folder.
    struct Fixed {
        const wchar_t* name;
        int width, height;  // 0: any
    } fixed[] = {
        {L"DriveImageList.bmp", 80, 20}, {L"FileTypeList.bmp", 0, 28}, {L"TreeList.bmp", 0, 28},
        {L"check13.bmp", 26, 13},        {L"expander.bmp", 32, 16},    {L"RefreshResults.gif", 0, 0},
        {L"loading.gif", 0, 0},          {L"photo.png", 0, 0},         {L"mp3.png", 0, 0},
        {L"video.png", 0, 0},            {L"email.png", 0, 0},         {L"document.png", 0, 0},
        {L"removable-disk.png", 0, 0},   {L"remove-resume.png", 0, 0}, {L"format-recovery.png", 0, 0},
        {L"raw-data-recovery.png", 0, 0}, {L"continue-recover.png", 0, 0}, {L"header-left.bmp", 0, 0},
        {L"header-right.bmp", 0, 0},     {L"header-back.bmp", 0, 0},   {L"thumb-checked.png", 0, 0},
        {L"thumb-unchecked.png", 0, 0},  {L"thumb-none.png", 0, 0},    {L"splitter-tree.png", 0, 0},
        {L"splitter-view.png", 0, 0},
    };
    for (const Fixed& f : fixed) {
        SIZE s = ImageSize(folder + f.name);
        EXPECT_GT(s.cx, 0) << Narrow(f.name);
        if (f.width) EXPECT_EQ(s.cx, f.width) << Narrow(f.name);
        if (f.height) EXPECT_EQ(s.cy, f.height) << Narrow(f.name);
    }
    // Found-file images: a normal set, then the same number for deleted files.
    for (const wchar_t* name : {L"FileTypeList.bmp", L"TreeList.bmp"})
        EXPECT_EQ(ImageSize(folder + name).cx % 32, 0) << Narrow(name);
    // Tile backgrounds: four cells of the tile size the list's layout text gives.
    for (const wchar_t* view : {L"StdScanTypeList", L"SimpleScanList"}) {
        std::wstring layout;
        for (const std::wstring& window : windows)
            for (std::wstring value : ListValues(ini, window + L"/APPVIEWS"))
                if (value.compare(0, wcslen(view) + 1, std::wstring(view) + L",") == 0) layout = value;
        ASSERT_FALSE(layout.empty()) << Narrow(view);
        std::vector<std::wstring> tokens;
        for (std::wstring rest = layout; !rest.empty();) tokens.push_back(nsSkin::NextSkinToken(rest));
        ASSERT_GE(tokens.size(), 5u + 38);
        const int tileWidth = nsSkin::SkinDecimal(tokens[5 + 3]), tileHeight = nsSkin::SkinDecimal(tokens[5 + 4]);
        SIZE s = ImageSize(folder + tokens.back());
        EXPECT_EQ(s.cx, 4 * tileWidth) << Narrow(view);
        EXPECT_EQ(s.cy, tileHeight) << Narrow(view);
    }
}

TEST_F(DefaultSkin, EnglishTextsAreALanguageFileForEnglish) {
    const std::wstring english = skintest::ProgramFolder() + L"English.cfg";
    wchar_t lcid[16] = {};
    ::GetPrivateProfileStringW(L"LanguageInfo", L"LCID", L"", lcid, 16, english.c_str());
    EXPECT_STREQ(lcid, L"1033");
    wchar_t name[64] = {};
    ::GetPrivateProfileStringW(L"Common", L"<%APPNAME%>", L"", name, 64, english.c_str());
    EXPECT_STREQ(name, L"Dovrane");
}

// The real program on the shipped skin: its main window comes up, closing it from
// its system menu ends the program with 0, and no crash dump is left.
TEST(DefaultSkinProgram, TheProgramStartsOnTheDefaultSkinAndEndsCleanly) {
    skintest::Install install;
    ASSERT_TRUE(install.Ready());
    skintest::ProgramRun run = skintest::RunProgram(install.Path() + L"Dovrane.exe", 60000, L"default-skin-start.png");
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.sawWindow);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(install.Files(L"DumpFile\\*").empty());
    // The skin folder was found by itself and remembered.
    wchar_t skin[MAX_PATH] = {};
    ::GetPrivateProfileStringW(L"Tarrowin", L"CurrentSkinPath", L"", skin, MAX_PATH,
                               (install.Path() + L"Tarrowin.dll.cfg").c_str());
    EXPECT_EQ(std::wstring(skin), install.Path() + L"skins\\default\\");
}

}  // namespace
