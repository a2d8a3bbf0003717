/*
 * Remembers the library's module handle at process attach, so that StandInLibrary can return it
 * later.
 */
#include "StandInLibrary.h"

namespace {
HMODULE g_library = nullptr;
}

HMODULE StandInLibrary() { return g_library; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_library = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
