#pragma once
// The results browser's window tests: a main module over the stand-in services
// with a skin of the test's own, and a browser whose questions, choosers and
// hand-offs are answered by the test.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FileTypePageSupport.h"
#include "UIMain.h"
#include "../model/ResultsSupport.h"
#include "results/ResultsDlg.h"
#include "results/ResultsListCtrl.h"

namespace resultstest {

// Pumps until `condition` holds or `timeoutMs` passed; the condition's last value.
template <class Condition>
bool PumpUntil(Condition condition, DWORD timeoutMs = 10000) {
    const DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > timeoutMs) return condition();
        uitest::Pump(10);
    }
    return true;
}

// Panes of the browser: trees left, the right pane with the preview above the list.
inline std::string BrowserSkin(const std::string& mainExtra = "") {
    return "[MainDlg]\r\nInitSize=0,0,400,300\r\nBKColor=244,246,250\r\n"
           "[MainDlg/APPVIEWS]\r\n1=ResultsDialog,0,0,10,10\r\n"
           "2=MainDlgConfig,0,0,10,10,0,0,900,30,10,40,200,500,220,40,560,500,210,40,6,500,220,240,560,6,"
           "300,250,64,64,10,10,150,22,0,0,0,255,255,255,,,220,40,560,196\r\n" +
           mainExtra +
           "[ResultsDialog]\r\nInitSize=0,0,800,560\r\nBKColor=40,44,48\r\n"
           "[ResultsDialog/APPVIEWS]\r\n"
           "1=ResultsList,220,40,560,500,0,,,,,,,,,,,,,,,,150,100,150,150,150,150\r\n"
           "2=ThumbnailsList,220,40,560,500,110,130,10,10,106,88,2,Tahoma,9,400,0,0,0,0,0,Tahoma,9,400,0,0,0,0,0\r\n"
           "3=ViewDialog,220,40,560,196,Tahoma,9,400,0,0,0,0,0,243,243,243\r\n"
           "4=SearchWaitingDialog,0,0,10,10\r\n"
           "5=WaitingParam,0,0,10,10,20,20,64,64\r\n"
           "[SearchWaitingDialog]\r\nInitSize=0,0,160,100\r\nBKColor=244,246,250\r\n"
           "[ViewDialog]\r\nBKColor=243,243,243\r\n[ThumbnailsList]\r\nBKColor=255,255,255\r\n";
}

// What the browser asked and handed over.
struct Recorded {
    std::vector<std::wstring> questions;
    int answer = IDNO;
    std::wstring savePath;
    bool saveChosen = true;
    std::wstring folder;
    bool folderChosen = true;
    int saves = 0;
    bool saveWritten = true;  // what the saving dialog reports
    std::wstring savedTo;
    int recoveries = 0;
    std::wstring recoveryFolder;
    std::vector<FileNode*> recovered;
    bool recoveryGotEngine = false;
    int powerOffs = 0;
    HANDLE refreshGate = nullptr;  // the refresh waits for it when set
};

class TestBrowser : public CResultsDlg {
public:
    explicit TestBrowser(Recorded& recorded) : m_recorded(recorded) {
        m_runSaving = [this](IRecover*, CRecoverScanResult*, const std::wstring& path) {
            ++m_recorded.saves;
            m_recorded.savedTo = path;
            return m_recorded.saveWritten;
        };
        m_runRecovery = [this](IRecover* engine, const std::wstring& folder, std::vector<FileNode*>* files,
                               bool giveEngine) {
            ++m_recorded.recoveries;
            m_recorded.recoveryFolder = folder;
            m_recorded.recovered = *files;
            m_recorded.recoveryGotEngine = giveEngine && engine != nullptr;
        };
        m_powerOff = [this]() { ++m_recorded.powerOffs; };
    }
    int AskUser(const wchar_t* key, UINT) override {
        m_recorded.questions.push_back(key);
        return m_recorded.answer;
    }
    bool ChooseSavePath(std::wstring* path) override {
        *path = m_recorded.savePath;
        return m_recorded.saveChosen;
    }
    bool ChooseFolder(std::wstring* folder) override {
        *folder = m_recorded.folder;
        return m_recorded.folderChosen;
    }
    void RefreshResults() override {
        if (m_recorded.refreshGate) ::WaitForSingleObject(m_recorded.refreshGate, 20000);
        CResultsDlg::RefreshResults();
    }

private:
    Recorded& m_recorded;
};

