// The file-type page over a main module: the lists filled from the settings
// files, checks and Scan All, search, raw mode, adding and removing types, and
// what is written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "FileTypePageSupport.h"
#include "controls/SkinTreeListCtrlGroup.h"
#include "scantypes/AddTypesDialog.h"
#include "scantypes/FileTypePage.h"

using filetypetest::MainModuleTest;
using filetypetest::Scratch;

namespace {

// Tests that make a whole main window never write beside the test program.
const bool kProcessSettingsFolder = [] {
    // The lambda runs when this constant is initialised, ahead of the tests, so the settings
    // folder already points at the scratch folder when the first page is made. The constant's
    // value is not read again.
    const Scratch& folder = MainModuleTest::ProcessSettingsFolder();
    // The shipped default files are copied beside the place where user files will go. FALSE lets a
    // copy replace a file that is already there.
    for (const wchar_t* name : {L"DefaultSetting.xml", L"RawDefaultSetting.xml"})
        ::CopyFileW((filetypetest::ProgramFolder() + name).c_str(), (folder.Path() + name).c_str(), FALSE);
    CFileTypeSetting::SetSettingsFolder(folder.Path());
    return true;
}();

// Three classes that cover the three cases of a class's check: Picture is partly chosen, Music not
// at all, Document fully. The tests count rows in file order, classes included: Picture is row 0,
// .gif row 3, Music row 4, .mp3 row 5, .doc row 8. A new item here shifts these numbers in the
// tests.
const char* kDefaultFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Setting><FileTypeSetting>"
    "<Classification Name=\"Picture\" Image=\"1\">"
    "<Item ID=\"1\" Type=\".jpg\" Description=\"JPEG picture\" Image=\"10\" Default=\"1\"/>"
    "<Item ID=\"2\" Type=\".png\" Description=\"PNG picture\" Image=\"11\" Default=\"1\"/>"
    "<Item ID=\"3\" Type=\".gif\" Description=\"GIF picture\" Image=\"12\" Default=\"0\"/>"
    "</Classification>"
    "<Classification Name=\"Music\" Image=\"2\">"
    "<Item ID=\"4\" Type=\".mp3\" Description=\"MP3 audio\" Image=\"13\" Default=\"0\"/>"
    "<Item ID=\"5\" Type=\".wav\" Description=\"Wave audio\" Image=\"14\" Default=\"0\"/>"
    "</Classification>"
    "<Classification Name=\"Document\" Image=\"3\">"
    "<Item ID=\"6\" Type=\".doc\" Description=\"Word document\" Image=\"15\" Default=\"1\"/>"
    "</Classification>"
    "</FileTypeSetting></Setting>\r\n";

// .jpg stands in both files and .zip in this one alone, so a test can tell whether the two lists
// are merged without duplicates.
const char* kRawDefaultFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Setting><FileTypeSetting>"
    "<Classification Name=\"Raw\" Image=\"0\">"
    "<Item ID=\"1\" Type=\".jpg\" Description=\"JPEG\" Image=\"0\" Default=\"1\"/>"
    "<Item ID=\"2\" Type=\".zip\" Description=\"ZIP archive\" Image=\"0\" Default=\"0\"/>"
    "</Classification>"
    "</FileTypeSetting></Setting>\r\n";

// The tree and the raw list get the same rectangle, since one of them is shown at a time. The
// button rectangles are repeated in WriteFaces, and the control names are those by which the tests
// find buttons and edits.
std::string PageSkin() {
    const std::string list = filetypetest::TreeListSpec();
    return "[MainDlg]\r\nInitSize=0,0,640,480\r\nBKColor=244,246,250\r\n"
           "[MainDlg/APPVIEWS]\r\n1=FileTypeDialog,0,0,620,440\r\n"
           "[FileTypeDialog]\r\nBKColor=244,246,250\r\nMain=page-main.png\r\nOver=page-over.png\r\n"
           "Down=page-down.png\r\nDisabled=page-disabled.png\r\n"
           "[FileTypeDialog/BUTTONS]\r\n"
           "1=BtnFileTypeBack,10,400,80,24,Back,,,,,Back\r\n"
           "2=BtnFileTypeScan,100,400,80,24,Scan,,,,,Scan\r\n"
           "3=BtnFileTypeNext,190,400,80,24,Next,,,,,Next\r\n"
           "4=BtnScanAll,430,40,120,24,All,T,,,,Scan all\r\n"
           "5=BtnAddFileType,430,80,120,24,Add,,,,,Add\r\n"
           "6=BtnRemoveFileType,430,120,120,24,Remove,,,,,Remove\r\n"
           "[FileTypeDialog/EDITS]\r\n1=EditSearchType,10,8,200,22,0,0,0,Search\r\n"
           "[FileTypeDialog/APPVIEWS]\r\n"
           "1=FileTypeTree,10,40,410,350," + list + "\r\n"
           "2=FileTypeList,10,40,410,350," + list + "\r\n"
           "3=AddTypesDialog,0,0,10,10\r\n"
           "[AddTypesDialog]\r\nInitSize=0,0,260,110\r\nWindowtype=1\r\nMain=add-main.png\r\nOver=add-over.png\r\n"
           "Down=add-down.png\r\nDisabled=add-disabled.png\r\n"
           "[AddTypesDialog/BUTTONS]\r\n"
           "1=BtnAddTypesOk,20,70,80,24,OK,,,,,OK\r\n"
           "2=BtnAddTypesCancel,120,70,80,24,Cancel,,,,,Cancel\r\n"
           "3=BtnAddTypesClose,230,4,20,20,Close,,,,,X\r\n"
           "[AddTypesDialog/EDITS]\r\n1=EditTypes,20,30,200,22,0,0,0,Type\r\n";
}

class FileTypePageTest : public MainModuleTest {
protected:
    // The rectangles here are left, top, right, bottom, while the skin gives x, y, width, height:
    // BtnFileTypeBack at 10,400 with 80 by 24 becomes 10, 400, 90, 424. A button moved in PageSkin
    // has to be moved here too, and the file name prefixes have to match the skin's picture names.
    void WriteFaces(const Scratch& folder) override {
        filetypetest::WriteDialogFaces(folder, L"page-", 620, 440,
                                       {{10, 400, 90, 424}, {100, 400, 180, 424}, {190, 400, 270, 424},
                                        {430, 40, 550, 64}, {430, 80, 550, 104}, {430, 120, 550, 144}});
        filetypetest::WriteDialogFaces(folder, L"add-", 260, 110,
                                       {{20, 70, 100, 94}, {120, 70, 200, 94}, {230, 4, 250, 24}});
    }
    // With `writeDefaults` false the settings folder stays as the test left it, for tests that
    // bring their own files or start a second time. The function returns void because the ASSERT
    // macros leave it with a plain return.
    void Open(bool writeDefaults = true) {
        if (writeDefaults) {
            // Both files have to be in place before Start, since the lists are expected to be
            // filled when Open returns.
            settings.Write(L"DefaultSetting.xml", kDefaultFile);
            settings.Write(L"RawDefaultSetting.xml", kRawDefaultFile);
        }
        Start(PageSkin());
        page = module ? module->FileTypePage() : nullptr;
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->FileTypeTree(), nullptr);
        ASSERT_NE(page->RawTypeList(), nullptr);
        // A child window counts as visible only while its parents are shown, so without this the
        // visibility checks on the buttons and lists would fail whatever the page does.
        page->ShowWindow(SW_SHOW);
        uitest::Pump(50);
    }
    // Looked up on each call, so it follows `page` when a test opens the page a second time.
    controls::CSkinTreeListCtrlGroup& Tree() { return *page->FileTypeTree(); }
    // The first-column texts of the rows of a list, with their check states.
    std::vector<std::pair<std::wstring, int>> Rows(controls::CSkinTreeListCtrlGroup& list) {
        // In these pairs a check of 2 means chosen and 1 means not chosen. The result is a copy,
        // so later changes to the list do not touch it.
        std::vector<std::pair<std::wstring, int>> rows;
        for (const controls::TreeListRow& row : list.GetRows()) rows.emplace_back(row.texts[0], row.check);
        return rows;
    }
    // Finds the first row whose text matches exactly, upper and lower case included. The result is
    // an index into the list's rows, not the number of a shown item: .mp3 is row 5 even while
    // Music is collapsed and shows no item for it. FindItemByData turns a row into an item.
    int RowOf(controls::CSkinTreeListCtrlGroup& list, const std::wstring& text) {
        const auto& rows = list.GetRows();
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].texts[0] == text) return static_cast<int>(r);
        return -1;
    }
    // The row of the list's selected item, or -1.
    int SelectedRow(controls::CSkinTreeListCtrlGroup& list) {
        int item = list.GetNextItem(-1, LVNI_SELECTED);
        if (item < 0) return -1;
        // The item's lParam holds its row index, and the two numbers drift apart once a class is
        // collapsed. With Music closed, .doc is shown as item 6 but is row 8, so the item number
        // would be the wrong answer here.
        LVITEMW info = {};
        info.mask = LVIF_PARAM;
        info.iItem = item;
        list.GetItem(info);
        return static_cast<int>(info.lParam);
    }
    bool Enabled(const wchar_t* button) { return page->FindSkinButton(button)->IsWindowEnabled() != FALSE; }
    bool Visible(const wchar_t* button) { return page->FindSkinButton(button)->IsWindowVisible() != FALSE; }
    // The state is kept by the main module under the button's name; compare it with kChecked and
    // kUnchecked of the page.
    int ScanAllState() { return static_cast<int>(module->GetItemValue(L"BtnScanAll", 0)); }
    // Selects a row as a user would: it opens the class if needed, selects the one item and sends
    // the click to the page.
    void Select(controls::CSkinTreeListCtrlGroup& list, const std::wstring& text) {
        int row = RowOf(list, text);
        ASSERT_GE(row, 0);
        // A row inside a collapsed class has no item to select, so its class is opened first. A
        // class row has a negative parent and skips this.
        int parent = list.GetRows()[static_cast<size_t>(row)].parent;
        if (parent >= 0 && list.GetRows()[static_cast<size_t>(parent)].collapsed)
            list.ExpandItem(list.FindItemByData(parent));
        // Looked up after the class is opened, because opening it adds items and moves the ones
        // below.
        int item = list.FindItemByData(row);
        ASSERT_GE(item, 0) << "shown: " << filetypetest::Narrow(text);
        // An item number of -1 addresses all items, so any earlier selection is gone before the
        // new one is set.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        list.SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
        // The page also gets the click event that goes with a selection; after it the add and
        // remove buttons are expected to match the selected row.
        StrelEvent click = {StrelEvent::Click, 0, 0, 0};
        page->OnEvent(click);
    }
    // Runs "BtnAddFileType" with `text` typed into the add dialog and OK pressed.
    void AddType(const std::wstring& text) {
        CAddTypesDialog* dialog = page->AddDialog();
        ASSERT_NE(dialog, nullptr);
        // Pressing the add button runs the dialog and comes back when it has closed, so the typing
        // has to be arranged beforehand. The hook waits until the dialog is visible and then acts
        // from inside its message loop.
        filetypetest::LoopHook hook([&] { return dialog->IsWindow() && dialog->IsWindowVisible(); },
                                    [&] {
                                        nsSkin::CSkinEdit* edit = dialog->FindSkinEdit(L"EditTypes");
                                        EXPECT_EQ(edit->GetWindowText(), L".") << "the dialog starts with the dot";
                                        edit->SetWindowText(text);
                                        // This ends the dialog. Without it the button press below
                                        // would not return.
                                        dialog->OnButtonClicked(L"BtnAddTypesOk");
                                    });
        page->OnButtonClicked(L"BtnAddFileType");
        // If the dialog had not come up, the checks inside the hook would have been skipped
        // unnoticed; this makes that a failure.
        EXPECT_TRUE(hook.Ran());
    }

    // Set anew by each Open. After Stop the tests look at files alone until they open the page
    // again.
    CFileTypePage* page = nullptr;
};

