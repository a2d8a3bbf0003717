#pragma once
// The modal dialog that writes the current result into a scan file, with the
// file's name, times, percentage, pause and cancel; it closes at the end.

#include <windows.h>

#include <string>

#include "varnis/IRecover.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "jobs/JobDialog.h"
#include "model/RecoveryJob.h"

class CSavingDlg : public recovery::CJobDialogT<nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>>,
                   public nsSkin::CInternalCmdT<CSavingDlg> {
public:
    using Base = recovery::CJobDialogT<nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>>;
    enum { kEndTimer = 1 };
    typedef recovery::ReportSink ReportSink;
    // How a save ended.
    enum { kSaveNone = -1, kSaved = 0, kSaveNoEngine, kSaveNotAnsi, kSaveOnScannedVolume, kSaveNotWritten };

    explicit CSavingDlg(const DLGTEMPLATE* dialogTemplate = nullptr);
    // The worker uses this class's members: it ends before they go.
    ~CSavingDlg() override {
        m_gate.Cancel();
        JoinWorker();
    }

    static const nsSkin::CommandTableEntry<CSavingDlg> CommandTable[];
    static const size_t CommandTableSize;

    void SetOwnerWindow(wnd::CWnd* owner) { m_parent = owner; }
    // Before a run: the engine, the result to save (borrowed) and the scan file's path.
    void SetSaveInfo(IRecover* engine, CRecoverScanResult* result, const std::wstring& path);
    // Where the end's report goes (null: the dialog's message box).
    static void SetReportSink(ReportSink sink);

    BOOL OnInitDialog() override;
    int ExecuteCommand(const std::wstring& name) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int Outcome() const { return m_outcome; }
    const std::wstring& ScanFilePath() const { return m_scanFilePath; }

private:
    void OnJobEnded() override;
    void OnEndTimer() override;
    void Run();

    IRecover* m_engine = nullptr;
    CRecoverScanResult* m_result = nullptr;
    std::wstring m_scanFilePath;
    int m_outcome = kSaveNone;
};
