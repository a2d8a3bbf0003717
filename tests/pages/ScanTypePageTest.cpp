// The wizard's start pages and their tile lists over the main module on the
// shipped skin: the tiles the pages build, clicks, the keyboard, the language,
// and the commands of the main module's wizard.
#include <gtest/gtest.h>

#include "FileTypePageSupport.h"
#include "TestSupport.h"
#include "UIMain.h"
#include "model/UITextConstants.h"
#include "UiTestSupport.h"
#include "../model/ResultsSupport.h"
#include "sources/DrivePage.h"
#include "results/ResultsDlg.h"
#include "scantypes/FileTypePage.h"
#include "scantypes/ScanTypePages.h"

namespace {

// The condition is tested before the clock, so one that already holds returns at once without
// handling a message. The unsigned subtraction stays right when the tick count wraps: a start of
// 0xFFFFFFF0 and a reading of 0x10 give 32 ms. The limit is looked at only between rounds, so a
// handler that blocks can hold the wait up beyond it.
bool PumpUntil(const std::function<bool()>& condition, DWORD ms = 10000) {
    const DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > ms) return false;
        uitest::Pump(10);
    }
    return true;
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }

// IsWindowVisible also asks the parents: a page on a hidden main window counts as not shown,
// whatever its own style says. A test that needs the page's own state has to read WS_VISIBLE
// instead.
bool Shown(nsSkin::CSkinDialogEx* page) { return page && page->IsWindow() && page->IsWindowVisible(); }

class StartPagesTest : public filetypetest::MainModuleTest {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body. The tests, StdList()
    // and SimpleList() therefore use the pages and lists without asking for null again.
    void SetUp() override {
        // A second language beside English, for the language change.
        services.Write(L"Other.cfg", "[LanguageInfo]\r\nLCID=1031\r\nName=Other\r\n[Common]\r\n"
                                     "UndeleteRecovery=Ungeloescht\r\nBtnUndeleteRecoveryTip=Geloeschte Dateien\r\n"
                                     "Photo=Fotos\r\n");
        StartOnDefaultSkin();
        ASSERT_NE(ScanTypes(), nullptr);
        ASSERT_NE(Simple(), nullptr);
        ASSERT_NE(ScanTypes()->List(), nullptr);
        ASSERT_NE(Simple()->List(), nullptr);
        // Answers like a cancelled choice and counts the question, so a test can tell how often
        // tile 3 was raised without loading anything.
        module->m_chooseScanFile = [this](std::wstring*) {
            ++scanFileAsked;
            return false;
        };
    }
    CScanTypePage* ScanTypes() const { return module->ViewAs<CScanTypePage>(CUIMain::ScanTypeDialog); }
    CSimpleScanPage* Simple() const { return module->ViewAs<CSimpleScanPage>(CUIMain::SimpleScanDialog); }
    CStdScanTypeList& StdList() const { return *ScanTypes()->List(); }
    CSimpleScanList& SimpleList() const { return *Simple()->List(); }
    CDrivePage* Drive() const { return module->ViewAs<CDrivePage>(CUIMain::DriveDialog); }
    void StandardMode() {
        // The command is named after the mode that is left: StartMode() is nonzero on the simple
        // page, and "BtnSimpleMode" leads from there to the standard one. The ASSERT below leaves
        // only this helper, not the test that called it.
        if (module->StartMode()) module->Execute(L"BtnSimpleMode", 0, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Shown(ScanTypes()); }));
    }
    void SimpleMode() {
        if (!module->StartMode()) module->Execute(L"BtnStdMode", 0, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Shown(Simple()); }));
    }
    // A button released over tile `index` (or any client point).
    static void ReleaseAt(CScanTileList& list, POINT p) {
        // SendMessage returns after the list has handled the message, so what the release set off
        // can be checked in the caller's next line without pumping.
        list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(p));
        list.SendMessage(WM_LBUTTONUP, 0, At(p));
    }
    static void ReleaseOn(CScanTileList& list, int index) { ReleaseAt(list, Centre(list.ItemRect(index))); }
    // A key released on the list, through the message loop's pre-translation.
    static void KeyUp(wnd::CWnd& window, WPARAM key) {
        // Posted and not sent: only a message fetched from the queue passes through
        // pre-translation. The LPARAM is that of a real key release, repeat count 1 with bits 30
        // and 31 set. The pump afterwards fetches it before the helper returns.
        window.PostMessage(WM_KEYUP, key, 0xC0000001);
        uitest::Pump(50);
    }

    // What the message boxes show for a text key.
    std::wstring Translated(const wchar_t* key) const {
        // Translate works in place: the key goes in and the text comes out of the same buffer,
        // which therefore has room for kMaxText characters and not just for the key.
        std::vector<wchar_t> buffer(ILanguageService::kMaxText);
        lstrcpynW(buffer.data(), key, ILanguageService::kMaxText);
        module->Language()->Translate(buffer.data(), L"");
        return buffer.data();
    }

    int scanFileAsked = 0;
};

}  // namespace