TEST_F(FileTypePageTest, FillsTheTreeFromTheDefaultFileAndAnswersTheWizard) {
    Open();
    using RowList = std::vector<std::pair<std::wstring, int>>;
    // Classes with a chosen item start checked only when all their items are.
    EXPECT_EQ(Rows(Tree()), (RowList{{L"Picture", 1}, {L".jpg", 2}, {L".png", 2}, {L".gif", 1}, {L"Music", 1},
                                  {L".mp3", 1}, {L".wav", 1}, {L"Document", 2}, {L".doc", 2}}));
    // Row 1 is .jpg, and the second column holds the item's description.
    EXPECT_EQ(Tree().GetRows()[1].texts[1], L"JPEG picture");
    // Classes with a chosen item are open, and their shown items carry the row's check.
    EXPECT_EQ(Tree().GetItemCount(), 7) << "Music stays collapsed";
    for (const wchar_t* type : {L".jpg", L".png", L".gif", L".doc"}) {
        int item = Tree().FindItemByData(RowOf(Tree(), type));
        ASSERT_GE(item, 0);
        EXPECT_EQ(Tree().StateImage(item), Tree().GetRows()[static_cast<size_t>(RowOf(Tree(), type))].check)
            << filetypetest::Narrow(type);
    }
    EXPECT_EQ(Tree().FindItemByData(RowOf(Tree(), L".mp3")), -1);
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"filetype-page.png");

    EXPECT_TRUE(Enabled(L"BtnFileTypeScan"));
    EXPECT_TRUE(Enabled(L"BtnFileTypeNext"));
    EXPECT_FALSE(Enabled(L"BtnAddFileType")) << "nothing selected yet";
    EXPECT_FALSE(Enabled(L"BtnRemoveFileType"));
    EXPECT_EQ(ScanAllState(), CFileTypePage::kUnchecked);

    std::vector<std::wstring> types;
    // The return value tells a partly checked tree (9) from a fully checked one (5). In the second
    // case the vector stays empty, as the Scan All test shows, so an empty vector alone does not
    // mean that nothing is chosen.
    EXPECT_EQ(page->GetCheckedTypes(&types), 9);
    EXPECT_EQ(types, (std::vector<std::wstring>{L".jpg", L".png", L".doc"}));
    // Cleared between the calls so that each check sees the types of one call.
    types.clear();
    // The class is named Picture in the file, so this also shows that upper and lower case do not
    // matter.
    page->GetClassTypes(L"picture", &types);
    EXPECT_EQ(types, (std::vector<std::wstring>{L".jpg", L".png", L".gif"})) << "chosen or not";
    types.clear();
    page->GetClassTypes(L"Video", &types);
    EXPECT_TRUE(types.empty());
    page->GetAllTypes(&types);
    // The tree's types come first, in row order, then those of the raw list. The .jpg of the raw
    // file is not repeated, so .zip is the one type it adds.
    EXPECT_EQ(types, (std::vector<std::wstring>{L".jpg", L".png", L".gif", L".mp3", L".wav", L".doc", L".zip"}));
    std::map<std::wstring, int> images;
    page->GetTypeImageMap(&images);
    // The default file gives .jpg image 10, and 10 + 3 = 13.
    EXPECT_EQ(images[L".jpg"], 13) << "a default file's images are 3 higher";
    // The six types of the tree; .zip from the raw list has no entry.
    EXPECT_EQ(images.size(), 6u);

    // Nothing was written yet; re-applying the layout writes both user files and
    // fills the lists anew, and so does the end of the page.
    EXPECT_FALSE(settings.Exists(L"Setting.xml"));
    // .gif goes from not chosen to chosen, a change that the default file cannot supply, so
    // finding it later proves that the user file was written and read.
    Tree().ToggleCheck(Tree().FindItemByData(RowOf(Tree(), L".gif")));
    page->ApplyLayout(L"FileTypeDialog");
    // Image 12 of the default file is saved as 12 + 3 = 15, together with the new check.
    EXPECT_NE(settings.Read(L"Setting.xml").find("Type=\".gif\" Description=\"GIF picture\" Image=\"15\" Check=\"1\""),
              std::string::npos);
    EXPECT_TRUE(settings.Exists(L"RawSetting.xml"));
    // Still 9 rows and not 18: the lists are emptied before they are filled again.
    EXPECT_EQ(Tree().GetRows().size(), 9u);
    EXPECT_EQ(Tree().GetRows()[3].check, 2);
    // Takes the check off again, so that the file written at the end of the page differs from the
    // one just written by the new layout.
    Tree().ToggleCheck(Tree().FindItemByData(RowOf(Tree(), L".gif")));
    Stop();
    EXPECT_NE(services.Read(L"Tarrowin.dll.cfg").find("CheckAll=0"), std::string::npos)
        << services.Read(L"Tarrowin.dll.cfg");
    std::vector<FileTypeClass*> saved;
    // The saved file is read back through the settings class itself, which checks that writing and
    // loading agree.
    ASSERT_TRUE(CFileTypeSetting(CFileTypeSetting::FileTypes, settings.Path()).Load(&saved));
    ASSERT_EQ(saved.size(), 3u);
    // 13 and not 16: the 3 is added to images from a default file, not again when the user file is
    // loaded and saved.
    EXPECT_EQ(saved[0]->Items[0]->Image, 13);
    EXPECT_EQ(saved[0]->Items[2]->Unchecked, 1);
    // Load hands out plain pointers, and the caller has to free them.
    CFileTypeSetting::FreeClasses(&saved);
    EXPECT_NE(settings.Read(L"RawSetting.xml").find("Type=\".zip\""), std::string::npos);
}

