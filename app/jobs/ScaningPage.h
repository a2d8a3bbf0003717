#pragma once
// The scanning page: runs the jobs of a scan request through the engine on a
// worker, shows progress, the found-file count, elapsed and remaining time,
// lets the user pause, resume and cancel, and at the end hands the result to
// the main module ("ScanEnd").

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "jobs/JobPage.h"
#include "model/RawTypeSettings.h"
#include "model/ScanJob.h"
#include "model/ScanWork.h"

class CScaningPage : public nsSkin::CTabExecute<nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx>>,
                     public nsSkin::CInternalCmdT<CScaningPage>,
                     public IRecoverSink,
                     public IScanJobStarter {
public:
    using Base = nsSkin::CTabExecute<nsSkin::CSkinDialogChildT<nsSkin::CSkinDialogEx>>;
    static const UINT kTemplateId = 129;
    enum { kEndTimer = 3, kRefreshTimer = 4 };

    explicit CScaningPage(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CScaningPage() override;

    static const nsSkin::CommandTableEntry<CScaningPage> CommandTable[];
    static const size_t CommandTableSize;

    // Starts the request's jobs in order (the request is copied); true when
    // the worker was made. Refused, with nothing changed, while a scan runs or
    // its end has not been handed over yet, without an engine or a window.
    BOOL StartScan(IRecover* engine, const ScanRequest* request);
    int StartScanJobs(IRecover* engine, ScanRequest* request) override {
        return StartScan(engine, request) ? 0 : 1;
    }
    // From the start until the result was handed over.
    int IsScanning() const { return m_runner.Active() ? 1 : 0; }
    int IsBusy() const { return IsScanning(); }

    BOOL CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) override;
    BOOL OnInitDialog() override;
    int ExecuteCommand(const std::wstring& name) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnBtnCancel(const std::wstring& name);
    void OnBtnPause(const std::wstring& name);
    void OnBtnStart(const std::wstring& name);

    // The engine's callbacks, on its threads: each waits here while paused.
    void OnProgress(double percent) override;
    void OnFileAccepted() override;
    bool Filter(FileNode* node) override;
    // At the end of an engine call that could not read some sectors: the scan is partial.
    void OnUnreadableSectors(uint32_t countLow, uint32_t countHigh, uint32_t, uint32_t) override;

    // For tests and the main road.
    bool Paused() const { return m_gate.Paused(); }
    bool Cancelled() const { return m_gate.Cancelled(); }
    int EndsSeen() const { return m_endsSeen; }
    unsigned FoundCount() const { return m_foundCount.load(); }
    // Sectors the scan's engine calls could not read, summed over its jobs.
    uint64_t UnreadableSectors() const { return m_unreadable.load(); }
    // The index of the job the worker is in (-1 before the first).
    int CurrentJob() const { return m_currentJob.load(); }
    const std::vector<std::wstring>& JobNames() const { return m_jobNames; }
    const std::vector<std::wstring>& GoneSources() const { return m_goneSources; }
    // The texts shown right now, refreshed at once (page thread).
    void RefreshNow() { RefreshTexts(); }
    const RawTypeSettings& RawSettings() const { return m_rawSettings; }

private:
    void SetText(const wchar_t* name, const std::wstring& text);
    void SetEnabled(const wchar_t* name, bool enabled);
    void SetState(const wchar_t* name, int state);
    std::wstring Translate(const wchar_t* key);
    void RefreshTexts();
    void Run();
    void OnScanEnd();
    std::wstring UnreadableText();

    IRecover* m_engine = nullptr;
    std::vector<ScanJob> m_jobs;
    std::vector<std::wstring> m_jobNames;
    // The names of the jobs whose source could not be read any more.
    std::vector<std::wstring> m_goneSources;
    std::vector<std::wstring> m_typeNames;
    scanwork::ScanFilter m_filter;
    FileSystemTypeSet m_fileSystems;
    uint8_t m_freeSpaceOnly = 0;
    RawTypeExtensionMap m_rawExtensions;
    RawTypeSettings m_rawSettings;
    CRecoverScanResult* m_result = nullptr;

    jobpage::JobGate m_gate;
    jobpage::JobClock m_clock;
    jobpage::CJobRunner m_runner;
    std::atomic<double> m_progress{0};
    std::atomic<unsigned> m_foundCount{0};
    std::atomic<uint64_t> m_unreadable{0};
    std::atomic<int> m_currentJob{-1};
    int m_lastBar = 0;
    int m_endsSeen = 0;
    std::wstring m_labelRemaining, m_labelCost, m_labelFound;
};