TEST_F(StartPagesTest, BothStartPagesOnTheShippedSkin) {
    // The pages build their tiles in kind order, with the pictures of the default skin folder.
    ASSERT_EQ(StdList().DrawItems().size(), 4u);
    ASSERT_EQ(SimpleList().DrawItems().size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SimpleList().DrawItems()[i].kind, i);
    // Two lists are kept: SourceItems() with the text keys and DrawItems() with the translated
    // texts. The keys have to survive, since a later language change translates from them again.
    EXPECT_EQ(StdList().SourceItems()[2].name, L"RawRecovery") << "the page's items keep their keys";
    EXPECT_EQ(StdList().DrawItems()[2].name, L"Raw recovery");
    EXPECT_EQ(SimpleList().DrawItems()[5].tip, L"Every file of a memory card or USB stick.");
    EXPECT_EQ(::GetFileAttributesW(StdList().DrawItems()[0].picturePath.c_str()) != INVALID_FILE_ATTRIBUTES, true)
        << filetypetest::Narrow(StdList().DrawItems()[0].picturePath);
    EXPECT_EQ(StdList().Layout().columns, 2);
    EXPECT_EQ(SimpleList().Layout().columns, 3);

    StandardMode();
    uitest::Pump(300);
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"scan-type-page-default-skin.png");
    SimpleMode();
    uitest::Pump(300);
    uitest::SaveScreenshot(module->MainDialog().m_hWnd, L"simple-scan-page-default-skin.png");
}

TEST_F(StartPagesTest, AReleasedTileRaisesItsKindOnceAndAGapNothing) {
    StandardMode();
    CStdScanTypeList& list = StdList();
    // Between tiles 0 and 1, and below the last row.
    RECT first = list.ItemRect(0), second = list.ItemRect(1);
    // The x halfway between the tiles lies in the gap: with tile 0 ending at 335 and tile 1
    // starting at 345 it is 340. The second point is 3 pixels below tile 3, which with four tiles
    // in two columns stands in the last row.
    ReleaseAt(list, POINT{(first.right + second.left) / 2, Centre(first).y});
    ReleaseAt(list, POINT{Centre(first).x, list.ItemRect(3).bottom + 3});
    EXPECT_TRUE(Shown(ScanTypes())) << "a gap raises nothing";
    EXPECT_EQ(list.FocusIndex(), 0);

    // Continue a saved scan asks for the file once per release; cancelled, the page stays.
    ReleaseOn(list, 3);
    EXPECT_EQ(scanFileAsked, 1);
    EXPECT_EQ(list.FocusIndex(), 3) << "the clicked tile takes the mark";
    EXPECT_TRUE(Shown(ScanTypes()));
    // Press and release are sent apart to show which one acts: the count stays 1 after the press
    // and becomes 2 with the release.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(Centre(list.ItemRect(3))));
    EXPECT_EQ(scanFileAsked, 1) << "the press alone raises nothing";
    list.SendMessage(WM_LBUTTONUP, 0, At(Centre(list.ItemRect(3))));
    EXPECT_EQ(scanFileAsked, 2);

    // Raw recovery: the scan type and the file-type page in its raw mode.
    ReleaseOn(list, 2);
    EXPECT_EQ(module->ScanType(), 2);
    EXPECT_TRUE(PumpUntil([&] { return Shown(module->FileTypePage()); }));
    EXPECT_FALSE(Shown(ScanTypes()));
    module->Execute(L"BtnFileTypeBack", 0, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Shown(ScanTypes()); }));
    EXPECT_FALSE(Shown(module->FileTypePage()));

    // The simple list raises "SimpleScan": documents lead to the drive page without "Next".
    SimpleMode();
    ReleaseOn(SimpleList(), 4);
    EXPECT_EQ(module->Category(), 4);
    ASSERT_NE(Drive(), nullptr);
    // The buttons are checked only after the page is up: on a hidden page IsWindowVisible is false
    // for every child, and "BtnDriveScan" would seem to be missing.
    EXPECT_TRUE(PumpUntil([&] { return Shown(Drive()); }));
    EXPECT_FALSE(Drive()->FindSkinButton(L"BtnDriveNext")->IsWindowVisible());
    EXPECT_TRUE(Drive()->FindSkinButton(L"BtnDriveScan")->IsWindowVisible());
    EXPECT_FALSE(Drive()->VolumesOnly());
    module->Execute(L"BtnDriveBack", 0, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Shown(Simple()); }));
}