TEST_F(FileTypePageTest, ScanAllAndTheScanButtonsFollowTheChecks) {
    Open();
    // From a partly checked list, Scan All twice leaves every row unchecked.
    page->OnButtonClicked(L"BtnScanAll");
    // The first press goes to all checked, not to the opposite of each row: .jpg was already
    // chosen and stays so.
    for (const auto& row : Rows(Tree())) EXPECT_EQ(row.second, 2) << filetypetest::Narrow(row.first);
    EXPECT_EQ(ScanAllState(), CFileTypePage::kChecked);
    std::vector<std::wstring> types;
    // With everything checked the answer is the return value 5 and no list of types.
    EXPECT_EQ(page->GetCheckedTypes(&types), 5) << "every type";
    EXPECT_TRUE(types.empty());
    page->OnButtonClicked(L"BtnScanAll");
    for (const auto& row : Rows(Tree())) EXPECT_EQ(row.second, 1) << filetypetest::Narrow(row.first);
    EXPECT_EQ(ScanAllState(), CFileTypePage::kUnchecked);
    EXPECT_FALSE(Enabled(L"BtnFileTypeScan")) << "nothing checked";
    EXPECT_FALSE(Enabled(L"BtnFileTypeNext"));

    // Checking every item by hand (their boxes, classes opened first) turns Scan All on.
    for (const wchar_t* group : {L"Picture", L"Music", L"Document"}) {
        int item = Tree().FindItemByData(RowOf(Tree(), group));
        // ToggleCheck below needs a shown item, and the items of a collapsed class have none.
        // Music is such a class at the start.
        if (Tree().GetRows()[static_cast<size_t>(RowOf(Tree(), group))].collapsed) Tree().ExpandItem(item);
    }
    // All types but .doc. After each one at least one item is still unchecked, so Scan All has to
    // stay off, while a single checked item is enough to enable scanning.
    for (const wchar_t* type : {L".jpg", L".png", L".gif", L".mp3", L".wav"}) {
        Tree().ToggleCheck(Tree().FindItemByData(RowOf(Tree(), type)));
        EXPECT_EQ(ScanAllState(), CFileTypePage::kUnchecked);
        EXPECT_TRUE(Enabled(L"BtnFileTypeScan"));
    }
    // The sixth and last item completes the list and turns Scan All on without a press of its
    // button.
    Tree().ToggleCheck(Tree().FindItemByData(RowOf(Tree(), L".doc")));
    EXPECT_EQ(ScanAllState(), CFileTypePage::kChecked);
    EXPECT_EQ(page->GetCheckedTypes(&types), 5);
    EXPECT_TRUE(types.empty());
}

