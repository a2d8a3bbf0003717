/*
 * Runs the application's main window: start-up, the command menu, help and feedback, closing, and
 * two delayed jobs. WindowProc sends commands, timers and close requests to the methods below, and
 * messages it does not finish go on to the base class. Both ways out pass BusyGuard, which refuses
 * while a probed page is busy. Each timer fires once and starts a worker thread whose handle is
 * kept in m_delayed. Those threads use this object, its settings service and m_stop, so
 * StopDelayedJobs has to run before any of them goes away. The functions in maindlg hold the
 * decisions that need no window.
 */
#include "MainDlg.h"

#include <commctrl.h>
#include <dbt.h>
#include <shellapi.h>

#include "CrashDumpUpload.h"
#include "SettingDlg.h"
#include "UIMain.h"
#include "model/UITextConstants.h"
#include "model/Utilities.h"
#include "framework/ModuleDir.h"
#include "wnd/App.h"
#include "wnd/DialogTemplate.h"
#include "wnd/Thread.h"

namespace maindlg {

// The result points into the caller's vector, so it is good only while that vector is neither
// changed nor destroyed.
const BusyProbe* FirstBusy(const std::vector<BusyProbe>& probes) {
    // The function is tested before the call because calling an empty std::function throws; an
    // empty one counts as idle.
    for (const BusyProbe& probe : probes)
        if (probe.busy && probe.busy()) return &probe;
    return nullptr;
}

const wchar_t* FirstBusyMessage(const std::vector<BusyProbe>& probes) {
    const BusyProbe* busy = FirstBusy(probes);
    return busy ? busy->message : nullptr;
}

std::vector<MenuItem> MoreMenuItems(ISettingsService* settings) {
    std::vector<MenuItem> items = {{kCommandHelp, ui_text::kMenuHelp}};
    wchar_t feedback[32] = {};
    if (settings && SUCCEEDED(settings->GetSectionString(L"StartConfig", L"IsFeedback", feedback, 32, 1, 0))) {
        // The last place is closed by hand, so the comparison cannot run past the buffer whatever
        // the service wrote.
        feedback[31] = L'\0';
        if (wcscmp(feedback, L"1") == 0) items.push_back({kCommandFeedback, ui_text::kMenuFeedback});
    }
    items.push_back({0, nullptr});
    items.push_back({kCommandCheckForUpdates, ui_text::kMenuCheckForUpdates});
    items.push_back({0, nullptr});
    items.push_back({kCommandAbout, ui_text::kMenuAbout});
    return items;
}

// Bit 0 of the mask is A, bit 1 is B and so on. A mask of 0x8 gives D; 0x18 holds D and E, and
// only the lower letter, D, is reported.
wchar_t VolumeNoticeLetter(WPARAM event, LPARAM data) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return 0;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    // The header's type and size are checked before the cast below, since only a volume record of
    // full size has the mask field.
    if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME || header->dbch_size < sizeof(DEV_BROADCAST_VOLUME))
        return 0;
    DWORD mask = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(data)->dbcv_unitmask;
    for (int i = 0; i < 26; ++i)
        if (mask & (1u << i)) return static_cast<wchar_t>(L'A' + i);
    return 0;
}

std::wstring FeedbackVersionSuffix(const std::wstring& version) {
    return version.size() > 2 ? version.substr(0, version.size() - 2) : version;
}

// The scheme is compared without regard to case, and something must follow it: a bare scheme is
// refused because the size has to be greater than its length.
bool IsWebAddress(const std::wstring& address) {
    auto startsWith = [&](const wchar_t* scheme) {
        size_t length = wcslen(scheme);
        return address.size() > length && _wcsnicmp(address.c_str(), scheme, length) == 0;
    };
    return startsWith(L"http://") || startsWith(L"https://");
}

std::wstring PostInstallCommandLine(const std::wstring& programFolder, const std::wstring& url) {
    std::wstring folder = programFolder;
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    // A quote inside the address would end the argument: it cannot be part of one.
    std::wstring argument;
    for (wchar_t c : url)
        if (c != L'"') argument += c;
    // A final backslash would escape the closing quote.
    while (!argument.empty() && argument.back() == L'\\') argument.pop_back();
    return L"\"" + folder + L"Velmorin.exe\" \"" + argument + L"\"";
}

}  // namespace maindlg

namespace {

// Static, so the template is built on the first call and the pointer given to the base class stays
// good for as long as the window may need it.
const wnd::DialogTemplate& MainTemplate() {
    static wnd::DialogTemplate main(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, 0, 400, 300);
    return main;
}

std::wstring ProgramFolder() { return GetModuleDir(nullptr, true); }

}  // namespace

