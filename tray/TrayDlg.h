#pragma once
// The companion program's hidden dialog: the notification-area callback, its
// popup menu, and the start or activation of the main program.

#include <windows.h>

#include <string>

#include "framework/OutsideServices.h"
#include "framework/StrelSoftBus.h"
#include "wnd/Dialog.h"

enum : UINT {
    WM_TRAYNOTIFY = WM_USER + 1,      // 1025: from the notification-area icon; LOWORD(lParam) the mouse message
    WM_MAINAPPEXIT = WM_USER + 100,   // 1124: to the main window (wParam 0, lParam 1)
    WM_TRAYCLOSE = WM_USER + 200,     // 1224: any program to the tray
    WM_TRAYLANGUAGE = WM_USER + 201,  // 1225: any program to the tray; wParam the new language
};

extern const wchar_t* const kDefaultMainAppWindowCaption;
extern const wchar_t* const kDefaultMainAppExeName;
extern const wchar_t* const kDefaultTrayAppWindowCaption;
extern const wchar_t* const kDefaultMainAppMutexName;

// Starts a program: through the shell with "runas" on Vista and later when asked
// to elevate, else with CreateProcess and a quoted path. True when it started.
bool LaunchProcess(const std::wstring& path, const std::wstring& arguments, bool elevate);
// The main program's file name as the settings give it, when it is a bare file
// name (no folder, no drive, no parent reference); the default otherwise.
std::wstring SafeProgramFileName(const std::wstring& configured);

class CTrayDlgBase : public wnd::CDialog {
public:
    explicit CTrayDlgBase(CStrelApplication* application);
    ~CTrayDlgBase() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Starts the main program unless it runs; true when a start succeeded.
    bool StartMainApp();
    void ShowTrayMenu();
    // In place, through the language service (section "ControlApp").
    void TranslateText(std::wstring* text) const;
    HWND FindMainWindow() const;

protected:
    std::wstring ReadSetting(LPCWSTR section, LPCWSTR key, LPCWSTR fallback) const;
    void OpenMainApp();

    HICON m_icon = nullptr;
    CStrelApplication* m_application;
    ILanguageService* m_language = nullptr;
    ISettingsService* m_settings = nullptr;
    std::wstring m_mainCaption;
    std::wstring m_mainExeName;
};

class CTrayDlg : public CTrayDlgBase {
public:
    explicit CTrayDlg(CStrelApplication* application) : CTrayDlgBase(application) {}

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ArmPromotionTimer();

    static const UINT_PTR kPromotionTimer = 1;

private:
    std::wstring m_caption;
    bool m_promotionArmed = false;
};
