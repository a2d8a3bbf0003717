#pragma once
// The modal dialog that writes the current result into a scan file, with the
// file's name, times, percentage, pause and cancel; it closes at the end.

#include <windows.h>

#include <string>

#include "CriticalSection.h"
#include "IRecover.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "workflow/JobPage.h"
#include "workflow/RecoveryJob.h"

class CUIMain;

class CSavingDlg : public nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx, CUIMain>,
                   public nsSkin::CInternalCmdT<CSavingDlg>,
                   public IRecoverSink {
public:
    using Base = nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx, CUIMain>;
    enum { kEndTimer = 1, kRefreshTimer = 4 };
    typedef void (*ReportSink)(const std::wstring& text);
    // How a save ended.
    enum { kSaveNone = -1, kSaved = 0, kSaveNoEngine, kSaveNotAnsi, kSaveOnScannedVolume, kSaveNotWritten };

    explicit CSavingDlg(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CSavingDlg() override;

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

    void OnBtnCancel(const std::wstring& name);
    void OnBtnPause(const std::wstring& name);
    void OnBtnStart(const std::wstring& name);

    void OnProgress(double percent) override;

    int Outcome() const { return m_outcome; }
    bool Paused() const { return m_gate.Paused(); }
    const std::wstring& ScanFilePath() const { return m_scanFilePath; }

private:
    void SetText(const wchar_t* name, const std::wstring& text);
    void SetEnabled(const wchar_t* name, bool enabled);
    void SetState(const wchar_t* name, int state);
    std::wstring Translate(const wchar_t* key);
    void RefreshTexts();
    void Finish();
    void JoinWorker();
    void Run();

    IRecover* m_engine = nullptr;
    CRecoverScanResult* m_result = nullptr;
    std::wstring m_scanFilePath;
    jobpage::JobGate m_gate;
    HANDLE m_worker = nullptr;
    jobpage::JobClock m_clock;
    double m_progress = 0;
    CCriticalSectionObject m_progressLock;
    int m_lastBar = 0;
    int m_outcome = kSaveNone;
};
