#pragma once
// The main user-interface module: binds the engine library, creates the main
// window and every page, dialog and list the skin names, and owns the current
// scan result, whose predecessors it releases on worker threads.

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineLoader.h"
#include "controls/SkinListLayout.h"
#include "MainDlg.h"
#include "UIMainCommandTable.h"
#include "skin/DialogOwner.h"
#include "framework/AppModuleUICtrl.h"
#include "framework/OutsideServices.h"
#include "framework/StrelSoftBus.h"
#include "model/ResultFilter.h"
#include "model/ScanJob.h"

class CRecoverScanResult;
class CFileTypePage;
class CFilterDlg;
class CResultsDlg;
class CSettingDlg;

// Frees every node's NodeUIData breadth-first, clears every depth field, then
// releases the result. Null does nothing.
void ReleaseScanResult(CRecoverScanResult* result);

class CUIMain : public CStrelAppModuleBase,
                public CAppModuleUICtrlBaseT<CUIMain>,
                public CAppModuleCmdExecBaseT<CUIMain>,
                public IUIOperation,
                public nsSkin::IDialogOwner,
                public IScanResultOwner {
public:
    // The views the skin can ask for by name, in the order names are compared.
    enum ViewId {
        SimpleScanDialog,
        SimpleScanList,
        ScanTypeDialog,
        StdScanTypeList,
        DriveDialog,
        ScanDriveList,
        ScanDriveTree,
        AddRAIDDialog,
        RAIDDList,
        DiskListDialog,
        DiskList,
        CreateImageDialog,
        FileTypeDialog,
        FileTypeTree,
        FileTypeList,
        AddTypesDialog,
        ScaningDialog,
        ThumbnailsList,
        ResultsDialog,
        ResultsList,
        RecoveryDialog,
        FilterDialog,
        ViewDialog,
        SettingDlg,
        MainDlgConfig,
        LoadingDialog,
        SavingDialog,
        SearchWaitingDialog,
        WaitingParam,
        ViewCount
    };
    static const wchar_t* const kViewNames[ViewCount];
    // The row of a name (letter case ignored, first match), or ViewCount.
    static ViewId FindViewName(const wchar_t* name);

    // `engineFolder` (ending with a backslash) holds the engine library; empty
    // means the program's folder.
    explicit CUIMain(const std::wstring& engineFolder = std::wstring());
    ~CUIMain() override;

    // IStrelAppModule and the shared part of the other interfaces.
    HRESULT STREL_CALL QueryInterface(REFGUID iid, void** out) override;
    ULONG STREL_CALL AddRef() override { return 0; }
    ULONG STREL_CALL Release() override { return CStrelAppModuleBase::Release(); }
    HRESULT STREL_CALL Initialize() override;
    HRESULT STREL_CALL Uninitialize() override;
    // The tenth operation of the module; nothing calls it.
    virtual int STREL_CALL Reserved10() { return 1; }

    // IStrelAppModuleUICtrl
    HRESULT STREL_CALL CreateControl(LPCWSTR name, HWND parent, const RECT* rect, LPCWSTR parameter,
                                     IStrelAppModuleView** out) override;
    HRESULT STREL_CALL AttachView(IStrelAppModuleView* view) override;
    HRESULT STREL_CALL DetachView(IStrelAppModuleView* view) override;
    // Forgets the view's name row before the view goes.
    HRESULT STREL_CALL DestroyControl(IStrelAppModuleView* view) override;

    // ICommandExecutive: the table's handlers, then the pages' named commands.
    HRESULT STREL_CALL Execute(LPCWSTR name, int parameter, CommandArgs* args) override;

    // nsSkin::IDialogOwner: the pages' command items are the table's.
    int STREL_CALL SetItemState(LPCWSTR name, int value, int notify) override {
        return CAppModuleCmdExecBaseT<CUIMain>::SetItemState(name, value, notify);
    }
    int STREL_CALL SetItemText(LPCWSTR name, LPCWSTR text, int notify) override {
        return CAppModuleCmdExecBaseT<CUIMain>::SetItemText(name, text, notify);
    }
    IStrelSoftBus* GetBus() const override { return m_bus; }

    // IUIOperation
    HRESULT STREL_CALL UpdateItems(LPCWSTR names) override;
    HRESULT STREL_CALL RefreshWindow() override;
    BOOL STREL_CALL PreTranslateMessage(MSG* message) override;

    // Makes `result` (may be null) current, its depth fields cleared; the
    // previous one is released on a worker, and the caller never waits for that
    // release. The current result handed over again (roots added) is kept.
    void SetScanResult(CRecoverScanResult* result) override;
    // Waits for every release under way, then releases the current result.
    void WaitResultRelease();

    // Handlers of the command table.
    int OnPoweroff(LPCWSTR name, int parameter, CommandArgs* args);
    int OnMinimize(LPCWSTR name, int parameter, CommandArgs* args);
    int OnStdMode(LPCWSTR name, int parameter, CommandArgs* args);
    int OnSimpleMode(LPCWSTR name, int parameter, CommandArgs* args);
    // "BtnSetting": the settings dialog, modally; the main window shows a newly
    // chosen language at once.
    int OnSetting(LPCWSTR name, int parameter, CommandArgs* args);
    // The filter dialog's check buttons, its closing buttons and "BtnFilterApply".
    int OnFilterCheckButton(LPCWSTR name, int parameter, CommandArgs* args);
    int OnFilterClose(LPCWSTR name, int parameter, CommandArgs* args);
    int OnFilterApply(LPCWSTR name, int parameter, CommandArgs* args);

    // The wizard's handlers (UIMainWizard.cpp): scan types, file-type and drive
    // steps, the simple categories; and the pages' named commands.
    int OnUndeleteRecovery(LPCWSTR name, int parameter, CommandArgs* args);
    int OnFormatRecovery(LPCWSTR name, int parameter, CommandArgs* args);
    int OnRawRecovery(LPCWSTR name, int parameter, CommandArgs* args);
    int OnAllRecovery(LPCWSTR name, int parameter, CommandArgs* args);
    int OnContinueRecovery(LPCWSTR name, int parameter, CommandArgs* args);
    int OnFileTypeBack(LPCWSTR name, int parameter, CommandArgs* args);
    int OnFileTypeNext(LPCWSTR name, int parameter, CommandArgs* args);
    int OnFileTypeScan(LPCWSTR name, int parameter, CommandArgs* args);
    int OnDriveBack(LPCWSTR name, int parameter, CommandArgs* args);
    int OnDriveNext(LPCWSTR name, int parameter, CommandArgs* args);
    int OnDriveScan(LPCWSTR name, int parameter, CommandArgs* args);
    // "BtnSimpelPhoto" ... "BtnSimpelDoc": the category by the row's name.
    int OnSimpleCategory(LPCWSTR name, int parameter, CommandArgs* args);
    int OnSimpleRemovable(LPCWSTR name, int parameter, CommandArgs* args);
    // "SimpleScan" and "StdScan" (exact letter case), "ScanEnd" and "LoadEnd" (any case).
    void ExecuteNamedCommand(LPCWSTR name, CommandArgs* args);
    // The end of a scan or of a load: the results browser over the current
    // result, or "No Results"; the mode's start page either way.
    void EndScanOrLoad(bool fromScanFile);
    // What "BtnContinueRecovery" asks for a scan file: true with the chosen path.
    // Null uses the system's open-file dialog (tests choose without a dialog).
    std::function<bool(std::wstring* path)> m_chooseScanFile;
    // Where the wizard's scans start; null starts the scanning page's jobs
    // (tests take the request here).
    std::function<void(ScanRequest* request)> m_startScanJobs;
    ScanRequest& Request() { return m_scanRequest; }
    int ScanType() const { return m_scanType; }
    int Category() const { return m_category; }

    // Hides the mode's current page, then shows `page` as the mode's current page.
    void SwitchToPage(nsSkin::CSkinDialogEx* page);

    // The view of a name as its class, or null when the skin made none (or
    // another class).
    template <class Page>
    Page* ViewAs(ViewId id) const {
        return dynamic_cast<Page*>(View(id));
    }
    // A job page's busy flag for the busy guards: `busy` is asked with the
    // page's view each time, never once the page is gone. Set by the page's
    // wiring (UIMainWiring.cpp).
    void SetBusyProbe(ViewId page, std::function<bool(IStrelAppModuleView*)> busy);
    // Whether the job of the page (ScaningDialog, LoadingDialog or
    // CreateImageDialog) runs.
    bool PageBusy(ViewId page) const;
    // The guard of the mode buttons, power-off and the settings: the first busy
    // page of the scan, loading and image pages, in this order, says so on its
    // own message box; true when a job runs.
    bool BusyGuard();

    CMainDlg& MainDialog() { return m_mainDlg; }
    IRecover* Engine() const { return m_engine; }
    CRecoverScanResult* ScanResult() const { return m_scanResult; }
    ISettingsService* Settings() const { return m_settings; }
    ILanguageService* Language() const { return m_language; }
    IStrelAppModuleView* View(ViewId id) const { return id < ViewCount ? m_views[id] : nullptr; }
    ResultFilter& Filter() { return m_filter; }
    // The file-type page and the filter dialog when the skins made them, else null.
    CFileTypePage* FileTypePage() const;
    CFilterDlg* FilterDlg() const;
    // The settings dialog when the skin made it, else null.
    CSettingDlg* SettingDialog() const;
    int StartMode() const { return m_startMode; }
    // The results browser when the skins made it, else null.
    CResultsDlg* ResultsDlg() const;
    // The browser step of "ScanEnd" and "LoadEnd": runs the results browser
    // modally over the current result; `fromScanFile` 1 when the result was
    // loaded from a scan file (no offer to save it). The browser shows the main
    // window again or ends the program. -1 without a result or a browser.
    INT_PTR RunResultsBrowser(int fromScanFile);
    // Release workers started and not yet seen to end.
    size_t ReleaseWorkersRunning();

private:
    // Once the main window and the pages its skin names exist, each page gets
    // what it needs from the module and from the other pages, whatever order
    // the skin named them in (UIMainWiring.cpp).
    void WirePages();
    // The first busy page of `order` shows its message; true when one is busy.
    bool GuardPages(const ViewId* order, size_t count);

    // The views' settings (their own section) and language services from the bus.
    template <class Target>
    void GiveViewServices(Target* view);
    template <class List>
    List* CreateListView(List* list, ViewId id, HWND parent, const RECT* rect, LPCWSTR parameter,
                         const controls::ListColumn* columns, int count, LPCWSTR section, IStrelAppModuleView** out);
    // A page made as a child of `parent` in `rect`; null when it could not be made.
    template <class Page>
    Page* CreatePage(Page* page, ViewId id, HWND parent, const RECT* rect, LPCWSTR parameter, UINT templateId,
                     bool attach, IStrelAppModuleView** out);
    // A dialog object for `parent`'s skin, run modally later; null when it could not be made.
    template <class Dialog>
    Dialog* CreateDialogView(Dialog* dialog, ViewId id, HWND parent, IStrelAppModuleView** out);
    // What each name makes (UIMain.cpp).
    struct CreationTable;
    void ShowStartPage();
    void SetStartMode(int mode);
    int SwitchMode(int mode);
    void ShowModeButton();
    nsSkin::CSkinDialogEx*& CurrentPage() { return m_startMode ? m_simplePage : m_standardPage; }
    nsSkin::CSkinDialogEx* StartPage() const;
    // The wizard's steps (UIMainWizard.cpp).
    int ChooseScanType(int scanType);
    int StartScan();
    void RunScanJobs();
    bool ChooseScanFile(std::wstring* path);
    void FillScanScope();
    void StartReleaseWorker();
    void WaitReleaseWorkers();

    CMainDlg m_mainDlg;
    std::wstring m_engineFolder;
    std::unique_ptr<EngineLoader> m_loader;
    IRecover* m_engine = nullptr;
    ISettingsService* m_settings = nullptr;
    ILanguageService* m_language = nullptr;
    HANDLE m_handOver = nullptr;
    std::vector<HANDLE> m_releaseWorkers;
    CRecoverScanResult* m_scanResult = nullptr;
    size_t m_clearedRoots = 0;  // roots of the current result whose depth fields were cleared
    IStrelAppModuleView* m_views[ViewCount] = {};
    std::function<bool(IStrelAppModuleView*)> m_busyProbes[ViewCount];
    ResultFilter m_filter;
    int m_scanType = 0;
    int m_startMode = 1;
    nsSkin::CSkinDialogEx* m_standardPage = nullptr;
    nsSkin::CSkinDialogEx* m_simplePage = nullptr;
    // The wizard's choices.
    ScanRequest m_scanRequest;
    int m_category = -1;
};
