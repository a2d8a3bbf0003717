// The main program's entry and its process-wide objects, built in this order
// before the entry and destroyed in reverse after it: GDI+ outlives everything.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "shell/App.h"

namespace {

class GdiplusSession {
public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        m_ok = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        if (m_ok) Gdiplus::GdiplusShutdown(m_token);
    }

private:
    ULONG_PTR m_token = 0;
    bool m_ok = false;
};

GdiplusSession g_gdiplus;

}  // namespace

CApp theApp;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return wnd::RunApplication(theApp); }
