// The main user-interface module: its binding of the engine library, its life
// cycle over the stand-in services, the release of old scan results on workers,
// and the shared text constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EngineLoader.h"
#include "varnis/FileNode.h"
#include "ShellTestSupport.h"
#include "UIMain.h"
#include "shell/UIImageLists.h"
#include "model/UITextConstants.h"
#include "framework/Translate.h"
#include "model/NodeUIData.h"
#include "controls/SkinTreeListCtrl.h"
#include "results/ThumbnailsList.h"
#include "results/ViewPage.h"
#include "wnd/Thread.h"

using shelltest::ScratchFolder;

namespace {

// ---- text constants

TEST(UIMainTextConstants, TheTextsAsTheLanguageFilesAndSettingsSpellThem) {
    // Misspellings included: translations and stored settings are keyed by these texts.
    struct Case {
        const wchar_t* constant;
        const wchar_t* text;
    } cases[] = {
        {ui_text::kSectionDovrane, L"Dovrane"},
        {ui_text::kKeyStartMode, L"StartMode"},
        {ui_text::kFileTypeUserFile, L"Setting.xml"},
        {ui_text::kRawTypeDefaultFile, L"RawDefaultSetting.xml"},
        {ui_text::kInvalidFileSize, L"Invalident Input File Size"},
        {ui_text::kFormatSavingFile, L"Saveing %s, please wait."},
        {ui_text::kFormatScanRaid, L"Scan Rain %s"},
        {ui_text::kBusyScanning, L"Scaning, please wait!"},
        {ui_text::kBusyCreatingImage, L"Creating image file, please wait ..."},
        {ui_text::kFormatPhysicalDrive, L"\\\\.\\PhysicalDrive%d"},
        {ui_text::kMenuFeedback, L"Feed back"},
        {ui_text::kMenuUnselectAll, L"UnSelect All"},
        {ui_text::kPreviewSelectItem, L"Select a item from the list below to preview."},
        {ui_text::kCloneFinish, L"Clone Finish!"},
    };
    // EXPECT_STREQ compares the characters, not the pointers, so a changed letter in a constant
    // fails here even when the constant is still in use.
    for (const Case& c : cases) EXPECT_STREQ(c.constant, c.text);

    ASSERT_EQ(ui_text::kAllCount, 66u);
    // EXPECT_EQ on pointers compares addresses: the first and last entries of the table have to be
    // the constants themselves, not equal copies. The count is asserted before this, because it is
    // used as an index on the next line.
    EXPECT_EQ(ui_text::kAll[0], ui_text::kSectionDovrane);
    EXPECT_EQ(ui_text::kAll[ui_text::kAllCount - 1], ui_text::kCloneFinish);
    std::set<std::wstring> distinct;
    for (unsigned i = 0; i < ui_text::kAllCount; ++i) {
        ASSERT_NE(ui_text::kAll[i], nullptr) << i;
        distinct.insert(ui_text::kAll[i]);
        // Formats are printf formats of one integer, character or text.
        std::wstring text = ui_text::kAll[i];
        // Looks at the character after each percent sign. In "Saveing %s, please wait." the sign
        // is at index 8 and index 9 holds 's', which passes. A width such as "%5d" or an escaped
        // "%%" fails, because '5' and '%' are not among d, s and c.
        for (size_t at = text.find(L'%'); at != std::wstring::npos; at = text.find(L'%', at + 1)) {
            ASSERT_LT(at + 1, text.size()) << i;
            EXPECT_NE(std::wstring(L"dsc").find(text[at + 1]), std::wstring::npos) << i;
        }
    }
    // The set compares by content, so two constants with the same text would shrink it below the
    // count. Each text therefore has to be unique as a key.
    EXPECT_EQ(distinct.size(), ui_text::kAllCount);
}

// ---- a bus with the stand-in services

// The skin file stays current for the whole process once a dialog used it.
const ScratchFolder& SkinFolder() {
    // A function-local static is built on the first call and lives until the process ends, so all
    // tests share one skin folder, while their settings folders are replaced by each Load.
    static ScratchFolder skin;
    static bool written = false;
    if (!written) {
        // The tests find the buttons by the names given here, so renaming one means changing the
        // FindSkinButton calls as well.
        skin.Write(L"skin.ini",
                   "[MainDlg]\r\nInitSize=0,0,320,200\r\n[MainDlg/BUTTONS]\r\n"
                   "1=BtnSimpleMode,0,0,40,20\r\n2=BtnStdMode,40,0,80,20\r\n3=BtnMore,80,0,120,20\r\n");
        written = true;
    }
    return skin;
}

// Each test starts with a fresh bus that has the settings service initialized. The module under
// test is made on demand by Make and is initialized by the test itself, so a test can also expect
// a failing start. TearDown takes everything down again.
class UIMainModule : public ::testing::Test {
protected:
    void SetUp() override { Load(""); }
    // The stand-in settings from a folder of their own, with `settings` as the
    // text of their file and a skin whose main window has the mode buttons.
    void Load(const std::string& settings) {
        // A test may call Load again with other settings. The old module and bus have to go before
        // the folder is replaced, because the bus loaded its library from that folder.
        if (bus) Unload();
        services.reset(new ScratchFolder);
        ASSERT_TRUE(services->CopyIn(shelltest::ProgramFolder() + L"Tarrowin.dll"));
        // The given settings follow a finished line, so they can open a section of their own, as
        // "[Dovrane]\r\nStartMode=7\r\n" does.
        services->Write(L"Tarrowin.dll.cfg",
                        "[Tarrowin]\r\nCurrentSkinPath=" + shelltest::Narrow(SkinFolder().Path()) + "\r\n" + settings);
        bus = new CStrelSoftBus;
        // The library is registered from the copy in the scratch folder, so the service belongs
        // with the .cfg file written next to that copy and not with one in the program folder.
        ASSERT_TRUE(LoadModuleLibrary(bus, strel::MID_Tarrowin, (*services / L"Tarrowin.dll").c_str()));
        ASSERT_EQ(bus->InitModules(), S_OK);
    }
    // The module goes first, while the bus and the settings service it works with still exist. A
    // test that already called Uninitialize causes a further call here, so repeated calls have to
    // be harmless.
    void Unload() {
        if (module) {
            module->Uninitialize();
            delete module;
            module = nullptr;
        }
        bus->UninitModules();
        bus->Release();
        bus = nullptr;
    }
    void TearDown() override { Unload(); }
    CUIMain* Make(const std::wstring& engineFolder) {
        // The fixture owns the module through this one pointer. Before a second Make, the earlier
        // module has to be removed, either by Load or by deleting it and setting the pointer to
        // null.
        module = new CUIMain(engineFolder);
        module->SetBus(bus);
        module->SetId(strel::MID_UIMain);
        return module;
    }

