// Our stand-in settings, language and version services, loaded through the
// module bus from a folder of their own.
#include <gtest/gtest.h>

#include <string>

#include "ShellTestSupport.h"
#include "framework/OutsideServices.h"
#include "framework/StrelSoftBus.h"
#include "framework/Translate.h"

namespace {

// The literals are split after some hex escapes because an escape takes in every hex digit that
// follows, and the "f" or "e" of the next word would become part of it. "Open" stands in two
// sections, and "Size %d" is given a %s on purpose; the translation test relies on both.
const char kGerman[] =
    "\xEF\xBB\xBF[LanguageInfo]\r\nLCID=1031\r\nName=Deutsch\r\n"
    "[Common]\r\nOpen=\xC3\x96" "ffnen\r\nExit=Beenden\r\nFound %d files in %s=%d Dateien in %s gefunden\r\n"
    "Size %d=Gr\xC3\xB6\xC3\x9F" "e %s\r\nLong=" "Eine sehr lange \\= \\n \xC3\x9C" "bersetzung\r\n"
    "[MainDialog]\r\nOpen=Hauptfenster \xC3\xB6" "ffnen\r\n";
// Differs in form from the German file: no byte order mark, bare line feeds and a hexadecimal
// language id, where 0x040C is 1036. "Exit" is left out so that a missing key can be tested.
const char kFrench[] = "[LanguageInfo]\nLCID=0x040C\n[Common]\nOpen=Ouvrir\n";

// Each test gets a folder with its own copies of the two libraries and their files. A test writes
// any further files, calls Load, and uses the interface pointers until Unload; calling Load again
// shows what was kept on disk.
class StandInServices : public ::testing::Test {
protected:
    // Loading is left to the test body, so a test can still add or replace files that are read at
    // the start. A failed assertion here keeps the body from running.
    void SetUp() override {
        ASSERT_TRUE(folder.CopyIn(shelltest::ProgramFolder() + L"Tarrowin.dll"));
        ASSERT_TRUE(folder.CopyIn(shelltest::ProgramFolder() + L"Tessaly.dll"));
        folder.Write(L"German.cfg", kGerman);
        folder.Write(L"French.cfg", kFrench);
        folder.Write(L"Tarrowin.dll.cfg", "[QuenlorGUID]\r\ndovrane.exe=SomeName\r\n");
    }
    // Runs before the fixture's members are destroyed, so the modules are shut down before the
    // scratch folder is removed.
    void TearDown() override { Unload(); }

    // The order matters: both libraries are registered with the bus, then InitModules starts them,
    // and only then are the interfaces asked for.
    void Load() {
        bus = new CStrelSoftBus;
        ASSERT_TRUE(LoadModuleLibrary(bus, strel::MID_Tessaly, (folder / L"Tessaly.dll").c_str()));
        ASSERT_TRUE(LoadModuleLibrary(bus, strel::MID_Tarrowin, (folder / L"Tarrowin.dll").c_str()));
        ASSERT_EQ(bus->InitModules(), S_OK);
        ASSERT_EQ(QueryModuleInterface(bus, strel::MID_Tarrowin, strel::IID_ISettingsService,
                                       reinterpret_cast<void**>(&settings)),
                  S_OK);
        ASSERT_EQ(QueryModuleInterface(bus, strel::MID_Tarrowin, strel::IID_ILanguageService,
                                       reinterpret_cast<void**>(&language)),
                  S_OK);
        ASSERT_EQ(QueryModuleInterface(bus, strel::MID_Tessaly, strel::IID_ITessalyService,
                                       reinterpret_cast<void**>(&version)),
                  S_OK);
    }
    void Unload() {
        // Lets TearDown follow a test that has already unloaded or never loaded; the pointer is
        // cleared below for the same reason.
        if (!bus) return;
        bus->UninitModules();
        bus->Release();
        bus = nullptr;
    }
    // The section may be null, which is how the built-in values are read. The buffer starts
    // zeroed, so a call that writes nothing gives an empty text.
    std::wstring Text(LPCWSTR section, LPCWSTR key) {
        wchar_t buffer[260] = {};
        EXPECT_EQ(settings->GetSectionString(section, key, buffer, 260, 0, 0), S_OK);
        return buffer;
    }
    // Translate works in place: the buffer holds the key going in and the shown text coming out.
    // The key, with its terminator, must fit into kMaxText characters.
    std::wstring Translated(LPCWSTR key, LPCWSTR section = L"SomeDialog") {
        wchar_t buffer[ILanguageService::kMaxText] = {};
        wcscpy(buffer, key);
        language->Translate(buffer, section);
        return buffer;
    }