TEST_F(StartPagesTest, TabMovesTheMarkAndEnterRaisesIt) {
    StandardMode();
    CStdScanTypeList& list = StdList();
    EXPECT_EQ(list.FocusIndex(), 0) << "the first tile is marked from the start";
    EXPECT_EQ(list.CellOf(0), CScanTileList::kCellHot);
    list.SetFocus();
    std::vector<int> marks;
    // Five Tabs over four tiles show the wrap: from the start at 0 the mark goes to 1, 2 and 3,
    // and the fourth Tab brings it back to 0.
    for (int i = 0; i < 5; ++i) {
        KeyUp(list, VK_TAB);
        marks.push_back(list.FocusIndex());
    }
    EXPECT_EQ(marks, (std::vector<int>{1, 2, 3, 0, 1}));
    EXPECT_EQ(list.CellOf(1), CScanTileList::kCellHot);
    EXPECT_EQ(list.CellOf(0), CScanTileList::kCellNormal);
    // The page passes its keys to the tiles too.
    ScanTypes()->SetFocus();
    KeyUp(*ScanTypes(), VK_TAB);
    EXPECT_EQ(list.FocusIndex(), 2);
    KeyUp(*ScanTypes(), VK_TAB);
    list.SetFocus();
    KeyUp(list, VK_RETURN);
    EXPECT_EQ(scanFileAsked, 1) << "Enter on tile 3 once";
    list.SetFocus();
    KeyUp(list, VK_TAB);
    // The Tab before wrapped the mark from 3 to 0, so Enter raises kind 0. ScanType() reads 0
    // before any choice too; that the file-type page comes up is what shows that Enter worked.
    KeyUp(list, VK_RETURN);
    EXPECT_EQ(module->ScanType(), 0);
    EXPECT_TRUE(PumpUntil([&] { return Shown(module->FileTypePage()); }));
}

TEST_F(StartPagesTest, HoverFollowsTheMouseAndLeavingClearsIt) {
    SimpleMode();
    CSimpleScanList& list = SimpleList();
    // Handles what the page change left in the queue. From here to the Tracking() check after the
    // leave notice, messages are only sent and not pumped, so a WM_MOUSELEAVE that Windows posts
    // because the real cursor is elsewhere can't come between a move and its check.
    uitest::Pump(100);
    list.SendMessage(WM_MOUSEMOVE, 0, At(Centre(list.ItemRect(1))));
    EXPECT_EQ(list.Hover(), 1);
    EXPECT_EQ(list.Tracking(), 0) << "a leave notice was asked for";
    list.SendMessage(WM_MOUSEMOVE, 0, At(Centre(list.ItemRect(2))));
    EXPECT_EQ(list.Hover(), 2);
    EXPECT_EQ(list.CellOf(2), CScanTileList::kCellHot);
    EXPECT_EQ(list.CellOf(1), CScanTileList::kCellNormal);
    RECT tile = list.ItemRect(2);
    list.SendMessage(WM_MOUSEMOVE, 0, At(POINT{tile.right + 2, tile.top + 5}));
    EXPECT_EQ(list.Hover(), -1) << "the gap";
    // The hover is put on tile 4 first: after the gap it is already -1, and the leave notice would
    // have nothing to clear.
    list.SendMessage(WM_MOUSEMOVE, 0, At(Centre(list.ItemRect(4))));
    list.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(list.Hover(), -1);
    // Windows gives one leave notice per request. Back at 1, the list can ask again with the next
    // move; left at 0, it would miss the next leaving.
    EXPECT_EQ(list.Tracking(), 1);
    // Each is painted when asked, also into another device context.
    const int before = list.Paints();
    list.Invalidate(FALSE);
    EXPECT_TRUE(PumpUntil([&] { return list.Paints() > before; }));
    uitest::Capture capture(list.m_hWnd);
    EXPECT_GT(list.Paints(), before);
}