TEST_F(FileTypePageTest, SearchSelectsTypesAndClassesAndOpensThem) {
    Open();
    // The dot may be left out and case does not matter, but the whole text has to match, so "Mus"
    // finds nothing. The order counts: "xyz" follows a hit on Document, which shows that a search
    // without a result also takes the old selection away.
    struct Case {
        const wchar_t* typed;
        const wchar_t* selected;  // null: nothing
    } cases[] = {
        {L"jpg", L".jpg"}, {L".JPG", L".jpg"}, {L"mp3", L".mp3"}, {L"Music", L"Music"}, {L"document", L"Document"},
        {L"xyz", nullptr}, {L"Mus", nullptr},
    };
    for (const Case& c : cases) {
        page->Search(c.typed);
        int selected = SelectedRow(Tree());
        if (!c.selected) {
            EXPECT_EQ(selected, -1) << filetypetest::Narrow(c.typed);
            continue;
        }
        EXPECT_EQ(selected, RowOf(Tree(), c.selected)) << filetypetest::Narrow(c.typed);
        const controls::TreeListRow& row = Tree().GetRows()[static_cast<size_t>(selected)];
        // Music starts collapsed, so for "mp3" this holds only if the search opened the class.
        if (row.parent >= 0) EXPECT_EQ(Tree().GetRows()[static_cast<size_t>(row.parent)].collapsed, 0);
        // The add button follows a class row, the remove button an item row.
        StrelEvent click = {StrelEvent::Click, 0, 0, 0};
        page->OnEvent(click);
        // Level 0 is a class row, to which a type can be added; level 1 is an item row, which can
        // be removed.
        EXPECT_EQ(Enabled(L"BtnAddFileType"), row.level == 0) << filetypetest::Narrow(c.typed);
        EXPECT_EQ(Enabled(L"BtnRemoveFileType"), row.level == 1) << filetypetest::Narrow(c.typed);
    }
    // Typing into the search edit searches at once.
    page->FindSkinEdit(L"EditSearchType")->SetWindowText(L"wav");
    // Gives the page time to handle the change of the edit's text.
    uitest::Pump(30);
    EXPECT_EQ(SelectedRow(Tree()), RowOf(Tree(), L".wav"));
    EXPECT_EQ(page->SearchText(), L"wav");
}

