// The program's skinned dialog base under Wine and Xvfb: the skin file chosen
// from the settings and the language, the extra sections, embedded views, the
// dispatch of control events as named commands and the controls following the
// owner's command items.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "framework/AppModuleUICtrl.h"
#include "framework/StrelSoftBus.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogEx.h"
#include "skin/SkinDialogTemplates.h"
#include "skin/SkinImageListManager.h"
#include "wnd/Image.h"
#include "wnd/DialogTemplate.h"
#include "wnd/MessageLoop.h"
#include "wnd/Thread.h"

using namespace nsSkin;

namespace {

// The process id in the folder name keeps test runs that overlap from sharing files. The returned
// path ends in a backslash, and the tests rely on that when they append names directly. Nothing
// deletes the folder afterwards, so files written under it stay on disk.
std::wstring TempFolder(const wchar_t* name) {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base) + L"dlgex-" + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return folder;
}

// The path must contain a backslash, because everything before the last one is taken as the folder
// to create. Binary mode writes the text's \r\n pairs unchanged instead of turning each \n into
// another \r\n.
void WriteText(const std::wstring& path, const std::string& text) {
    size_t slash = path.find_last_of(L'\\');
    SHCreateDirectoryExW(nullptr, path.substr(0, slash).c_str(), nullptr);
    std::ofstream(path.c_str(), std::ios::binary) << text;
}

class FakeSettings : public ISettingsService {
public:
    // The interface queries and reference counts are inert: AddRef and Release return a constant
    // and free nothing. The object therefore lives exactly as long as the test's own variable,
    // which has to outlast its use by a dialog.
    HRESULT STREL_CALL QueryInterface(REFGUID, void**) override { return E_NOTIMPL; }
    ULONG STREL_CALL AddRef() override { return 1; }
    ULONG STREL_CALL Release() override { return 1; }
    // Handing back the caller's default makes every integer setting look unset, whatever SetKeyInt
    // was given before.
    int STREL_CALL GetKeyInt(LPCWSTR, int d, int) override { return d; }
    HRESULT STREL_CALL SetKeyInt(LPCWSTR, int, int) override { return S_OK; }
    HRESULT STREL_CALL GetString(LPCWSTR key, LPWSTR buffer, int capacity, int) override {
        // Logged before any text is produced, so a test can check the size the caller declared on
        // either path below.
        capacities.push_back(capacity);
        if (!narrow.empty()) {
            // What an 8-bit store hands back: bytes, as many as the buffer holds.
            size_t bytes = std::min(narrow.size() + 1, static_cast<size_t>(capacity) * sizeof(wchar_t));
            // The capacity counts wide characters, so the room in bytes is twice that. With 400
            // letters and a capacity of 130, min(401, 260) copies 260 bytes without a terminator,
            // and the caller has to end the text itself. A short text is copied together with its
            // null.
            memcpy(buffer, narrow.c_str(), bytes);
            return S_OK;
        }
        // Subscripting the map inserts an empty entry for a key that was not there, so an unset
        // key reads as empty text. As a side effect, count() on a key is zero only if that key was
        // neither read nor written.
        std::wstring value = values[key];
        // One character is held back for the null that wcscpy adds, so a long value is cut rather
        // than written past the buffer.
        value.resize(std::min(value.size(), static_cast<size_t>(capacity - 1)));
        wcscpy(buffer, value.c_str());
        return S_OK;
    }
    HRESULT STREL_CALL SetString(LPCWSTR key, LPCWSTR text, int) override {
        values[key] = text;
        return S_OK;
    }
    HRESULT STREL_CALL ShowDialog(int, int) override { return S_OK; }
    HRESULT STREL_CALL Reserved9() override { return S_OK; }
    int STREL_CALL GetInt(LPCWSTR, LPCWSTR, int d, int, int) override { return d; }
    HRESULT STREL_CALL SetInt(LPCWSTR, LPCWSTR, int, int, int) override { return S_OK; }
    HRESULT STREL_CALL GetSectionString(LPCWSTR, LPCWSTR, LPWSTR b, int, int, int) override {
        b[0] = 0;
        return S_OK;
    }
    HRESULT STREL_CALL SetSectionString(LPCWSTR, LPCWSTR, LPCWSTR, int, int) override { return S_OK; }
    HRESULT STREL_CALL OpenOnlineHelp() override { return S_OK; }
    HRESULT STREL_CALL CheckForUpdates() override { return S_OK; }

    std::map<std::wstring, std::wstring> values;
    // While this is not empty it answers every GetString call, whatever the key, and the map is
    // not consulted.
    std::string narrow;
    std::vector<int> capacities;
};

