#include "App.h"

#include <commctrl.h>
#include <ole2.h>

#include "CrashDump.h"
#include "SkinScrollBar.h"
#include "framework/QuenlorGuid.h"

const wchar_t* const kDefaultInstanceMutexName = L"SM-0D158561-03BE-406f-B497-93388939ED86";

BOOL CApp::InitInstance() {
    std::wstring name = ReadQuenlorGuid(std::wstring(), std::wstring());
    if (name.empty()) name = kDefaultInstanceMutexName;
    m_mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    DWORD error = ::GetLastError();
    // Another instance runs: end without a window and leave it alone.
    if (!m_mutex || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) return FALSE;

    INITCOMMONCONTROLSEX controls = {8, 0xFF};
    ::InitCommonControlsEx(&controls);
    ::OleInitialize(nullptr);

    InstallCrashDumpWriter(true);
    SkinSB_InitializeApp();

    return SUCCEEDED(m_product.Init()) ? TRUE : FALSE;
}

int CApp::ExitInstance() {
    SkinSB_UninitializeApp();
    // Only forgotten: the mutex stays until the process ends, so no second
    // instance starts while this one shuts down.
    if (m_mutex) ::ReleaseMutex(m_mutex);
    m_mutex = nullptr;
    m_product.Uninit();
    return wnd::CApplication::ExitInstance();
}
