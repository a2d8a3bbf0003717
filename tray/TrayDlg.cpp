/*
 * Runs the tray companion of a main program: a dialog that hides itself when it is first painted
 * and from then on works by messages. OnInitDialog has to come first, because it fetches the
 * language and settings services and reads the caption and file name by which the main program is
 * later found and started. Icon clicks and menu commands arrive in WindowProc, which opens the
 * main program, asks it to exit or closes the tray. The derived dialog adds a window caption and a
 * one-shot timer that may start a second program and then ends the tray.
 */
#include "TrayDlg.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "framework/ModuleDir.h"
#include "framework/QuenlorGuid.h"
#include "framework/StrelGuids.h"
#include "framework/Translate.h"
#include "resource.h"

const wchar_t* const kDefaultMainAppWindowCaption = L"Korvadin Data Recovery";
const wchar_t* const kDefaultMainAppExeName = L"Dovrane.exe";
const wchar_t* const kDefaultTrayAppWindowCaption = L"Korvadin Recovery Tray";
const wchar_t* const kDefaultMainAppMutexName = L"SM-0D158561-03BE-406f-B497-93388939ED86";

namespace {

const int kSettingChars = 260;
const wchar_t* const kTranslationSection = L"ControlApp";

bool IsVistaOrLater() {
    OSVERSIONINFOW info;
    ZeroMemory(&info, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    // Vista reports major version 6 and XP reports 5, so anything above 5 has the elevation
    // prompt. A failed query counts as an older system.
    return ::GetVersionExW(&info) && info.dwMajorVersion > 5;
}

}  // namespace

bool LaunchProcess(const std::wstring& path, const std::wstring& arguments, bool elevate) {
    if (elevate && IsVistaOrLater()) {
        SHELLEXECUTEINFOW info;
        ZeroMemory(&info, sizeof info);
        info.cbSize = sizeof info;
        info.lpVerb = L"runas";
        info.lpFile = path.c_str();
        info.lpParameters = arguments.c_str();
        info.nShow = SW_SHOWNORMAL;
        // A user who declines the elevation prompt makes this call fail, so the caller gets false
        // just as for a missing file.
        return ::ShellExecuteExW(&info) != FALSE;
    }
    // CreateProcessW may write into its command line, so it gets this local string and not a
    // constant. The quotes keep a path with spaces together as the first argument.
    std::wstring command = L"\"" + path + L"\" " + arguments;
    if (command.size() >= MAX_PATH) return false;
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    if (!::CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

// Falls back to the default for an empty name, "." or "..", and for any name with a slash,
// backslash or colon: "sub\a.exe" and "C:a.exe" both give Dovrane.exe, while "a.exe" is kept.
// StartMainApp relies on this when it appends the name to the tray's folder.
std::wstring SafeProgramFileName(const std::wstring& configured) {
    // The setting names a program beside the tray, never one elsewhere.
    if (configured.empty() || configured.find_first_of(L"\\/:") != std::wstring::npos || configured == L"." ||
        configured == L"..")
        return kDefaultMainAppExeName;
    return configured;
}

// The defaults set here stay in force when OnInitDialog finds no application or no settings
// service.
CTrayDlgBase::CTrayDlgBase(CStrelApplication* application)
    : wnd::CDialog(IDD_TRAY), m_application(application), m_mainCaption(kDefaultMainAppWindowCaption),
      m_mainExeName(kDefaultMainAppExeName) {}

CTrayDlgBase::~CTrayDlgBase() {}

// A null section reads a key outside any section. A missing service and an empty value both give
// the fallback, so callers can't tell an empty setting from an absent one.
std::wstring CTrayDlgBase::ReadSetting(LPCWSTR section, LPCWSTR key, LPCWSTR fallback) const {
    if (!m_settings) return fallback;
    wchar_t buffer[kSettingChars] = {};
    if (section) m_settings->GetSectionString(section, key, buffer, kSettingChars, 1, 0);
    else m_settings->GetString(key, buffer, kSettingChars, 0);
    buffer[kSettingChars - 1] = 0;
    return buffer[0] ? std::wstring(buffer) : std::wstring(fallback);
}

BOOL CTrayDlgBase::OnInitDialog() {
    // The tool window style keeps the dialog off the taskbar and out of the Alt+Tab list.
    DWORD ex = GetExStyle();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    m_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TRAY));
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));

    // Programs of another integrity level may still close the tray or change its language.
    typedef BOOL(WINAPI * FilterProc)(UINT, DWORD);
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    // Looked up at run time because systems before Vista lack this function, and a direct import
    // would keep the tray from loading there.
    FilterProc filter = user32 ? reinterpret_cast<FilterProc>(::GetProcAddress(user32, "ChangeWindowMessageFilter"))
                               : nullptr;
    if (filter) {
        filter(WM_TRAYCLOSE, 1 /* MSGFLT_ADD */);
        filter(WM_TRAYLANGUAGE, 1);
    }

    // FALSE tells a caller that no services were sought; both service pointers are then still
    // null, which the other methods check for.
    if (!m_application) return FALSE;
    IStrelSoftBus* bus = m_application->GetBus();
    QueryModuleInterface(bus, strel::MID_Tarrowin, strel::IID_ILanguageService, reinterpret_cast<void**>(&m_language));
    QueryModuleInterface(bus, strel::MID_Tarrowin, strel::IID_ISettingsServiceViews,
                         reinterpret_cast<void**>(&m_settings));
    if (!m_settings) return TRUE;
    m_mainCaption = ReadSetting(L"StartConfig", L"MainAppWindowCaption", kDefaultMainAppWindowCaption);
    m_mainExeName = SafeProgramFileName(ReadSetting(L"StartConfig", L"MainAppExeName", kDefaultMainAppExeName));
    return TRUE;
}