// Counts the left-button releases the thread's queue hands to one window.
class ButtonReleaseCounter {
public:
    // Use one counter at a time. The window and the count are shared statics, so a second counter
    // would take them over and start again from zero.
    explicit ButtonReleaseCounter(HWND button) {
        Target() = button;
        Count() = 0;
        // With no module and the current thread's id the hook stays within this thread. It sees
        // messages taken from the queue, so a release that is sent directly to the window is not
        // counted.
        m_hook = ::SetWindowsHookExW(WH_GETMESSAGE, &ButtonReleaseCounter::Seen, nullptr, ::GetCurrentThreadId());
    }
    ~ButtonReleaseCounter() { ::UnhookWindowsHookEx(m_hook); }
    int Releases() const { return Count(); }

private:
    // The hook procedure is a plain callback without a pointer to its object, so what it needs
    // lives in statics behind functions.
    static HWND& Target() {
        static HWND target = nullptr;
        return target;
    }
    static int& Count() {
        static int count = 0;
        return count;
    }
    static LRESULT CALLBACK Seen(int code, WPARAM removed, LPARAM message) {
        const MSG* msg = reinterpret_cast<const MSG*>(message);
        // A look into the queue that leaves the message there also reaches the hook. Counting
        // removed messages alone keeps one release from being counted twice.
        if (code == HC_ACTION && removed == PM_REMOVE && msg->message == WM_LBUTTONUP && msg->hwnd == Target())
            ++Count();
        // The message has to go on to other hooks, counted or not; the first argument is ignored
        // by the system.
        return ::CallNextHookEx(nullptr, code, removed, message);
    }
    HHOOK m_hook = nullptr;
};

