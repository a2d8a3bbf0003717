/*
 * Writes a scan result into a file on a worker thread while a modal dialog shows the progress.
 * SetSaveInfo stores the engine, the result and the path and must come before the dialog opens;
 * OnInitDialog then starts Run. Run turns down unfit paths, lets the engine save, and judges
 * success by the file's last write time. The outcome travels in m_outcome, from which OnJobEnded
 * makes the report.
 */
#include "jobs/SavingDlg.h"

#include "varnis/FileNode.h"
#include "model/UITextConstants.h"
#include "wnd/DialogTemplate.h"
#include "model/RecoveryPaths.h"

namespace {

const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN, 0, 480, 250);
    return frame.Get();
}

const recovery::JobControlNames kNames = {
    L"BtnSavingCancel",     L"BtnSavingPause",      L"BtnSavingStart", L"TextSavingRemainTimeV",
    L"TextSavingCostTimeV", L"TextSavingProgressV", L"SavingProgress", CSavingDlg::kEndTimer};
const wchar_t* const kDesc = L"LabSaveingDesc";

CSavingDlg::ReportSink g_reportSink = nullptr;

// False for a path that is missing, cannot be queried or is a folder; *time is then left as the
// caller set it.
bool LastWrite(const std::wstring& path, FILETIME* time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    *time = data.ftLastWriteTime;
    return true;
}

// The backslash stays: "C:\a.dat" gives "C:\", where "C:" alone would mean the current folder of
// that drive. A bare file name gives ".\".
std::wstring FolderOfPath(const std::wstring& path) {
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring(L".\\") : path.substr(0, slash + 1);
}

}  // namespace

const nsSkin::CommandTableEntry<CSavingDlg> CSavingDlg::CommandTable[] = {
    {L"BtnSavingCancel", 0, &CSavingDlg::OnBtnCancel, 0},
    {L"BtnSavingPause", 0, &CSavingDlg::OnBtnPause, 0},
    {L"BtnSavingStart", 0, &CSavingDlg::OnBtnStart, 0},
};
const size_t CSavingDlg::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CSavingDlg::CSavingDlg(const DLGTEMPLATE* dialogTemplate)
    : Base(kNames, dialogTemplate ? dialogTemplate : PopupFrame(), nullptr) {
    SetSkinName(L"SavingDialog");
    // The engine saves on the worker: a pause holds it in its progress calls.
    m_waitInProgress = true;
}

void CSavingDlg::SetReportSink(ReportSink sink) { g_reportSink = sink; }

void CSavingDlg::SetSaveInfo(IRecover* engine, CRecoverScanResult* result, const std::wstring& path) {
    m_engine = engine;
    m_result = result;
    m_scanFilePath = path;
    m_gate.Reset();
    SetProgress(0);
}

int CSavingDlg::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CSavingDlg>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

BOOL CSavingDlg::OnInitDialog() {
    Base::OnInitDialog();
    ResetJobControls();
    SetText(kDesc, recovery::FillFormat(Translate(ui_text::kFormatSavingFile), recovery::FileNameOfPath(m_scanFilePath)));
    // Stays at kSaveNone if the worker throws; OnJobEnded then takes its text from Threw().
    m_outcome = kSaveNone;
    StartJob([this] { Run(); });
    return TRUE;
}

void CSavingDlg::Run() {
    if (!m_engine || !m_result) {
        m_outcome = kSaveNoEngine;
        return;
    }
    std::string narrow;
    // The engine takes a narrow path, so a character lost in the conversion would name a different
    // file. An empty path ends here too.
    if (!recovery::NarrowExactly(m_scanFilePath, CP_ACP, &narrow) || narrow.empty()) {
        m_outcome = kSaveNotAnsi;
        return;
    }
    // The scan file is no file to write onto a drive whose deleted files the result lists.
    std::vector<FileNode*> roots;
    // Null roots are skipped, and at most two nodes per root go into the check, however large the
    // tree is.
    for (FileNode* root : m_result->roots) {
        if (!root) continue;
        roots.push_back(root);
        if (root->firstChild) roots.push_back(root->firstChild);
    }
    if (recovery::CheckTargetFolder(FolderOfPath(m_scanFilePath), roots) != recovery::kFolderOk) {
        m_outcome = kSaveOnScannedVolume;
        return;
    }
    FILETIME before = {};
    // Has to be read before the engine runs: afterwards an old file and a newly written one could
    // not be told apart.
    const bool existed = LastWrite(m_scanFilePath, &before);
    PostStarted();
    m_engine->SaveScanResult(m_result, &narrow, m_gate.CancelByte(), this);
    FILETIME after = {};
    const bool exists = LastWrite(m_scanFilePath, &after);
    // A file that was not there before counts as written; one that was there counts only if its
    // time moved. A missing file is not written in either case.
    const bool changed = exists && (!existed || ::CompareFileTime(&before, &after) != 0);
    m_outcome = changed ? kSaved : kSaveNotWritten;
}

// kSaved, kSaveNone and kSaveNoEngine leave the report empty.
void CSavingDlg::OnJobEnded() {
    std::wstring report;
    switch (m_outcome) {
    case kSaveNotAnsi:
        report = L"The scan file " + m_scanFilePath +
                 L" cannot be written: its path holds characters that the system code page cannot express.";
        break;
    case kSaveOnScannedVolume:
        report = L"The scan file " + m_scanFilePath +
                 L" lies on a drive that was scanned; writing it could overwrite the files to recover. Please "
                 L"choose a folder on another drive.";
        break;
    case kSaveNotWritten:
        report = L"The scan file " + m_scanFilePath + L" could not be written.";
        break;
    default:
        break;
    }
    if (Threw()) report = L"The scan file " + m_scanFilePath + L" could not be written.";
    Report(report, g_reportSink);
}

// IDCANCEL is returned after a good save as well; Outcome() tells how it ended.
void CSavingDlg::OnEndTimer() { EndDialog(IDCANCEL); }

LRESULT CSavingDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Job messages come first, then the modal keys; only what neither takes reaches the base
    // class.
    if (HandleJobMessage(message, wParam, &result)) return result;
    if (HandleModalKeys(message, wParam)) return 0;
    return Base::WindowProc(message, wParam, lParam);
}