class FakeLanguage : public ILanguageService {
public:
    HRESULT STREL_CALL QueryInterface(REFGUID, void**) override { return E_NOTIMPL; }
    ULONG STREL_CALL AddRef() override { return 1; }
    ULONG STREL_CALL Release() override { return 1; }
    HRESULT STREL_CALL Reserved4() override { return S_OK; }
    HRESULT STREL_CALL Reserved5() override { return S_OK; }
    HRESULT STREL_CALL Reserved6() override { return S_OK; }
    HRESULT STREL_CALL Reserved7() override { return S_OK; }
    HRESULT STREL_CALL RegisterWindow(HWND, LPCWSTR) override { return S_OK; }
    HRESULT STREL_CALL Reserved9() override { return S_OK; }
    HRESULT STREL_CALL Translate(LPWSTR buffer, LPCWSTR) override {
        // The buffer is both the lookup key and the place for the result. The match is exact, and
        // text without a translation stays as it was.
        auto it = translations.find(buffer);
        // wcsncpy leaves out the null when the source fills the count, so the last place is set by
        // hand. The comma keeps both steps under the condition. The buffer must hold kMaxText
        // characters even for a short translation, because wcsncpy pads the rest with zeros.
        if (it != translations.end()) wcsncpy(buffer, it->second.c_str(), kMaxText - 1), buffer[kMaxText - 1] = 0;
        return S_OK;
    }
    HRESULT STREL_CALL Reserved11() override { return S_OK; }
    HRESULT STREL_CALL Reserved12() override { return S_OK; }
    HRESULT STREL_CALL SetLanguage(LANGID) override { return S_OK; }
    HRESULT STREL_CALL GetLanguageFile(LPWSTR b, LANGID) override {
        b[0] = 0;
        return S_OK;
    }
    HRESULT STREL_CALL EnumLanguages(LANGID*, int* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STREL_CALL GetLanguage(LANGID* out, int) override {
        *out = language;
        return S_OK;
    }
    LANGID language = 1033;
    std::map<std::wstring, std::wstring> translations;
};

// A copy of one Execute call, taken while the call runs. Pointers the sender passed may be gone by
// the time a test looks, so the name, the argument block and the text are held by value.
struct Call {
    std::wstring name;
    int parameter;
    bool hasArgs;
    CommandArgs args;
    std::wstring data;
};

// A module that executes a dialog's commands: command items by name, and every
// command it was asked to run.
class FakeExecutor : public CStrelAppModuleBase, public ICommandExecutive {
public:
    // The defaults describe an enabled item in state 0, so merely subscripting the map with a name
    // is enough to create a usable command item.
    struct Item {
        int enabled = 1;
        int state = 0;
        std::wstring text;
        int limit = 0;
    };
    HRESULT STREL_CALL QueryInterface(REFGUID, void**) override { return E_NOTIMPL; }
    ULONG STREL_CALL AddRef() override { return 0; }
    ULONG STREL_CALL Release() override { return 0; }
    HRESULT STREL_CALL Initialize() override { return S_OK; }
    HRESULT STREL_CALL Uninitialize() override { return S_OK; }
    // An unknown name counts as disabled. That is why a button without a command item ends up
    // greyed after an update.
    int STREL_CALL GetItemEnabled(LPCWSTR name) override {
        Item* item = Find(name);
        return item ? item->enabled : 0;
    }
    LONG_PTR STREL_CALL GetItemValue(LPCWSTR name, int which) override {
        // Recorded ahead of the lookup, so reads of missing items are logged too. The worker test
        // uses these ids to prove which thread did the reading.
        readerThreads.push_back(GetCurrentThreadId());
        Item* item = Find(name);
        if (!item) return -1;
        // This hands out a pointer into the item's own string, which holds only until that text is
        // changed or the item is removed.
        if (which == 2) return reinterpret_cast<LONG_PTR>(item->text.c_str());
        return which == 1 ? item->limit : item->state;
    }
    HRESULT STREL_CALL Execute(LPCWSTR name, int parameter, CommandArgs* args) override {
        // Null arguments are stored as an empty block, and hasArgs keeps the difference between no
        // block and a block of zeros.
        Call call{name, parameter, args != nullptr, args ? *args : CommandArgs{}, L""};
        // Only for this command is the data field read as a string pointer. For other names it may
        // hold something else, so it is left alone.
        if (args && call.name == L"ProcessWindowShowHide") call.data = reinterpret_cast<LPCWSTR>(args->data);
        calls.push_back(call);
        return S_OK;
    }
    HRESULT STREL_CALL HandleKey(UINT, WPARAM, LPARAM) override { return S_OK; }
    LPWSTR STREL_CALL GetItemText(LPWSTR out, LPCWSTR) override { return out; }
    // The setters index the map by exact spelling and create what is missing, while Find compares
    // through SameSkinName. Setting "volume" and then "Volume" would give two items, and lookups
    // would see only the first in map order.
    int STREL_CALL SetItemEnabled(LPCWSTR name, int value, int) override { return items[name].enabled = value; }
    int STREL_CALL SetItemState(LPCWSTR name, int value, int) override {
        stateLog.push_back(std::wstring(name) + L"=" + std::to_wstring(value));
        items[name].state = value;
        return 1;
    }
    int STREL_CALL SetItemText(LPCWSTR name, LPCWSTR text, int) override {
        items[name].text = text;
        return 1;
    }
    int STREL_CALL FindItem(LPCWSTR name) override { return Find(name) ? 1 : -1; }

