// The main module's wizard: the scan types of the standard mode, the steps
// between the file-type, drive and scanning pages, the simple mode's categories,
// and the end of a scan or of a load.
#include "UIMain.h"

#include <commdlg.h>

#include "model/UITextConstants.h"
#include "sources/DrivePage.h"
#include "scantypes/FileTypePage.h"
#include "scantypes/ScanTypePages.h"

namespace {

// The order is part of the contract: a row's index is the number kept in m_category and the number
// "SimpleScan" carries. For example, 2 stands for "BtnSimpelVideo".
const wchar_t* const kSimpleRows[] = {L"BtnSimpelPhoto", L"BtnSimpelMP3", L"BtnSimpelVideo", L"BtnSimpelEmail",
                                      L"BtnSimpelDoc"};

nsSkin::CSkinDialogEx* AsPage(IStrelAppModuleView* view) { return dynamic_cast<nsSkin::CSkinDialogEx*>(view); }

}  // namespace

// ---- the scan types

int CUIMain::ChooseScanType(int scanType) {
    // Checked before anything is stored, so without a file-type page the previous scan type and
    // page stay as they are.
    CFileTypePage* fileTypes = FileTypePage();
    if (!fileTypes) return 1;
    m_scanType = scanType;
    fileTypes->SetRawMode(scanType == scanjob::kRaw ? 1 : 0);
    // The page object is reused: an earlier OnDriveNext may have left "Scan" showing in place of
    // "Next", so each new choice puts the pair back.
    fileTypes->ShowControl(L"BtnFileTypeNext", TRUE);
    fileTypes->ShowControl(L"BtnFileTypeScan", FALSE);
    // The standard mode's next page, whichever mode is in force.
    if (nsSkin::CSkinDialogEx* scanTypes = AsPage(View(ScanTypeDialog)))
        if (scanTypes->IsWindow()) scanTypes->ShowWindow(SW_HIDE);
    // The page last shown in the standard mode can be a later step, such as the drive page, and
    // would otherwise stay visible. When it is the file-type page itself, hiding it is skipped
    // because it is shown again below.
    if (m_standardPage && m_standardPage != fileTypes && m_standardPage->IsWindow())
        m_standardPage->ShowWindow(SW_HIDE);
    // Set directly because SwitchToPage would work on the page of the mode in force, which may be
    // the simple one.
    m_standardPage = fileTypes;
    if (fileTypes->IsWindow()) {
        fileTypes->ResetTabFocus();
        fileTypes->ShowWindow(SW_SHOW);
    }
    return 0;
}

int CUIMain::OnUndeleteRecovery(LPCWSTR, int, CommandArgs*) { return ChooseScanType(scanjob::kUndelete); }
int CUIMain::OnFormatRecovery(LPCWSTR, int, CommandArgs*) { return ChooseScanType(scanjob::kFormat); }
int CUIMain::OnRawRecovery(LPCWSTR, int, CommandArgs*) { return ChooseScanType(scanjob::kRaw); }
int CUIMain::OnAllRecovery(LPCWSTR, int, CommandArgs*) { return ChooseScanType(scanjob::kAll); }

bool CUIMain::ChooseScanFile(std::wstring* path) {
    if (m_chooseScanFile) return m_chooseScanFile(path);
    // The dialog takes the buffer's content as the initial file name, so it has to start out
    // empty.
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_mainDlg.IsWindow() ? m_mainDlg.m_hWnd : nullptr;
    // Pairs of shown text and pattern, each ended by a null; an additional null ends the list.
    dialog.lpstrFilter = L"Recover Files (*scn)\0*.scn\0\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    // The extension a typed name gets.
    dialog.lpstrDefExt = L"scn";
    dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER;
    // False covers both a cancelled dialog and a failed one; `path` is then left unchanged.
    if (!::GetOpenFileNameW(&dialog)) return false;
    *path = file;
    return true;
}

int CUIMain::OnContinueRecovery(LPCWSTR, int, CommandArgs*) {
    IStrelAppModuleView* page = View(LoadingDialog);
    IScanFileLoadStarter* loader = dynamic_cast<IScanFileLoadStarter*>(page);
    if (!loader) return 1;
    std::wstring path;
    // The file is chosen before the page changes, so cancelling leaves the user on the page they
    // came from.
    if (!ChooseScanFile(&path) || path.empty()) return 1;
    SwitchToPage(AsPage(page));
    loader->StartScanFileLoad(m_engine, path);
    return 0;
}

// ---- the file-type and drive steps

int CUIMain::OnFileTypeBack(LPCWSTR, int, CommandArgs*) {
    SwitchToPage(StartPage());
    return 0;
}