    shelltest::ScratchFolder folder;
    CStrelSoftBus* bus = nullptr;
    ISettingsService* settings = nullptr;
    ILanguageService* language = nullptr;
    ITessalyService* version = nullptr;
};

// The first half writes and the second reads after a full unload, so the values must come from the
// file and not from memory.
TEST_F(StandInServices, SettingsRoundTripPerSectionAndKeyAndSurviveAReload) {
    Load();
    // The key does not exist yet, so the default comes back.
    EXPECT_EQ(settings->GetInt(L"Dovrane", L"StartMode", 0, 1, 0), 0);
    EXPECT_EQ(settings->SetInt(L"Dovrane", L"StartMode", 1, 0, 0), S_OK);
    EXPECT_EQ(settings->SetInt(L"Dovrane", L"ScanAllFile", -2, 0, 0), S_OK);
    // The same key as above in another section; the two must not overwrite each other, and they
    // read back as 1 and 7.
    EXPECT_EQ(settings->SetInt(L"FileType", L"StartMode", 7, 0, 0), S_OK);
    EXPECT_EQ(settings->SetSectionString(L"Install", L"InstallURL", L"http://example.invalid/\x00E9t\x00E9", 0, 0), S_OK);
    EXPECT_EQ(settings->SetString(L"CurrentSkinPath", L"C:\\Skins\\Blue\\", 0), S_OK);
    EXPECT_EQ(settings->SetKeyInt(L"AutoUpdate", 0, 0), S_OK);
    Unload();

    Load();
    EXPECT_EQ(settings->GetInt(L"Dovrane", L"StartMode", 0, 1, 0), 1);
    EXPECT_EQ(settings->GetInt(L"Dovrane", L"ScanAllFile", 0, 1, 0), -2);
    EXPECT_EQ(settings->GetInt(L"FileType", L"StartMode", 0, 1, 0), 7);
    EXPECT_EQ(settings->GetInt(L"Dovrane", L"Missing", 0, 1, 0), 0);
    EXPECT_EQ(Text(L"Install", L"InstallURL"), L"http://example.invalid/\x00E9t\x00E9");
    wchar_t path[260] = {};
    EXPECT_EQ(settings->GetString(L"CurrentSkinPath", path, 260, 0), S_OK);
    EXPECT_STREQ(path, L"C:\\Skins\\Blue\\");
    // A stored 0 counts as a value: the default of 5 must not replace it.
    EXPECT_EQ(settings->GetKeyInt(L"AutoUpdate", 5, 1), 0);
    // The clear writes an empty text, which then reads back empty.
    settings->SetSectionString(L"Install", L"InstallURL", L"", 0, 0);
    EXPECT_EQ(Text(L"Install", L"InstallURL"), L"");
    // Built-in values and a truncated read.
    EXPECT_EQ(Text(nullptr, L"AppName"), L"Dovrane");
    // ScratchFolder paths end in a backslash, so the service has to return the directory with one
    // as well.
    EXPECT_EQ(Text(nullptr, L"InstallDirectory"), folder.Path());
    // Filled with x so that the terminator must come from the call. Four places hold three
    // characters and the null, so the path is cut to "C:\" and the call still succeeds.
    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    EXPECT_EQ(settings->GetString(L"CurrentSkinPath", small, 4, 0), S_OK);
    EXPECT_STREQ(small, L"C:\\");
    EXPECT_EQ(settings->GetString(L"AppName", nullptr, 4, 0), E_INVALIDARG);
    // The instance names stay readable in the same file.
    EXPECT_EQ(Text(L"QuenlorGUID", L"dovrane.exe"), L"SomeName");
}

TEST_F(StandInServices, TranslationOfKnownAndUnknownKeysWithLanguageSwitching) {
    Load();
    LANGID current = 0;
    EXPECT_EQ(language->GetLanguage(&current, 0), S_OK);
    // With no English file and no Ombrisel.ini the start is 1033, where a key is its own text.
    EXPECT_EQ(current, 1033);
    EXPECT_EQ(Translated(L"Open"), L"Open");

    LANGID languages[ILanguageService::kMaxLanguages] = {};
    // Carries the room in the array on the way in and the number of languages found on the way
    // out.
    int count = ILanguageService::kMaxLanguages;
    EXPECT_EQ(language->EnumLanguages(languages, &count), S_OK);
    ASSERT_EQ(count, 3);
    // 1033 is listed first even though no file provides it here.
    EXPECT_EQ(languages[0], 1033);
    EXPECT_EQ(languages[1], 1031);
    EXPECT_EQ(languages[2], 1036);

    ASSERT_EQ(language->SetLanguage(1031), S_OK);
    struct Case {
        const wchar_t* key;
        const wchar_t* section;
        const wchar_t* expected;
    } cases[] = {
        {L"Open", L"SomeDialog", L"\x00D6" L"ffnen"},                   // the common section
        {L"Open", L"maindialog", L"Hauptfenster \x00F6" L"ffnen"},       // the dialog's own, any case
        {L"Exit", L"MainDialog", L"Beenden"},                            // falls back to common
        {L"Unknown text", L"MainDialog", L"Unknown text"},               // the key is shown
        {L"Found %d files in %s", L"X", L"%d Dateien in %s gefunden"},   // same conversions
        {L"Size %d", L"X", L"Size %d"},                                  // %s for %d: the key stays
        {L"Long", L"X", L"Eine sehr lange = \n \x00DC" L"bersetzung"},   // escapes
    };
    // The key is narrowed for the failure message because the message stream takes plain char
    // text.
    for (const Case& c : cases) EXPECT_EQ(Translated(c.key, c.section), c.expected) << shelltest::Narrow(c.key);

    wchar_t file[MAX_PATH] = {};
    EXPECT_EQ(language->GetLanguageFile(file, 1036), S_OK);
    EXPECT_STREQ(file, L"French.cfg");
    // No file has this language. Asking for it fails, and the failed SetLanguage below leaves 1031
    // chosen.
    EXPECT_EQ(language->GetLanguageFile(file, 2052), E_INVALIDARG);
    EXPECT_EQ(language->SetLanguage(2052), E_INVALIDARG);
    EXPECT_EQ(language->GetLanguage(&current, 0), S_OK);
    EXPECT_EQ(current, 1031);

    ASSERT_EQ(language->SetLanguage(1036), S_OK);
    EXPECT_EQ(Translated(L"Open"), L"Ouvrir");
    // The French file has no "Exit", so the key is shown; the German text from before the switch
    // must not linger.
    EXPECT_EQ(Translated(L"Exit"), L"Exit");
    ASSERT_EQ(language->SetLanguage(1033), S_OK);
    EXPECT_EQ(Translated(L"Open"), L"Open");
    EXPECT_EQ(language->RegisterWindow(nullptr, L"MainDialog"), S_OK);
}

TEST_F(StandInServices, TheStartingLanguageIsTheOneOmbriselNames) {
    // Written before Load, since the starting language is chosen while the modules start.
    folder.Write(L"Ombrisel.ini", "[Common]\r\nLanguageFile=French.cfg\r\n");
    Load();
    LANGID current = 0;
    language->GetLanguage(&current, 0);
    EXPECT_EQ(current, 1036);
    EXPECT_EQ(Translated(L"Open"), L"Ouvrir");
}

TEST_F(StandInServices, AnEnglishFileIsTheStartAndPlaceholdersAreNoConversions) {
    // A name between <% and %> is a placeholder, although its percent signs look like conversions
    // to a plain scan. The last entry mixes one with a %s in place of %d, so it must still be
    // refused.
    folder.Write(L"English.cfg",
                 "[LanguageInfo]\r\nLCID=1033\r\n[Common]\r\n<%APPNAME%>=Dovrane\r\nUndeleteRecovery=Undelete\r\n"
                 "<%APPNAME%> found %d=Dovrane found %d files\r\nSize %d=<%APPNAME%> %s\r\n");
    Load();
    LANGID current = 0;
    language->GetLanguage(&current, 0);
    EXPECT_EQ(current, 1033);
    EXPECT_EQ(Translated(L"UndeleteRecovery"), L"Undelete");
    wchar_t out[64];
    struct Case {
        const wchar_t* key;
        const wchar_t* expected;
    } cases[] = {
        {L"<%APPNAME%>", L"Dovrane"},                           // a name, not two conversions
        {L"<%APPNAME%> found %d", L"Dovrane found %d files"},   // the real conversion still counts
        {L"Size %d", L"Size %d"},                               // %s for %d: the key stays
    };
    for (const Case& c : cases) {
        // Goes through the framework's helper with a buffer and its size, not through the service
        // directly as Translated does.
        TranslateText(language, c.key, L"X", out, 64);
        EXPECT_STREQ(out, c.expected) << shelltest::Narrow(c.key);
    }
    // With the placeholders skipped, each side leaves one %d, so their names and places don't
    // matter.
    EXPECT_TRUE(FormatSpecifiersMatch(L"<%A%> %d", L"%d <%B_2%>"));
    // The space keeps this from being a placeholder, so its percent sign counts as a conversion
    // and nothing on the other side matches it.
    EXPECT_FALSE(FormatSpecifiersMatch(L"<% A%>", L""));
    // Ombrisel.ini still chooses another language.
    Unload();
    // The choice is read at the start, so the file is written between Unload and Load.
    folder.Write(L"Ombrisel.ini", "[Common]\r\nLanguageFile=French.cfg\r\n");
    Load();
    language->GetLanguage(&current, 0);
    EXPECT_EQ(current, 1036);
}

TEST_F(StandInServices, TranslationsFitTheCallersBuffer) {
    Load();
    ASSERT_EQ(language->SetLanguage(1031), S_OK);
    // The buffer has 8 places but the call is told 6. It may write five characters and the null,
    // giving "Eine ", and place 6 must keep its mark.
    wchar_t caption[8];
    wmemset(caption, L'#', 8);
    wchar_t guard = L'#';
    // The helper returns the caller's own buffer, so a call can be used directly as an argument.
    EXPECT_EQ(TranslateText(language, L"Long", L"X", caption, 6), caption);
    EXPECT_STREQ(caption, L"Eine ");
    EXPECT_EQ(caption[6], guard);
    // A translation whose conversions differ is never the format.
    wchar_t format[64];
    TranslateText(language, L"Size %d", L"X", format, 64);
    EXPECT_STREQ(format, L"Size %d");
    TranslateText(language, L"Found %d files in %s", L"X", format, 64);
    EXPECT_STREQ(format, L"%d Dateien in %s gefunden");
    // Without a language service the key itself is copied.
    TranslateText(nullptr, L"Open", L"X", format, 64);
    EXPECT_STREQ(format, L"Open");
}

TEST_F(StandInServices, VersionValuesByName) {
    Load();
    BSTR text = nullptr;
    // The text comes back as a BSTR that the caller owns and must free.
    ASSERT_EQ(version->GetString(L"LocalHelp", &text, 0), S_OK);
    EXPECT_STREQ(text, L"Help\\Dovrane.chm");
    ::SysFreeString(text);
    EXPECT_EQ(version->GetString(L"NoSuchValue", &text, 0), E_INVALIDARG);
    // The pointer still held the freed text before the failed call, so this shows that a failure
    // resets it to null and leaves nothing to free.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(version->GetString(L"LocalHelp", nullptr, 0), E_POINTER);
    Unload();

    // An entry under [Values] beside the library takes the place of the built-in text, here from
    // the next load on.
    folder.Write(L"Tessaly.dll.cfg", "[Values]\r\nLocalHelp=Docs\\Manual.chm\r\n");
    Load();
    ASSERT_EQ(version->GetString(L"LocalHelp", &text, 0), S_OK);
    EXPECT_STREQ(text, L"Docs\\Manual.chm");
    ::SysFreeString(text);
}

}  // namespace