TEST_F(FileTypePageTest, EnterInTheSearchEditSearchesAndPressesNoWizardButton) {
    Open();
    // Puts the tab focus on the Back button, so that an Enter which reaches the page would press
    // it and show up in the counter.
    page->ResetTabFocus();
    ASSERT_EQ(page->CurrentTabName(), L"BtnFileTypeBack");
    nsSkin::CSkinEdit* edit = page->FindSkinEdit(L"EditSearchType");
    ButtonReleaseCounter presses(page->FindSkinButton(L"BtnFileTypeBack")->m_hWnd);
    edit->SetWindowText(L"mp3");
    uitest::Pump(30);
    // Typing has already selected .mp3. The selection is taken away again so that the Enter has
    // something to prove.
    Tree().SetItemState(-1, 0, LVIS_SELECTED);
    edit->SetFocus();
    // Posted, not sent, so both keys pass through the message loop, where the page can see them as
    // it would real ones.
    edit->PostMessage(WM_KEYDOWN, VK_RETURN, 1);
    // The key data of a release: repeat count 1, with the two top bits set for a key that was down
    // and is now going up.
    edit->PostMessage(WM_KEYUP, VK_RETURN, 0xC0000001);
    uitest::Pump(150);
    EXPECT_EQ(SelectedRow(Tree()), RowOf(Tree(), L".mp3"));
    EXPECT_EQ(page->SearchText(), L"mp3");
    EXPECT_EQ(presses.Releases(), 0) << "the release of that Enter stays in the edit";
    // Elsewhere on the page, the release of Enter presses the focused button.
    Tree().SetFocus();
    // The release alone is enough here, since it is the release that presses the button.
    Tree().PostMessage(WM_KEYUP, VK_RETURN, 0xC0000001);
    uitest::Pump(150);
    EXPECT_EQ(presses.Releases(), 1);
}

TEST_F(FileTypePageTest, RawModeShowsTheRawListAndKeepsEachListsChecks) {
    Open();
    // The tree is brought into a state that differs from the raw list's, so a mix-up of the two
    // would show.
    page->OnButtonClicked(L"BtnScanAll");  // the tree: all checked
    page->SetRawMode(1);
    EXPECT_FALSE(Tree().IsWindowVisible());
    EXPECT_TRUE(page->RawTypeList()->IsWindowVisible());
    EXPECT_FALSE(Visible(L"BtnAddFileType"));
    EXPECT_FALSE(Visible(L"BtnRemoveFileType"));
    EXPECT_EQ(ScanAllState(), CFileTypePage::kUnchecked) << "the raw list is partly checked";
    std::vector<std::wstring> types;
    // The partly checked raw list answers 3, where the partly checked tree answers 9.
    EXPECT_EQ(page->GetCheckedTypes(&types), 3);
    EXPECT_EQ(types, std::vector<std::wstring>{L".jpg"});
    // Scan All acts on the shown list only.
    page->OnButtonClicked(L"BtnScanAll");
    // As in the tree, the first press checks everything and the second unchecks it, which leaves
    // the raw list with nothing to scan.
    page->OnButtonClicked(L"BtnScanAll");
    EXPECT_FALSE(Enabled(L"BtnFileTypeScan"));
    page->SetRawMode(0);
    EXPECT_TRUE(Tree().IsWindowVisible());
    EXPECT_FALSE(page->RawTypeList()->IsWindowVisible());
    EXPECT_TRUE(Visible(L"BtnAddFileType"));
    // The button's state follows the list that is shown again: the tree is still fully checked
    // although the raw list was just emptied of checks.
    EXPECT_EQ(ScanAllState(), CFileTypePage::kChecked);
    EXPECT_TRUE(Enabled(L"BtnFileTypeScan"));
    for (const auto& row : Rows(*page->RawTypeList())) EXPECT_EQ(row.second, 1);
}

