/*
 * Keeps the process-wide pointer to the application object and takes that object from InitInstance
 * through the message loop to ExitInstance.
 */
#include "App.h"

#include "Guard.h"
#include "MessageLoop.h"

namespace wnd {

namespace {
CApplication* g_current = nullptr;
}

CApplication::CApplication() { g_current = this; }

CApplication::~CApplication() {
    // A newer object may have taken over the pointer, and it must not lose it here.
    if (g_current == this) g_current = nullptr;
}

CApplication* CApplication::Current() { return g_current; }

int CApplication::Run() {
    MSG msg = {};
    while (PumpMessage(msg)) {
    }
    // After WM_QUIT, wParam holds the code given to PostQuitMessage.
    m_exitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

int RunApplication(CApplication& app) {
    if (!Guarded("InitInstance", FALSE, [&] { return app.InitInstance(); }))
        return Guarded("ExitInstance", 1, [&] { return app.ExitInstance(); });
    return Guarded("Run", 1, [&] { return app.Run(); });
}

}  // namespace wnd
