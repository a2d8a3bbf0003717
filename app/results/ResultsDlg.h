#pragma once
// The results browser: three trees of the found files (by path, by type, the
// deleted ones) on the left; on the right the files of the selected tree item
// in pages of 500, or a thumbnail grid, with an optional picture or hex preview
// above the list. It leads back to the wizard or out of the program, and on to
// the recovery, saving and filter dialogs.
// Its sources: ResultsDlg.cpp (hand-over, start, window layout), ResultsDlgTrees.cpp,
// ResultsDlgList.cpp (with the checked files of model/ResultsSelection.h),
// ResultsDlgViews.cpp and ResultsDlgCommands.cpp.

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "controls/HexEdit.h"
#include "controls/NotifyTreeCtrl.h"
#include "controls/PictureEx.h"
#include "controls/ReadOnlyEdit.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "wnd/ImageList.h"
#include "model/ResultFilter.h"
#include "model/ResultsSelection.h"
#include "model/ResultsTrees.h"
#include "model/SectorCache.h"
#include "results/Splitters.h"

class CFileTypePage;
class CResultsListCtrl;
class CThumbnailsList;
class CViewPage;
class CSearchWaitingDlg;

class CResultsDlg : public nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>,
                    public IStrelEventSink,
                    public nsSkin::CInternalCmdT<CResultsDlg> {
public:
    using Base = nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>;
    enum {
        kPathTreeId = 4096, kTypeTreeId = 4097, kMenuListId = 4098, kTreeSplitterId = 4099, kViewSplitterId = 4100,
        kSearchEditId = 4101, kHexViewId = 4102, kDeletedTreeId = 4103
    };
    enum { kCheckAll = 1624, kInvertChecks = 1625, kUncheckAll = 1626, kRecoverHighlighted = 1627,
           kRecoverChecked = 1628, kShowPicture = 1724, kShowHex = 1725 };
    enum { kStateNormal = 0, kStatePressed = 6, kStateSomeChecked = 4, kStateAllChecked = 5, kStateMaximized = 4 };
    enum { kRefreshTimer = 3 };
    // Private messages: the refresh worker is done; put the row boxes back to the records.
    static const UINT WM_REFRESHDONE = WM_APP + 0x261;
    static const UINT WM_SYNCCHECKS = WM_APP + 0x262;
    enum ViewMode { kNoView = -1, kListView = 0, kPreviewView = 1, kThumbnailView = 2, kHexView = 3 };

    // Made on the dialog frame of `dialogTemplate` (a popup frame of its own when null).
    explicit CResultsDlg(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CResultsDlg() override;

    static const nsSkin::CommandTableEntry<CResultsDlg> CommandTable[];
    static const size_t CommandTableSize;

    // ---- what the main module hands over
    void SetEngine(IRecover* engine) { m_engine = engine; }
    void SetFilter(ResultFilter* filter) { m_filter = filter; }
    void SetFileTypePage(CFileTypePage* page) { m_fileTypePage = page; }
    // Known extensions and their images; SetScanResult reads them from the file-type page.
    void SetKnownTypes(const std::vector<std::wstring>& types, const std::map<std::wstring, int>& images);
    void SetScanResult(CRecoverScanResult* result);
    void SetSaved(int saved) { m_saved = saved; }
    void SetOwnerWindow(wnd::CWnd* owner) { m_parent = owner; }
    // Integers and names of "MainDlgConfig" (rectangles, colours, splitter images).
    void SetLayoutParam(const std::wstring& text);

    // The dialogs the browser leads to. Each returns the dialog's end; unset, the
    // command does nothing.
    std::function<void(IRecover* engine, const std::wstring& folder, std::vector<FileNode*>* files,
                       bool giveEngine)> m_runRecovery;
    // `path` is the chooser's, as typed: the saving dialog converts it for the engine.
    // True when the scan file was written.
    std::function<bool(IRecover* engine, CRecoverScanResult* result, const std::wstring& path)> m_runSaving;
    // The filter dialog; true when it ended with new criteria in the filter.
    std::function<bool()> m_runFilter;
    // The owner's "BtnPoweroff" after "BtnResultsClose"; unset, the executor's.
    std::function<void()> m_powerOff;

    // ---- the trees and the filter
    virtual void RefreshResults();  // the refresh worker's body
    void ComputeTrees();    // FillTree, BuildTypeTree, BuildDeletedTree without windows
    void ShowTrees();       // the computed trees into the windows
    void ApplyFilter();

    // ---- the list page and the checks
    void FillListPage();
    void UpdateSizeTotals();
    void CheckAll();
    void UncheckAll();
    void InvertChecks();
    void SyncChecks();
    void SelectPathNode(HTREEITEM item);
    void SelectTypeItem(HTREEITEM item);
    void SelectDeletedItem(HTREEITEM item);
    void SelectFirstVolume();

    // ---- commands
    int ExecuteCommand(const std::wstring& name) override;
    void OnMenuCommand(UINT id);
    void OnClose(const std::wstring& name);
    void OnMaximize(const std::wstring& name);
    void OnMinimize(const std::wstring& name);
    void OnPath(const std::wstring& name);
    void OnType(const std::wstring& name);
    void OnDelete(const std::wstring& name);
    void OnList(const std::wstring& name);
    void OnPreview(const std::wstring& name);
    void OnThumbnails(const std::wstring& name);
    void OnPreviewMenu(const std::wstring& name);
    void OnRecovery(const std::wstring& name);
    void OnFilter(const std::wstring& name);
    void OnSearchOption(const std::wstring& name);
    void OnUnFilter(const std::wstring& name);
    void OnScan(const std::wstring& name);
    void OnSave(const std::wstring& name);
    // Shows the list page that starts at `start`, unless it is the one shown.
    void ShowPageAt(int start);
    void OnGoFirst(const std::wstring& name);
    void OnGoBack(const std::wstring& name);
    void OnGoNext(const std::wstring& name);
    void OnGoLast(const std::wstring& name);
    void OnCheckState(const std::wstring& name);

    // ---- asking the user (seams of the tests)
    virtual int AskUser(const wchar_t* key, UINT type);
    virtual bool ChooseSavePath(std::wstring* path);
    virtual bool ChooseFolder(std::wstring* folder);

    // IStrelEventSink: the results list's events.
    HRESULT STREL_CALL OnEvent(StrelEvent event) override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnEditChanged(const std::wstring& name, const std::wstring& text) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // ---- state, for the main module and the tests
    CRecoverScanResult* Result() const { return m_result; }
    int Saved() const { return m_saved; }
    bool Busy() const { return m_busy.load() != 0; }
    int ViewModeNow() const { return m_viewMode; }
    int HexFlag() const { return m_hexFlag; }
    int PageStart() const { return m_pageStart; }
    int RawLayout() const { return m_rawLayout; }
    int CheckedCount() const { return m_checks.Count(); }
    uint64_t TotalSize() const { return m_checks.TotalSize(); }
    uint64_t CheckedSize() const { return m_checks.Size(); }
    const std::vector<FileNode*>& ListItems() const { return m_listItems; }
    const std::vector<FileNode*>& DeletedFiles() const { return m_deletedFiles; }
    const std::map<std::wstring, std::vector<FileNode*>>& TypesMap() const { return m_types; }
    const std::wstring& SearchText() const { return m_searchText; }
    wnd::CTreeCtrl& PathTree() { return m_pathTree; }
    wnd::CTreeCtrl& TypeTree() { return m_typeTree; }
    wnd::CTreeCtrl& DeletedTree() { return m_deletedTree; }
    CResultsListCtrl* List() const { return m_list; }
    CThumbnailsList* Thumbnails() const { return m_thumbnails; }
    CViewPage* ViewPage() const { return m_viewPage; }
    controls::CHexEdit& HexView() { return m_hexView; }
    CTreeSplitterWnd& TreeSplitter() { return m_treeSplitter; }
    CViewSplitterWnd& ViewSplitter() { return m_viewSplitter; }
    controls::CReadOnlyEdit& SearchEdit() { return m_searchEdit; }
    CSectorCache& ReadCache() { return m_cache; }
    const std::wstring& CurrentViewButton() const { return m_viewButton; }
    // The text of a tree item, for the tests and the type names.
    static std::wstring ItemText(const wnd::CTreeCtrl& tree, HTREEITEM item);
    // The shell's type name of "*" + extension, or the (cut) extension.
    static std::wstring TypeName(const std::wstring& extension);

private:
    bool BusyGuard();
    void SetItem(const wchar_t* name, int state);
    void SetText(const wchar_t* name, const std::wstring& text);
    void EnableItem(const wchar_t* name, bool enable);
    std::wstring Translate(const wchar_t* key);
    void FindChildViews();
    void LoadImageLists();
    void CreateOwnChildren();
    void StartRefreshWorker();
    void JoinRefreshWorker();
    void ShowPathTreeItems();
    void BuildTypeTreeItems();
    void BuildDeletedTreeItems();
    void ClearBrowserData();
    void ShowTree(int which);
    void SetViewButton(const wchar_t* name);
    RECT RightPane() const;
    void LayoutRightPane(int mode);
    void PlaceSkinControls(const RECT& pane);
    void ShowListControls(bool show);
    void ShowListAgain();
    void ShowListItems();
    void ShowViewPane(int mode);
    void ShowInPreview(int row);
    void PreviewFirstRow();
    void SetRawLayout(bool raw);
    void CheckStateOfPage();
    void ShowPageChecks();
    void ToggleRow(int row);
    void Leave(bool toWizard);
    bool OfferSave();
    bool SaveResult();
    // Into a new "Recovery" folder named by the local time ("%Y%m%d%H%M%S" when
    // compact, else "%Y-%m-%d %H.%M.%S") in the folder the user chooses.
    void RecoverFiles(std::vector<FileNode*>& files, bool compactTime, bool giveEngine);
    void RunWaitingRebuild();
    void Relayout(int width, int height);
    void ShowRowMenu(bool shortMenu);
    LRESULT OnNotify(NMHDR* header);

    IRecover* m_engine = nullptr;
    CRecoverScanResult* m_result = nullptr;
    int m_saved = 0;
    std::atomic<long> m_busy{0};
    volatile long m_stop = 0;
    ResultFilter* m_filter = nullptr;
    CFileTypePage* m_fileTypePage = nullptr;
    std::wstring m_searchText;

    controls::CNotifyTreeCtrl m_pathTree, m_typeTree, m_deletedTree;
    HTREEITEM m_lastSelection[3] = {};
    int m_shownTree = 0;
    bool m_fillingTrees = false;
    std::wstring m_otherKey;  // the lower-cased translation of "Extension"
    results::BrowserTrees m_computed;  // the worker's output, taken over by ShowTrees
    std::map<HTREEITEM, int> m_itemCounts;  // the path tree's counts beside its items
    std::map<std::wstring, std::vector<FileNode*>> m_types;
    std::map<HTREEITEM, std::wstring> m_typeItems;
    std::vector<FileNode*> m_deletedFiles;
    std::map<std::wstring, int> m_knownTypes;
    std::map<std::wstring, int> m_typeIcons;
    wnd::CImageList m_fileTypeImages, m_treeImages;

    std::vector<FileNode*> m_listItems;
    int m_pageStart = 0;
    int m_viewMode = kNoView;
    int m_hexFlag = 0;
    int m_rawLayout = 0;
    results::CheckedFiles m_checks;  // the page's checked count, the checked and listed sizes
    std::wstring m_viewButton;
    int m_switchWidths[6] = {140, 80, 200, 100, 100, 100};

    CThumbnailsList* m_thumbnails = nullptr;
    CResultsListCtrl* m_list = nullptr;
    CViewPage* m_viewPage = nullptr;
    CSearchWaitingDlg* m_waiting = nullptr;

    CTreeSplitterWnd m_treeSplitter;
    CViewSplitterWnd m_viewSplitter;
    controls::CHexEdit m_hexView;
    controls::CReadOnlyEdit m_searchEdit;
    controls::CPictureEx m_animation;
    CSectorCache m_cache;
    HANDLE m_worker = nullptr;

    // Layout from "MainDlgConfig", in client coordinates.
    RECT m_captionRect = {}, m_treeRect = {0, 40, 200, 400}, m_listRect = {210, 40, 600, 400};
    RECT m_treeSplitterRect = {200, 40, 205, 400}, m_viewSplitterRect = {210, 200, 600, 205};
    RECT m_animationRect = {}, m_searchRect = {}, m_hexRect = {210, 40, 600, 200};
    COLORREF m_searchBack = RGB(0, 0, 0), m_searchText_ = RGB(255, 255, 255);
    std::wstring m_treeSplitterImage, m_viewSplitterImage;
    bool m_layoutRead = false;
    RECT m_restoreRect = {};
    bool m_haveRestore = false;
    // How far the window is laid out beyond the skin's size; set once the skin's layout stands.
    bool m_layoutReady = false;
    int m_laidDx = 0, m_laidDy = 0;
    double m_treeShare = 0, m_viewShare = 0;  // of the width left for the panes, of the right pane's height
    HICON m_icon = nullptr;
};