void CTrayDlgBase::TranslateText(std::wstring* text) const {
    if (!m_language) return;
    wchar_t buffer[ILanguageService::kMaxText];
    ::TranslateText(m_language, text->c_str(), kTranslationSection, buffer, ILanguageService::kMaxText);
    *text = buffer;
}

HWND CTrayDlgBase::FindMainWindow() const { return ::FindWindowW(nullptr, m_mainCaption.c_str()); }

// Returns false both when the main program already runs and when the start fails, so false alone
// is no sign of an error.
bool CTrayDlgBase::StartMainApp() {
    std::wstring folder = GetModuleDir(nullptr, true);
    std::wstring mutexName = ReadQuenlorGuid(m_mainExeName, std::wstring());
    if (mutexName.empty()) mutexName = kDefaultMainAppMutexName;
    // Opening, not creating: a main program starting this moment must find its name free.
    HANDLE probe = ::OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str());
    // Read before CloseHandle, which could change the last error.
    DWORD error = ::GetLastError();
    if (probe) {
        ::CloseHandle(probe);
        return false;
    }
    // Access denied means the mutex exists but this process may not open it, as when the main
    // program runs with higher rights. It counts as running.
    if (error == ERROR_ACCESS_DENIED) return false;
    std::wstring path = folder + m_mainExeName;
    if (path.size() >= MAX_PATH) return false;
    return LaunchProcess(path, L"-FromTray", true);
}

void CTrayDlgBase::OpenMainApp() {
    // The result isn't needed: a program that already runs is brought forward below, and one just
    // started may not have its window yet, in which case nothing more is done here.
    StartMainApp();
    HWND main = FindMainWindow();
    if (main) {
        ::ShowWindow(main, SW_SHOWNORMAL);
        typedef void(WINAPI * SwitchProc)(HWND, BOOL);
        HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
        SwitchProc switchTo =
            user32 ? reinterpret_cast<SwitchProc>(::GetProcAddress(user32, "SwitchToThisWindow")) : nullptr;
        if (switchTo) switchTo(main, TRUE);
    }
}