TEST_F(StartPagesTest, ALanguageChangeTranslatesTheTilesAgain) {
    EXPECT_EQ(StdList().DrawItems()[0].name, L"Undelete");
    // The tiles are read only after the layout has been applied again with the new language
    // already set; the other way round the layout would still be given the old texts.
    ASSERT_EQ(module->Language()->SetLanguage(1031), S_OK);
    module->MainDialog().ApplyLayout(L"MainDlg");
    EXPECT_EQ(StdList().DrawItems()[0].name, L"Ungeloescht");
    EXPECT_EQ(StdList().DrawItems()[0].tip, L"Geloeschte Dateien");
    EXPECT_EQ(SimpleList().DrawItems()[0].name, L"Fotos");
    EXPECT_EQ(StdList().DrawItems()[1].name, L"FormatRecovery") << "no translation: the key";
    EXPECT_EQ(StdList().SourceItems()[0].name, L"UndeleteRecovery");
    EXPECT_EQ(StdList().FocusIndex(), 0);
}

TEST_F(StartPagesTest, PowerOffReturnsToTheStartPageRefusesWhileBusyAndEndsOnTheStartPage) {
    StandardMode();
    module->Execute(L"BtnFormatRecovery", 0, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Shown(module->FileTypePage()); }));

    // While a job runs nothing changes and its page says so.
    ASSERT_NE(module->View(CUIMain::ScaningDialog), nullptr);
    bool busy = true;
    module->SetBusyProbe(CUIMain::ScaningDialog, [&](IStrelAppModuleView*) { return busy; });
    {
        // A message box holds Execute up until it is closed, so the closer has to be there before
        // the command. The block ends it before the next commands run.
        filetypetest::MessageBoxCloser closer;
        module->Execute(L"btnpoweroff", 0, nullptr);
        EXPECT_GE(closer.Closed(), 1);
        EXPECT_EQ(closer.LastText(), Translated(ui_text::kBusyScanning));
    }
    EXPECT_TRUE(Shown(module->FileTypePage()));
    busy = false;

    // Elsewhere: back to the start page.
    module->Execute(L"BtnPoweroff", 0, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Shown(ScanTypes()); }));
    EXPECT_FALSE(Shown(module->FileTypePage()));
    EXPECT_TRUE(module->MainDialog().IsWindowVisible());

    // On the start page: the window goes and the program is asked to end with 0.
    module->Execute(L"BtnPoweroff", 0, nullptr);
    // WM_QUIT is taken out of the queue, not only looked for: left there, it would reach the next
    // message loop on this thread, that of a later test included. Its wParam is the exit code.
    MSG quit = {};
    EXPECT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
    EXPECT_FALSE(module->MainDialog().IsWindowVisible());
}

TEST_F(StartPagesTest, TheEndOfAScanWithoutResultsAndTheNamedCommandsLetterCase) {
    SimpleMode();
    ReleaseOn(SimpleList(), 0);
    ASSERT_TRUE(PumpUntil([&] { return Shown(Drive()); }));
    {
        filetypetest::MessageBoxCloser closer;
        module->Execute(L"scanEND", 0, nullptr);
        EXPECT_GE(closer.Closed(), 1);
        EXPECT_EQ(closer.LastText(), Translated(ui_text::kNoResults));
    }
    EXPECT_TRUE(Shown(Simple())) << "back on the start page";
    EXPECT_TRUE(module->MainDialog().IsWindowVisible());

    // "StdScan" and "SimpleScan" only in this letter case; table rows in any.
    CommandArgs raw = {};
    raw.data = 2;
    StandardMode();
    // S_OK proves nothing here, as an unknown command returns it too. That these two were ignored
    // shows in the page still standing and in the scan type, which would be 2 otherwise.
    EXPECT_EQ(module->Execute(L"stdscan", 0, &raw), S_OK);
    EXPECT_EQ(module->Execute(L"STDSCAN", 0, &raw), S_OK);
    EXPECT_TRUE(Shown(ScanTypes()));
    EXPECT_EQ(module->ScanType(), 0);
    EXPECT_EQ(module->Execute(L"StdScan", 0, &raw), S_OK);
    EXPECT_EQ(module->ScanType(), 2);
    EXPECT_TRUE(PumpUntil([&] { return Shown(module->FileTypePage()); }));
    EXPECT_TRUE(module->FileTypePage()->FindSkinButton(L"BtnFileTypeNext")->IsWindowVisible());
    EXPECT_FALSE(module->FileTypePage()->FindSkinButton(L"BtnFileTypeScan")->IsWindowVisible());
    EXPECT_EQ(module->Execute(L"bTnFiLeTyPeBaCk", 0, nullptr), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return Shown(ScanTypes()); }));

    CommandArgs music = {};
    music.data = 1;
    EXPECT_EQ(module->Category(), 0) << "photos, from the click";
    EXPECT_EQ(module->Execute(L"simplescan", 0, &music), S_OK);
    EXPECT_EQ(module->Category(), 0);
    EXPECT_EQ(module->Execute(L"SimpleScan", 0, nullptr), S_OK) << "no record: nothing";
    EXPECT_EQ(module->Execute(L"SimpleScan", 0, &music), S_OK);
    EXPECT_EQ(module->Category(), 1);
    EXPECT_EQ(module->Execute(L"NoSuchCommand", 0, nullptr), S_OK);
}