    // Fixture members are destroyed after TearDown has run, so the folder outlasts the bus that
    // uses the library in it.
    std::unique_ptr<ScratchFolder> services;
    CStrelSoftBus* bus = nullptr;
    CUIMain* module = nullptr;
};

TEST_F(UIMainModule, BindsTheEngineBesideTheProgramAndLetsItGoAtTheEnd) {
    CUIMain* main = Make(shelltest::ProgramFolder());
    ASSERT_EQ(main->Initialize(), S_OK);
    ASSERT_NE(main->Engine(), nullptr);
    // The main window is up, named by the translation of the application's name.
    ASSERT_TRUE(main->MainDialog().IsWindow());
    EXPECT_TRUE(main->MainDialog().IsWindowVisible());
    wchar_t caption[128] = {};
    // The expected caption comes from the same translation call the application's texts use, so
    // the test does not depend on the language in force.
    TranslateText(main->Language(), L"<%APPNAME%>", L"MainDlg", caption, 128);
    EXPECT_EQ(main->MainDialog().GetWindowText(), caption);
    EXPECT_NE(main->Settings(), nullptr);
    EXPECT_NE(main->Language(), nullptr);
    EXPECT_NE(SystemIconList, nullptr);
    EXPECT_NE(static_cast<HIMAGELIST>(DriveIconList), nullptr);
    // The engine answers: an image path that does not exist lists nothing.
    std::string missing = "Z:\\no\\such\\image.img";
    // Starting from a pointer that is not null shows that the call wrote the null itself. The same
    // trick is used for the view pointers below.
    VPartition* volumes = reinterpret_cast<VPartition*>(1);
    main->Engine()->EnumPartitions(&missing, &volumes);
    EXPECT_EQ(volumes, nullptr);

    // A page the skin names is made on its parent, with the engine, attached to the main window.
    RECT rect = {10, 10, 110, 90};
    IStrelAppModuleView* view = reinterpret_cast<IStrelAppModuleView*>(1);
    // Without a parent window the call still answers S_OK but gives no view. Callers have to test
    // the returned pointer, since the result code does not tell the two outcomes apart.
    EXPECT_EQ(main->CreateControl(L"viewdialog", nullptr, &rect, L"", &view), S_OK);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(main->View(CUIMain::ViewDialog), nullptr);
    // The lower-case name finds the same row, and the view later reports the table's spelling,
    // "ViewDialog", rather than the one asked for.
    ASSERT_EQ(main->CreateControl(L"viewdialog", main->MainDialog().m_hWnd, &rect, L"", &view), S_OK);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(main->View(CUIMain::ViewDialog), view);
    auto* page = dynamic_cast<CViewPage*>(view);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Engine(), main->Engine());
    EXPECT_EQ(::GetParent(view->GetHwnd()), main->MainDialog().m_hWnd);
    const auto& attached = main->MainDialog().AttachedViews();
    EXPECT_NE(std::find(attached.begin(), attached.end(), view), attached.end());
    wchar_t name[64] = {};
    view->GetName(name, 64);
    EXPECT_STREQ(name, L"ViewDialog");
    // The view is detached before it is destroyed, so that the main window's list of attached
    // views does not keep a pointer to a destroyed one.
    main->DetachView(view);
    main->DestroyControl(view);
    IStrelAppModuleView* grid = nullptr;
    ASSERT_EQ(main->CreateControl(L"ThumbnailsList", main->MainDialog().m_hWnd, &rect, L"", &grid), S_OK);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(dynamic_cast<CThumbnailsList*>(grid)->Engine(), main->Engine());
    main->DetachView(grid);
    main->DestroyControl(grid);

