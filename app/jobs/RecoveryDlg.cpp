/*
 * Runs a recovery on a worker thread while a modal dialog shows how far it has come. OnInitDialog
 * clears the state of the last run and starts Run, which checks the target folder and hands the
 * node list to RecoverNodes. For each file its callback publishes the index through interlocked
 * fields and posts a notice; ShowEntry turns the latest index into texts on the page thread.
 * OnJobEnded builds the report from m_refused and m_totals, which the worker fills without a lock,
 * and opens the folder. SetRecoveryInfo has to come before the dialog is shown.
 */
#include "jobs/RecoveryDlg.h"

#include <shellapi.h>

#include <cstdio>

#include "model/UITextConstants.h"
#include "model/Utilities.h"
#include "wnd/DialogTemplate.h"

namespace {

// The static keeps the template alive after the return, so the pointer given to the base
// constructor stays valid.
const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN, 0, 480, 276);
    return frame.Get();
}

// Posted by the worker: the page thread shows the entry's texts and starts its clock.
const UINT kEntryMessage = WM_APP + 0x312;

// Filled by position: two swapped names would still compile and tie a text or button to the wrong
// control.
const recovery::JobControlNames kNames = {
    L"BtnRecoveryCancel",     L"BtnRecoveryPause",     L"BtnRecoveryStart", L"TextRecoveryRemainTimeV",
    L"TextRecoveryCostTimeV", L"TextRecoveryProgressV", L"RecoveryProgres",  CRecoveryDlg::kEndTimer};
const wchar_t* const kCount = L"TextRecoveryFileCountV";
const wchar_t* const kName = L"TextRecoveryFileNameV";

// Shared by all dialogs of the process: a setter changes the ending of each later run, not of one
// instance.
CRecoveryDlg::FolderOpener g_folderOpener = nullptr;
CRecoveryDlg::ReportSink g_reportSink = nullptr;