TEST_F(StartPagesTest, TheEndOfALoadWithAResultRunsTheBrowserFromTheStartPage) {
    SimpleMode();
    module->Execute(L"BtnSimpelVideo", 0, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Shown(Drive()); }));
    CResultsDlg* browser = module->ResultsDlg();
    ASSERT_NE(browser, nullptr);
    // The module owns the result from here on.
    CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
    FileNode* root = resultstest::MakeNode("Fat0", true);
    result->roots.push_back(root);
    resultstest::AddFile(root, "clip.avi", 4096);
    module->SetScanResult(result);

    // These three start with values that the checks below refuse, so a hook that did not fill them
    // in can't pass unnoticed.
    bool mainShown = true, startShown = false;
    int saved = -1;
    // The "LOADEND" command does not return while the browser is up. The hook acts from inside
    // that loop once the browser is visible and no longer busy: it notes the state in the locals
    // and then leaves the browser with "BtnScan", without which the call would not come back.
    filetypetest::LoopHook hook([&] { return browser->IsWindow() && browser->IsWindowVisible() && !browser->Busy(); },
                                [&] {
                                    mainShown = module->MainDialog().IsWindowVisible() != FALSE;
                                    // Shown on the hidden main window.
                                    startShown = (Simple()->GetStyle() & WS_VISIBLE) != 0;
                                    saved = browser->Saved();
                                    // A loaded scan file is left without a question.
                                    browser->ExecuteCommand(L"BtnScan");
                                });
    module->Execute(L"LOADEND", 0, nullptr);
    ASSERT_TRUE(hook.Ran());
    EXPECT_FALSE(mainShown) << "the browser stands for the main window";
    EXPECT_TRUE(startShown);
    EXPECT_EQ(saved, 1) << "a loaded result counts as saved";
    EXPECT_FALSE(Shown(Drive()));
}

namespace {

// A skin of two start pages whose tile lists have no usable layout, and no
// results browser.
const char* kBareSkin =
    "[MainDlg]\r\nWindowtype=1\r\nInitSize=0,0,420,320\r\n"
    "[MainDlg/APPVIEWS]\r\n1=ScanTypeDialog,0,0,420,320\r\n2=SimpleScanDialog,0,0,420,320\r\n"
    "[ScanTypeDialog]\r\nWindowtype=1\r\nInitSize=0,0,420,320\r\n"
    "[ScanTypeDialog/APPVIEWS]\r\n1=StdScanTypeList,10,10,400,300\r\n"
    "[StdScanTypeList]\r\nWindowtype=1\r\nInitSize=10,10,400,300\r\n"
    "[SimpleScanDialog]\r\nWindowtype=1\r\nInitSize=0,0,420,320\r\n"
    "[SimpleScanDialog/APPVIEWS]\r\n1=SimpleScanList,10,10,400,300,0|0|0|0|0|0|0|0,0,0,0|x,y,z|||no-such-strip.png\r\n"
    "[SimpleScanList]\r\nWindowtype=1\r\nInitSize=10,10,400,300\r\n";

class BareStartPagesTest : public filetypetest::MainModuleTest {};

}  // namespace