    // Lists are made on their parent with their columns; one without a parent is kept without a window.
    IStrelAppModuleView* tree = nullptr;
    ASSERT_EQ(main->CreateControl(L"SCANDRIVETREE", main->MainDialog().m_hWnd, &rect, L"", &tree), S_OK);
    ASSERT_NE(tree, nullptr);
    auto* treeList = dynamic_cast<controls::CSkinTreeListCtrl*>(tree);
    ASSERT_NE(treeList, nullptr);
    EXPECT_EQ(treeList->Name(), L"ScanDriveTree");
    EXPECT_TRUE(::IsWindow(tree->GetHwnd()));
    main->DestroyControl(tree);
    IStrelAppModuleView* orphan = reinterpret_cast<IStrelAppModuleView*>(1);
    EXPECT_EQ(main->CreateControl(L"DiskList", nullptr, &rect, L"", &orphan), S_OK);
    EXPECT_EQ(orphan, nullptr);
    // A list differs from the page above: the caller gets null here too, but the module keeps the
    // object in its slot.
    ASSERT_NE(main->View(CUIMain::DiskList), nullptr);
    // No pointer was handed out for this list and it has no window, so the test fetches it from
    // its slot and deletes it through its concrete class.
    delete dynamic_cast<controls::CSkinListCtrlEx*>(main->View(CUIMain::DiskList));

