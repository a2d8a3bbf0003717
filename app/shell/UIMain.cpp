/*
 * Builds the views a skin asks for by name and drives the pages of the main window. Initialize
 * fetches the services and the engine, then makes the main window; CreateControl turns each
 * requested name into a row of the creation table, and the view made is kept in m_views, where the
 * page switching, the busy guard and the start page look it up. Commands that leave a page ask the
 * busy guard first. A replaced scan result is released on a worker thread, and those workers must
 * be waited for before the module goes.
 */
#include "UIMain.h"

#include <algorithm>
#include <deque>

#include "varnis/FileNode.h"
#include "SettingDlg.h"
#include "model/UITextConstants.h"
#include "shell/UIImageLists.h"
#include "framework/ModuleDir.h"
#include "controls/SkinListCtrlEx.h"
#include "controls/SkinTreeListCtrl.h"
#include "controls/SkinTreeListCtrlGroup.h"
#include "skin/SkinText.h"
#include "wnd/Thread.h"
#include "scantypes/AddTypesDialog.h"
#include "scantypes/FileTypePage.h"
#include "results/FilterDlg.h"
#include "jobs/LoadingPage.h"
#include "jobs/ScaningPage.h"
#include "jobs/RecoveryDlg.h"
#include "jobs/SavingDlg.h"
#include "model/NodeUIData.h"
#include "results/ResultsDlg.h"
#include "results/ResultsListCtrl.h"
#include "model/ResultsTexts.h"
#include "results/SearchWaitingDlg.h"
#include "results/ThumbnailsList.h"
#include "results/ViewPage.h"
#include "sources/CreateImagePage.h"
#include "sources/DiskSetDialogs.h"
#include "sources/DrivePage.h"
#include "scantypes/ScanTypePages.h"

// Walks each tree breadth first through firstChild and nextSibling, with a queue instead of
// recursion, so a deep folder tree cannot exhaust the stack. The queue is empty again before the
// next root is taken. Release comes last because the walk still reads the nodes.
void ReleaseScanResult(CRecoverScanResult* result) {
    if (!result) return;
    std::deque<FileNode*> queue;
    for (FileNode* root : result->roots) {
        if (root) queue.push_back(root);
        while (!queue.empty()) {
            FileNode* node = queue.front();
            queue.pop_front();
            delete NodeUIDataOf(node);
            node->depth = 0;
            for (FileNode* child = node->firstChild; child; child = child->nextSibling) queue.push_back(child);
        }
    }
    result->Release();
}

// ---- the creation table

const wchar_t* const CUIMain::kViewNames[ViewCount] = {
    L"SimpleScanDialog", L"SimpleScanList",    L"ScanTypeDialog", L"StdScanTypeList", L"DriveDialog",
    L"ScanDriveList",    L"ScanDriveTree",     L"AddRAIDDialog",  L"RAIDDList",       L"DiskListDialog",
    L"DiskList",         L"CreateImageDialog", L"FileTypeDialog", L"FileTypeTree",    L"FileTypeList",
    L"AddTypesDialog",   L"ScaningDialog",     L"ThumbnailsList", L"ResultsDialog",   L"ResultsList",
    L"RecoveryDialog",   L"FilterDialog",      L"ViewDialog",     L"SettingDlg",      L"MainDlgConfig",
    L"LoadingDialog",    L"SavingDialog",      L"SearchWaitingDialog", L"WaitingParam",
};

// The position in kViewNames is the ViewId, so both must keep the same order: "ScanDriveTree" at
// index 6 gives the seventh id. ViewCount stands for a null or unknown name.
CUIMain::ViewId CUIMain::FindViewName(const wchar_t* name) {
    if (!name) return ViewCount;
    for (int i = 0; i < ViewCount; ++i)
        if (nsSkin::SameSkinName(kViewNames[i], name)) return static_cast<ViewId>(i);
    return ViewCount;
}