CMainDlg::CMainDlg() : CSkinDialogInfo(MainTemplate().Get(), nullptr) {
    // A manual-reset event: once set it stays set, so a job that starts to wait after the signal
    // is released as well.
    m_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// The jobs are joined before m_stop is closed, because RunPostInstallHelper waits on that handle
// and both jobs read members of this object.
CMainDlg::~CMainDlg() {
    ForgetMainWindow();
    StopDelayedJobs();
    if (m_stop) ::CloseHandle(m_stop);
    if (m_icon) ::DestroyIcon(m_icon);
}

void CMainDlg::StopDelayedJobs() {
    if (m_stop) ::SetEvent(m_stop);
    for (HANDLE job : m_delayed) {
        ::WaitForSingleObject(job, INFINITE);
        ::CloseHandle(job);
    }
    // Emptying the list makes a second call harmless: the destructor calls this again after an
    // explicit stop and must not wait on closed handles.
    m_delayed.clear();
}

void CMainDlg::ForgetMainWindow() {
    wnd::CApplication* app = wnd::CApplication::Current();
    // Cleared only if it is still this window, so another window that has since become the main
    // one is left alone.
    if (app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

BOOL CMainDlg::OnInitDialog() {
    if (wnd::CApplication* app = wnd::CApplication::Current()) app->m_pMainWnd = this;
    SetSkinName(L"MainDlg");
    CSkinDialogInfo::OnInitDialog();

    m_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    if (m_icon) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    SetWindowText(TranslateText(L"<%APPNAME%>", m_skinName.c_str()));

    m_languageNames[1033] = L"English";
    m_languageNames[2052] = L"\x7B80\x4F53\x4E2D\x6587";

    // The one-minute timer is set only when an install address is stored. RunPostInstallHelper
    // empties that setting once the program reports success with exit code 1, and later starts
    // then skip the timer.
    wchar_t url[1024] = {};
    if (m_settings && SUCCEEDED(m_settings->GetSectionString(L"Install", L"InstallURL", url, 1024, 1, 0))) {
        url[1023] = L'\0';
        if (url[0]) SetTimer(maindlg::kPostInstallTimer, 60000);
    }
    // Three minutes, set on every start; whether there is a collector to send to is looked up only
    // when the job runs.
    SetTimer(maindlg::kDumpUploadTimer, 180000);

    // Setting a maximum width also lets the tooltip break its text into several lines.
    if (ToolTip().m_hWnd) ToolTip().SendMessage(TTM_SETMAXTIPWIDTH, 0, 200);
    UpdateItems(L"");
    return TRUE;
}

// A case that returns has dealt with the message fully; one that breaks also hands it to the base
// class, as WM_TIMER does so that timers other than the two here still reach it.
LRESULT CMainDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        UINT id = LOWORD(wParam);
        if (id == maindlg::kCommandHelp) return OnHelp(), 0;
        if (id == maindlg::kCommandCheckForUpdates) return (m_settings ? m_settings->CheckForUpdates() : 0), 0;
        if (id == maindlg::kCommandAbout)
            return (m_settings ? m_settings->ShowDialog(ISettingsService::kAboutBox, 0) : 0), 0;
        if (id == maindlg::kCommandSettings) return OnSettings(), 0;
        if (id == maindlg::kCommandRelayout) return Relayout(), 0;
        if (id == maindlg::kCommandFeedback) return OnFeedback(), 0;
        // The range is only a first filter: OnLanguageCommand ignores an id in it that has no
        // entry in m_languageCommands.
        if (id >= maindlg::kFirstLanguageCommand && id <= maindlg::kLastLanguageCommand)
            return OnLanguageCommand(id), 0;
        break;
    }
    case WM_DEVICECHANGE: {
        wchar_t letter = maindlg::VolumeNoticeLetter(wParam, lParam);
        if (letter && m_volumeNotice) m_volumeNotice(letter);
        return 0;
    }
    case maindlg::kMainAppExitMessage:
        // The companion's Exit: a running job still refuses it with its message.
        if (!BusyGuard()) ::PostQuitMessage(0);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam itself, so they are masked off before the
        // comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            if (BusyGuard()) return 0;
            ::PostQuitMessage(0);
        }
        break;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(m_icon);
    case WM_PAINT:
        // Only the minimised window is painted here. BeginPaint and EndPaint also mark the area as
        // painted; without them WM_PAINT would keep coming.
        if (::IsIconic(m_hWnd) && m_icon) {
            // The program's icon centred in a minimised window's client area.
            PAINTSTRUCT paint;
            HDC dc = ::BeginPaint(m_hWnd, &paint);
            ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            RECT client = GetClientRect();
            // The 1 rounds an odd remainder up: a client 101 wide and an icon 32 wide give (101 -
            // 32 + 1) / 2 = 35.
            int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
            int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
            ::DrawIcon(dc, x, y, m_icon);
            ::EndPaint(m_hWnd, &paint);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        // The last message a window gets, so the application drops its pointer even if this object
        // lives on; the destructor's repeat then changes nothing.
        ForgetMainWindow();
        break;
    default:
        break;
    }
    return CSkinDialogInfo::WindowProc(message, wParam, lParam);
}