TEST_F(BareStartPagesTest, ListsWithoutALayoutHitNothingAndAResultWithoutABrowserKeepsTheWindow) {
    Start(kBareSkin);
    CScanTypePage* scanTypes = module->ViewAs<CScanTypePage>(CUIMain::ScanTypeDialog);
    CSimpleScanPage* simple = module->ViewAs<CSimpleScanPage>(CUIMain::SimpleScanDialog);
    ASSERT_NE(scanTypes, nullptr);
    ASSERT_NE(simple, nullptr);
    ASSERT_NE(scanTypes->List(), nullptr);
    ASSERT_NE(simple->List(), nullptr);
    // The StdScanTypeList row ends after its four numbers, so no group is read at all. The
    // SimpleScanList row does carry groups, so there the columns are checked: its leading
    // "0|0|0|0|0" reads as no columns, a first tile at 0, 0 and a tile size of 0 by 0.
    EXPECT_EQ(scanTypes->List()->Layout().groups, 0) << "no layout text";
    EXPECT_EQ(simple->List()->Layout().columns, 0);
    int asked = 0;
    module->m_chooseScanFile = [&](std::wstring*) { return ++asked, false; };
    for (CScanTileList* list : {static_cast<CScanTileList*>(scanTypes->List()), static_cast<CScanTileList*>(simple->List())}) {
        list->ShowWindow(SW_SHOW);
        for (int x : {0, 1, 5, 50, 200, 399})
            for (int y : {0, 1, 5, 150, 299}) {
                list->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
                list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
                list->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
                EXPECT_EQ(list->Hover(), -1);
            }
        list->Invalidate(FALSE);
        list->UpdateWindow();
        uitest::Capture painted(list->m_hWnd);
    }
    EXPECT_EQ(asked, 0) << "no tile was hit";
    EXPECT_EQ(module->Category(), -1);
    EXPECT_EQ(module->ScanType(), 0);
    EXPECT_EQ(scanTypes->List()->DrawItems().size(), 4u) << "the tiles are there, only not laid out";

    // A result, but nothing to browse it with: the window stays, on the start page.
    CRecoverScanResult* result = new CRecoverScanResult(nullptr, nullptr);
    result->roots.push_back(resultstest::MakeNode("Fat0", true));
    module->SetScanResult(result);
    filetypetest::MessageBoxCloser closer;
    module->Execute(L"ScanEnd", 0, nullptr);
    uitest::Pump(100);
    EXPECT_EQ(closer.LastText(), L"") << "a result is no \"No Results\"";
    EXPECT_TRUE(module->MainDialog().IsWindowVisible());
    // Which page is the start page depends on the mode, nonzero for the simple one. The cast gives
    // both arms of the choice one common type.
    nsSkin::CSkinDialogEx* start = module->StartMode() ? static_cast<nsSkin::CSkinDialogEx*>(simple) : scanTypes;
    EXPECT_TRUE(Shown(start));
    EXPECT_EQ(module->ScanResult(), result);
}

TEST_F(StartPagesTest, AChosenScanFileIsLoadedOnTheLoadingPageAndAnUnreadableOneEndsWithoutResults) {
    StandardMode();
    nsSkin::CSkinDialogEx* loading = dynamic_cast<nsSkin::CSkinDialogEx*>(module->View(CUIMain::LoadingDialog));
    ASSERT_NE(loading, nullptr);
    const std::wstring notAScan = uitest::Wide(testsupport::FixturePath("drive/plain.txt"));
    module->m_chooseScanFile = [&](std::wstring* path) {
        *path = notAScan;
        return true;
    };
    // In place before the command, since the message comes at some point while the load is being
    // waited for.
    filetypetest::MessageBoxCloser closer;
    CommandArgs proceed = {};
    // 3 is the kind of the tile that asks for the file; this time the function above answers true,
    // so the load goes on.
    proceed.data = 3;
    module->Execute(L"StdScan", 0, &proceed);
    EXPECT_TRUE(Shown(loading)) << "the load runs on the loading page";
    ASSERT_TRUE(PumpUntil([&] { return closer.LastText() == Translated(ui_text::kNoResults); }, 30000))
        << filetypetest::Narrow(closer.LastText());
    EXPECT_TRUE(PumpUntil([&] { return Shown(ScanTypes()); }));
    EXPECT_FALSE(Shown(loading));
}