    // Uninitialize has to undo the whole start: the engine pointer is null and the window is gone
    // afterwards, although the module object itself lives on until the fixture deletes it.
    EXPECT_EQ(main->Uninitialize(), S_OK);
    EXPECT_EQ(main->Engine(), nullptr);
    EXPECT_FALSE(main->MainDialog().IsWindow());
    // Uninitialized twice, as a failed start-up followed by the exit can.
    EXPECT_EQ(main->Uninitialize(), S_OK);
}

TEST_F(UIMainModule, WithoutTheEngineLibraryOrItsExportStartUpFailsWithEPointer) {
    ScratchFolder empty;
    ScratchFolder wrongLibrary;
    // A library of another kind under the engine's name: loaded, but without the export.
    ASSERT_TRUE(wrongLibrary.CopyIn(shelltest::ProgramFolder() + L"Tessaly.dll", L"libvarnis.dll"));
    // Both folders have to end in the same error: in the first there is no file to load, in the
    // second the file loads but the lookup of the export fails.
    for (const ScratchFolder* folder : {&empty, &wrongLibrary}) {
        CUIMain* main = Make(folder->Path());
        EXPECT_EQ(main->Initialize(), E_POINTER);
        EXPECT_EQ(main->Engine(), nullptr);
        // Cleaning up after a failed start is allowed and answers S_OK, so a caller need not
        // remember how far Initialize came.
        EXPECT_EQ(main->Uninitialize(), S_OK);
        delete main;
        // The module was deleted by hand, so the pointer is cleared; otherwise TearDown would
        // uninitialize and delete it a second time.
        module = nullptr;
    }
}

TEST_F(UIMainModule, WithoutTheSettingsServiceStartUpFailsBeforeTheEngineIsBound) {
    // Two ways of lacking the service: this module has no bus at all, the next one has a bus on
    // which nothing is registered. The second is only required to fail, with no particular code.
    CUIMain lonely;
    EXPECT_EQ(lonely.Initialize(), E_POINTER);
    EXPECT_EQ(lonely.Engine(), nullptr);
    EXPECT_EQ(lonely.Uninitialize(), S_OK);

    CStrelSoftBus* empty = new CStrelSoftBus;
    CUIMain unregistered;
    unregistered.SetBus(empty);
    EXPECT_TRUE(FAILED(unregistered.Initialize()));
    EXPECT_EQ(unregistered.Uninitialize(), S_OK);
    empty->Release();
}