int CMainDlg::ExecuteCommand(const std::wstring& name) {
    // A busy page keeps the menu shut, and 1 ends the command here. After the menu has been shown
    // the name still goes to the base class.
    if (nsSkin::SameSkinName(name, L"BtnMore")) {
        if (BusyGuard()) return 1;
        ShowMoreMenu();
    }
    return CSkinDialogInfo::ExecuteCommand(name);
}

// The message is shown on the busy page if that page has a window, otherwise on this one. With
// neither window there is no message, but the answer is still true and the caller must not go on.
bool CMainDlg::BusyGuard() {
    const maindlg::BusyProbe* busy = maindlg::FirstBusy(m_busyProbes);
    if (!busy) return false;
    nsSkin::CSkinDialogEx* page = busy->page ? busy->page() : nullptr;
    nsSkin::CSkinDialogEx* speaker = page && page->IsWindow() ? page : this;
    if (speaker->IsWindow()) speaker->ShowMessage(busy->message, MB_OK | MB_ICONINFORMATION);
    return true;
}

// The menu is tracked without asking for the chosen id back, so the choice arrives as WM_COMMAND
// in WindowProc. The menu itself is built anew each time, so a changed feedback setting or
// language shows at the next opening.
void CMainDlg::ShowMoreMenu() {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    for (const maindlg::MenuItem& item : maindlg::MoreMenuItems(m_settings)) {
        if (!item.id)
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            ::AppendMenuW(menu, MF_STRING, item.id, TranslateText(item.text, m_skinName.c_str()).c_str());
    }
    // The menu opens under the button's lower left corner, in screen coordinates; without the
    // button it opens at the screen's origin.
    POINT corner = {0, 0};
    if (nsSkin::CSkinControl* more = FindControl(L"BtnMore")) {
        RECT r = more->GetWindowRect();
        corner = {r.left, r.bottom};
    }
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, corner.x, corner.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

namespace {

std::function<void(const std::wstring&)>& HelpOpener() {
    static std::function<void(const std::wstring&)> opener;
    return opener;
}

}  // namespace

void CMainDlg::SetHelpOpener(std::function<void(const std::wstring& path)> open) { HelpOpener() = std::move(open); }

// Tries the local help file first and the online help if there is none. An opener set through
// SetHelpOpener takes the place of the shell; otherwise the default verb is used, and the "open
// with" dialog only when no program is registered for the file type.
void CMainDlg::OnHelp() {
    ITessalyService* version = nullptr;
    if (FAILED(QueryModuleInterface(strel::MID_Tessaly, strel::IID_ITessalyService,
                                    reinterpret_cast<void**>(&version))) ||
        !version)
        return;
    BSTR value = nullptr;
    std::wstring help;
    if (SUCCEEDED(version->GetString(L"LocalHelp", &value, 0)) && value) help = value;
    // The text has been copied into help by now; the string is freed even if the call failed but
    // still set it.
    if (value) ::SysFreeString(value);
    std::wstring path = ProgramFolder() + help;
    // The empty name needs its own test: the path would then be the program folder, which exists
    // and would pass the attribute check.
    if (help.empty() || ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (m_settings) m_settings->OpenOnlineHelp();
        return;
    }
    if (HelpOpener()) return HelpOpener()(path);
    HINSTANCE opened = ::ShellExecuteW(m_hWnd, nullptr, path.c_str(), nullptr, nullptr, SW_SHOW);
    if (reinterpret_cast<INT_PTR>(opened) == SE_ERR_NOASSOC) {
        // The system's own RUNDLL32.EXE, never one found first in the current folder.
        wchar_t system[MAX_PATH] = {};
        ::GetSystemDirectoryW(system, MAX_PATH);
        // Started with its wide command line: a narrowed one could name another file.
        const std::wstring program = std::wstring(system) + L"\\RUNDLL32.EXE";
        // CreateProcessW may write into its command line, so this has to be a modifiable string
        // and not a literal or a c_str() pointer.
        std::wstring command = L"\"" + program + L"\" shell32, OpenAs_RunDLL " + path;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process = {};
        if (::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process)) {
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
    }
}

// The address is the stored link followed by the shortened version. The version comes from
// Dovrane.exe, failing that from the running program, and is left out if neither can be read.
void CMainDlg::OnFeedback() {
    if (!m_settings) return;
    wchar_t version[32] = {};
    if (!GetFileVersionString(ProgramFolder() + L"Dovrane.exe", version, 32)) {
        wchar_t self[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        if (!GetFileVersionString(self, version, 32)) version[0] = L'\0';
    }
    wchar_t link[1024] = {};
    if (FAILED(m_settings->GetSectionString(L"StartConfig", L"FeedbackLink", link, 1024, 1, 0))) return;
    link[1023] = L'\0';
    std::wstring address = std::wstring(link) + maindlg::FeedbackVersionSuffix(version);
    // The link is a setting: only a web address is handed to the shell.
    if (!maindlg::IsWebAddress(address)) return;
    ::ShellExecuteW(m_hWnd, L"Open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Choosing the language already set does nothing, which spares the rewriting of the language files
// and a new layout.
void CMainDlg::OnLanguageCommand(UINT id) {
    auto found = m_languageCommands.find(id);
    if (found == m_languageCommands.end() || found->second == m_currentLanguage) return;
    m_currentLanguage = found->second;
    settingdlg::SwitchLanguage(m_settings, m_language, static_cast<LANGID>(m_currentLanguage));
    Relayout();
}

// Without an executor, or with one of another type, the cast gives null and the command does
// nothing.
void CMainDlg::OnSettings() {
    // The main window's executor is the main module that made the settings dialog.
    CUIMain* owner = dynamic_cast<CUIMain*>(m_executor);
    CSettingDlg* dialog = owner ? owner->SettingDialog() : nullptr;
    // Already running (the command sent again from inside it): nothing.
    if (!dialog || dialog->IsWindow()) return;
    if (dialog->DoModal() == IDOK) Relayout();
}

void CMainDlg::Relayout() { ApplyLayout(m_skinName); }

void CMainDlg::OnTimer(UINT_PTR id) {
    if (id == maindlg::kPostInstallTimer) {
        // A window timer repeats until killed; stopping it first keeps a second job from being
        // started.
        KillTimer(id);
        StartDelayed([this] { RunPostInstallHelper(); });
    } else if (id == maindlg::kDumpUploadTimer) {
        KillTimer(id);
        StartDelayed([this] { UploadDumps(); });
    }
}

void CMainDlg::StartDelayed(std::function<void()> job) {
    HANDLE thread = wnd::StartThread(std::move(job));
    // Only a real handle is kept for StopDelayedJobs to wait on. If no thread could be started the
    // job is dropped until the next start of the program, as its timer is already gone.
    if (thread) m_delayed.push_back(thread);
}

// Runs on a worker thread. The address is read again here because the setting may have changed in
// the minute since OnInitDialog saw it.
void CMainDlg::RunPostInstallHelper() {
    ISettingsService* settings = m_settings;
    if (!settings) return;
    wchar_t url[1024] = {};
    if (FAILED(settings->GetSectionString(L"Install", L"InstallURL", url, 1024, 1, 0))) return;
    url[1023] = L'\0';
    if (!url[0]) return;
    std::wstring command = maindlg::PostInstallCommandLine(ProgramFolder(), url);
    std::wstring program = ProgramFolder() + L"Velmorin.exe";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return;
    // The process comes first because the lowest signalled index wins: a program that has ended
    // counts as ended even if the stop event is set too. Without an event only the process is
    // waited for.
    HANDLE waits[2] = {process.hProcess, m_stop};
    bool ended = ::WaitForMultipleObjects(m_stop ? 2 : 1, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
    DWORD exitCode = 0;
    // Only exit code 1 clears the address. After any other code, or a stop before the end, it
    // stays stored and the program is run again at the next start.
    if (ended && ::GetExitCodeProcess(process.hProcess, &exitCode) && exitCode == 1)
        settings->SetSectionString(L"Install", L"InstallURL", L"", 1, 0);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

// Runs on a worker thread. An unreadable version leaves that form field empty and does not hold
// back the upload.
void CMainDlg::UploadDumps() {
    if (!m_settings) return;
    wchar_t collector[1024] = {};
    if (FAILED(m_settings->GetSectionString(L"StartConfig", L"CrashCollector", collector, 1024, 1, 0))) return;
    collector[1023] = L'\0';
    DumpUploadForm form;
    wchar_t version[32] = {};
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (GetFileVersionString(self, version, 32)) form.version = version;
    form.programPath = self;
    UploadDumpFiles(collector, m_dumpFolder.empty() ? ProgramFolder() + L"DumpFile" : m_dumpFolder, form);
}