namespace {

const controls::ListColumn kPathSizeColumns[] = {{L"Path", 0, 150}, {L"Size", 2, 150}};
const controls::ListColumn kVolumeColumns[] = {{L"Volume", 0, 120},
                                               {L"Size", 0, 60},
                                               {L"File System", 0, 100},
                                               {L"Starting Sector", 2, 150},
                                               {L"Ending Sector", 2, 150}};
const controls::ListColumn kDiskColumns[] = {{L"Name", 0, 120}, {L"Size", 2, 60}};
const controls::ListColumn kFileTypeColumns[] = {{L"Type", 0, 120}, {L"Description", 0, 200}};

// Gives null for other pages, so a page added to the guard's order or to the main window's probes
// needs a case here too.
const wchar_t* BusyMessage(CUIMain::ViewId page) {
    switch (page) {
    case CUIMain::ScaningDialog:
        return ui_text::kBusyScanning;
    case CUIMain::LoadingDialog:
        return ui_text::kBusyLoading;
    case CUIMain::CreateImageDialog:
        return ui_text::kBusyCreatingImage;
    default:
        return nullptr;
    }
}

}  // namespace

// ---- life cycle

CUIMain::CUIMain(const std::wstring& engineFolder) : m_engineFolder(engineFolder) {}

CUIMain::~CUIMain() {
    // Deleted without Uninitialize (a failed start-up): nothing may outlive the module.
    WaitReleaseWorkers();
    // After Uninitialize both the event and the engine are null, so nothing is closed or released
    // twice.
    if (m_handOver) ::CloseHandle(m_handOver);
    if (m_engine) m_engine->Release();
}

// Each cast picks the base whose layout the caller expects; with several bases the addresses
// differ, so a plain `this` would be wrong. The soft bus is the one answer that is another object.
// An unknown id leaves *out null.
HRESULT STREL_CALL CUIMain::QueryInterface(REFGUID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (strel::SameGuid(iid, strel::IID_IUIOperation))
        *out = static_cast<IUIOperation*>(this);
    else if (strel::SameGuid(iid, strel::IID_IStrelAppModuleUICtrl))
        *out = static_cast<IStrelAppModuleUICtrl*>(this);
    else if (strel::SameGuid(iid, strel::IID_ICommandExecutive))
        *out = static_cast<ICommandExecutive*>(this);
    else if (strel::SameGuid(iid, strel::IID_IStrelSoftBus))
        *out = m_bus;
    else
        return E_NOINTERFACE;
    return S_OK;
}

// An early return undoes nothing: the event and the engine made so far are left to the destructor.
// The order matters, since views made later are given m_engine, and the main window needs its
// services before its own creation.
HRESULT STREL_CALL CUIMain::Initialize() {
    // Auto-reset and initially unsignalled: the wait in StartReleaseWorker consumes the signal, so
    // the next hand-over starts afresh.
    if (!m_handOver) m_handOver = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HRESULT result = QueryModuleInterface(m_bus, strel::MID_Tarrowin, strel::IID_ISettingsService,
                                          reinterpret_cast<void**>(&m_settings));
    if (FAILED(result)) return result;
    result = QueryModuleInterface(m_bus, strel::MID_Tarrowin, strel::IID_ILanguageService,
                                  reinterpret_cast<void**>(&m_language));
    if (FAILED(result)) return result;

    const std::wstring programFolder = GetModuleDir(nullptr, true);
    m_loader.reset(new EngineLoader(m_engineFolder.empty() ? programFolder : m_engineFolder));
    m_engine = m_loader->CreateEngine();
    if (!m_engine) return E_POINTER;

    FillUIImageLists(programFolder);

    // The main window gets this object as view factory and command target before CreateModeless,
    // so they are in place while the window is being made.
    m_mainDlg.SetModuleUICtrl(static_cast<IStrelAppModuleUICtrl*>(this));
    m_mainDlg.SetSettingsService(m_settings);
    m_mainDlg.SetCommandExecutive(static_cast<ICommandExecutive*>(this));
    m_mainDlg.SetLanguageService(m_language);
    // The main window asks the image, scan and loading pages, in this order.
    std::vector<maindlg::BusyProbe> probes;
    // The probes look the page up when they are called, not now, because no page exists yet at
    // this point. A page not made counts as not busy.
    for (ViewId page : {CreateImageDialog, ScaningDialog, LoadingDialog})
        probes.push_back({[this, page] { return PageBusy(page);}, BusyMessage(page),
                          [this, page] { return dynamic_cast<nsSkin::CSkinDialogEx*>(View(page)); }});
    m_mainDlg.SetBusyProbes(std::move(probes));
    if (!m_mainDlg.CreateModeless(102)) return E_FAIL;
    m_mainDlg.Invalidate(TRUE);

    // Read before ShowStartPage, which chooses the page and the visible mode button by it. Without
    // a settings service the member keeps its value.
    if (m_settings) m_startMode = m_settings->GetInt(ui_text::kSectionDovrane, ui_text::kKeyStartMode, 0, 1, 0);
    WirePages();
    ShowStartPage();
    m_mainDlg.ShowWindow(SW_SHOWNORMAL);
    return S_OK;
}