    // A linear search is needed because the map orders names by exact spelling, whereas skin names
    // match without regard to case. The returned pointer survives later insertions, since map
    // elements do not move.
    Item* Find(LPCWSTR name) {
        for (auto& entry : items)
            if (SameSkinName(entry.first, name)) return &entry.second;
        return nullptr;
    }
    std::map<std::wstring, Item> items;
    std::vector<Call> calls;
    std::vector<std::wstring> stateLog;
    std::vector<DWORD> readerThreads;
};

// The module that owns the dialog: its executor, which also lends the dialog
// its command items and its bus.
class FakeOwner : public FakeExecutor, public nsSkin::IDialogOwner {
public:
    // The qualified call picks the inherited version; a plain call would come back here without
    // end. Whichever base the caller holds, the same items map is written.
    int STREL_CALL SetItemState(LPCWSTR name, int value, int notify) override {
        return FakeExecutor::SetItemState(name, value, notify);
    }
    int STREL_CALL SetItemText(LPCWSTR name, LPCWSTR text, int notify) override {
        return FakeExecutor::SetItemText(name, text, notify);
    }
    // This is null until SetBus has been called on the module, and the dialog has to cope with an
    // owner in that condition.
    IStrelSoftBus* GetBus() const override { return m_bus; }
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

const wnd::DialogTemplate& PopupTemplate() {
    // The template is static so that the pointer handed to each Page constructor stays valid for
    // the whole run. The style leaves out WS_VISIBLE, and the tests show their pages themselves
    // once they are placed.
    static wnd::DialogTemplate blank(WS_POPUP | WS_CLIPCHILDREN, 0, 60, 40);
    return blank;
}

// A program dialog with controls made the way the skin's loaders make them.
class Page : public CTabExecute<CSkinDialogInfo<CSkinDialogEx>>,
             public CInternalCmdT<Page> {
public:
    using Base = CTabExecute<CSkinDialogInfo<CSkinDialogEx>>;
    explicit Page(const wchar_t* name) : Base(PopupTemplate().Get(), nullptr, 0) { SetSkinName(name); }

    static const CommandTableEntry<Page> CommandTable[];
    static const size_t CommandTableSize;

    // The page's own table comes first, and a match there ends the matter even if its entry has no
    // handler. Only names missing from the table go on to the base class, which deals with window
    // commands such as this.show and passes the rest to the owner.
    int ExecuteCommand(const std::wstring& name) override {
        if (CInternalCmdT<Page>::Execute(name)) return 1;
        return CSkinDialogEx::ExecuteCommand(name);
    }
    void OnHandled(const std::wstring& name) { handled.push_back(name); }

    // The name is set before the window is created and before the page takes the button. On
    // failure the unique_ptr frees the object and the caller gets null; on success AddButton takes
    // ownership and the returned pointer is merely borrowed.
    CSkinButton* Button(const wchar_t* name, RECT rect) {
        auto button = std::make_unique<CSkinButton>();
        button->m_name = name;
        if (!button->Create(L"", WS_VISIBLE | BS_PUSHBUTTON, rect, this)) return nullptr;
        return AddButton(std::move(button));
    }
    // Made as the skin's loaders make them.
    void BuildControls() {
        // These six names cover the routes a click can take: two have table entries, two are
        // window commands in different letter case, one carries "show" behind a prefix other than
        // "this", and one is plain.
        Button(L"BtnHandled", {0, 0, 20, 20});
        Button(L"BtnSilent", {20, 0, 40, 20});
        Button(L"this.showhide", {40, 0, 60, 20});
        Button(L"THIS.SHOW", {60, 0, 80, 20});
        Button(L"Other.show", {80, 0, 100, 20});
        Button(L"BtnPlain", {100, 0, 120, 20});
        auto slider = std::make_unique<CSkinSlider>();
        slider->m_name = L"Volume";
        // A failing ASSERT leaves only BuildControls, not the test that called it, so the controls
        // after this one would be missing while the test carries on.
        ASSERT_TRUE(slider->Create(0x10000000, {0, 30, 100, 50}, this));
        // The positions 40 and 70 that the update test sets through the command item have to fit
        // inside this range.
        slider->SetRange(0, 100, TRUE);
        AddSlider(std::move(slider));
        auto combo = std::make_unique<CSkinComboBox>();
        combo->m_name = L"Choice";
        ASSERT_TRUE(combo->Create(0x1000000B, {0, 60, 100, 80}, this));
        // Three entries make index 2 the last valid selection, the one the update test asks for.
        for (const wchar_t* text : {L"a", L"b", L"c"}) combo->AddString(text);
        AddComboBox(std::move(combo));
        auto progress = std::make_unique<CSkinProgress>();
        progress->m_name = L"Bar";
        ASSERT_TRUE(progress->Create(L"", 0x1000000B, {0, 90, 100, 100}, this));
        AddProgress(std::move(progress));
        auto label = std::make_unique<CSkinLabel>();
        label->m_name = L"Status";
        ASSERT_TRUE(label->Create(L"Ready", 0x1000000B, {0, 110, 100, 125}, this));
        AddLabel(std::move(label));
        auto edit = std::make_unique<CSkinEdit>();
        edit->m_name = L"Path";
        ASSERT_TRUE(edit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, {0, 130, 100, 145}, this));
        AddEdit(std::move(edit));
        // Only these three buttons take part in tabbing. BtnSilent sits in the middle so that a
        // disabled button is met between two enabled ones.
        m_tabOrder = {L"BtnHandled", L"BtnSilent", L"BtnPlain"};
    }
    // Call this before Create, as image paths in the extra button section are resolved against
    // this folder while the skin is loaded.
    void SetProgramFolder(const std::wstring& folder) { m_programFolder = folder; }
    // Reports a click straight to the dialog, without mouse messages, so it works on a hidden page
    // as well. The name is compared exactly, and a name that fits no button does nothing and
    // raises no failure.
    void Click(const wchar_t* name) {
        for (const auto& button : m_buttons)
            if (button->m_name == name) NotifyButtonClicked(button->m_position);
    }
    using Base::m_tabOrder;
    std::vector<std::wstring> handled;
};

// Entries match regardless of case, and the handler receives the name as clicked, so BTNHANDLED
// yields "BtnHandled". The first match wins: the last entry repeats that name without a handler,
// yet the handler still runs. A null handler, as for BtnSilent, swallows the command silently.
const CommandTableEntry<Page> Page::CommandTable[] = {
    {L"BTNHANDLED", 0, &Page::OnHandled, 0},
    {L"BtnSilent", 0, nullptr, 0},
    {L"btnhandled", 0, nullptr, 0},
};
// This has to follow the table's definition, because the declaration inside the class leaves the
// array's length open and sizeof could not be applied to it.
const size_t Page::CommandTableSize = sizeof(Page::CommandTable) / sizeof(Page::CommandTable[0]);

// Declare this ahead of the dialog it serves. Locals are destroyed in reverse order, so the dialog
// then goes first and never holds pointers to dead services.
struct Services {
    FakeSettings settings;
    FakeLanguage language;
    FakeOwner owner;
    template <class Dialog>
    void Inject(Dialog& dialog) {
        dialog.SetCommandExecutive(&owner);
        dialog.SetSettingsService(&settings);
        dialog.SetLanguageService(&language);
    }
};

// Away from where the other window tests look at the screen, and gone from it
// before the next test reads pixels.
const int kLeft = 760, kTop = 560;

// Hiding and destroying take effect on screen only after messages have run, hence the pumping at
// the end. The C++ object is untouched and remains the caller's, which lets a test inspect it
// after closing.
void Close(wnd::CWnd& window) {
    window.ShowWindow(SW_HIDE);
    window.DestroyWindow();
    uitest::Pump(60);
}

// The window must exist before BuildControls, because the controls are created as its children.
// They are all in place before the page becomes visible, and the final pumping lets it paint.
void ShowPage(Page& page) {
    ASSERT_TRUE(page.Create());
    page.SetWindowPos(nullptr, kLeft, kTop, 200, 180, SWP_NOZORDER);
    page.BuildControls();
    page.ShowWindow(SW_SHOW);
    uitest::Pump(50);
}

TEST(SkinDialogExSkinPath, EmptySettingBecomesTheDefaultFolderWrittenToBothKeys) {
    // The fresh settings hold no CurrentSkinPath, so the read returns empty text. The stored
    // folder keeps its trailing backslash, and the null language service is accepted.
    std::wstring program = TempFolder(L"empty");
    FakeSettings settings;
    std::wstring path = ResolveSkinIniPath(&settings, nullptr, program);
    EXPECT_EQ(path, program + L"skins\\default\\skin.ini");
    EXPECT_EQ(settings.values[L"CurrentSkinPath"], program + L"skins\\default\\");
    EXPECT_EQ(settings.values[L"SkinPath"], program + L"skins\\default\\");
}

TEST(SkinDialogExSkinPath, LanguageListPicksTheLanguagesFileWhenItExists) {
    std::wstring program = TempFolder(L"lang");
    std::wstring skins = program + L"myskin";  // no trailing backslash: one is added
    // The list holds a line without an equals sign, which must be skipped, and two lines for 1033,
    // of which the first must win.
    WriteText(skins + L"\\LanguangeAssociatedFiles.ini", "2052=zh.ini\r\nbad line\r\n1033=en.ini\r\n1033=second.ini\r\n");
    WriteText(skins + L"\\en.ini", "[x]\r\n");
    // 1033 has both a line and a file, so en.ini is chosen. 2052 is listed, but its zh.ini was not
    // written, and 1031 is not listed at all; both fall back to skin.ini.
    struct Case {
        LANGID language;
        const wchar_t* file;
    } cases[] = {{1033, L"en.ini"}, {2052, L"skin.ini"}, {1031, L"skin.ini"}};
    for (const Case& c : cases) {
        FakeSettings settings;
        settings.values[L"CurrentSkinPath"] = skins;
        FakeLanguage language;
        language.language = c.language;
        EXPECT_EQ(ResolveSkinIniPath(&settings, &language, program), skins + L"\\" + c.file) << c.language;
        // count() is used because a subscript would insert the key being checked. Zero shows that
        // a setting with a value is not copied to the second key.
        EXPECT_EQ(settings.values.count(L"SkinPath"), 0u);
    }
    FakeSettings settings;
    settings.values[L"CurrentSkinPath"] = skins;
    EXPECT_EQ(ResolveSkinIniPath(&settings, nullptr, program), skins + L"\\skin.ini");
}

TEST(SkinDialogExSkinPath, MarkerFileReadsAnEightBitSettingWithinItsBuffer) {
    std::wstring program = TempFolder(L"marker");
    // The marker works by existing; its content is empty.
    WriteText(program + L"multibyte.txt", "");
    FakeSettings settings;
    settings.narrow = std::string(400, 'k');  // longer than the buffer: cut, never overrun
    std::wstring path = ResolveSkinIniPath(&settings, nullptr, program);
    ASSERT_EQ(settings.capacities.size(), 1u);
    // The caller has to declare half of MAX_PATH, 260 / 2 = 130 wide characters, because the store
    // fills them with 260 bytes.
    EXPECT_EQ(settings.capacities[0], static_cast<int>(MAX_PATH / sizeof(wchar_t)));
    // Of the 260 bytes copied, the last gives way to a terminator, leaving 259 letters. Each byte
    // then becomes one wide character.
    EXPECT_EQ(path, std::wstring(MAX_PATH - 1, L'k') + L"\\skin.ini");
    settings.narrow = "C:\\Skins\\Blue";
    EXPECT_EQ(ResolveSkinIniPath(&settings, nullptr, program), L"C:\\Skins\\Blue\\skin.ini");
}

TEST(SkinDialogExSections, ButtonsExEntriesAndSkinRectsAndColours) {
    // Fields are split at commas and trimmed: button, image, subfolder, frame mode, font height,
    // text format, four margins, then five colours as hexadecimal red, green, blue with or without
    // 0x.
    ButtonExEntry full = ParseButtonExEntry(
        L"BtnGo, go.bmp, Buttons, 1, 14, 0x25, 1, 2, 3, 4, FF0000, 00FF00, 0000FF, 101010, 0x1020FF", L"C:\\P\\");
    EXPECT_EQ(full.button, L"BtnGo");
    EXPECT_EQ(full.imagePath, L"C:\\P\\Skins\\Default\\Buttons\\go.bmp");
    EXPECT_TRUE(full.frameMode);
    EXPECT_EQ(full.fontHeight, 14);
    EXPECT_TRUE(full.hasFormat);
    EXPECT_EQ(full.format, 0x25u);
    ASSERT_TRUE(full.hasMargins);
    EXPECT_EQ(full.margins.bottom, 4);
    ASSERT_TRUE(full.hasColors);
    EXPECT_EQ(full.colors[0], RGB(0xFF, 0, 0));
    EXPECT_EQ(full.colors[4], RGB(0x10, 0x20, 0xFF));

    // Margins and colours count only as complete sets. All four margins are here, but just three
    // of the five colours, so hasColors stays false. The empty subfolder drops out of the path
    // instead of leaving a doubled backslash.
    ButtonExEntry partial = ParseButtonExEntry(L"BtnGo,go.bmp,,0,,,1,2,3,4,FF0000,00FF00,0000FF", L"C:\\P\\");
    EXPECT_EQ(partial.imagePath, L"C:\\P\\Skins\\Default\\go.bmp");
    EXPECT_FALSE(partial.frameMode);
    EXPECT_FALSE(partial.hasFormat);
    EXPECT_TRUE(partial.hasMargins);
    EXPECT_FALSE(partial.hasColors);

    RECT frame = {0, 0, 800, 600};
    // A negative edge is measured back from the far side of the frame: top 600 - 20 = 580, right
    // 800 - 10 = 790, bottom 600 - 5 = 595. Edges that are not negative are taken as they are.
    RECT a = CSkinDialogEx::ResolveSkinRect({10, -20, -10, -5}, frame);
    EXPECT_TRUE(a.left == 10 && a.top == 580 && a.right == 790 && a.bottom == 595);
    // Each edge is resolved by itself and the result is not put in order: left becomes 800 - 100 =
    // 700 while right stays 50, so left may exceed right.
    RECT b = CSkinDialogEx::ResolveSkinRect({-100, 10, 50, 40}, frame);
    EXPECT_TRUE(b.left == 700 && b.top == 10 && b.right == 50 && b.bottom == 40);
    EXPECT_EQ(CSkinDialogEx::ParseHexColor(L"0x1020FF"), RGB(0x10, 0x20, 0xFF));
    // Missing digits count as zero, so two digits fill the red byte alone, the lowest byte of a
    // COLORREF.
    EXPECT_EQ(CSkinDialogEx::ParseHexColor(L"ff"), 0xFFu);
    EXPECT_EQ(CSkinDialogEx::ParseHexColor(L"123"), 0x3012u);  // an odd last digit is its byte's high half
    EXPECT_EQ(CSkinDialogEx::ParseHexColor(nullptr), 0u);
}

TEST(SkinDialogExDispatch, ClickGoesToTheTableThenTheWindowCommandsThenTheOwner) {
    Services services;
    Page page(L"MyPage");
    services.Inject(page);
    ShowPage(page);
    // Each row forces the page's visibility before the click, so rows do not depend on what the
    // previous one left behind. The two this.showhide rows differ only in that starting point and
    // must give opposite results.
    struct Case {
        const wchar_t* click;
        bool visibleBefore;
        bool visibleAfter;
        std::vector<std::wstring> handled;
        const wchar_t* ownerCommand;  // null: the owner hears nothing
        LONG ownerValue;
    } cases[] = {
        {L"BtnHandled", true, true, {L"BtnHandled"}, nullptr, 0},
        {L"BtnSilent", true, true, {}, nullptr, 0},
        {L"this.showhide", true, false, {}, L"ProcessWindowShowHide", SW_HIDE},
        {L"this.showhide", false, true, {}, L"ProcessWindowShowHide", SW_SHOW},
        {L"THIS.SHOW", false, true, {}, L"ProcessWindowShowHide", SW_SHOW},
        {L"Other.show", true, true, {}, L"Other.show", 0},
        {L"BtnPlain", true, true, {}, L"BtnPlain", 0},
    };
    for (const Case& c : cases) {
        page.ShowWindow(c.visibleBefore ? SW_SHOW : SW_HIDE);
        page.handled.clear();
        services.owner.calls.clear();
        page.Click(c.click);
        EXPECT_EQ(page.IsWindowVisible() != FALSE, c.visibleAfter) << c.click;
        EXPECT_EQ(page.handled, c.handled) << c.click;
        if (!c.ownerCommand) {
            EXPECT_TRUE(services.owner.calls.empty()) << c.click;
            continue;
        }
        ASSERT_EQ(services.owner.calls.size(), 1u) << c.click;
        const Call& call = services.owner.calls[0];
        EXPECT_EQ(call.name, c.ownerCommand);
        EXPECT_EQ(call.parameter, 0);
        EXPECT_EQ(call.args.value, c.ownerValue) << c.click;
        // A window command is announced with the dialog's skin name in the data and no sender,
        // whereas an ordinary command carries the dialog's window handle as sender.
        if (call.name == L"ProcessWindowShowHide") {
            EXPECT_EQ(call.args.sender, nullptr);
            EXPECT_EQ(call.data, L"MyPage");
        } else {
            EXPECT_EQ(call.args.sender, page.m_hWnd);
        }
    }
    page.ShowWindow(SW_SHOW);

    // Named commands from outside, and events of the other kinds.
    services.owner.calls.clear();
    const wchar_t* name = L"Remote";
    // Every message returns 0, but these five add only four calls to the owner's log; one of the
    // events is accepted without being passed on.
    for (WPARAM event : {WPARAM(6), WPARAM(514), WPARAM(123), WPARAM(0x87D1), WPARAM(7)})
        EXPECT_EQ(page.SendMessage(WM_SKINCOMMAND, event, reinterpret_cast<LPARAM>(name)), 0);
    page.OnSliderChanged(L"Volume", 8, 40);
    page.OnSliderChanged(L"Volume", 4, 41);
    page.OnSliderChanged(L"Volume", 5, 42);
    page.OnEditChanged(L"Path", L"C:\\x");
    page.OnComboSelChanged(L"Choice", 2, L"c");
    std::vector<int> parameters;
    for (const Call& call : services.owner.calls) parameters.push_back(call.parameter);
    // The first four numbers come from the messages, and 4, 3, 2 from slider codes 8, 4 and 5. The
    // last two zeros are the edit and the combo box, told apart by their argument blocks: the
    // edit's kind is 13, and the combo's value is the selected index.
    EXPECT_EQ(parameters, (std::vector<int>{0, 0, 1, 5, 4, 3, 2, 0, 0}));
    ASSERT_EQ(services.owner.calls.size(), 9u);
    EXPECT_FALSE(services.owner.calls[0].hasArgs);
    EXPECT_EQ(services.owner.calls[4].args.value, 40);
    EXPECT_EQ(services.owner.calls[7].args.kind, 13);
    EXPECT_EQ(services.owner.calls[8].args.value, 2);

    // Enter and Escape leave the dialog open.
    page.SendMessage(WM_COMMAND, IDOK);
    page.SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_TRUE(page.IsWindow());

    // No services are injected here, so there is no executor and the command is answered with
    // E_FAIL.
    Page orphan(L"Orphan");
    ASSERT_TRUE(orphan.Create());
    EXPECT_EQ(orphan.SendMessage(WM_SKINCOMMAND, 6, reinterpret_cast<LPARAM>(name)), static_cast<LRESULT>(E_FAIL));
    Close(orphan);
    Close(page);
}

TEST(SkinDialogExDispatch, TabMovesTheFocusLookThroughTheOrder) {
    Services services;
    Page page(L"TabPage");
    services.Inject(page);
    ShowPage(page);
    // The bare subscripts create enabled items. Without them UpdateItems would disable these
    // buttons, and tabbing would not give them the focus look.
    services.owner.items[L"BtnHandled"];
    services.owner.items[L"BtnPlain"];
    services.owner.items[L"BtnSilent"].enabled = 0;
    page.UpdateItems(L"");
    // The message is handed straight to PreTranslateMessage and never queued. It is a key release,
    // the event tabbing and Enter react to here.
    MSG enter = {page.m_hWnd, WM_KEYUP, VK_RETURN, 0};
    MSG posted;
    page.PreTranslateMessage(&enter);  // no current name: nothing pressed
    EXPECT_FALSE(PeekMessageW(&posted, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));

    MSG tab = {page.m_hWnd, WM_KEYUP, VK_TAB, 0};
    std::vector<std::wstring> currents;
    // Four presses over three names are needed to see the step from the last name back to the
    // first.
    for (int i = 0; i < 4; ++i) {
        page.PreTranslateMessage(&tab);
        currents.push_back(page.CurrentTabName() + L":" + std::to_wstring(services.owner.items[page.CurrentTabName()].state));
    }
    // A disabled button keeps the name without the look; the last wraps to the first.
    EXPECT_EQ(currents, (std::vector<std::wstring>{L"BtnHandled:6", L"BtnSilent:0", L"BtnPlain:6", L"BtnHandled:6"}));
    // State 6 is the focus look, and moving on must set the button just left back to 0, or two
    // buttons would appear focused.
    EXPECT_EQ(services.owner.items[L"BtnPlain"].state, 0);

    // Enter presses the focused button the way a click releases it.
    page.PreTranslateMessage(&enter);
    // The release is posted rather than sent, so it is found in the queue. PM_REMOVE takes it out,
    // which keeps it from being dispatched as a second click later in the test.
    ASSERT_TRUE(PeekMessageW(&posted, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
    EXPECT_EQ(posted.hwnd, page.FindSkinButton(L"BtnHandled")->m_hWnd);

    page.Click(L"BtnPlain");
    EXPECT_EQ(page.CurrentTabName(), L"BtnPlain");
    EXPECT_EQ(services.owner.items[L"BtnPlain"].state, 6);
    EXPECT_EQ(services.owner.items[L"BtnHandled"].state, 0);
    Close(page);
}

TEST(SkinDialogExDispatch, OwnerItemsAndModulesAreReachedThroughTheDialog) {
    Page page(L"Lonely");
    const GUID id = {0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    void* out = nullptr;
    // Without an owner the call reports 0 and does nothing.
    EXPECT_EQ(page.SetItemState(L"X", 1, TRUE, 0), 0);
    EXPECT_EQ(page.QueryModuleInterface(id, id, &out), E_POINTER);
    FakeOwner owner;
    page.SetCommandExecutive(&owner);
    EXPECT_EQ(page.QueryModuleInterface(id, id, &out), E_POINTER) << "an owner without a bus";
    CStrelSoftBus bus;
    owner.SetBus(&bus);
    EXPECT_EQ(page.QueryModuleInterface(id, id, &out), E_NOINTERFACE) << "the bus's answer, unchanged";
    FakeOwner other;
    // The registered module answers its own QueryInterface with E_NOTIMPL, a code the bus did not
    // give for the unregistered id, so the next line shows that the request really reached the
    // module.
    bus.RegisterModule(id, &other, nullptr);
    EXPECT_EQ(page.QueryModuleInterface(id, id, &out), E_NOTIMPL) << "the module's own answer";
    EXPECT_EQ(page.SetItemState(L"X", 3, FALSE, 0), 1);
    EXPECT_EQ(page.SetItemText(L"X", L"text", FALSE, 0), 1);
    EXPECT_EQ(owner.items[L"X"].state, 3);
    EXPECT_EQ(owner.items[L"X"].text, L"text");
}

TEST(SkinDialogExDispatch, AnExecutorThatIsNoOwnerLendsNeitherItemsNorModules) {
    Page page(L"Lonely");
    CStrelSoftBus bus;
    FakeExecutor executor;
    // The executor has working items and a bus with the module registered on it. What it lacks is
    // the IDialogOwner interface, and that alone must make the dialog refuse, leaving the items
    // map empty.
    executor.SetBus(&bus);
    const GUID id = {0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    bus.RegisterModule(id, &executor, nullptr);
    page.SetCommandExecutive(&executor);
    void* out = nullptr;
    EXPECT_EQ(page.SetItemState(L"X", 3, FALSE, 0), 0);
    EXPECT_EQ(page.SetItemText(L"X", L"text", FALSE, 0), 0);
    EXPECT_EQ(page.QueryModuleInterface(id, id, &out), E_POINTER);
    EXPECT_TRUE(executor.items.empty());
}

TEST(SkinDialogExUpdateItems, ControlsFollowTheCommandItems) {
    Services services;
    Page page(L"ItemPage");
    services.Inject(page);
    ShowPage(page);
    FakeOwner& owner = services.owner;
    owner.items[L"BtnHandled"].state = 1;
    // The item is spelled in lower case while the slider is called Volume, so this also checks
    // that the two are paired regardless of case.
    owner.items[L"volume"].state = 40;
    owner.items[L"Choice"].state = 2;
    // Progress packs two numbers into one state: the high word is the maximum, 100, and the low
    // word the position, 50.
    owner.items[L"Bar"].state = (100 << 16) | 50;
    owner.items[L"Status"].text = L"Scanning";
    owner.items[L"Path"].enabled = 0;
    owner.items[L"Path"].text = L"C:\\out";
    // An empty name list stands for all controls.
    page.UpdateItems(L"");

    EXPECT_TRUE(page.FindSkinButton(L"BtnHandled")->IsWindowEnabled());
    EXPECT_FALSE(page.FindSkinButton(L"BtnPlain")->IsWindowEnabled()) << "no command item: disabled";
    EXPECT_TRUE(page.FindSkinButton(L"BtnHandled")->GetCheck()) << "state 1 checks a button without images";
    EXPECT_EQ(page.FindSkinSlider(L"Volume")->GetPos(), 40);
    EXPECT_EQ(page.FindSkinComboBox(L"Choice")->GetCurSel(), 2);
    EXPECT_EQ(page.FindSkinProgress(L"Bar")->m_maximum, 100u);
    EXPECT_EQ(page.FindSkinProgress(L"Bar")->GetPos(), 50u);
    EXPECT_EQ(page.FindSkinLabel(L"Status")->Text(), L"Scanning");
    CSkinEdit* edit = page.FindSkinEdit(L"Path");
    EXPECT_FALSE(edit->IsWindowEnabled());
    EXPECT_TRUE(edit->GetStyle() & ES_READONLY);
    EXPECT_EQ(edit->GetWindowText(), L"C:\\out");

    // By names, from a worker: the controls change on the window's thread while
    // this thread waits for the worker with its messages served.
    owner.items[L"volume"].state = 70;
    owner.items[L"Status"].text = L"Done";
    // The earlier update read items on this thread too, so the log is cleared to leave only the
    // reads caused by the worker.
    owner.readerThreads.clear();
    HANDLE worker = wnd::StartThread([&] { page.UpdateItems(L"Volume,Status"); });
    // If this thread waited without serving messages, the work handed to the window's thread could
    // not run and the worker would not finish. The assertion also guards the lambda, which refers
    // to locals of this test.
    ASSERT_EQ(wnd::WaitPumpingMessages(worker, 5000), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_EQ(page.FindSkinSlider(L"Volume")->GetPos(), 70);
    EXPECT_EQ(page.FindSkinLabel(L"Status")->Text(), L"Done");
    // Without this check an empty log would let the loop below pass having compared nothing.
    ASSERT_FALSE(owner.readerThreads.empty());
    for (DWORD thread : owner.readerThreads) EXPECT_EQ(thread, GetCurrentThreadId());

    // The item named like the dialog shows and hides it.
    owner.items[L"ItemPage"].state = SW_HIDE;
    page.UpdateItems(L"itempage");
    EXPECT_FALSE(page.IsWindowVisible());
    Close(page);
}

// A view that only records what its dialog tells it.
class RecordingView : public IStrelAppModuleView {
public:
    // The log is held by reference and written even in DestroyView, so it must outlive the view.
    explicit RecordingView(std::vector<std::wstring>& log) : m_log(log) {}
    LRESULT STREL_CALL OnViewNotify(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    HRESULT STREL_CALL UpdateView(IStrelAppModuleView*, LPCWSTR names) override {
        // The names argument can carry the number VIEW_RELAYOUT in place of a pointer, so it is
        // compared as a number before it is ever read as text.
        if (reinterpret_cast<UINT_PTR>(names) == VIEW_RELAYOUT)
            m_log.push_back(L"relayout");
        else
            m_log.push_back(names ? names : L"(null)");
        return S_OK;
    }
    // A view without a window is allowed: the host still lists it and notifies it, which the view
    // test relies on.
    HWND STREL_CALL GetHwnd() override { return nullptr; }
    HRESULT STREL_CALL GetName(LPWSTR buffer, int length) override {
        wcsncpy(buffer, L"Recorder", length);
        return S_OK;
    }
    HRESULT STREL_CALL DestroyView() override {
        m_log.push_back(L"destroyed");
        // The view frees itself, so it must be made with new, and neither the caller nor this
        // method may touch it afterwards.
        delete this;
        return 0;
    }

private:
    std::vector<std::wstring>& m_log;
};

// A view the owner embeds: a child page of its own, with the rectangle and the
// parameter text it was made with.
class FakeViews : public CAppModuleUICtrlBaseT<FakeViews> {
public:
    struct Made {
        std::wstring name, parameter;
        RECT rect;
    };
    HRESULT STREL_CALL QueryInterface(REFGUID, void**) override { return E_NOTIMPL; }
    ULONG STREL_CALL AddRef() override { return 0; }
    ULONG STREL_CALL Release() override { return 0; }
    HRESULT STREL_CALL CreateControl(LPCWSTR name, HWND parent, const RECT* rect, LPCWSTR parameter,
                                     IStrelAppModuleView** out) override {
        // Logged before the outcome is known, so failed attempts count too: three requests are
        // recorded although only two views come to life.
        made.push_back({name, parameter, *rect});
        if (std::wstring(name) == L"Failing") return E_FAIL;
        if (std::wstring(name) == L"Recorder") {
            *out = new RecordingView(log);
            return S_OK;
        }
        auto* view = new Page(name);
        view->SetCommandExecutive(executor);
        view->SetSettingsService(settings);
        parentWnd.m_hWnd = parent;
        if (!view->CreateChild(*rect, &parentWnd, nullptr, 0)) {
            delete view;
            return E_FAIL;
        }
        // The wrapper merely borrows the host's handle so that CreateChild has a parent object to
        // work with; it is let go once the child exists.
        parentWnd.m_hWnd = nullptr;
        view->ShowWindow(SW_SHOW);
        *out = view;
        return S_OK;
    }
    std::vector<Made> made;
    std::vector<std::wstring> log;
    ICommandExecutive* executor = nullptr;
    ISettingsService* settings = nullptr;
    wnd::CWnd parentWnd;
};

TEST(SkinDialogExViews, AppViewsAreMadeThroughTheOwnerAndShown) {
    std::wstring program = TempFolder(L"views");
    std::wstring skins = program + L"skins\\default\\";
    // The numbering skips 4, so reading stops there and entry 5 is never requested. The failure of
    // entry 2, by contrast, does not keep entry 3 from being made.
    WriteText(skins + L"skin.ini",
              "[Host]\r\nBKColor=30,60,90\r\nInitSize=0,0,320,200\r\n"
              "[Host/APPVIEWS]\r\n1=Inner, 20, 30, 180, 100, list layout, 2\r\n2=Failing,0,0,5,5\r\n3=Recorder,0,0,5,5\r\n5=Never,0,0,5,5\r\n"
              "[Inner]\r\nBKColor=200,120,40\r\n");
    Services services;
    services.settings.values[L"CurrentSkinPath"] = skins;
    FakeViews views;
    views.executor = &services.owner;
    views.settings = &services.settings;
    Page host(L"Host");
    services.Inject(host);
    host.SetModuleUICtrl(&views);
    CSkinDialog::SetSkin(host, L"", L"Host");  // no current skin: the settings choose it
    ASSERT_TRUE(host.Create());
    host.SetWindowPos(nullptr, kLeft, kTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    host.ShowWindow(SW_SHOW);
    uitest::Pump(150);

    EXPECT_EQ(CSkinDialog::CurrentSkinFile(), skins + L"skin.ini");
    RECT outer = host.GetWindowRect();
    EXPECT_EQ(outer.right - outer.left, 320);
    ASSERT_EQ(views.made.size(), 3u);
    EXPECT_EQ(views.made[0].name, L"Inner");
    // Everything after the fourth number is passed on as one text, its comma included.
    EXPECT_EQ(views.made[0].parameter, L"list layout, 2");
    // The last two numbers are a width and a height, so 20, 30, 180, 100 gives right 20 + 180 =
    // 200 and bottom 30 + 100 = 130.
    EXPECT_TRUE(views.made[0].rect.left == 20 && views.made[0].rect.top == 30 && views.made[0].rect.right == 200 &&
                views.made[0].rect.bottom == 130);
    ASSERT_EQ(host.EmbeddedViews().size(), 2u);
    HWND inner = host.EmbeddedViews()[0]->GetHwnd();
    EXPECT_EQ(::GetParent(inner), host.m_hWnd);
    uitest::Capture picture(host);
    EXPECT_EQ(picture.At(10, 10), RGB(30, 60, 90));
    uitest::Capture innerPicture(inner);
    EXPECT_EQ(innerPicture.At(80, 50), RGB(200, 120, 40));
    uitest::SaveScreenshot(host, L"skin-dialog-ex-embedded-view.png");

    // A child view keeps its margins to the host's edges when the host is resized.
    host.SetWindowPos(nullptr, 0, 0, 400, 260, SWP_NOMOVE | SWP_NOZORDER);
    RECT placed;
    GetWindowRect(inner, &placed);
    // GetWindowRect answers in screen coordinates, while the margins are relative to the host's
    // client area. Passing 2 converts both corners of the rectangle.
    MapWindowPoints(nullptr, host.m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
    // The right margin was 320 - 200 = 120 and the bottom one 200 - 130 = 70, so at 400 by 260 the
    // view must reach to 280 and 190 while its top left corner stays put.
    EXPECT_TRUE(SameRect(placed, {20, 30, 400 - (320 - 200), 260 - (200 - 130)}))
        << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;

    // Every embedded view hears each name's update with the whole list, and a
    // relayout of its own after the dialog's, then the update of all controls.
    views.log.clear();
    host.UpdateItems(L"BtnA,BtnB");
    host.UpdateView(nullptr, reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(VIEW_RELAYOUT)));
    // The host is closed before the log is compared, so the log also shows that destroying the
    // host ends its views.
    Close(host);
    EXPECT_EQ(views.log, (std::vector<std::wstring>{L"BtnA,BtnB", L"BtnA,BtnB", L"relayout", L"", L"destroyed"}));
    EXPECT_TRUE(host.EmbeddedViews().empty());
    EXPECT_FALSE(::IsWindow(inner));
}

TEST(SkinDialogExSkin, ButtonLooksFromTheExtraSectionAndTheItemStates) {
    std::wstring program = TempFolder(L"looks");
    std::wstring skins = program + L"skins\\default\\";
    std::string list = "[SKININFO]\r\nImageList=imagelist.png\r\n[IMAGELISTINFO]\r\n";
    // Eight 4 by 4 images lie side by side: L0 at x = 0, L1 at 4, up to L7 at 28. Each therefore
    // has a rectangle of its own, and a wrong choice shows up in the comparisons below.
    for (int i = 0; i < 8; ++i)
        list += std::to_string(i + 1) + "=L" + std::to_string(i) + "," + std::to_string(i * 4) + ",0,4,4\r\n";
    WriteText(skins + L"skin.ini",
              list + "[ENUMS]\r\n1=Faces,0,7,1,L0,L1,L2,L3,L4,L5,L6,L7\r\n"
                     "[Skinned]\r\nBKColor=10,10,10\r\n"
                     "[Skinned/BUTTONS]\r\n1=BtnGroup,0,0,40,20,grouptip,,,Faces\r\n2=BtnFaces,40,0,40,20,tip,,,Faces\r\n"
                     "3=BtnStrip,80,0,40,20,tip\r\n4=BtnStrip2,120,0,40,20,tip\r\n"
                     "[Skinned/BUTTONSEX]\r\n1=BtnStrip,strip.png,,1,,,1,2,3,4,FF0000,00FF00\r\n2=Nobody,strip.png\r\n"
                     "3=BtnStrip2,strip.png,,0\r\n");
    ASSERT_TRUE(CopyFileW(uitest::SkinFixture("imagelist.png").c_str(), (skins + L"imagelist.png").c_str(), FALSE));
    {
        HDC screen = GetDC(nullptr);
        // The size is what matters here: 160 by 20 makes four bands of 40 by 20, the size of the
        // buttons. Nothing is drawn, as only rectangles are compared.
        wnd::CBitmap strip(CreateCompatibleBitmap(screen, 160, 20));
        ReleaseDC(nullptr, screen);
        ASSERT_TRUE(wnd::SavePng(strip, program + L"Skins\\Default\\strip.png"));
    }
    Services services;
    services.settings.values[L"CurrentSkinPath"] = skins;
    services.owner.items[L"BtnGroup"].state = 4;
    services.owner.items[L"BtnFaces"].state = 2;
    services.owner.items[L"BtnStrip"].state = 5;
    services.owner.items[L"BtnStrip2"].state = 5;
    Page page(L"Skinned");
    services.Inject(page);
    // Both this and the skin name have to be set before Create, which loads the sections and the
    // strip image.
    page.SetProgramFolder(program);
    CSkinDialog::SetSkin(page, L"", L"Skinned");
    ASSERT_TRUE(page.Create());
    page.SetWindowPos(nullptr, kLeft, kTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    page.ShowWindow(SW_SHOW);
    uitest::Pump(50);

    CSkinButton* strip = page.FindSkinButton(L"btnstrip");
    ASSERT_NE(strip, nullptr);
    ButtonImageRecord* record = ButtonImageRecordOf(strip->m_hWnd);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->frameMode, 1);
    EXPECT_EQ(record->imagePath, program + L"Skins\\Default\\strip.png");
    EXPECT_TRUE(SameRect(strip->m_textMargins, {1, 2, 3, 4}));

    page.UpdateItems(L"");
    RECT expected[4];
    // The grouptip button in state 4 must take the four images starting there, L4 to L7, one for
    // each of its looks.
    for (int i = 0; i < 4; ++i) ImageListManager().GetImageRect(L"L" + std::to_wstring(4 + i), expected[i]);
    CSkinButton* group = page.FindSkinButton(L"BtnGroup");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameRect(group->m_stateRects[i], expected[i])) << "group look " << i;
    RECT two;
    // The button with an ordinary tip uses the same Faces list differently: state 2 selects L2
    // alone, repeated for all four looks.
    ImageListManager().GetImageRect(L"L2", two);
    CSkinButton* faces = page.FindSkinButton(L"BtnFaces");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameRect(faces->m_stateRects[i], two)) << "plain look " << i;
    // State 5 of a frame-mode record shows band 1 in every state; without frame mode the four bands.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameRect(strip->m_stateRects[i], {40, 0, 80, 20})) << i;
    // This button has the same strip and the same state 5 but frame mode 0, so look i gets band i,
    // starting at 40 * i. That it has bands at all shows that the entry before it, naming a button
    // that does not exist, was passed over.
    CSkinButton* strip2 = page.FindSkinButton(L"BtnStrip2");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameRect(strip2->m_stateRects[i], {i * 40, 0, i * 40 + 40, 20})) << i;
    Close(page);
}

}  // namespace
