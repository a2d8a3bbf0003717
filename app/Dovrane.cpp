// The main program's entry and its process-wide objects, built in this order
// before the entry and destroyed in reverse after it: GDI+ outlives everything.
#include <windows.h>

#include "shell/App.h"
#include "wnd/Image.h"

namespace {

wnd::GdiplusSession g_gdiplus;

}  // namespace

CApp theApp;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return wnd::RunApplication(theApp); }