TEST_F(FileTypePageTest, AddedAndRemovedTypesAreWrittenAtOnceAndComeBack) {
    Open();
    // Without a class row selected, adding does nothing (no dialog runs).
    page->OnButtonClicked(L"BtnAddFileType");
    EXPECT_FALSE(settings.Exists(L"Setting.xml"));

    Select(Tree(), L"Picture");
    EXPECT_TRUE(Enabled(L"BtnAddFileType"));
    AddType(L".heic");
    int added = RowOf(Tree(), L".heic");
    // Picture is row 0 and has items in rows 1 to 3, so the new one is row 4 and Music moves down
    // to row 5.
    ASSERT_EQ(added, 4) << "after the class's other items";
    EXPECT_EQ(Tree().GetRows()[static_cast<size_t>(added)].check, 2);
    EXPECT_EQ(SelectedRow(Tree()), added);
    // Read while the page is still open: an added type does not wait for the end of the page to be
    // saved.
    std::string file = settings.Read(L"Setting.xml");
    EXPECT_NE(file.find("<Item ID=\"0\" Type=\".heic\" Description=\"\" Image=\"0\" Check=\"1\" Default=\"0\""),
              std::string::npos)
        << file;

    // An extension that exists anywhere (or a class name) is only found again; nothing is written.
    ::DeleteFileW((settings.Path() + L"Setting.xml").c_str());
    // With the file deleted, its reappearance would betray a write. Another class is selected on
    // purpose, because .mp3 is looked for in all classes, not just in the selected one.
    Select(Tree(), L"Document");
    AddType(L".MP3");
    EXPECT_FALSE(settings.Exists(L"Setting.xml"));
    EXPECT_EQ(SelectedRow(Tree()), RowOf(Tree(), L".mp3"));
    // RowOf compares exactly, so the .mp3 found above is the old row; this makes sure that no
    // second one in capitals was added.
    EXPECT_EQ(std::count_if(Tree().GetRows().begin(), Tree().GetRows().end(),
                            [](const controls::TreeListRow& r) { return r.texts[0] == L".MP3"; }),
              0);
    Select(Tree(), L"Document");
    AddType(L"Music");
    EXPECT_EQ(SelectedRow(Tree()), RowOf(Tree(), L"Music"));
    EXPECT_FALSE(settings.Exists(L"Setting.xml"));

    // Removing: every item of Music goes; the class is then left out of the file.
    for (const wchar_t* type : {L".mp3", L".wav"}) {
        // Selected anew for each type, since a removal shifts the rows below it.
        Select(Tree(), type);
        EXPECT_TRUE(Enabled(L"BtnRemoveFileType"));
        page->OnButtonClicked(L"BtnRemoveFileType");
    }
    EXPECT_EQ(RowOf(Tree(), L".mp3"), -1);
    EXPECT_EQ(settings.Read(L"Setting.xml").find("Music"), std::string::npos);
    Select(Tree(), L"Picture");
    page->OnButtonClicked(L"BtnRemoveFileType");  // a class row: nothing happens
    EXPECT_NE(RowOf(Tree(), L".jpg"), -1);
    Stop();

    // Next start: the user file, not the default one.
    Open(false);
    // The default file is still in the folder and still has Music, so its absence shows which file
    // was read.
    EXPECT_EQ(RowOf(Tree(), L"Music"), -1);
    EXPECT_EQ(RowOf(Tree(), L".heic"), 4);
    EXPECT_EQ(Tree().GetRows()[4].check, 2);
}

TEST_F(FileTypePageTest, AUserFileThatFailsToLoadIsNeverOverwritten) {
    settings.Write(L"DefaultSetting.xml", kDefaultFile);
    settings.Write(L"RawDefaultSetting.xml", kRawDefaultFile);
    // The elements are left open, so this is not well-formed XML and loading it has to fail.
    const std::string broken = "<?xml version=\"1.0\"?><Setting><FileTypeSetting><Classification Name=\"Mine\">";
    settings.Write(L"Setting.xml", broken);
    Open(false);
    EXPECT_TRUE(Tree().GetRows().empty()) << "the default file is not read in its place";
    EXPECT_FALSE(Enabled(L"BtnFileTypeScan"));
    // Scan All on an empty tree, then a new layout and the end of the page, which are the moments
    // when user files are normally written. None of the three may replace the broken file.
    page->OnButtonClicked(L"BtnScanAll");
    page->ApplyLayout(L"FileTypeDialog");
    Stop();
    // Compared as a whole, so even a rewritten header would be noticed.
    EXPECT_EQ(settings.Read(L"Setting.xml"), broken);
    EXPECT_TRUE(settings.Exists(L"RawSetting.xml")) << "the other family is saved as usual";
}