TEST_F(UIMainModule, TheStartModeChoosesTheModeButtonShown) {
    // Mode 0 is also the default when the key is absent. A value such as 7 is kept as it stands
    // and counts as not 0, so it shows BtnSimpleMode and hides BtnStdMode.
    struct Case {
        const char* settings;
        int mode;
    } cases[] = {{"", 0}, {"[Dovrane]\r\nStartMode=0\r\n", 0}, {"[Dovrane]\r\nStartMode=7\r\n", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Load also uninitializes and deletes the module of the previous round, which is why the
        // loop has no clean-up of its own.
        Load(c.settings);
        CUIMain* main = Make(shelltest::ProgramFolder());
        ASSERT_EQ(main->Initialize(), S_OK);
        EXPECT_EQ(main->StartMode(), c.mode);
        nsSkin::CSkinButton* simple = main->MainDialog().FindSkinButton(L"BtnSimpleMode");
        nsSkin::CSkinButton* standard = main->MainDialog().FindSkinButton(L"BtnStdMode");
        ASSERT_NE(simple, nullptr);
        ASSERT_NE(standard, nullptr);
        // The visible button names the mode in force.
        EXPECT_EQ(simple->IsWindowVisible() != FALSE, c.mode != 0);
        EXPECT_EQ(standard->IsWindowVisible() != FALSE, c.mode == 0);
        // Buttons with a command item are enabled.
        EXPECT_TRUE(main->MainDialog().FindSkinButton(L"BtnMore")->IsWindowEnabled());
    }
}

TEST_F(UIMainModule, TheModeButtonsSwitchTheModeAndWriteItBack) {
    CUIMain* main = Make(shelltest::ProgramFolder());
    ASSERT_EQ(main->Initialize(), S_OK);
    ASSERT_EQ(main->StartMode(), 0);
    // The buttons are looked up anew on each call, so the check does not rest on pointers taken
    // before a mode switch.
    auto visible = [&](const wchar_t* name) { return main->MainDialog().FindSkinButton(name)->IsWindowVisible() != FALSE; };
    CommandArgs args = {};
    // Names reach their rows in any letter case; Execute answers S_OK.
    EXPECT_EQ(main->Execute(L"btnstdmode", 0, &args), S_OK);
    // A button switches to the mode it names and then gives its place to the other one: BtnStdMode
    // sets 1 and leaves BtnSimpleMode visible, and the next command reverses both.
    EXPECT_EQ(main->StartMode(), 1);
    // The value is read back through the settings service, which shows that the switch reached the
    // stored settings and not just the module's own field.
    EXPECT_EQ(main->Settings()->GetInt(L"Dovrane", L"StartMode", -1, 1, 0), 1);
    EXPECT_TRUE(visible(L"BtnSimpleMode"));
    EXPECT_FALSE(visible(L"BtnStdMode"));
    EXPECT_EQ(main->Execute(L"BtnSimpleMode", 0, &args), S_OK);
    EXPECT_EQ(main->StartMode(), 0);
    EXPECT_EQ(main->Settings()->GetInt(L"Dovrane", L"StartMode", -1, 1, 0), 0);
    EXPECT_FALSE(visible(L"BtnSimpleMode"));
    EXPECT_TRUE(visible(L"BtnStdMode"));
    // A row without a handler and an unknown name are both passed over quietly.
    EXPECT_EQ(main->Execute(L"BtnDriveScan", 0, &args), S_OK);
    EXPECT_EQ(main->Execute(L"NoSuchCommand", 0, &args), S_OK);
    // The qualified call goes past the override to the base class, which does report an unknown
    // name. The module's own Execute turns that answer into S_OK, so its callers cannot learn from
    // the result whether a command exists.
    EXPECT_EQ(main->CAppModuleCmdExecBaseT<CUIMain>::Execute(L"NoSuchCommand", 0, &args), E_NOTIMPL);
}

TEST_F(UIMainModule, AnswersItsInterfacesAndTheBus) {
    // The module is never initialized here: its interfaces have to be available before the start.
    CUIMain* main = Make(std::wstring());
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(main->QueryInterface(strel::IID_IUIOperation, &out), S_OK);
    // The class has several interface bases, which can lie at different addresses within the
    // object. The cast gives the address of the right base; a pointer to another one would call
    // through the wrong function table.
    EXPECT_EQ(out, static_cast<IUIOperation*>(main));
    EXPECT_EQ(main->QueryInterface(strel::IID_IStrelAppModuleUICtrl, &out), S_OK);
    EXPECT_EQ(out, static_cast<IStrelAppModuleUICtrl*>(main));
    EXPECT_EQ(main->QueryInterface(strel::IID_ICommandExecutive, &out), S_OK);
    EXPECT_EQ(out, static_cast<ICommandExecutive*>(main));
    EXPECT_EQ(main->QueryInterface(strel::IID_IStrelSoftBus, &out), S_OK);
    // A request for the bus is answered with the bus the module was given, not with the module.
    EXPECT_EQ(out, static_cast<IStrelSoftBus*>(bus));
    // The settings service is registered on that bus, yet the module does not pass the request on.
    // The pointer still held the bus from the call before, so the null shows that a refusal clears
    // it.
    EXPECT_EQ(main->QueryInterface(strel::IID_ISettingsService, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(main->QueryInterface(strel::IID_IUIOperation, nullptr), E_POINTER);
}

TEST(UIMainEngineLoader, LoadsFromAFolderOutsideTheAnsiCodePage) {
    ScratchFolder scratch;
    // Chinese and Greek letters together cannot survive a conversion to a single-byte code page,
    // so the load succeeds only if the path stays wide all the way.
    std::wstring folder = scratch / L"\x4E2D\x6587 \x03A9\x03BC\x03AD\x03B3\x03B1\\";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW((shelltest::ProgramFolder() + L"libvarnis.dll").c_str(), (folder + L"libvarnis.dll").c_str(),
                            FALSE));
    {
        // The inner block ends the loader's life before the file is deleted, because Windows does
        // not delete a library that is still loaded.
        EngineLoader loader(folder);
        ASSERT_NE(loader.Library(), nullptr);
        EXPECT_TRUE(loader.HasExport());
        IRecover* engine = loader.CreateEngine();
        ASSERT_NE(engine, nullptr);
        // The engine's code lies in the library, so it is released while the loader still exists.
        engine->Release();
    }
    ::DeleteFileW((folder + L"libvarnis.dll").c_str());
    ::RemoveDirectoryW(folder.c_str());
}

// ---- creation table

TEST(UIMainCreationTable, NamesMatchWithoutLetterCaseAndUnknownOnesCreateNothing) {
    struct Case {
        const wchar_t* name;
        // ViewCount, one past the last valid id, stands for "not found". Only the whole name
        // matches: a trailing space or the shortened "Results" gives ViewCount, as do an empty and
        // a null name.
        CUIMain::ViewId id;
    } cases[] = {
        {L"ResultsDialog", CUIMain::ResultsDialog},   {L"resultsdialog", CUIMain::ResultsDialog},
        {L"RESULTSDIALOG", CUIMain::ResultsDialog},   {L"MainDlgConfig", CUIMain::MainDlgConfig},
        {L"WaitingParam", CUIMain::WaitingParam},     {L"SimpleScanDialog", CUIMain::SimpleScanDialog},
        {L"ResultsDialog ", CUIMain::ViewCount},      {L"Results", CUIMain::ViewCount},
        {L"", CUIMain::ViewCount},                    {nullptr, CUIMain::ViewCount},
    };
    for (const Case& c : cases) EXPECT_EQ(CUIMain::FindViewName(c.name), c.id) << (c.name ? c.name : L"(null)");

    CUIMain main;
    RECT rect = {0, 0, 100, 100};
    // Unlike NoSuchView, the other two names are rows of the table, as the cases above show. All
    // three answer S_OK with a null view.
    for (const wchar_t* name : {L"NoSuchView", L"MainDlgConfig", L"WaitingParam"}) {
        IStrelAppModuleView* view = reinterpret_cast<IStrelAppModuleView*>(1);
        EXPECT_EQ(main.CreateControl(name, nullptr, &rect, L"", &view), S_OK);
        EXPECT_EQ(view, nullptr);
    }
    // The failed creations must not have left an object in a slot either.
    for (int i = 0; i < CUIMain::ViewCount; ++i) EXPECT_EQ(main.View(static_cast<CUIMain::ViewId>(i)), nullptr);
}

// ---- result release

// A result of ten thousand nodes, each with its record, whose release records
// what it found.
class RecordingResult : public CRecoverScanResult {
public:
    // Builds two trees of one root, 50 folders and 99 files in each folder: 2 * (1 + 50 + 50 * 99)
    // = 10002 nodes.
    RecordingResult() : CRecoverScanResult(nullptr, nullptr) {
        for (int r = 0; r < 2; ++r) {
            FileNode* root = NewNode(nullptr);
            roots.push_back(root);
            for (int d = 0; d < 50; ++d) {
                FileNode* folder = NewNode(root);
                for (int f = 0; f < 99; ++f) NewNode(folder);
            }
        }
    }
    void Release() override {
        // Everything is recorded before the object deletes itself. The count tells how many nodes
        // had depth 0 at this moment, so it reaches the full number only if the records were
        // cleared before Release was called.
        threadId = ::GetCurrentThreadId();
        if (gate) ::WaitForSingleObject(gate, INFINITE);
        for (FileNode* node : nodes) cleared += node->depth == 0 ? 1 : 0;
        released = true;
        delete this;
    }
public:
    // The records the results browser adds while the result is shown.
    void Show(size_t fromRoot = 0) {
        // Climbs from each node to its root and skips the trees before fromRoot. Show(2) therefore
        // gives records to the third tree alone and leaves those of the first two untouched.
        for (FileNode* node : nodes) {
            const FileNode* root = node;
            while (root->parent) root = root->parent;
            size_t at = std::find(roots.begin(), roots.end(), root) - roots.begin();
            if (at < fromRoot) continue;
            auto* record = new NodeUIData;
            record->path = L"some\\path\\shown\\for\\the\\node";
            SetNodeUIData(node, record);
        }
    }
    // One more root as a later scan adds it.
    void AddRoot() {
        // Adds one root and ten folders with one file each: 1 + 10 + 10 = 21 nodes.
        FileNode* root = NewNode(nullptr);
        roots.push_back(root);
        for (int f = 0; f < 10; ++f) NewNode(NewNode(root));
    }
    int ClearedNow() const {
        int count = 0;
        for (FileNode* node : nodes) count += node->depth == 0 ? 1 : 0;
        return count;
    }
    // These are static because the object is gone by the time the test reads them, and atomic
    // because a worker writes them while the test thread may be reading.
    static std::atomic<int> cleared;
    static std::atomic<bool> released;
    static std::atomic<DWORD> threadId;
    // When set, Release waits for this event; null lets it run through. It is changed only while
    // no release is under way.
    static HANDLE gate;
    std::vector<FileNode*> nodes;

private:
    FileNode* NewNode(FileNode* parent) {
        // The engine leaves tree levels in the depth field.
        FileNode* node = new FileNode;
        // Levels start at 1 for a root, then 2 for folders and 3 for files. None is 0, so a 0
        // found later proves that the field was cleared.
        node->depth = parent ? parent->depth + 1 : 1;
        if (parent) {
            node->parent = parent;
            // A new child goes to the front of the list, so siblings stand in the reverse order of
            // their creation.
            node->nextSibling = parent->firstChild;
            parent->firstChild = node;
        }
        nodes.push_back(node);
        return node;
    }
};
std::atomic<int> RecordingResult::cleared{0};
std::atomic<bool> RecordingResult::released{false};
std::atomic<DWORD> RecordingResult::threadId{0};
HANDLE RecordingResult::gate = nullptr;

// Resets the static results before a release is observed. The count adds up over releases, so
// without a reset a second result would bring it to 20004 instead of 10002.
struct ReleaseRecord {
    ReleaseRecord() {
        RecordingResult::cleared = 0;
        RecordingResult::released = false;
        RecordingResult::threadId = 0;
    }
};

TEST(UIMainResultRelease, AReplacedResultIsFreedNodeByNodeOnAWorkerAndQuittingWaitsForIt) {
    ReleaseRecord record;
    CUIMain main;
    ASSERT_EQ(main.Initialize(), E_POINTER);  // no bus: only the hand-over event exists

    auto* first = new RecordingResult;
    // The number is taken now because the first result no longer exists when it is compared.
    const int nodes = static_cast<int>(first->nodes.size());
    ASSERT_GE(nodes, 10000);
    main.SetScanResult(first);
    EXPECT_EQ(main.ScanResult(), first);
    EXPECT_FALSE(RecordingResult::released);
    EXPECT_EQ(first->ClearedNow(), nodes) << "the engine's values are no records";
    first->Show();

    // The release is held until the quitting thread is seen waiting for it.
    RecordingResult::gate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* second = new RecordingResult;
    // Returns although the release is held at the gate: the old result has gone to a worker and
    // the new one is current at once.
    main.SetScanResult(second);
    EXPECT_EQ(main.ScanResult(), second);
    second->Show();
    // Uninitialize will block, so it runs on a thread of its own. Called here, it would wait for a
    // gate that only this thread can open.
    HANDLE quitter = wnd::StartThread([&main] { main.Uninitialize(); });
    ASSERT_NE(quitter, nullptr);
    // A timeout is the wanted outcome: the quitting thread is still waiting after 100 ms. The
    // longer limit further down turns a hang into a failed test.
    EXPECT_EQ(::WaitForSingleObject(quitter, 100), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(RecordingResult::released);
    ::SetEvent(RecordingResult::gate);
    EXPECT_EQ(::WaitForSingleObject(quitter, 30000), WAIT_OBJECT_0);
    ::CloseHandle(quitter);
    EXPECT_TRUE(RecordingResult::released);
    // Exactly the first result's nodes are counted, so quitting has not released the second one,
    // which is still current.
    EXPECT_EQ(RecordingResult::cleared, nodes);
    EXPECT_NE(RecordingResult::threadId, ::GetCurrentThreadId());
    EXPECT_EQ(main.ReleaseWorkersRunning(), 0u);

    // The current result at the end goes through WaitResultRelease.
    ReleaseRecord again;
    ::CloseHandle(RecordingResult::gate);
    // The handle is closed, so the gate has to be null before the next release, which would
    // otherwise wait on it.
    RecordingResult::gate = nullptr;
    // Unlike Uninitialize, this call also gives up the current result, and it returns only when
    // the release is done.
    main.WaitResultRelease();
    EXPECT_TRUE(RecordingResult::released);
    EXPECT_EQ(RecordingResult::cleared, nodes);
    EXPECT_EQ(main.ScanResult(), nullptr);
}

TEST(UIMainResultRelease, ANullResultReleasesThePreviousAndLeavesNone) {
    ReleaseRecord record;
    CUIMain main;
    // The start fails for want of a bus, but it creates the hand-over event, which is all the
    // worker path needs.
    main.Initialize();
    main.SetScanResult(new RecordingResult);
    main.SetScanResult(nullptr);
    EXPECT_EQ(main.ScanResult(), nullptr);
    // The worker may still be busy until this returns, so the flag is read only afterwards.
    main.WaitResultRelease();
    EXPECT_TRUE(RecordingResult::released);

    // Without a hand-over event no worker can be given the result: it is released here.
    ReleaseRecord here;
    CUIMain never;
    // Initialize was not called on this module, so it has no event. The release then happens
    // inside the next call, on the calling thread, and nothing has to be waited for.
    never.SetScanResult(new RecordingResult);
    never.SetScanResult(nullptr);
    EXPECT_TRUE(RecordingResult::released);
    EXPECT_EQ(RecordingResult::threadId, ::GetCurrentThreadId());
}

TEST(UIMainResultRelease, TheCurrentResultHandedOverAgainStaysAndOnlyItsNewRootsAreCleared) {
    ReleaseRecord record;
    CUIMain main;
    main.Initialize();
    auto* result = new RecordingResult;
    main.SetScanResult(result);
    result->Show();
    const NodeUIData* shown = NodeUIDataOf(result->roots[0]);
    ASSERT_NE(shown, nullptr);
    // A later scan added a root to the same result and hands it over again.
    result->AddRoot();
    // The same pointer must not count as a replacement, or the module would release the result it
    // goes on showing.
    main.SetScanResult(result);
    EXPECT_EQ(main.ScanResult(), result);
    EXPECT_EQ(main.ReleaseWorkersRunning(), 0u) << "nothing is released";
    EXPECT_FALSE(RecordingResult::released);
    EXPECT_EQ(NodeUIDataOf(result->roots[0]), shown) << "the shown roots keep their records";
    EXPECT_EQ(result->roots[2]->depth, 0u);
    // Only the 21 nodes of the added root are at 0; the 10002 earlier nodes still hold their
    // records.
    EXPECT_EQ(result->ClearedNow(), 21);
    // Starts at the third root, since new records for the first two would displace the ones they
    // already have.
    result->Show(2);
    const int nodes = static_cast<int>(result->nodes.size());
    main.WaitResultRelease();
    EXPECT_TRUE(RecordingResult::released);
    // The final release covers old and new nodes alike: 10002 + 21 = 10023.
    EXPECT_EQ(RecordingResult::cleared, nodes);
}

}  // namespace