// The release workers end first, then the windows, and the engine after the views that were handed
// it. The loader is dropped after the engine it created.
HRESULT STREL_CALL CUIMain::Uninitialize() {
    WaitReleaseWorkers();
    if (m_handOver) ::CloseHandle(m_handOver);
    m_handOver = nullptr;
    m_mainDlg.StopDelayedJobs();
    // The views go with the dialogs whose skins asked for them.
    if (m_mainDlg.IsWindow()) m_mainDlg.DestroyWindow();
    // Cleared without deleting, as the window destruction above has already disposed of the views;
    // a later View call must not find a stale pointer.
    for (IStrelAppModuleView*& view : m_views) view = nullptr;
    if (m_engine) m_engine->Release();
    m_engine = nullptr;
    m_loader.reset();
    return S_OK;
}

// ---- views

// One row per name the skin may ask for, in the order of the names: the view it
// makes and what the view is given once made. Pages are made as children of the
// skin's window in its rectangle, dialogs as objects run modally later, lists
// with their columns and the language section of their texts.
struct CUIMain::CreationTable {
    // The arguments of CreateControl, passed on unchanged. `rect`, `parameter` and `out` may be
    // null, so each maker tests what it uses.
    struct Request {
        ViewId id;
        HWND parent;
        const RECT* rect;
        LPCWSTR parameter;
        IStrelAppModuleView** out;
    };
    struct ListLook {
        const controls::ListColumn* columns = nullptr;
        int count = 0;
        const wchar_t* section = nullptr;

        ListLook() = default;
        // The array's length is deduced, so a column added to a table is counted by itself:
        // kPathSizeColumns gives 2, kVolumeColumns 5. Rows of pages and dialogs keep the empty
        // default.
        template <size_t Count>
        ListLook(const controls::ListColumn (&list)[Count], const wchar_t* textSection)
            : columns(list), count(static_cast<int>(Count)), section(textSection) {}
    };
    struct Row;
    using Make = void (*)(CUIMain& main, const Row& row, const Request& request);
    struct Row {
        ViewId id;
        Make make;
        ListLook list = {};
    };
    static const Row kRows[];
    static void Create(CUIMain& main, const Request& request);

    // An attached page is told of the main window's updates.
    enum PageKind { Detached, Attached };
    template <class Target>
    using Then = void (*)(CUIMain& main, Target& view, const Request& request);

    // `then` runs after the page's window has been made, so a page cannot count on the engine
    // while it is being created. It is skipped when CreatePage failed and returned null.
    template <class Page, PageKind Kind = Detached, Then<Page> then = nullptr>
    static void MakePage(CUIMain& main, const Row&, const Request& r) {
        Page* page = main.CreatePage(new (std::nothrow) Page, r.id, r.parent, r.rect, r.parameter, Page::kTemplateId,
                                     Kind == Attached, r.out);
        if constexpr (then != nullptr)
            if (page) then(main, *page, r);
    }
    // CreateListView also returns a list whose window could not be made, so `then` must not need a
    // window.
    template <class List, Then<List> then = nullptr>
    static void MakeList(CUIMain& main, const Row& row, const Request& r) {
        List* list = main.CreateListView(new (std::nothrow) List, r.id, r.parent, r.rect, r.parameter, row.list.columns,
                                         row.list.count, row.list.section, r.out);
        if constexpr (then != nullptr)
            if (list) then(main, *list, r);
    }
    // The dialog has no window yet, so what `then` sets is in place before the dialog is run.
    template <class Dialog, Then<Dialog> then = nullptr>
    static void MakeDialog(CUIMain& main, const Row&, const Request& r) {
        Dialog* dialog = main.CreateDialogView(new (std::nothrow) Dialog, r.id, r.parent, r.out);
        if constexpr (then != nullptr)
            if (dialog) then(main, *dialog, r);
    }

