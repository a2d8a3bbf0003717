// The XML layer of the settings files, the file-type settings files and the
// results filter's matching and size texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "varnis/FileNode.h"
#include "carving/RawFile.h"
#include "model/FileTypeSetting.h"
#include "model/RawTypeSettings.h"
#include "model/ResultFilter.h"
#include "model/xml/XmlDocument.h"

namespace {

std::wstring ScratchFolder() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"varnis_ft_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                          std::to_wstring(::GetTickCount()) + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Binary mode keeps each CR LF as given; text mode would add a second CR and shift the byte
// comparisons below. An existing file is cut to nothing first, so writing Setting.xml again
// replaces it.
void Write(const std::wstring& path, const std::string& bytes) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A missing file and an empty one both come back as an empty string, so callers notice a missing
// file only when their next check on the text fails.
std::string Read(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return std::string();
    std::string bytes;
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) bytes.append(b, n);
    fclose(f);
    return bytes;
}

std::string ProgramFolderFile(const char* name) {
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    p = p.substr(0, p.rfind(L'\\') + 1);
    return Read(p + std::wstring(name, name + strlen(name)));
}

// Covers the three ways an item states its check: -1, an explicit 0 or 1, and no Check at all. It
// also holds two class names that differ only in case and a class without items. The expected
// counts, images and check states in DefaultToUserFileAndBack are derived from this text, so the
// two change together.
const char* kDefault =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Setting><FileTypeSetting>"
    "<Classification Name=\"Picture\" Image=\"4\">"
    "<Item ID=\"1\" Type=\".jpg\" Description=\"JPEG &amp; more\" Image=\"0\" Check=\"-1\" Default=\"1\" />"
    "<Item ID=\"2\" Type=\".png\" Description=\"PNG\" Image=\"1\" Check=\"0\" Default=\"1\" />"
    "</Classification>"
    "<Classification Name=\"picture\" Image=\"9\"><Item ID=\"3\" Type=\".gif\" Description=\"GIF\" Image=\"2\" Default=\"0\"/></Classification>"
    "<Classification Name=\"Empty\" Image=\"5\"></Classification>"
    "<Classification Name=\"Music\" Image=\"6\"><Item ID=\"4\" Type=\".mp3\" Description=\"MP3\" Image=\"7\" Check=\"1\" Default=\"0\"/></Classification>"
    "</FileTypeSetting></Setting>\r\n";

}  // namespace

