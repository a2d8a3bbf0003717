// The companion program: a single instance on the Windows versions it supports,
// its modules, and the hidden dialog run modally until it ends.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "OsVersion.h"
#include "TrayDlg.h"
#include "framework/ModuleDir.h"
#include "framework/QuenlorGuid.h"
#include "framework/StrelGuids.h"
#include "wnd/App.h"

namespace {

// Used when ReadQuenlorGuid gives an empty name. Instances exclude each other only if they arrive
// at the same name.
const wchar_t* const kDefaultTrayMutexName = L"SM-97888B68-9998-43fb-934E-BA2B725AF4EB";

class CGilvasTrayModule : public CStrelApplication {
public:
    bool LoadModules(IStrelSoftBus* bus) override {
        // The file names are appended without a separator, so the folder must already end in one.
        std::wstring folder = GetModuleDir(nullptr, true);
        if (!LoadModuleLibrary(bus, strel::MID_Tessaly, (folder + L"Tessaly.dll").c_str())) return false;
        if (!LoadModuleLibrary(bus, strel::MID_Tarrowin, (folder + L"Tarrowin.dll").c_str())) return false;
        // Asked for only after Tarrowin is loaded, since the service is requested from that
        // module. A missing service is tolerated and loading still succeeds.
        ISettingsService* settings = nullptr;
        QueryModuleInterface(bus, strel::MID_Tarrowin, strel::IID_ISettingsService, reinterpret_cast<void**>(&settings));
        if (settings) settings->SetKeyInt(L"AutoUpdate", 0, 0);
        return true;
    }
};

class CTrayApp : public wnd::CApplication {
public:
    BOOL InitInstance() override {
        if (!IsSupportedOSVersionClass(GetOSVersionClass())) return FALSE;
        std::wstring name = ReadQuenlorGuid(std::wstring(), std::wstring());
        if (name.empty()) name = kDefaultTrayMutexName;
        m_mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
        // Read at once, before another call can replace the code. ERROR_ALREADY_EXISTS comes with
        // a valid handle, so the handle alone cannot show that another instance runs.
        DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) return FALSE;
        INITCOMMONCONTROLSEX controls = {sizeof controls, 0xFF};
        ::InitCommonControlsEx(&controls);
        m_module.Init();
        CTrayDlg dialog(&m_module);
        m_pMainWnd = &dialog;
        dialog.DoModal();
        // The dialog is a local object, so the pointer must be cleared before it goes out of
        // scope.
        m_pMainWnd = nullptr;
        // The modal dialog has already run for the program's whole life, so FALSE is returned here
        // too and no main loop follows.
        return FALSE;
    }

    int ExitInstance() override {
        m_module.Uninit();
        // The handle is null if the mutex could not be created or start-up ended before that
        // point.
        if (m_mutex) {
            ::ReleaseMutex(m_mutex);
            ::CloseHandle(m_mutex);
            m_mutex = nullptr;
        }
        return wnd::CApplication::ExitInstance();
    }

private:
    HANDLE m_mutex = nullptr;
    CGilvasTrayModule m_module;
};

// Global, so the application object is constructed before wWinMain passes it to RunApplication.
CTrayApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return wnd::RunApplication(theApp); }