    // The one way a view is handed the engine.
    template <class Target>
    static void GiveEngine(CUIMain& main, Target& view, const Request&) {
        view.SetEngine(main.m_engine);
    }
    // The filter dialog and the results browser receive the address of the same m_filter, so a
    // change made through one is seen by the other. The filter stays owned by CUIMain.
    static void ShareFilter(CUIMain& main, CFilterDlg& dialog, const Request& r) {
        dialog.SetLayoutParam(r.parameter ? r.parameter : L"");
        dialog.SetFilter(&main.m_filter);
    }
    static void ShareBrowserRecords(CUIMain& main, CResultsDlg& browser, const Request&) {
        browser.SetFilter(&main.m_filter);
        browser.SetEngine(main.m_engine);
    }
    // The browser is looked up once, here, so it has to be made before its list; a browser made
    // afterwards would not reach this list.
    static void JoinBrowser(CUIMain& main, CResultsListCtrl& list, const Request&) {
        list.SetOwner(main.ResultsDlg());
        list.SetEventSink(main.ResultsDlg());
    }

    // The image page takes the drive page's place beside it, so hiding the drive
    // page leaves it shown.
    static void MakeCreateImagePage(CUIMain& main, const Row&, const Request& r) {
        // When the requesting window is itself a child, the new page becomes its sibling under the
        // same parent. Otherwise host and parent are the same and the requested rectangle is used
        // as it is.
        HWND parent = r.parent;
        HWND host = parent && (::GetWindowLongPtrW(parent, GWL_STYLE) & WS_CHILD) ? ::GetParent(parent) : parent;
        RECT place = r.rect ? *r.rect : RECT{};
        // GetWindowRect gives screen coordinates, while a child is placed in its parent's client
        // coordinates. A drive page at (300,200)-(900,600) with the host's client origin at
        // (100,50) becomes (200,150)-(800,550). The 2 converts both corners of the rectangle.
        if (host != parent && ::GetWindowRect(parent, &place))
            ::MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&place), 2);
        if (CCreateImagePage* page = main.CreatePage(new (std::nothrow) CCreateImagePage, r.id, host, &place,
                                                     r.parameter, CCreateImagePage::kTemplateId, false, r.out)) {
            // It covers the same area as the drive page, so it starts hidden. The link to the
            // drive page is made just when the requesting window really is one.
            page->ShowWindow(SW_HIDE);
            if (CDrivePage* drive = dynamic_cast<CDrivePage*>(wnd::CWnd::FromHandle(parent))) page->SetDrivePage(drive);
        }
    }
    // Names that make nothing: the layout texts of views made before them.
    static void BrowserLayout(CUIMain& main, const Row&, const Request& r) {
        // Without a browser the text is dropped, so the browser's name must have been asked for
        // earlier.
        if (CResultsDlg* browser = main.ResultsDlg()) browser->SetLayoutParam(r.parameter ? r.parameter : L"");
    }
    static void WaitingLayout(CUIMain& main, const Row&, const Request& r) {
        if (CSearchWaitingDlg* waiting = dynamic_cast<CSearchWaitingDlg*>(main.View(SearchWaitingDialog)))
            waiting->SetLayoutParam(r.parameter ? r.parameter : L"");
    }
};

