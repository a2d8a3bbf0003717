// The results browser's commands: the filter and search, saving, recovery,
// leaving, and the window's own buttons.

#include "results/ResultsDlg.h"

#include <commdlg.h>
#include <shlobj.h>

#include "varnis/FileNode.h"
#include "AppHelpers.h"
#include "model/NodeUIData.h"
#include "model/RecoveryPaths.h"
#include "model/ResultsTexts.h"
#include "results/ThumbnailsList.h"
#include "results/ViewPage.h"
#include "skin/SkinText.h"
#include "wnd/App.h"

// ---- commands

int CResultsDlg::ExecuteCommand(const std::wstring& name) {
    // The class's own command table goes first, and a name it takes ends here with 1. Other names
    // fall through to the base class.
    if (nsSkin::CInternalCmdT<CResultsDlg>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

// Runs from the filter button and from Enter in the search box. It resets the filter, so the
// rebuild in ApplyFilter works from the search text. With an empty text no rebuild starts.
void CResultsDlg::OnFilter(const std::wstring&) {
    if (BusyGuard()) return;
    if (m_filter) m_filter->Reset();
    if (!m_searchText.empty()) ApplyFilter();
}

// Takes the filter off by running the same rebuild with an empty name pattern.
void CResultsDlg::OnUnFilter(const std::wstring&) {
    if (BusyGuard()) return;
    if (m_filter) m_filter->Reset();
    m_searchText.clear();
    m_searchEdit.SetWindowText(L"");
    ApplyFilter();
    // ApplyFilter ends by hiding "BtnFilter" and showing "BtnUnFilter", so the pair is switched
    // back only after it has returned.
    ShowControl(L"BtnFilter", TRUE);
    ShowControl(L"BtnUnFilter", FALSE);
}

void CResultsDlg::OnSearchOption(const std::wstring&) {
    if (BusyGuard()) return;
    // Without a callback, or when it returns false, the search text and the trees stay as they
    // were.
    if (!m_runFilter || !m_runFilter()) return;
    // The rebuild takes the name part from the search text: the dialog's name
    // would otherwise be dropped without a sign.
    if (m_filter) {
        // Cut to the limit OnEditChanged uses, so the text is bounded the same way from either
        // source.
        m_searchText = m_filter->namePart.substr(0, results::kMaxPathText);
        m_searchEdit.SetWindowText(m_searchText.c_str());
    }
    ApplyFilter();
}

void CResultsDlg::OnEditChanged(const std::wstring& name, const std::wstring& text) {
    // Typing only stores the text. The trees are rebuilt when a command calls ApplyFilter, not at
    // each key.
    if (nsSkin::SameSkinName(name, L"EditFileName")) {
        m_searchText = text.substr(0, results::kMaxPathText);
        return;
    }
    Base::OnEditChanged(name, text);
}

BOOL CResultsDlg::PreTranslateMessage(MSG* msg) {
    // Enter in the search box acts as the filter button. TRUE ends the message here, also when
    // OnFilter returned early because of BusyGuard, so the base class does not see this key.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_searchEdit.IsWindow() &&
        msg->hwnd == m_searchEdit.m_hWnd) {
        OnFilter(L"BtnFilter");
        return TRUE;
    }
    return Base::PreTranslateMessage(msg);
}

// Returns false when the user cancels or the dialog fails; *path is written only on success.
bool CResultsDlg::ChooseSavePath(std::wstring* path) {
    // The zeroed buffer matters: the dialog reads it as the initial file name, and an empty string
    // means none.
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hWnd;
    // The list of filter pairs must end with two nulls: the written \0 is the first, the literal's
    // own terminator the second.
    dialog.lpstrFilter = L"Scan Files (*scn)\0*.scn\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"scn";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    if (!::GetSaveFileNameW(&dialog)) return false;
    *path = file;
    return true;
}

// The choice lands in a local first, so *folder keeps its value when the chooser is cancelled.
bool CResultsDlg::ChooseFolder(std::wstring* folder) {
    std::wstring chosen;
    if (!SelectFolder(m_hWnd, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, Translate(L"Select Folder"), chosen))
        return false;
    *folder = chosen;
    return true;
}

void CResultsDlg::OnSave(const std::wstring&) {
    if (BusyGuard()) return;
    SaveResult();
}

// True only when the saving callback ran and reported success. OfferSave relies on this: a missing
// engine, result or callback, or a cancelled chooser, counts as not saved.
bool CResultsDlg::SaveResult() {
    if (!m_engine || !m_result) return false;
    std::wstring path;
    if (!ChooseSavePath(&path)) return false;
    return m_runSaving && m_runSaving(m_engine, m_result, path);
}

void CResultsDlg::OnRecovery(const std::wstring&) {
    if (BusyGuard()) return;
    std::vector<FileNode*> files;
    // Walks the whole selection, not just the page shown, so files checked on other pages are
    // recovered too.
    for (FileNode* node : m_listItems) {
        const NodeUIData* record = NodeUIDataOf(node);
        if (record && record->checked) files.push_back(node);
    }
    if (files.empty()) {
        AskUser(L"No check, please check recovery item!", MB_OK);
        return;
    }
    RecoverFiles(files, false, true);
}

// Shared by OnRecovery and the menu's highlighted rows. The steps are choose, check, create the
// folder, run; a failing step ends it before the callback. compactTime goes to the folder's
// creation and giveEngine to the callback. The vector belongs to the caller, so the pointer to it
// holds only until the caller returns.
void CResultsDlg::RecoverFiles(std::vector<FileNode*>& files, bool compactTime, bool giveEngine) {
    std::wstring chosen;
    if (!ChooseFolder(&chosen)) return;
    if (chosen.empty()) return;
    // A folder on a volume the files were found on is refused before anything,
    // the recovery folder's own entry included, is written there.
    int error = recovery::CheckTargetFolder(chosen, files);
    std::wstring folder;
    // The folder is created only after the check has passed. Its result goes into the same
    // variable, so the one test below reports errors of both steps.
    if (error == recovery::kFolderOk) {
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        error = recovery::CreateRecoveryFolder(chosen, now, compactTime, CP_ACP, &folder);
    }
    if (error != recovery::kFolderOk) {
        AskUser(recovery::FolderErrorText(error, chosen).c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Takes one trailing backslash off: "D:\Out\" is handed on as "D:\Out".
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (m_runRecovery) m_runRecovery(m_engine, folder, &files, giveEngine);
}

// True means the caller may go on: nothing to save, the user answered No, or the save succeeded.
bool CResultsDlg::OfferSave() {
    if (m_saved || !m_result) return true;
    const int answer = AskUser(L"SaveTip", MB_YESNOCANCEL);
    if (answer == IDCANCEL) return false;
    // A save asked for that did not happen (the chooser cancelled, the saving
    // dialog refused or failed) keeps the browser and its scan.
    if (answer == IDYES && !SaveResult()) return false;
    return true;
}

// The offer to save comes first because it can still call the leaving off; after it the views let
// go of the result's nodes, and only then does the dialog end. Both ways end with IDOK, so the
// dialog's result does not tell them apart.
void CResultsDlg::Leave(bool toWizard) {
    if (!OfferSave()) return;
    if (m_thumbnails) m_thumbnails->SetItems(std::vector<FileNode*>());
    // Nothing painted while the window goes reads nodes of a result about to be released.
    if (m_viewPage) m_viewPage->ShowFile(nullptr, false);
    m_cache.Attach(nullptr);
    if (toWizard) {
        EndDialog(IDOK);
        // The main window the browser was made for comes back; the wizard's start page is current.
        wnd::CWnd* main = m_parent;
        // Without a parent the application's main window is shown instead.
        if (!main && wnd::CApplication::Current()) main = wnd::CApplication::Current()->m_pMainWnd;
        if (main && main->IsWindow()) main->ShowWindow(SW_SHOW);
        return;
    }
    ShowWindow(SW_HIDE);
    EndDialog(IDOK);
    // The callback has precedence; the skin's "BtnPoweroff" command is the fallback when none is
    // set.
    if (m_powerOff)
        m_powerOff();
    else if (m_executor)
        m_executor->Execute(L"BtnPoweroff", 0, nullptr);
}

void CResultsDlg::OnScan(const std::wstring&) {
    if (BusyGuard()) return;
    Leave(true);
}

void CResultsDlg::OnClose(const std::wstring&) {
    if (BusyGuard()) return;
    Leave(false);
}

// Switches between the monitor's work area and the remembered rectangle. Whether the window is
// maximized is judged by comparing rectangles, since MoveWindow does the enlarging here and not
// the system's maximize.
void CResultsDlg::OnMaximize(const std::wstring&) {
    HMONITOR monitor = ::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) return;
    const RECT work = info.rcWork;
    const RECT now = GetWindowRect();
    if (::EqualRect(&now, &work)) {
        // The window can fill the work area without ever having been enlarged here, so no
        // rectangle is remembered. It is then centred at its initial size, or at 640 x 480 where
        // that is not positive. In a work area of 1920 x 1040 at 0,0 the fallback gives left (1920
        // - 640) / 2 = 640 and top (1040 - 480) / 2 = 280.
        if (!m_haveRestore) {
            const int width = m_initialSize.right - m_initialSize.left > 0 ? m_initialSize.right - m_initialSize.left : 640;
            const int height = m_initialSize.bottom - m_initialSize.top > 0 ? m_initialSize.bottom - m_initialSize.top : 480;
            const int left = work.left + ((work.right - work.left) - width) / 2;
            const int top = work.top + ((work.bottom - work.top) - height) / 2;
            m_restoreRect = RECT{left, top, left + width, top + height};
        }
        MoveWindow(m_restoreRect);
        SetItem(L"BtnResultsMaximize", kStateNormal);
    } else {
        // The rectangle is kept before the move; afterwards GetWindowRect would give the work
        // area.
        m_restoreRect = now;
        m_haveRestore = true;
        MoveWindow(work);
        SetItem(L"BtnResultsMaximize", kStateMaximized);
    }
}

void CResultsDlg::OnMinimize(const std::wstring&) { ShowWindow(::IsIconic(m_hWnd) ? SW_RESTORE : SW_MINIMIZE); }
