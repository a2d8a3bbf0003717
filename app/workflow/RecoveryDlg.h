#pragma once
// The modal dialog that copies the checked found files into the recovery
// folder, each below the folders of its path in the result tree, with the
// position in the list, the file's name, times, percentage, pause and cancel.
// At the end the folder is opened in the shell and the dialog closes.

#include <windows.h>

#include <string>
#include <vector>

#include "CriticalSection.h"
#include "IRecover.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "workflow/RecoveryCopy.h"
#include "workflow/JobPage.h"
#include "workflow/RecoveryJob.h"

class CUIMain;

class CRecoveryDlg : public nsSkin::CTabExecute<nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx, CUIMain>>,
                     public nsSkin::CInternalCmdT<CRecoveryDlg>,
                     public IRecoverSink {
public:
    using Base = nsSkin::CTabExecute<nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx, CUIMain>>;
    enum { kEndTimer = 1, kRefreshTimer = 4 };
    typedef void (*FolderOpener)(const std::wstring& folder);
    typedef void (*ReportSink)(const std::wstring& text);

    explicit CRecoveryDlg(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CRecoveryDlg() override;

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

    void OnBtnCancel(const std::wstring& name);
    void OnBtnPause(const std::wstring& name);
    void OnBtnStart(const std::wstring& name);

    // IRecoverSink, on the worker.
    void OnProgress(double percent) override;

    // What the last run did.
    const recovery::RecoveryTotals& Totals() const { return m_totals; }
    int Processed() const { return static_cast<int>(::InterlockedCompareExchange(&m_processed, 0, 0)); }
    const std::wstring& TargetFolder() const { return m_targetFolder; }
    bool Paused() const { return m_gate.Paused(); }

    // The end's report for the totals of a run; empty when all went well.
    // `refused`: the recovery::FolderError that kept the run from starting.
    static std::wstring ReportText(const recovery::RecoveryTotals& totals, int refused, const std::wstring& folder);

private:
    void SetText(const wchar_t* name, const std::wstring& text);
    void SetEnabled(const wchar_t* name, bool enabled);
    void SetState(const wchar_t* name, int state);
    std::wstring Translate(const wchar_t* key);
    void RefreshTexts();
    void ShowEntry();
    void Finish();
    void JoinWorker();
    void Run();

    IRecover* m_engine = nullptr;
    std::wstring m_targetFolder;
    std::vector<FileNode*>* m_nodes = nullptr;
    jobpage::JobGate m_gate;
    HANDLE m_worker = nullptr;
    mutable volatile LONG m_processed = 0;
    volatile LONG m_entry = -1;  // the entry whose texts the page thread shows next
    volatile LONG m_entryPosted = 0;
    LONG m_shownEntry = -1;
    jobpage::JobClock m_clock;
    double m_progress = 0;
    CCriticalSectionObject m_progressLock;
    int m_lastBar = 0;
    int m_refused = 0;
    volatile LONG m_threw = 0;
    recovery::RecoveryTotals m_totals;
};