// A main module whose skin makes the browser's views; the test's own browser is
// made on it like the module makes its own.
class BrowserTest : public filetypetest::MainModuleTest {
protected:
    void StartBrowserModule() { Start(BrowserSkin()); }
    // Makes the test's browser over `result` as a window of its own and waits for its refresh.
    void Open(CRecoverScanResult* result, bool waitRefresh = true) {
        browser.reset(new TestBrowser(recorded));
        browser->SetCommandExecutive(static_cast<ICommandExecutive*>(module));
        browser->SetModuleUICtrl(static_cast<IStrelAppModuleUICtrl*>(module));
        browser->SetSettingsService(module->Settings());
        browser->SetLanguageService(module->Language());
        browser->SetEngine(module->Engine());
        browser->SetFilter(&module->Filter());
        browser->SetLayoutParam(LayoutText());
        browser->SetKnownTypes({L".jpg", L".png", L".txt", L".doc"}, {{L".jpg", 1}, {L".png", 1}, {L".txt", 3}});
        browser->SetScanResult(result);
        ASSERT_TRUE(browser->Create(&module->MainDialog()));
        browser->ShowWindow(SW_SHOW);
        if (waitRefresh) WaitRefresh();
    }
    void WaitRefresh() {
        ASSERT_TRUE(PumpUntil([&] { return !browser->Busy() && browser->PathTree().GetCount() > 0; }, 20000));
    }
    static std::wstring LayoutText() {
        return L"0,0,900,30,10,40,200,500,220,40,560,500,210,40,6,500,220,240,560,6,300,250,64,64,10,10,150,22,"
               L"0,0,0,255,255,255,,,220,40,560,196";
    }
    void TearDown() override {
        if (browser && browser->IsWindow()) browser->DestroyWindow();
        browser.reset();
        MainModuleTest::TearDown();
    }
    // A command item of the module as the browser set it.
    ICommandExecutive* Items() { return static_cast<ICommandExecutive*>(module); }
    int State(const wchar_t* name) { return static_cast<int>(Items()->GetItemValue(name, 0)); }
    std::wstring Text(const wchar_t* name) {
        wchar_t text[300] = {};
        Items()->GetItemText(text, name);
        return text;
    }
    bool Enabled(const wchar_t* name) { return Items()->GetItemEnabled(name) != 0; }
    // The text of a cell of the results list.
    std::wstring Cell(int row, int column) {
        wchar_t text[3000] = {};
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 2999;
        browser->List()->SendMessage(LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    void SetRowBoxDirectly(int row, bool checked) {
        browser->List()->SetItemState(row, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
    }
    bool RowBox(int row) { return (browser->List()->GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) == 2; }
    // The tree's items with their depth: "text" indented by two spaces a level.
    static std::vector<std::wstring> TreeTexts(wnd::CTreeCtrl& tree) {
        std::vector<std::wstring> out;
        AppendTexts(tree, TreeView_GetRoot(tree.m_hWnd), 0, &out);
        return out;
    }
    static void AppendTexts(wnd::CTreeCtrl& tree, HTREEITEM first, int depth, std::vector<std::wstring>* out) {
        for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree.m_hWnd, item)) {
            out->push_back(std::wstring(depth * 2, L' ') + CResultsDlg::ItemText(tree, item));
            AppendTexts(tree, TreeView_GetChild(tree.m_hWnd, item), depth + 1, out);
        }
    }
    static HTREEITEM FindItem(wnd::CTreeCtrl& tree, const std::wstring& prefix) {
        std::vector<HTREEITEM> todo;
        for (HTREEITEM item = TreeView_GetRoot(tree.m_hWnd); item; item = TreeView_GetNextSibling(tree.m_hWnd, item))
            todo.push_back(item);
        while (!todo.empty()) {
            HTREEITEM item = todo.back();
            todo.pop_back();
            if (CResultsDlg::ItemText(tree, item).compare(0, prefix.size(), prefix) == 0) return item;
            for (HTREEITEM c = TreeView_GetChild(tree.m_hWnd, item); c; c = TreeView_GetNextSibling(tree.m_hWnd, c))
                todo.push_back(c);
        }
        return nullptr;
    }
    // Selects an item the way a click does: the tree tells the browser.
    void Select(wnd::CTreeCtrl& tree, HTREEITEM item) {
        ASSERT_NE(item, nullptr);
        TreeView_SelectItem(tree.m_hWnd, item);
        uitest::Pump(20);
    }

    Recorded recorded;
    std::unique_ptr<TestBrowser> browser;
};

}  // namespace resultstest
