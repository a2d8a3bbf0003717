#pragma once
// The application's main window: the wizard pages as embedded views, the
// "BtnMore" menu, closing guarded against running jobs, volume notices for the
// drive page, and two programs run once after a delay.

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/OutsideServices.h"
#include "skin/SkinDialogTemplates.h"

namespace maindlg {

enum : UINT {
    kCommandHelp = 1530,
    kCommandCheckForUpdates = 1531,
    kCommandAbout = 1532,
    kCommandSettings = 1537,
    kCommandRelayout = 1538,
    kCommandFeedback = 1539,
    // The companion program's Exit (wParam 0, lParam 1): closed as by the close box.
    kMainAppExitMessage = WM_USER + 100,
    kFirstLanguageCommand = 1624,
    kLastLanguageCommand = 1723,
    kPostInstallTimer = 5,
    kDumpUploadTimer = 6,
};

// One job page that can refuse a close while its job runs.
struct BusyProbe {
    std::function<bool()> busy;  // empty: the page does not exist
    const wchar_t* message;
    // The page whose message box speaks; empty or null: the main window's.
    std::function<nsSkin::CSkinDialogEx*()> page;
};
// The first busy probe, in the order given; null when none is.
const BusyProbe* FirstBusy(const std::vector<BusyProbe>& probes);
// Its message; null when none is busy.
const wchar_t* FirstBusyMessage(const std::vector<BusyProbe>& probes);

struct MenuItem {
    UINT id;               // 0 for a separator
    const wchar_t* text;   // the language key
};
// The "BtnMore" menu: the feedback item only when "IsFeedback" of "StartConfig" is exactly "1".
std::vector<MenuItem> MoreMenuItems(ISettingsService* settings);

// The drive letter of a volume arrival or removal notice, or 0 for any other
// notice (a null or non-volume record, a mask of no drive).
wchar_t VolumeNoticeLetter(WPARAM event, LPARAM data);

// The version text without its last two characters when it is longer than two.
std::wstring FeedbackVersionSuffix(const std::wstring& version);
// Only web addresses are opened as the feedback link.
bool IsWebAddress(const std::wstring& address);
// The quoted program path, a space and the address as one argument, quoted so
// that it cannot add arguments of its own.
std::wstring PostInstallCommandLine(const std::wstring& programFolder, const std::wstring& url);

}  // namespace maindlg

class CMainDlg : public nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx> {
public:
    CMainDlg();
    ~CMainDlg() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int ExecuteCommand(const std::wstring& name) override;

    // Pages that can refuse a close, in the order they are asked.
    void SetBusyProbes(std::vector<maindlg::BusyProbe> probes) { m_busyProbes = std::move(probes); }
    // The volume notices go to the drive page.
    void SetVolumeNoticeSink(std::function<void(wchar_t letter)> sink) { m_volumeNotice = std::move(sink); }
    // Refuses with the busy page's message; true when a job runs.
    bool BusyGuard();

    const std::map<LCID, std::wstring>& LanguageNames() const { return m_languageNames; }
    std::map<UINT, LCID>& LanguageCommands() { return m_languageCommands; }

    // Where the crash dumps wait for their upload ("DumpFile" beside the program by default).
    void SetDumpFolder(const std::wstring& folder) { m_dumpFolder = folder; }

    // Ends the delayed jobs (a post-install program still running is no longer
    // waited for) before the services they use go away.
    void StopDelayedJobs();

    void OnHelp();
    // How the help file is opened (null: the shell's default verb, then "open with").
    static void SetHelpOpener(std::function<void(const std::wstring& path)> open);
    void OnFeedback();
    void OnLanguageCommand(UINT id);
    // Command 1537: the settings dialog, modally; its confirmation re-applies this window's layout.
    void OnSettings();
    void ShowMoreMenu();

private:
    void OnTimer(UINT_PTR id);
    void RunPostInstallHelper();
    void UploadDumps();
    void StartDelayed(std::function<void()> job);
    // The application forgets this window as its main window.
    void ForgetMainWindow();
    void Relayout();

    HICON m_icon = nullptr;
    std::vector<maindlg::BusyProbe> m_busyProbes;
    std::function<void(wchar_t)> m_volumeNotice;
    std::map<UINT, LCID> m_languageCommands;
    std::map<LCID, std::wstring> m_languageNames;
    LCID m_currentLanguage = 0;
    std::vector<HANDLE> m_delayed;
    HANDLE m_stop = nullptr;
    std::wstring m_dumpFolder;
};