TEST_F(FileTypePageTest, AnOddUserFileFillsThePageWithoutHarm) {
    // Long texts, numbers beyond their range, and many items.
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Setting><FileTypeSetting>"
                       "<Classification Name=\"Big\" Image=\"x\">";
    // The type is a dot and 60000 letters, the ID and image do not fit 32 bits, and the check is
    // neither 0 nor 1.
    file += "<Item ID=\"99999999999\" Type=\"." + std::string(60000, 'a') + "\" Description=\"" +
            std::string(60000, 'd') + "\" Image=\"-99999999999\" Check=\"7\" Default=\"\"/>";
    // These items leave out description, image and default, so missing attributes are covered too.
    for (int i = 0; i < 2000; ++i)
        file += "<Item ID=\"" + std::to_string(i) + "\" Type=\".t" + std::to_string(i) + "\" Check=\"0\"/>";
    file += "</Classification></FileTypeSetting></Setting>";
    settings.Write(L"DefaultSetting.xml", kDefaultFile);
    settings.Write(L"RawDefaultSetting.xml", kRawDefaultFile);
    settings.Write(L"Setting.xml", file);
    Open(false);
    // One class row, the long item and 2000 short ones.
    ASSERT_EQ(Tree().GetRows().size(), 2002u);
    EXPECT_EQ(Tree().GetRows()[1].texts[0].size(), 60001u);
    EXPECT_EQ(Tree().GetRows()[1].check, 2) << "any Check but 0 and -1 chooses";
    std::map<std::wstring, int> images;
    page->GetTypeImageMap(&images);
    EXPECT_EQ(images.size(), 2001u);
    page->Search(L"t1999");
    // .t0 is row 2, after the class and the long item, so .t1999 is row 2 + 1999 = 2001.
    EXPECT_EQ(SelectedRow(Tree()), 2001);
    Stop();
    std::vector<FileTypeClass*> saved;
    ASSERT_TRUE(CFileTypeSetting(CFileTypeSetting::FileTypes, settings.Path()).Load(&saved));
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved[0]->Items.size(), 2001u);
    // The dot and the 60000 letters come back uncut after a save and a load.
    EXPECT_EQ(saved[0]->Items[0]->Type.size(), 60001u);
    CFileTypeSetting::FreeClasses(&saved);
}

TEST_F(FileTypePageTest, TheAddDialogCancelsAndCloses) {
    Open();
    // Without a class row selected the add button does nothing and the hook would not run. The
    // selection also has to serve the second round, as it is not renewed there.
    Select(Tree(), L"Picture");
    for (const wchar_t* button : {L"BtnAddTypesCancel", L"BtnAddTypesClose"}) {
        CAddTypesDialog* dialog = page->AddDialog();
        filetypetest::LoopHook hook([&] { return dialog->IsWindow() && dialog->IsWindowVisible(); },
                                    [&] {
                                        EXPECT_TRUE(dialog->GetExStyle() & WS_EX_TOOLWINDOW);
                                        uitest::SaveScreenshot(dialog->m_hWnd, L"filetype-add-dialog.png");
                                        // A type that is valid and new, so that its absence
                                        // afterwards comes from the button and not from the text.
                                        dialog->FindSkinEdit(L"EditTypes")->SetWindowText(L".abc");
                                        dialog->OnButtonClicked(button);
                                    });
        page->OnButtonClicked(L"BtnAddFileType");
        EXPECT_TRUE(hook.Ran());
        EXPECT_EQ(RowOf(Tree(), L".abc"), -1) << filetypetest::Narrow(button);
    }
    EXPECT_FALSE(settings.Exists(L"Setting.xml"));
}

TEST_F(MainModuleTest, TheDefaultSkinShowsTheFileTypePageWithTheShippedTypes) {
    // The shipped files are copied instead of the small ones above, as this test is about what the
    // program comes with.
    for (const wchar_t* name : {L"DefaultSetting.xml", L"RawDefaultSetting.xml"})
        settings.CopyIn(filetypetest::ProgramFolder() + name, name);
    StartOnDefaultSkin();
    CFileTypePage* page = module->FileTypePage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->FileTypeTree(), nullptr);
    ASSERT_NE(page->AddDialog(), nullptr);
    // The small default file has three classes, so more than five can only come from the shipped
    // one.
    EXPECT_GT(page->FileTypeTree()->GroupCount(), 5);
    module->SwitchToPage(page);
    page->Search(L"jpg");
    // Lets the page paint before the picture is taken.
    uitest::Pump(200);
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"filetype-page-default-skin.png");
    page->SetRawMode(1);
    uitest::Pump(200);
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"filetype-page-raw-default-skin.png");
    page->SetRawMode(0);
}

}  // namespace
