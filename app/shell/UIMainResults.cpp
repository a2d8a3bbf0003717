// The main module's side of the results browser: its rows of the creation
// table, running it over the current result and the dialogs it leads to.
#include "UIMain.h"

#include "varnis/FileNode.h"
#include "model/Utilities.h"
#include "results/FilterDlg.h"
#include "jobs/RecoveryDlg.h"
#include "jobs/SavingDlg.h"
#include "results/ResultsDlg.h"
#include "results/ResultsListCtrl.h"
#include "results/SearchWaitingDlg.h"

CResultsDlg* CUIMain::ResultsDlg() const { return dynamic_cast<CResultsDlg*>(View(ResultsDialog)); }

INT_PTR CUIMain::RunResultsBrowser(int fromScanFile) {
    CResultsDlg* browser = ResultsDlg();
    if (!browser || !m_scanResult) return -1;
    browser->SetEngine(m_engine);
    browser->SetFilter(&m_filter);
    browser->SetFileTypePage(FileTypePage());
    // Criteria of an earlier run would hide files of this result without a sign.
    m_filter.Reset();
    browser->SetScanResult(m_scanResult);
    browser->SetSaved(fromScanFile ? 1 : 0);
    browser->m_runFilter = [this]() {
        CFilterDlg* dialog = FilterDlg();
        return dialog && dialog->DoModal() == IDOK;
    };
    browser->m_runRecovery = [this](IRecover* engine, const std::wstring& folder, std::vector<FileNode*>* files,
                                    bool giveEngine) {
        CRecoveryDlg* dialog = ViewAs<CRecoveryDlg>(RecoveryDialog);
        if (!dialog || !files || files->empty()) return;
        dialog->SetRecoveryInfo(giveEngine ? engine : nullptr, folder, files);
        dialog->DoModal();
    };
    browser->m_runSaving = [this](IRecover* engine, CRecoverScanResult* result, const std::wstring& path) {
        CSavingDlg* dialog = ViewAs<CSavingDlg>(SavingDialog);
        if (!dialog) return false;
        dialog->SetSaveInfo(engine, result, path);
        dialog->DoModal();
        return dialog->Outcome() == CSavingDlg::kSaved;
    };
    return browser->DoModal();
}