void CTrayDlgBase::ShowTrayMenu() {
    POINT cursor;
    ::GetCursorPos(&cursor);
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TRAYMENU));
    if (!menu) return;
    // A popup has to be tracked, not the menu bar that holds it. Destroying the bar at the end
    // destroys the popup with it.
    HMENU popup = ::GetSubMenu(menu, 0);
    std::wstring appName = ReadSetting(nullptr, L"AppName", L"");
    std::wstring open = L"Open", exit = L"Exit";
    TranslateText(&open);
    TranslateText(&exit);
    wchar_t text[kSettingChars * 2];
    // _snwprintf leaves out the terminator when the text is cut, so it may fill 519 of the 520
    // characters and the last one is set to zero by hand.
    _snwprintf(text, sizeof text / sizeof text[0] - 1, L"%ls %ls", open.c_str(), appName.c_str());
    text[sizeof text / sizeof text[0] - 1] = 0;
    ::ModifyMenuW(popup, ID_TRAY_OPEN, MF_BYCOMMAND | MF_STRING, ID_TRAY_OPEN, text);
    ::ModifyMenuW(popup, ID_TRAY_EXIT, MF_BYCOMMAND | MF_STRING, ID_TRAY_EXIT, exit.c_str());
    ::SetMenuDefaultItem(popup, 0, TRUE);
    // The chosen command is sent to this owner as WM_COMMAND. The dialog is made the foreground
    // window before tracking, since otherwise the menu would stay open when the user clicks
    // elsewhere.
    HWND owner = ::GetAncestor(m_hWnd, GA_ROOT);
    ::SetForegroundWindow(m_hWnd);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, owner, nullptr);
    ::DestroyMenu(menu);
}

LRESULT CTrayDlgBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TRAYNOTIFY:
            if (LOWORD(lParam) == WM_LBUTTONDBLCLK) OpenMainApp();
            else if (LOWORD(lParam) == WM_RBUTTONUP) ShowTrayMenu();
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == ID_TRAY_OPEN) {
                OpenMainApp();
                return 0;
            }
            if (LOWORD(wParam) == ID_TRAY_EXIT) {
                HWND main = FindMainWindow();
                // Posted and not sent, so the tray can close without waiting for the main program
                // to react.
                if (main) ::PostMessageW(main, WM_MAINAPPEXIT, 0, 1);
                DestroyWindow();
                return 0;
            }
            break;
        case WM_TRAYCLOSE:
            DestroyWindow();
            return 0;
        case WM_TRAYLANGUAGE:
            // A result of 1 tells the sender that the language was not changed; 0 means the
            // service was given the new one.
            if (!m_language || !m_settings) return 1;
            m_language->SetLanguage(static_cast<LANGID>(wParam));
            return 0;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>(m_icon);
        case WM_PAINT: {
            // BeginPaint and EndPaint mark the window as painted; without them WM_PAINT would keep
            // coming. Hiding it here removes the dialog as soon as it first shows.
            PAINTSTRUCT paint;
            ::BeginPaint(m_hWnd, &paint);
            ::EndPaint(m_hWnd, &paint);
            ShowWindow(SW_HIDE);
            return 0;
        }
        default:
            break;
    }
    return wnd::CDialog::WindowProc(message, wParam, lParam);
}

BOOL CTrayDlg::OnInitDialog() {
    // The base has to run first, because it fetches the settings that the caption and the timer
    // depend on. Its result is dropped, so the dialog starts even without services.
    BOOL result = CTrayDlgBase::OnInitDialog();
    m_caption = ReadSetting(L"StartConfig", L"TrayAppWindowCaption", kDefaultTrayAppWindowCaption);
    SetWindowText(m_caption);
    ArmPromotionTimer();
    (void)result;
    return TRUE;
}

void CTrayDlg::ArmPromotionTimer() {
    if (!m_settings) return;
    if (ReadSetting(L"Tessaly", L"IsPromotions", L"") != L"1") return;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Gives 30 to 129 minutes: a remainder of 0 makes 30 minutes, or 1,800,000 milliseconds, and
    // 99 makes 129.
    UINT minutes = static_cast<UINT>(std::rand() % 100 + 30);
    m_promotionArmed = ::SetTimer(m_hWnd, kPromotionTimer, minutes * 60u * 1000u, nullptr) != 0;
}

LRESULT CTrayDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only the timer this dialog armed starts the promotions program.
    if (message == WM_TIMER && wParam == kPromotionTimer && m_promotionArmed) {
        // Cleared and killed before the launch, so the timer acts once. The tray then closes
        // whether or not the program file exists.
        m_promotionArmed = false;
        ::KillTimer(m_hWnd, kPromotionTimer);
        std::wstring promotions = GetModuleDir(nullptr, true) + L"Brimault.exe";
        if (::GetFileAttributesW(promotions.c_str()) != INVALID_FILE_ATTRIBUTES) LaunchProcess(promotions, L"1", false);
        DestroyWindow();
        return 0;
    }
    return CTrayDlgBase::WindowProc(message, wParam, lParam);
}