// Rows are found by their id, not by position. The assertion in CreateControl checks just the
// number of rows, so a repeated id would pass it and its first row would win. A new view needs a
// ViewId, a name in kViewNames and a row here.
const CUIMain::CreationTable::Row CUIMain::CreationTable::kRows[] = {
    {SimpleScanDialog, MakePage<CSimpleScanPage>},
    {SimpleScanList, MakePage<CSimpleScanList>},
    {ScanTypeDialog, MakePage<CScanTypePage>},
    {StdScanTypeList, MakePage<CStdScanTypeList>},
    {DriveDialog, MakePage<CDrivePage, Attached, GiveEngine<CDrivePage>>},
    {ScanDriveList, MakeList<controls::CSkinListCtrlEx>, {kPathSizeColumns, L"DriveDialog"}},
    {ScanDriveTree, MakeList<controls::CSkinTreeListCtrl>, {kVolumeColumns, L"DriveDialog"}},
    {AddRAIDDialog, MakeDialog<CAddRAIDDialog>},
    {RAIDDList, MakeList<controls::CSkinListCtrlEx>, {kPathSizeColumns, L"AddRAIDDialog"}},
    {DiskListDialog, MakeDialog<CDiskListDlg>},
    {DiskList, MakeList<controls::CSkinListCtrlEx>, {kDiskColumns, L"DiskListDialog"}},
    {CreateImageDialog, MakeCreateImagePage},
    {FileTypeDialog, MakePage<CFileTypePage>},
    {FileTypeTree, MakeList<controls::CSkinTreeListCtrlGroup>, {kFileTypeColumns, L"FileTypeDialog"}},
    {FileTypeList, MakeList<controls::CSkinTreeListCtrlGroup>, {kFileTypeColumns, L"FileTypeDialog"}},
    {AddTypesDialog, MakeDialog<CAddTypesDialog>},
    {ScaningDialog, MakePage<CScaningPage, Attached>},
    {ThumbnailsList, MakePage<CThumbnailsList, Attached, GiveEngine<CThumbnailsList>>},
    {ResultsDialog, MakeDialog<CResultsDlg, ShareBrowserRecords>},
    {ResultsList, MakeList<CResultsListCtrl, JoinBrowser>, {CResultsListCtrl::kColumns, L"ResultsDialog"}},
    {RecoveryDialog, MakeDialog<CRecoveryDlg, GiveEngine<CRecoveryDlg>>},
    {FilterDialog, MakeDialog<CFilterDlg, ShareFilter>},
    {ViewDialog, MakePage<CViewPage, Attached, GiveEngine<CViewPage>>},
    {SettingDlg, MakeDialog<CSettingDlg>},
    {MainDlgConfig, BrowserLayout},
    {LoadingDialog, MakePage<CLoadingPage, Attached>},
    {SavingDialog, MakeDialog<CSavingDlg>},
    {SearchWaitingDialog, MakeDialog<CSearchWaitingDlg>},
    {WaitingParam, WaitingLayout},
};

void CUIMain::CreationTable::Create(CUIMain& main, const Request& request) {
    for (const Row& row : kRows)
        if (row.id == request.id) return row.make(main, row, request);
}

// Returns S_OK even for an unknown name or a view that could not be made; the caller tells by
// *out. "MainDlgConfig" does its work and still leaves *out null, while "ScanDriveTree" runs
// MakeList with five columns and the texts of "DriveDialog".
HRESULT STREL_CALL CUIMain::CreateControl(LPCWSTR name, HWND parent, const RECT* rect, LPCWSTR parameter,
                                          IStrelAppModuleView** out) {
    static_assert(sizeof CreationTable::kRows / sizeof CreationTable::kRows[0] == ViewCount,
                  "every name the skin may ask for has a row");
    if (out) *out = nullptr;
    const ViewId id = FindViewName(name);
    if (id != ViewCount) CreationTable::Create(*this, {id, parent, rect, parameter, out});
    return S_OK;
}

// Asks the bus again for each view instead of passing on the members; the settings are requested
// under another interface id than in Initialize. Both pointers start null, so a query that writes
// nothing hands the view null.
template <class Target>
void CUIMain::GiveViewServices(Target* view) {
    ISettingsService* settings = nullptr;
    ILanguageService* language = nullptr;
    QueryModuleInterface(m_bus, strel::MID_Tarrowin, strel::IID_ISettingsServiceViews, reinterpret_cast<void**>(&settings));
    QueryModuleInterface(m_bus, strel::MID_Tarrowin, strel::IID_ILanguageService, reinterpret_cast<void**>(&language));
    view->SetSettingsService(settings);
    view->SetLanguageService(language);
}

// Services, name and text section are set before CreateList, so the list has them while it builds
// its columns. *out is written only once the window exists, though the list is registered and
// returned either way.
template <class List>
List* CUIMain::CreateListView(List* list, ViewId id, HWND parent, const RECT* rect, LPCWSTR parameter,
                              const controls::ListColumn* columns, int count, LPCWSTR section,
                              IStrelAppModuleView** out) {
    if (!list) return nullptr;
    GiveViewServices(list);
    list->SetName(kViewNames[id]);
    list->SetTextSection(section);
    // A list whose window cannot be made is kept without one.
    m_views[id] = list;
    wnd::CWnd* host = wnd::CWnd::FromHandle(parent);
    if (!host || !rect || !list->CreateList(host, *rect, parameter, columns, count)) return list;
    if (out) *out = list;
    return list;
}

