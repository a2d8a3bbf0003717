#pragma once
// The application object: one per process, owns the main window pointer and the
// message loop of the user-interface thread.

#include <windows.h>

namespace wnd {

class CWnd;

class CApplication {
public:
    CApplication();
    virtual ~CApplication();
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    static CApplication* Current();

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return m_exitCode; }
    // The message loop until WM_QUIT; returns ExitInstance's result.
    virtual int Run();
    // Last chance for a message that no window pre-translated.
    virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }

    HINSTANCE m_hInstance = ::GetModuleHandleW(nullptr);
    CWnd* m_pMainWnd = nullptr;

protected:
    int m_exitCode = 0;
};

// InitInstance, then the loop when it succeeded; ExitInstance in every case.
int RunApplication(CApplication& app);

}  // namespace wnd
