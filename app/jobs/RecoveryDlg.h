#pragma once
// The modal dialog that copies the checked found files into the recovery
// folder, each below the folders of its path in the result tree, with the
// position in the list, the file's name, times, percentage, pause and cancel.
// At the end the folder is opened in the shell and the dialog closes.

#include <windows.h>

#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "jobs/JobDialog.h"
#include "model/RecoveryCopy.h"
#include "model/RecoveryJob.h"

class CRecoveryDlg
    : public recovery::CJobDialogT<nsSkin::CTabExecute<nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>>>,
      public nsSkin::CInternalCmdT<CRecoveryDlg> {
public:
    using Base = recovery::CJobDialogT<nsSkin::CTabExecute<nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>>>;
    enum { kEndTimer = 1 };
    typedef void (*FolderOpener)(const std::wstring& folder);
    typedef recovery::ReportSink ReportSink;

    explicit CRecoveryDlg(const DLGTEMPLATE* dialogTemplate = nullptr);
    // The worker uses this class's members: it ends before they go.
    ~CRecoveryDlg() override {
        m_gate.Cancel();
        JoinWorker();
    }

    static const nsSkin::CommandTableEntry<CRecoveryDlg> CommandTable[];
    static const size_t CommandTableSize;

    void SetOwnerWindow(wnd::CWnd* owner) { m_parent = owner; }
    void SetEngine(IRecover* engine) { m_engine = engine; }
    // Before a run: the engine (null keeps the one the dialog has), the
    // recovery folder (made by the browser) and the files, borrowed for the run.
    void SetRecoveryInfo(IRecover* engine, const std::wstring& targetFolder, std::vector<FileNode*>* files);

    // How the folder is opened at the end (null: the shell's default verb).
    static void SetFolderOpener(FolderOpener open);
    // Where the end's report goes (null: the dialog's message box).
    static void SetReportSink(ReportSink sink);

    BOOL OnInitDialog() override;
    int ExecuteCommand(const std::wstring& name) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // What the last run did.
    const recovery::RecoveryTotals& Totals() const { return m_totals; }
    int Processed() const { return static_cast<int>(::InterlockedCompareExchange(&m_processed, 0, 0)); }
    const std::wstring& TargetFolder() const { return m_targetFolder; }

    // The end's report for the totals of a run; empty when all went well.
    // `refused`: the recovery::FolderError that kept the run from starting.
    static std::wstring ReportText(const recovery::RecoveryTotals& totals, int refused, const std::wstring& folder);

private:
    double ShownPercent(double filePercent) override;
    void OnJobEnded() override;
    void OnEndTimer() override;
    void ShowEntry();
    void Run();

    IRecover* m_engine = nullptr;
    std::wstring m_targetFolder;
    std::vector<FileNode*>* m_nodes = nullptr;
    mutable volatile LONG m_processed = 0;
    volatile LONG m_entry = -1;  // the entry whose texts the page thread shows next
    volatile LONG m_entryPosted = 0;
    LONG m_shownEntry = -1;
    int m_refused = 0;
    recovery::RecoveryTotals m_totals;
};