// Takes over `page`: it is deleted when the allocation, the parent, the rectangle or the window is
// lacking. It is registered after CreateChild succeeds, so code running during the creation does
// not yet find it through View.
template <class Page>
Page* CUIMain::CreatePage(Page* page, ViewId id, HWND parent, const RECT* rect, LPCWSTR parameter, UINT templateId,
                          bool attach, IStrelAppModuleView** out) {
    wnd::CWnd* host = wnd::CWnd::FromHandle(parent);
    if (!page || !host || !rect) {
        delete page;
        return nullptr;
    }
    page->SetCommandExecutive(static_cast<ICommandExecutive*>(this));
    page->SetModuleUICtrl(static_cast<IStrelAppModuleUICtrl*>(this));
    GiveViewServices(page);
    page->SetSkinName(kViewNames[id]);
    if (!page->CreateChild(*rect, host, const_cast<wchar_t*>(parameter), templateId)) {
        delete page;
        return nullptr;
    }
    if (attach) AttachView(page);
    m_views[id] = page;
    if (out) *out = page;
    return page;
}

// No window is made here; the host is just recorded as owner for the later modal run. Without a
// host the dialog is deleted and its slot in m_views keeps its former value.
template <class Dialog>
Dialog* CUIMain::CreateDialogView(Dialog* dialog, ViewId id, HWND parent, IStrelAppModuleView** out) {
    wnd::CWnd* host = wnd::CWnd::FromHandle(parent);
    if (!dialog || !host) {
        delete dialog;
        return nullptr;
    }
    dialog->SetCommandExecutive(static_cast<ICommandExecutive*>(this));
    dialog->SetModuleUICtrl(static_cast<IStrelAppModuleUICtrl*>(this));
    GiveViewServices(dialog);
    dialog->SetSkinName(kViewNames[id]);
    dialog->SetOwnerWindow(host);
    m_views[id] = dialog;
    if (out) *out = dialog;
    return dialog;
}

HRESULT STREL_CALL CUIMain::DestroyControl(IStrelAppModuleView* view) {
    // The slot is emptied before the base class destroys the view, so no lookup can return it
    // during or after the destruction.
    for (IStrelAppModuleView*& kept : m_views)
        if (view && kept == view) kept = nullptr;
    return CAppModuleUICtrlBaseT<CUIMain>::DestroyControl(view);
}

HRESULT STREL_CALL CUIMain::AttachView(IStrelAppModuleView* view) {
    if (!view) return E_INVALIDARG;
    m_mainDlg.AttachView(view);
    return S_OK;
}

HRESULT STREL_CALL CUIMain::DetachView(IStrelAppModuleView* view) {
    if (!view) return E_INVALIDARG;
    m_mainDlg.DetachView(view);
    return S_OK;
}

// ---- IUIOperation

HRESULT STREL_CALL CUIMain::UpdateItems(LPCWSTR names) {
    return m_mainDlg.IsWindow() ? m_mainDlg.UpdateItems(names) : S_OK;
}

HRESULT STREL_CALL CUIMain::RefreshWindow() {
    if (!m_mainDlg.IsWindow()) return S_OK;
    // Hidden while the skin is refreshed, so the intermediate states are not drawn.
    m_mainDlg.ShowWindow(SW_HIDE);
    m_mainDlg.UIOperation()->RefreshWindow();
    m_mainDlg.ShowWindow(SW_SHOW);
    return S_OK;
}

// Takes key releases addressed to the main window itself, not to its child controls. WM_KEYDOWN
// lies within the key range but fails the third test. TRUE, given when HandleKey succeeds, tells
// the message loop to go no further with the message.
BOOL STREL_CALL CUIMain::PreTranslateMessage(MSG* message) {
    if (!message || message->message < WM_KEYFIRST || message->message > WM_KEYLAST) return FALSE;
    if (!m_mainDlg.IsWindow() || message->hwnd != m_mainDlg.m_hWnd) return FALSE;
    if (message->message != WM_KEYUP && message->message != WM_SYSKEYUP) return FALSE;
    return SUCCEEDED(HandleKey(static_cast<UINT>(message->wParam), 0, 0)) ? TRUE : FALSE;
}

// The base class returns a negative value for a command it has no row for. The result is S_OK in
// either case, so a caller cannot learn whether the command was known.
HRESULT STREL_CALL CUIMain::Execute(LPCWSTR name, int parameter, CommandArgs* args) {
    // A handled row ends here; anything else may be a page's named command.
    if (CAppModuleCmdExecBaseT<CUIMain>::Execute(name, parameter, args) >= 0) return S_OK;
    ExecuteNamedCommand(name, args);
    return S_OK;
}