int CUIMain::OnFileTypeNext(LPCWSTR, int, CommandArgs*) {
    CDrivePage* drive = ViewAs<CDrivePage>(DriveDialog);
    if (!drive) return 1;
    drive->EnsureEnumerated();
    // True only in the standard mode with the undelete type. The simple mode (m_startMode 1) gives
    // false even when m_scanType still holds undelete from an earlier standard choice.
    drive->SetVolumesOnly(!m_startMode && m_scanType == scanjob::kUndelete);
    // The simple mode hides "Next"; the standard mode offers both ways on.
    drive->ShowControl(L"BtnDriveNext", TRUE);
    drive->ShowControl(L"BtnDriveScan", TRUE);
    SwitchToPage(drive);
    drive->UpdateScanButtons();
    return 0;
}

int CUIMain::OnDriveBack(LPCWSTR, int, CommandArgs*) {
    // The simple mode reaches the drive page straight from its categories, so its way back skips
    // the file-type page.
    if (m_startMode)
        SwitchToPage(AsPage(View(SimpleScanDialog)));
    else
        SwitchToPage(FileTypePage());
    return 0;
}

int CUIMain::OnDriveNext(LPCWSTR, int, CommandArgs*) {
    CDrivePage* drive = ViewAs<CDrivePage>(DriveDialog);
    if (!drive) return 1;
    std::vector<ScanSourceItem*> sources;
    drive->GetSelectedSource(&sources);
    if (sources.empty()) return 1;
    // The jobs wait in m_scanRequest until OnFileTypeScan starts them; the extensions and scope
    // are filled in there, after the user has checked the types. An empty selection returns
    // earlier and leaves the stored request alone.
    m_scanRequest.jobs = scanjob::JobsPerSource(sources, m_scanType);
    CFileTypePage* fileTypes = FileTypePage();
    if (fileTypes) {
        // The jobs are built: the file-type page's way on is the scan itself.
        fileTypes->ShowControl(L"BtnFileTypeScan", TRUE);
        fileTypes->ShowControl(L"BtnFileTypeNext", FALSE);
    }
    SwitchToPage(fileTypes);
    return 0;
}

void CUIMain::FillScanScope() {
    // Read again for each scan, so settings changed since the last one take effect.
    m_scanRequest.fileSystems = scanjob::FileSystemsFromSettings(m_settings);
    m_scanRequest.freeSpaceOnly = scanjob::FreeSpaceOnlyFromSettings(m_settings);
}

void CUIMain::RunScanJobs() {
    // The hook, when set, takes the request instead of the scanning page. Both receive the address
    // of the module's own request, not a separate copy.
    if (m_startScanJobs)
        m_startScanJobs(&m_scanRequest);
    else if (IScanJobStarter* scan = dynamic_cast<IScanJobStarter*>(View(ScaningDialog)))
        scan->StartScanJobs(m_engine, &m_scanRequest);
}

// Expects the jobs, extensions and scope to be in m_scanRequest already: the file systems from
// FillScanScope help decide which quick jobs are dropped.
int CUIMain::StartScan() {
    // A volume that a deep job rebuilds is not also given a quick scan: the
    // results would list it twice.
    m_scanRequest.jobs = scanjob::WithoutCoveredQuickJobs(m_scanRequest.jobs, m_scanRequest.fileSystems);
    SwitchToPage(AsPage(View(ScaningDialog)));
    RunScanJobs();
    return 0;
}

int CUIMain::OnDriveScan(LPCWSTR, int, CommandArgs*) {
    CDrivePage* drive = ViewAs<CDrivePage>(DriveDialog);
    if (!drive) return 1;
    std::vector<ScanSourceItem*> sources, children;
    drive->GetSelectedSource(&sources);
    if (sources.empty()) return 1;
    drive->GetSelectedChildren(&children);
    std::vector<ScanJob> jobs = scanjob::DriveScanJobs(sources.front(), children, m_startMode != 0, m_scanType);
    // Nothing in the request has been touched up to here, so an empty selection or job list leaves
    // the previous one whole.
    if (jobs.empty()) return 1;
    m_scanRequest.jobs = std::move(jobs);

    // The calls below append, so types left from an earlier scan would widen this one.
    m_scanRequest.extensions.clear();
    if (CFileTypePage* fileTypes = FileTypePage()) {
        // The simple mode takes its types from the chosen category: each class name listed for
        // m_category adds its types. The standard mode takes what the user checked on the page.
        if (m_startMode) {
            for (const std::wstring& name : scanjob::CategoryClasses(m_category))
                fileTypes->GetClassTypes(name, &m_scanRequest.extensions);
        } else {
            // With "Scan All" checked nothing is appended: every file is kept.
            fileTypes->GetCheckedTypes(&m_scanRequest.extensions);
        }
    }
    FillScanScope();
    return StartScan();
}

int CUIMain::OnFileTypeScan(LPCWSTR, int, CommandArgs*) {
    IStrelAppModuleView* page = View(ScaningDialog);
    SwitchToPage(AsPage(page));
    if (!page && !m_startScanJobs) return 0;
    // The jobs are those OnDriveNext stored; only the types and the scope are renewed here.
    m_scanRequest.extensions.clear();
    if (CFileTypePage* fileTypes = FileTypePage()) fileTypes->GetCheckedTypes(&m_scanRequest.extensions);
    // The same scope and file systems as a scan started from the drive page.
    FillScanScope();
    RunScanJobs();
    return 0;
}