void OpenInShell(const std::wstring& folder) {
    ::ShellExecuteW(nullptr, nullptr, folder.c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace

const nsSkin::CommandTableEntry<CRecoveryDlg> CRecoveryDlg::CommandTable[] = {
    {L"BtnRecoveryCancel", 0, &CRecoveryDlg::OnBtnCancel, 0},
    {L"BtnRecoveryPause", 0, &CRecoveryDlg::OnBtnPause, 0},
    {L"BtnRecoveryStart", 0, &CRecoveryDlg::OnBtnStart, 0},
};
const size_t CRecoveryDlg::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CRecoveryDlg::CRecoveryDlg(const DLGTEMPLATE* dialogTemplate)
    : Base(kNames, dialogTemplate ? dialogTemplate : PopupFrame(), nullptr, 0) {
    SetSkinName(L"RecoveryDialog");
}

void CRecoveryDlg::SetFolderOpener(FolderOpener open) { g_folderOpener = open; }
void CRecoveryDlg::SetReportSink(ReportSink sink) { g_reportSink = sink; }

// The list must not change during the run: the worker walks it while ShowEntry indexes it on the
// page thread.
void CRecoveryDlg::SetRecoveryInfo(IRecover* engine, const std::wstring& targetFolder, std::vector<FileNode*>* files) {
    if (engine) m_engine = engine;
    m_targetFolder = targetFolder;
    m_nodes = files;
}

int CRecoveryDlg::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CRecoveryDlg>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

BOOL CRecoveryDlg::OnInitDialog() {
    Base::OnInitDialog();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    m_tabOrder = {kNames.cancel};
    ResetTabFocus();

    ResetJobControls();
    SetText(kCount, Translate(ui_text::kLabelFileFound) + L"0");
    SetText(kName, L"");
    // These fields are reset before StartJob because the worker writes them as soon as it runs. A
    // dialog shown again thus starts without the previous run's refusal or totals.
    m_refused = 0;
    m_totals = recovery::RecoveryTotals();
    ::InterlockedExchange(&m_processed, 0);
    ::InterlockedExchange(&m_entry, -1);
    ::InterlockedExchange(&m_entryPosted, 0);
    // -1 is no valid index, so the first file, index 0, is not taken for one already shown.
    m_shownEntry = -1;
    StartJob([this] { Run(); });
    return TRUE;
}

// Runs on the worker. A refused folder leaves its reason in m_refused for OnJobEnded. Without an
// engine or a list m_refused stays 0, and the null tests in OnJobEnded keep the folder closed.
void CRecoveryDlg::Run() {
    if (!m_engine || !m_nodes) return;
    PostStarted();
    HWND window = m_hWnd;
    std::wstring folder = m_targetFolder;
    // "D:\out" becomes "D:\out\", and a folder that already ends in a backslash is left as it is.
    // The empty test must come first, since back() on an empty string is undefined.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    // A folder on a scanned volume would take the clusters of the deleted
    // files still to be recovered: nothing is written there.
    m_refused = recovery::CheckTargetFolder(folder, *m_nodes);
    if (m_refused == recovery::kFolderOk) {
        // A folder that is not there (its making failed) is reported, not filled file by file with failures.
        DWORD attributes = ::GetFileAttributesW(folder.c_str());
        // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it needs its own
        // test. The second test catches a plain file of that name.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            m_refused = recovery::kFolderCannotCreate;
    }
    if (m_refused != recovery::kFolderOk) return;
    const int count = static_cast<int>(m_nodes->size());
    // The totals are assigned only when the call returns: if it throws, m_totals keeps the empty
    // value from OnInitDialog.
    m_totals = recovery::RecoverNodes(
        m_engine, folder, CP_ACP, *m_nodes, [this] { return m_gate.Wait(); }, this,
        [this, window, count](int index, FileNode*) {
            ::InterlockedExchange(&m_processed, index + 1);
            // The file in hand starts at zero; m_processed, set just before, already counts it, so
            // index 4 gives 5.
            SetProgress(0);
            ::InterlockedExchange(&m_entry, index);
            // One notice at a time: thousands of small files must not flood the
            // queue ahead of the user's clicks; the page shows the latest entry.
            if (::InterlockedExchange(&m_entryPosted, 1) == 0 &&
                !::PostMessageW(window, kEntryMessage, static_cast<WPARAM>(index), static_cast<LPARAM>(count)))
                ::InterlockedExchange(&m_entryPosted, 0);
        });
}

// The flag is cleared before the index is read. An entry stored after the read then finds the flag
// clear and posts its own notice; in the other order, one stored between the two steps would post
// nothing and could stay unseen.
void CRecoveryDlg::ShowEntry() {
    ::InterlockedExchange(&m_entryPosted, 0);
    // An atomic read: the exchange writes 0 only where 0 already stands.
    const LONG index = ::InterlockedCompareExchange(&m_entry, 0, 0);
    // An entry already shown is left alone, as showing it again would restart its clock.
    if (index < 0 || index == m_shownEntry || !m_nodes || static_cast<size_t>(index) >= m_nodes->size()) return;
    m_shownEntry = index;
    wchar_t text[64];
    _snwprintf(text, 64, L"%d / %d", static_cast<int>(index) + 1, static_cast<int>(m_nodes->size()));
    // _snwprintf writes no terminator when the text fills the buffer, so the last place is always
    // set.
    text[63] = 0;
    SetText(kCount, text);
    SetText(kName, GetNodeNameText((*m_nodes)[static_cast<size_t>(index)]));
    // The clock runs per file.
    m_clock.StartUnit(::GetTickCount());
}

// The whole list's percentage: the files before this one and this one's part.
double CRecoveryDlg::ShownPercent(double filePercent) {
    const int count = m_nodes ? static_cast<int>(m_nodes->size()) : 1;
    return recovery::OverallPercent(Processed(), count, filePercent);
}

// A refusal outranks the totals, since nothing was copied then. Otherwise each kind of trouble
// adds its own line: two failed and one incomplete file give two lines.
std::wstring CRecoveryDlg::ReportText(const recovery::RecoveryTotals& totals, int refused, const std::wstring& folder) {
    if (refused) return recovery::FolderErrorText(refused, folder);
    std::wstring text;
    wchar_t line[160];
    if (totals.failed) {
        _snwprintf(line, 160, L"%d file(s) could not be recovered (no file could be made for them, or the target "
                              L"refused to take their bytes).", totals.failed);
        line[159] = 0;
        text += line;
    }
    if (totals.incomplete) {
        if (!text.empty()) text += L"\n";
        _snwprintf(line, 160, L"%d file(s) could not be read completely from the scanned drive: the parts that "
                              L"could not be read hold zeros.", totals.incomplete);
        line[159] = 0;
        text += line;
    }
    if (totals.renamed) {
        if (!text.empty()) text += L"\n";
        text += L"Some names hold characters that the system code page cannot express: those characters were "
                L"replaced by '_'.";
    }
    return text;
}

void CRecoveryDlg::OnJobEnded() {
    // The last entry's notice may still be in the queue. Showing it here brings the texts up to
    // date, and the late notice then finds m_shownEntry equal and does nothing.
    ShowEntry();
    if (!m_refused && m_engine && m_nodes) RefreshTexts();
    std::wstring report = ReportText(m_totals, m_refused, m_targetFolder);
    // Comes after ReportText and replaces its text: a run that threw has no totals to report from.
    if (Threw())
        report = L"The recovery stopped early because of an error; the files recovered so far are in " +
                 m_targetFolder + L".";
    Report(report, g_reportSink);
    // The folder opens from this thread, also after a cancel; a refused folder
    // holds nothing of this recovery and stays closed.
    if (!m_refused && m_engine && m_nodes && !m_targetFolder.empty()) {
        if (g_folderOpener)
            g_folderOpener(m_targetFolder);
        else
            OpenInShell(m_targetFolder);
    }
}

// The dialog's result is IDCANCEL however the run went; callers learn the outcome from Totals().
void CRecoveryDlg::OnEndTimer() { EndDialog(IDCANCEL); }

LRESULT CRecoveryDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (message == kEntryMessage) {
        ShowEntry();
        return 0;
    }
    if (HandleJobMessage(message, wParam, &result)) return result;
    if (HandleModalKeys(message, wParam)) return 0;
    return Base::WindowProc(message, wParam, lParam);
}
