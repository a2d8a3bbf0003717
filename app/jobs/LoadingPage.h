#pragma once
// The job page that reads a saved scan file and hands its result to the main
// module as if a scan had made it ("LoadEnd").

#include <windows.h>

#include <string>

#include "varnis/IRecover.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "jobs/JobDialog.h"
#include "model/RecoveryJob.h"
#include "model/ScanJob.h"

class CLoadingPage
    : public recovery::CJobDialogT<nsSkin::CTabExecute<nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx>>>,
      public nsSkin::CInternalCmdT<CLoadingPage>,
      public IScanFileLoadStarter {
public:
    using Base =
        recovery::CJobDialogT<nsSkin::CTabExecute<nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx>>>;
    static const UINT kTemplateId = 129;
    enum { kEndTimer = 2 };
    typedef recovery::ReportSink ReportSink;

    explicit CLoadingPage(const DLGTEMPLATE* dialogTemplate = nullptr);
    // The worker uses this class's members: it ends before they go.
    ~CLoadingPage() override {
        m_gate.Cancel();
        JoinWorker();
    }

    static const nsSkin::CommandTableEntry<CLoadingPage> CommandTable[];
    static const size_t CommandTableSize;

    // Starts loading the scan file; true when the worker was made. Refused
    // (false, nothing changed) while a load runs or its end is not handed over.
    // Without an engine it is false too, and the page ends at once with no result.
    BOOL StartLoad(IRecover* engine, const std::wstring& path);
    // The wizard's start: 0 when the load started.
    int StartScanFileLoad(IRecover* engine, const std::wstring& path) override {
        return StartLoad(engine, path) ? 0 : 1;
    }
    int IsBusy() const { return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&m_busy), 0, 0) ? 1 : 0; }
    // Where a refused path's report goes (null: the page's message box).
    static void SetReportSink(ReportSink sink);

    BOOL CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) override;
    BOOL OnInitDialog() override;
    int ExecuteCommand(const std::wstring& name) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    const std::wstring& ScanFilePath() const { return m_scanFilePath; }
    // How many loads ended (tests wait for it).
    int EndsSeen() const { return m_endsSeen; }
    // The result the last load produced, until it is handed over.
    CRecoverScanResult* Result() const { return m_result; }

private:
    void OnJobEnded() override {}
    void OnEndTimer() override;
    void Run();

    IRecover* m_engine = nullptr;
    std::wstring m_scanFilePath;
    CRecoverScanResult* m_result = nullptr;
    volatile LONG m_busy = 0;
    int m_notAnsi = 0;
    int m_endsSeen = 0;
};
