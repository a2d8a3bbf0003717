#pragma once
// The job page that copies the drive page's selected disk, volume or image file
// into a new image file, with progress, pause, resume and cancel. The copier
// reports on its own thread; the page's texts, bar and end are brought to the
// page's own thread.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"
#include "jobs/JobPage.h"
#include "model/ImageCreator.h"
#include "model/ScanSourceItem.h"

class CDrivePage;

class CCreateImagePage : public nsSkin::CTabExecute<nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>>,
                         public nsSkin::CInternalCmdT<CCreateImagePage>,
                         public CImageCreator::IImageCreateNotify {
public:
    using Base = nsSkin::CTabExecute<nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>>;
    static const UINT kTemplateId = 129;
    enum { kEndTimer = 1, kRefreshTimer = 4 };
    // Posted from the copier's thread: start the refresh timer, show the bar.
    static const UINT kStartedMessage = WM_APP + 0x301;
    static const UINT kProgressMessage = WM_APP + 0x302;

    explicit CCreateImagePage(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CCreateImagePage() override;

    static const nsSkin::CommandTableEntry<CCreateImagePage> CommandTable[];
    static const size_t CommandTableSize;

    // Starts the copy of `source` (`size` bytes, as the drive page computed it)
    // into a new image file at `imagePath`; the copier's start code.
    int StartClone(ScanSourceItem* source, uint64_t size, const std::wstring& imagePath);
    // 1 from the copy's start until its end.
    int IsBusy() const { return busy.load() ? 1 : 0; }
    // The drive page starts copies here and is shown again when one ends; it
    // learns of this page too.
    void SetDrivePage(CDrivePage* page);
    CDrivePage* DrivePage() const { return drivePage; }

    BOOL CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) override;
    BOOL OnInitDialog() override;
    int ExecuteCommand(const std::wstring& name) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnBtnCancel(const std::wstring& name);
    void OnBtnPause(const std::wstring& name);
    void OnBtnStart(const std::wstring& name);

    // IImageCreateNotify, on the copier's thread.
    void OnStart() override;
    void OnProgress(uint64_t bytesCopied) override;
    void OnError(int code) override;
    void OnEnd() override;

    // The percentage of the copy (0 while the size is unknown, never above 100).
    double Progress() const { return progress.load(); }
    const std::wstring& TargetPath() const { return targetPath; }
    const std::wstring& NameText() const { return nameText; }
    // The end message the page shows; tests answer it.
    virtual void Message(const std::wstring& text);
    // How many copies ended (for tests waiting for the end).
    int EndsSeen() const { return endsSeen; }

    // The copier, for tests that slow the copy down.
    CImageCreator& Copier() { return copier; }

private:
    void SetText(const wchar_t* name, const std::wstring& text);
    void SetEnabled(const wchar_t* name, bool enabled);
    void SetState(const wchar_t* name, int state);
    void RefreshTexts();
    void FinishOnPageThread();
    // The end message: finished, finished with unreadable sectors (how many, and
    // their list), or failed.
    std::wstring EndText();
    std::wstring Translate(const wchar_t* key);

    CImageCreator copier;
    ScanSourceItem* source = nullptr;
    std::wstring targetPath;
    std::wstring nameText;
    uint64_t totalBytes = 0;
    CDrivePage* drivePage = nullptr;

    std::atomic<int> stopFlag{0};
    int paused = 0;
    // The copy's time without its pauses; started by the copier's first notice.
    jobpage::JobClock clock;
    std::atomic<int> started{0};
    std::atomic<double> progress{0};
    std::atomic<int> busy{0};
    std::atomic<int> failed{0};
    std::atomic<int> lastBar{-1};
    int endsSeen = 0;
};