// ---- the simple mode

int CUIMain::OnSimpleCategory(LPCWSTR name, int, CommandArgs*) {
    CDrivePage* drive = ViewAs<CDrivePage>(DriveDialog);
    if (!drive) return 1;
    // A name that matches no row leaves m_category at its previous value.
    for (int i = 0; i < 5; ++i)
        if (name && ::lstrcmpiW(name, kSimpleRows[i]) == 0) m_category = i;
    // Both modes share one drive page, so its buttons and the volumes-only flag are set on every
    // entry; OnFileTypeNext sets them for the standard mode.
    drive->ShowControl(L"BtnDriveNext", FALSE);
    drive->ShowControl(L"BtnDriveScan", TRUE);
    drive->EnsureEnumerated();
    drive->SetVolumesOnly(false);
    drive->UpdateScanButtons();
    SwitchToPage(drive);
    return 0;
}

int CUIMain::OnSimpleRemovable(LPCWSTR, int, CommandArgs*) {
    CDrivePage* drive = ViewAs<CDrivePage>(DriveDialog);
    if (!drive) return 1;
    // The disks have to be enumerated before the page can be asked for removable ones.
    drive->EnsureEnumerated();
    std::vector<ScanSourceItem*> disks, volumes;
    drive->GetRemovableDisks(&disks);
    if (disks.empty()) {
        nsSkin::CSkinDialogEx* page = AsPage(View(SimpleScanDialog));
        // The message belongs to the simple page when it has a window, otherwise to the main
        // window; with neither, the command just returns 1.
        nsSkin::CSkinDialogEx* speaker = page && page->IsWindow() ? page : &m_mainDlg;
        if (speaker->IsWindow()) speaker->ShowMessage(ui_text::kInsertRemovable, MB_OK | MB_ICONINFORMATION);
        return 1;
    }
    drive->GetRemovableVolumes(&volumes);
    m_scanRequest.jobs = scanjob::RemovableJobs(disks, volumes);
    // An empty list keeps every file, so this scan is not narrowed by types from an earlier one.
    m_scanRequest.extensions.clear();
    FillScanScope();
    m_category = scanjob::kRemovable;
    return StartScan();
}

// ---- the pages' named commands

void CUIMain::ExecuteNamedCommand(LPCWSTR name, CommandArgs* args) {
    if (!name) return;
    if (std::wcscmp(name, L"SimpleScan") == 0) {
        if (!args) return;
        // The number is range-checked before it indexes kSimpleRows: 0 to 4 pick a category row,
        // and the removable value has its own handler.
        const LONG_PTR category = args->data;
        if (category >= 0 && category < 5)
            OnSimpleCategory(kSimpleRows[category], 0, args);
        else if (category == scanjob::kRemovable)
            OnSimpleRemovable(L"BtnSimpelRemovable", 0, args);
    } else if (::lstrcmpiW(name, L"LoadEnd") == 0 || ::lstrcmpiW(name, L"ScanEnd") == 0) {
        EndScanOrLoad(::lstrcmpiW(name, L"LoadEnd") == 0);
    } else if (std::wcscmp(name, L"StdScan") == 0) {
        if (!args) return;
        // Numbers 0 to 2 choose a scan type, while 3 opens a saved scan file. Any other number is
        // ignored.
        switch (args->data) {
        case 0:
            OnUndeleteRecovery(L"BtnUndeleteRecovery", 0, args);
            break;
        case 1:
            OnFormatRecovery(L"BtnFormatRecovery", 0, args);
            break;
        case 2:
            OnRawRecovery(L"BtnRawRecovery", 0, args);
            break;
        case 3:
            OnContinueRecovery(L"BtnContinueRecovery", 0, args);
            break;
        default:
            break;
        }
    }
}

void CUIMain::EndScanOrLoad(bool fromScanFile) {
    // The result must have been handed over through SetScanResult before this runs; a null one
    // means nothing was found.
    const bool found = m_scanResult != nullptr;
    // Without a browser the main window stays: hidden, nothing could bring it back.
    const bool browse = found && ResultsDlg();
    if (browse) {
        if (m_mainDlg.IsWindow()) m_mainDlg.ShowWindow(SW_HIDE);
    } else if (!found && m_mainDlg.IsWindow()) {
        m_mainDlg.ShowMessage(ui_text::kNoResults, MB_OK | MB_ICONINFORMATION);
    }
    // Done before the browser runs, because its modal loop does not return until it closes; the
    // start page is then already in place when the main window is shown again.
    SwitchToPage(StartPage());
    if (browse) RunResultsBrowser(fromScanFile ? 1 : 0);
}