void CUIMain::ShowStartPage() {
    SwitchToPage(StartPage());
    ShowModeButton();
}

void CUIMain::ShowModeButton() {
    // The visible button names the mode in force.
    m_mainDlg.ShowControl(L"BtnSimpleMode", m_startMode ? TRUE : FALSE);
    m_mainDlg.ShowControl(L"BtnStdMode", m_startMode ? FALSE : TRUE);
}

// CurrentPage returns a reference to the slot of the mode in force, so the assignment below
// changes the stored page. With a null page the old one is hidden and the slot is left empty.
void CUIMain::SwitchToPage(nsSkin::CSkinDialogEx* page) {
    nsSkin::CSkinDialogEx*& current = CurrentPage();
    if (current && current != page && current->IsWindow()) current->ShowWindow(SW_HIDE);
    current = page;
    if (page && page->IsWindow()) {
        // A wizard page starts from its own tab focus.
        if (WizardPageBase* tabbed = dynamic_cast<WizardPageBase*>(page))
            tabbed->ResetTabFocus();
        else
            page->SetFocus();
        page->ShowWindow(SW_SHOW);
    }
}

// Uses the key that Initialize reads, so the next start opens in the mode left here.
void CUIMain::SetStartMode(int mode) {
    m_startMode = mode;
    if (m_settings) m_settings->SetInt(ui_text::kSectionDovrane, ui_text::kKeyStartMode, mode, 1, 0);
}

// Acts as a way back first: from any page but the start page it returns there, and the program
// ends from the start page alone.
int CUIMain::OnPoweroff(LPCWSTR, int, CommandArgs*) {
    if (BusyGuard()) return 0;
    if (CurrentPage() == StartPage()) {
        // Hidden before the wait, because releasing a large result can take long and the window
        // would seem frozen. The quit message follows once the release is done.
        if (m_mainDlg.IsWindow()) m_mainDlg.ShowWindow(SW_HIDE);
        WaitResultRelease();
        ::PostQuitMessage(0);
    } else {
        SwitchToPage(StartPage());
    }
    return 0;
}

int CUIMain::OnMinimize(LPCWSTR, int, CommandArgs*) {
    if (!m_mainDlg.IsWindow()) return 0;
    m_mainDlg.ShowWindow(::IsIconic(m_mainDlg.m_hWnd) ? SW_RESTORE : SW_MINIMIZE);
    return 0;
}

int CUIMain::OnStdMode(LPCWSTR, int, CommandArgs*) { return SwitchMode(1); }

int CUIMain::OnSimpleMode(LPCWSTR, int, CommandArgs*) { return SwitchMode(0); }

// Mode 1 is the simple mode and 0 the standard one, as StartPage shows. OnStdMode passes 1 because
// the visible button names the mode being left.
int CUIMain::SwitchMode(int mode) {
    if (BusyGuard()) return 0;
    // The page of the mode left goes out of sight; that mode keeps it as its current page.
    nsSkin::CSkinDialogEx* left = CurrentPage();
    // This must happen before SetStartMode: afterwards CurrentPage refers to the other mode's
    // slot, and SwitchToPage would leave this page on screen.
    if (left && left->IsWindow()) left->ShowWindow(SW_HIDE);
    // The simple mode never scans raw.
    if (mode)
        if (CFileTypePage* types = FileTypePage()) types->SetRawMode(0);
    SetStartMode(mode);
    SwitchToPage(StartPage());
    ShowModeButton();
    return 0;
}

// ---- busy guard

void CUIMain::SetBusyProbe(ViewId page, std::function<bool(IStrelAppModuleView*)> busy) {
    // Replaces an earlier probe of the page; an empty function makes the page count as idle.
    if (page < ViewCount) m_busyProbes[page] = std::move(busy);
}

// The probe receives a view that exists; a page not made yet, or already destroyed, is reported as
// idle without calling it.
bool CUIMain::PageBusy(ViewId page) const {
    if (page >= ViewCount || !m_busyProbes[page]) return false;
    IStrelAppModuleView* view = View(page);
    return view && m_busyProbes[page](view);
}

// True means the caller must give up its command. The order differs from that of the main window's
// probes: with a scan and an image both running, this guard names the scan, the main window the
// image.
bool CUIMain::BusyGuard() {
    static const ViewId order[] = {ScaningDialog, LoadingDialog, CreateImageDialog};
    return GuardPages(order, sizeof order / sizeof order[0]);
}

