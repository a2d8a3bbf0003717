#pragma once
// The application object of the main program: a single instance, the crash-dump
// writer, and the module application that builds everything else.

#include <windows.h>

#include "ProductApp.h"
#include "wnd/App.h"

// The built-in name of the single-instance mutex.
extern const wchar_t* const kDefaultInstanceMutexName;

class CApp : public wnd::CApplication {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    CProductApp m_product;
    HANDLE m_mutex = nullptr;
};