TEST(XmlLayer, DeclarationEncodingsEscapesAndIllFormedInput) {
    XmlDocument doc;
    doc.SetDocumentText(CFileTypeSetting::kDeclaration);
    doc.AddElement(L"Setting");
    // Holds the five characters XML has predefined entities for, plus one outside ASCII, so the
    // reload proves both the escaping and the UTF-8 encoding.
    doc.SetAttribute(L"Text", L"a<b>&\"c'\x4E2D");
    std::string bytes = doc.SaveBytes();
    // The declaration is 39 characters and CR LF makes 41, so this compares the whole first line,
    // line end included.
    EXPECT_EQ(bytes.compare(0, 41, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"), 0);
    // Without the cast a signed char would hold -17 for this byte, never equal 0xEF, and the check
    // could not fail.
    EXPECT_NE(static_cast<unsigned char>(bytes[0]), 0xEF) << "no byte-order mark";
    XmlDocument back;
    ASSERT_TRUE(back.LoadBytes(bytes));
    ASSERT_TRUE(back.FindElement(L"Setting"));
    EXPECT_EQ(back.GetAttribute(L"Text"), L"a<b>&\"c'\x4E2D");

    // The same document with a UTF-8 mark, and as UTF-16 with its mark.
    XmlDocument marked;
    EXPECT_TRUE(marked.LoadBytes("\xEF\xBB\xBF" + bytes));
    std::wstring wide = L"\xFEFF<a x=\"\x4E2D&#x4E2D;&#65;\"/>";
    XmlDocument utf16;
    // wchar_t is two bytes on Windows and stored low byte first, so the string's memory already is
    // little-endian UTF-16 and its byte count is twice its length.
    ASSERT_TRUE(utf16.LoadBytes(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)));
    ASSERT_TRUE(utf16.FindElement(L"a"));
    // The literal is split because A is a hexadecimal digit: written in one piece it would be read
    // as part of the escape before it.
    EXPECT_EQ(utf16.GetAttribute(L"x"), L"\x4E2D\x4E2D" L"A");

    // UTF-16 without a mark (named by its declaration), and big-endian with its mark.
    std::wstring declared = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a x=\"\x4E2D\"/>";
    XmlDocument unmarked;
    ASSERT_TRUE(unmarked.LoadBytes(std::string(reinterpret_cast<const char*>(declared.data()), declared.size() * 2)));
    ASSERT_TRUE(unmarked.FindElement(L"a"));
    EXPECT_EQ(unmarked.GetAttribute(L"x"), L"\x4E2D");
    std::string big = "\xFE\xFF";
    // Appends the high byte first: U+4E2D becomes 4E 2D and the letter b becomes 00 62. The zero
    // bytes are why the text is built in a std::string and not passed as a C string.
    for (wchar_t c : std::wstring(L"<b y=\"\x4E2D\"/>")) {
        big += static_cast<char>(c >> 8);
        big += static_cast<char>(c & 0xFF);
    }
    XmlDocument bigEndian;
    ASSERT_TRUE(bigEndian.LoadBytes(big));
    ASSERT_TRUE(bigEndian.FindElement(L"b"));
    EXPECT_EQ(bigEndian.GetAttribute(L"y"), L"\x4E2D");

    // Each entry breaks one rule: no content, an element left open, a wrong end tag, a repeated
    // attribute, an unquoted value, an undefined entity, two roots, a byte that is not UTF-8, a
    // reference to character zero, and text without an element.
    const char* bad[] = {"", "<a>", "<a></b>", "<a x=\"1\" x=\"2\"/>", "<a x=1/>", "<a>&bogus;</a>", "<a/><b/>",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a \xFF=\"1\"/>", "<a x=\"&#0;\"/>", "text"};
    for (const char* text : bad) {
        XmlDocument d;
        EXPECT_FALSE(d.LoadBytes(text)) << text;
    }
    std::string deep;
    // A reader that recursed once per element without a limit would run out of stack here and
    // crash instead of returning false.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    XmlDocument d;
    EXPECT_FALSE(d.LoadBytes(deep)) << "nesting is bounded";
    // One value of 131072 characters in an otherwise well-formed element, so only its length can
    // be the reason for refusal.
    EXPECT_FALSE(d.LoadBytes("<a x=\"" + std::string(1 << 17, 'x') + "\"/>")) << "attributes are bounded";
    // Counts are bounded too, so a hostile file costs neither quadratic time nor unbounded memory.
    std::string many = "<a";
    // The names run from n0 to n299 and are all different, so the rule against repeated attributes
    // is not what refuses this element.
    for (int i = 0; i < 300; ++i) many += " n" + std::to_string(i) + "=\"\"";
    EXPECT_FALSE(d.LoadBytes(many + "/>"));
    std::string crowd = "<r>";
    // The elements are siblings at depth two, which leaves their number, not their nesting, as the
    // reason to refuse.
    for (int i = 0; i < 300000; ++i) crowd += "<e/>";
    EXPECT_FALSE(d.LoadBytes(crowd + "</r>"));
    // The same object has refused four inputs by now; anything left over from them would spoil
    // this load.
    EXPECT_TRUE(d.LoadBytes("<r><e/><e/></r>")) << "a failed load leaves the document usable";
}

// Takes one folder through a sequence of states, and the order matters: at first only the default
// file exists, and once Save has written Setting.xml every later Load on this folder reads that
// file instead.
TEST(FileTypeSettings, DefaultToUserFileAndBack) {
    std::wstring folder = ScratchFolder();
    Write(folder + L"DefaultSetting.xml", kDefault);
    std::vector<FileTypeClass*> classes;
    CFileTypeSetting setting(CFileTypeSetting::FileTypes, folder);
    ASSERT_TRUE(setting.Load(&classes));
    ASSERT_EQ(classes.size(), 2u) << "Picture and picture merge; a class without items adds nothing";
    // When classes merge, the first one's spelling and image are kept: Picture with 4, not picture
    // with 9. The later class only adds its items.
    EXPECT_EQ(classes[0]->Name, L"Picture");
    EXPECT_EQ(classes[0]->Image, 4);
    ASSERT_EQ(classes[0]->Items.size(), 3u);
    EXPECT_EQ(classes[0]->Items[0]->Description, L"JPEG & more");
    // Unchecked is the inverse of the value in the file: Default 1 means checked, hence 0 here.
    EXPECT_EQ(classes[0]->Items[0]->Unchecked, 0) << "Check -1 takes Default";
    EXPECT_EQ(classes[0]->Items[1]->Unchecked, 1) << "Check 0 is unchecked whatever Default says";
    EXPECT_EQ(classes[0]->Items[2]->Unchecked, 1) << "no Check: Default 0";
    // The file says 0 and the list holds 3. The class image above stays at 4, so the shift applies
    // to items only.
    EXPECT_EQ(classes[0]->Items[0]->Image, 3) << "default files carry images 3 lower";
    // Check 1 wins over Default 0 for the .mp3 item, the mirror case of the .png item.
    EXPECT_EQ(classes[1]->Items[0]->Unchecked, 0);

    // Saving writes the user file; reading it gives the same lists, images not offset again.
    delete classes[1]->Items[0];
    // The item was deleted by hand, so its pointer has to leave the list before Save and
    // FreeClasses walk it.
    classes[1]->Items.clear();
    ASSERT_TRUE(setting.Save(classes));
    std::string saved = Read(folder + L"Setting.xml");
    EXPECT_EQ(saved.compare(0, 41, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"), 0);
    EXPECT_NE(saved.find("Check=\"0\""), std::string::npos);
    EXPECT_EQ(saved.find("Music"), std::string::npos) << "an emptied class is left out";
    std::vector<FileTypeClass*> again;
    ASSERT_TRUE(CFileTypeSetting(CFileTypeSetting::FileTypes, folder).Load(&again));
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0]->Items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The images in the lists are already shifted, so .jpg must come back as 3; a second shift
        // on the user file would give 6.
        EXPECT_EQ(again[0]->Items[i]->Image, classes[0]->Items[i]->Image);
        EXPECT_EQ(again[0]->Items[i]->Unchecked, classes[0]->Items[i]->Unchecked);
        EXPECT_EQ(again[0]->Items[i]->Type, classes[0]->Items[i]->Type);
    }
    // Saving again replaces the file whole and leaves nothing beside it.
    ASSERT_TRUE(setting.Save(again));
    // Saving what was just loaded must give the same bytes, so repeated load and save cycles do
    // not make the file drift.
    EXPECT_EQ(Read(folder + L"Setting.xml"), saved);
    EXPECT_EQ(::GetFileAttributesW((folder + L"Setting.xml.new").c_str()), INVALID_FILE_ATTRIBUTES);
    // The two lists come from separate loads and hold separate objects, so each is freed on its
    // own.
    CFileTypeSetting::FreeClasses(&classes);
    CFileTypeSetting::FreeClasses(&again);

    // A user file that fails does not fall back to the default file.
    Write(folder + L"Setting.xml", "<Setting><FileTypeSetting>");
    std::vector<FileTypeClass*> none;
    // DefaultSetting.xml is still in the folder and valid, so a fall-back would return true with
    // two classes.
    EXPECT_FALSE(CFileTypeSetting(CFileTypeSetting::FileTypes, folder).Load(&none));
    EXPECT_TRUE(none.empty());
    // FileTypeSetting must sit directly below the root.
    Write(folder + L"Setting.xml", "<Setting><Other><FileTypeSetting><Classification Name=\"A\"><Item Type=\".a\"/>"
                                   "</Classification></FileTypeSetting></Other></Setting>");
    // This text is well-formed, so only the extra level around FileTypeSetting can make the load
    // fail.
    EXPECT_FALSE(CFileTypeSetting(CFileTypeSetting::FileTypes, folder).Load(&none));
    EXPECT_TRUE(none.empty());
    // A folder that cannot be written fails the save.
    EXPECT_FALSE(CFileTypeSetting(CFileTypeSetting::FileTypes, folder + L"missing\\").Save(none));
}

TEST(FileTypeSettings, ShippedDefaultsHoldTheSimpleModeClassesAndEveryRawType) {
    XmlDocument files, raw;
    // Parsing the shipped files directly first separates a missing or ill-formed file from one
    // whose content is wrong.
    ASSERT_TRUE(files.LoadBytes(ProgramFolderFile("DefaultSetting.xml")));
    ASSERT_TRUE(raw.LoadBytes(ProgramFolderFile("RawDefaultSetting.xml")));
    std::wstring folder = ScratchFolder();
    // Working on copies in a fresh folder keeps a saved Setting.xml beside the program from being
    // read in place of the defaults.
    Write(folder + L"DefaultSetting.xml", ProgramFolderFile("DefaultSetting.xml"));
    Write(folder + L"RawDefaultSetting.xml", ProgramFolderFile("RawDefaultSetting.xml"));
    std::vector<FileTypeClass*> classes, rawClasses;
    ASSERT_TRUE(CFileTypeSetting(CFileTypeSetting::FileTypes, folder).Load(&classes));
    ASSERT_TRUE(CFileTypeSetting(CFileTypeSetting::RawTypes, folder).Load(&rawClasses));
    for (const wchar_t* name : {L"Picture", L"Music", L"Video", L"Email", L"Microsoft Office", L"Document"}) {
        bool found = false;
        // The comparison is exact, case included, so renaming a shipped class fails here even if
        // only a capital changes.
        for (FileTypeClass* c : classes) found = found || c->Name == name;
        EXPECT_TRUE(found) ;
    }
    size_t rawItems = 0;
    RawTypeExtensionMap extensions;
    FillRawTypeExtensions(&extensions);
    for (FileTypeClass* c : rawClasses) {
        rawItems += c->Items.size();
        for (FileTypeItem* item : c->Items)
            EXPECT_EQ(extensions.count(item->Type), 1u) << "a raw type the scan knows: " << std::string(item->Type.begin(), item->Type.end());
    }
    EXPECT_EQ(rawItems, 59u) << "one item per raw type the scan page maps an extension to";
    CFileTypeSetting::FreeClasses(&classes);
    CFileTypeSetting::FreeClasses(&rawClasses);
}

// Holds four tables to each other: the items of the shipped file, the extension map, the
// recognisers behind FindRawType and the settings of the scan page. A raw type added to or dropped
// from just one of them fails here.
TEST(FileTypeSettings, ShippedRawTypesAreTheEngineRecognisersTypes) {
    std::wstring folder = ScratchFolder();
    Write(folder + L"RawDefaultSetting.xml", ProgramFolderFile("RawDefaultSetting.xml"));
    std::vector<FileTypeClass*> rawClasses;
    ASSERT_TRUE(CFileTypeSetting(CFileTypeSetting::RawTypes, folder).Load(&rawClasses));
    RawTypeExtensionMap extensions;
    FillRawTypeExtensions(&extensions);
    // The types the settings choose by a name other than their carved files' extension.
    const std::map<int32_t, std::wstring> ownNames = {{RawExraf, L".raw"}, {RawSql, L".sqlite"}};
    // Gathers the ids for two checks: a failed insert shows a repeated id at once, and the full
    // set is compared with the scan page's at the end.
    std::set<int32_t> ids;
    for (FileTypeClass* c : rawClasses) {
        for (FileTypeItem* item : c->Items) {
            std::string type(item->Type.begin(), item->Type.end());
            SCOPED_TRACE(type);
            EXPECT_TRUE(ids.insert(item->ID).second) << "one item per id";
            const RawTypeInfo* info = FindRawType(item->ID);
            // Has to stop the test, not just note the failure, because info is dereferenced below.
            ASSERT_NE(info, nullptr) << "a recogniser carves the id";
            auto chosen = extensions.find(item->Type);
            ASSERT_NE(chosen, extensions.end());
            EXPECT_EQ(chosen->second, item->ID) << "the scan page enables the item's own id";
            // Builds the name a type has by default: a dot and the extension in lower case, so JPG
            // gives .jpg. An entry in ownNames replaces it.
            std::wstring carved = L".";
            for (const char* e = info->extension; *e; ++e) carved += static_cast<wchar_t>(::tolower(*e));
            auto own = ownNames.find(item->ID);
            EXPECT_EQ(item->Type, own != ownNames.end() ? own->second : carved);
            // The folder the engine files the type's carved files in is named by the extension.
            std::string name = info->folder, upper;
            for (const char* e = info->extension; *e; ++e) upper += static_cast<char>(::toupper(*e));
            for (char& ch : name) ch = static_cast<char>(::toupper(ch));
            // Leading spaces in the folder name are skipped, and only as many characters as the
            // extension has are compared: for JPG, a folder "  Jpg files" passes.
            size_t at = name.find_first_not_of(' ');
            EXPECT_EQ(name.compare(at, upper.size(), upper), 0) << info->folder;
            // The six characters include the space, so the last word must be exactly FILES in any
            // case.
            EXPECT_EQ(name.substr(name.size() - 6), " FILES") << info->folder;
        }
    }
    // Every type the scan page sets up can be chosen in the file, and only those.
    RawTypeSettings settings;
    FillRawTypeSettings(&settings);
    std::set<int32_t> set;
    for (const auto& s : settings) set.insert(s.first);
    // Fails in both directions: for a type of the scan page without an item and for an item the
    // scan page does not set up.
    EXPECT_EQ(ids, set);
    CFileTypeSetting::FreeClasses(&rawClasses);
}

// Match returns 1 to hide a node and 0 to show it. Each row pairs a copy of a filter with one
// node, so a new rule needs only a new row.
TEST(ResultFilterMatch, CaseTable) {
    auto node = [](const char* name, uint64_t size, bool directory, uint64_t time) {
        FileNode* n = new FileNode();
        n->name.Append(name, static_cast<uint32_t>(strlen(name)));
        n->size = size;
        n->directory = directory;
        n->created = n->modified = n->accessed = time;
        return n;
    };
    FileNode* photo = node("photo.jpg", 1000, false, 500);
    FileNode* empty = node("empty.txt", 0, false, 500);
    FileNode* folder = node("Folder", 0, true, 500);
    FileNode* unnamed = new FileNode();
    struct Case {
        const char* what;
        ResultFilter filter;
        FileNode* node;
        int hidden;
    };
    ResultFilter none;
    ResultFilter sizeZero = none;
    // The first argument picks the side: 0 hides nodes larger than the limit, 1 hides smaller
    // ones. A limit of zero set this way is a real limit, not the absence of one.
    sizeZero.SetSizeLimit(0, 0);
    ResultFilter smaller = none;
    smaller.SetSizeLimit(1, 1000);
    ResultFilter second = none;
    // Both ends count: the range 500 to 500 still shows a node modified at 500, while the next
    // filter starts at 501 and hides it.
    second.SetModifyDateRange(500, 500);
    ResultFilter later = none;
    later.SetModifyDateRange(501, 900);
    ResultFilter jpg = none;
    jpg.SetNamePattern(L"JPG");
    ResultFilter jpgCase = jpg;
    jpgCase.caseSensitive = 1;
    Case cases[] = {
        {"null", none, nullptr, 1},
        {"nothing set", none, photo, 0},
        {"limit 0 hides larger files", sizeZero, photo, 1},
        {"limit 0 shows empty files", sizeZero, empty, 0},
        {"size hides directories", sizeZero, folder, 1},
        {"exactly the limit is shown", smaller, photo, 0},
        {"smaller than the limit hidden", smaller, empty, 1},
        {"one-second range", second, photo, 0},
        {"outside the range", later, photo, 1},
        {"name without case", jpg, photo, 0},
        {"name with case", jpgCase, photo, 1},
        {"a name never hides a node without one", jpg, unnamed, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.filter.Match(c.node), c.hidden) << c.what;
    for (FileNode* n : {photo, empty, folder, unnamed}) n->Release();
}

TEST(ResultFilterMatch, SizeTexts) {
    int unit = -1;
    // The largest fitting unit is chosen, each 1024 times the one before, and the division drops
    // the remainder: 1536 / 1024 gives 1 in unit 1. Reading it back gives 1024, so the round trip
    // can lose bytes.
    EXPECT_EQ(SizeLimitText(1536, &unit), L"1");
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(SizeLimitFromText(L"1", unit), 1024);
    EXPECT_EQ(SizeLimitText(5ll << 30, &unit), L"5");
    EXPECT_EQ(unit, 3);
    // LLONG_MAX is 2^63 - 1, and divided by 2^30 it leaves 2^33 - 1, which is more than a 32-bit
    // integer holds.
    EXPECT_EQ(SizeLimitText(LLONG_MAX, &unit), L"8589934591") << "a limit beyond 2^31 GB stays positive";
    EXPECT_EQ(unit, 3);
    // A negative limit is not scaled and stays in unit 0.
    EXPECT_EQ(SizeLimitText(-7, &unit), L"-7");
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(SizeLimitFromText(L"1.5", 2), 1048576) << "the leading integer counts";
    EXPECT_EQ(SizeLimitFromText(L"", 3), 0);
    EXPECT_EQ(SizeLimitFromText(L"99999999999999999999", 3), LLONG_MAX) << "saturates";
    // Here the number itself fits in 64 bits and only the product does not: 9000000000 * 2^30 is
    // about 9.66e18, above the maximum of about 9.22e18.
    EXPECT_EQ(SizeLimitFromText(L"9000000000", 3), LLONG_MAX);
    // A dot may end the text and zero may stand alone, but a leading zero before another digit, a
    // second dot, a sign or a letter is refused.
    for (const wchar_t* ok : {L"0", L"12", L"1.5", L"10."}) EXPECT_TRUE(IsValidSizeText(ok));
    for (const wchar_t* bad : {L"", L"12a", L"01", L"1.2.3", L"-1"}) EXPECT_FALSE(IsValidSizeText(bad));
}