// Stops at the first busy page, so one message is shown at most. It returns true even if no window
// could show the message.
bool CUIMain::GuardPages(const ViewId* order, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!PageBusy(order[i])) continue;
        // The page's own message box speaks; the main window's when the page is no dialog.
        nsSkin::CSkinDialogEx* page = dynamic_cast<nsSkin::CSkinDialogEx*>(View(order[i]));
        nsSkin::CSkinDialogEx* speaker = page && page->IsWindow() ? page : &m_mainDlg;
        if (speaker->IsWindow()) speaker->ShowMessage(BusyMessage(order[i]), MB_OK | MB_ICONINFORMATION);
        return true;
    }
    return false;
}

// Null when the page was not made; SwitchToPage accepts that.
nsSkin::CSkinDialogEx* CUIMain::StartPage() const {
    IStrelAppModuleView* view = View(m_startMode ? SimpleScanDialog : ScanTypeDialog);
    return dynamic_cast<nsSkin::CSkinDialogEx*>(view);
}

// ---- result release

void CUIMain::SetScanResult(CRecoverScanResult* result) {
    if (result && result == m_scanResult) {
        // A later scan added roots to the current result: releasing it would free
        // what is kept; only the new roots still carry the engine's values.
        results::ClearNodeRecords(result, m_clearedRoots);
        m_clearedRoots = result->roots.size();
        return;
    }
    if (m_scanResult) StartReleaseWorker();
    // ReleaseScanResult later deletes what NodeUIDataOf finds in each node, so the engine's own
    // values must be gone from the nodes before the result is kept.
    results::ClearNodeRecords(result);
    m_scanResult = result;
    m_clearedRoots = result ? result->roots.size() : 0;
}

// Moves m_scanResult to a worker and leaves the member null. The worker reads the member itself,
// so it must not change until the worker has copied it and signalled.
void CUIMain::StartReleaseWorker() {
    HANDLE worker = nullptr;
    if (m_handOver) {
        worker = wnd::StartThread([this] {
            CRecoverScanResult* taken = m_scanResult;
            ::SetEvent(m_handOver);
            ReleaseScanResult(taken);
        });
    }
    bool handedOver = false;
    if (worker) {
        // Waiting on the thread as well ends the wait if it stops without signalling. When both
        // are signalled the lower index is reported, so a worker that has already finished still
        // counts as having taken the result and it is not released twice.
        HANDLE waits[2] = {m_handOver, worker};
        handedOver = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
        // Workers already done are forgotten, so the list stays short.
        ReleaseWorkersRunning();
        m_releaseWorkers.push_back(worker);
    }
    // No worker took it: the release is slow, but it must still happen.
    if (!handedOver) ReleaseScanResult(m_scanResult);
    m_scanResult = nullptr;
}

// A zero timeout tests each worker without blocking. Handles of ended workers are closed inside
// the predicate, which remove_if applies once to each element, so each is closed once.
size_t CUIMain::ReleaseWorkersRunning() {
    auto ended = [](HANDLE worker) {
        if (::WaitForSingleObject(worker, 0) != WAIT_OBJECT_0) return false;
        ::CloseHandle(worker);
        return true;
    };
    m_releaseWorkers.erase(std::remove_if(m_releaseWorkers.begin(), m_releaseWorkers.end(), ended),
                           m_releaseWorkers.end());
    return m_releaseWorkers.size();
}

// Blocks until each release has ended. The list is emptied, so the second call from the destructor
// after Uninitialize finds nothing to close.
void CUIMain::WaitReleaseWorkers() {
    for (HANDLE worker : m_releaseWorkers) {
        ::WaitForSingleObject(worker, INFINITE);
        ::CloseHandle(worker);
    }
    m_releaseWorkers.clear();
}

// Earlier releases finish first, then the current result is handed over and waited for too. On
// return no worker is running and m_scanResult is null.
void CUIMain::WaitResultRelease() {
    WaitReleaseWorkers();
    if (m_scanResult) {
        StartReleaseWorker();
        WaitReleaseWorkers();
    }
}

// Null when memory is short; the object is of use after Initialize has succeeded.
IStrelAppModule* CreateUIMainModule() { return new (std::nothrow) CUIMain; }
