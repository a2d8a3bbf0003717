/*
 * Maps the Windows version to a small class number, with the system query kept apart from the
 * mapping so that the mapping can be tried with any values.
 */
#include "OsVersion.h"

int ClassifyOSVersion(bool known, DWORD major, DWORD minor, BYTE productType) {
    if (!known || major <= 4) return 0;
    if (major == 5) {
        switch (minor) {
            case 0: return 1;
            case 1: return 2;
            case 2: return 3;
            default: return 0;
        }
    }
    if (major == 6) {
        // Checked before the minor version, so a 6.1 server gives 5 and not the 6 of a 6.1
        // workstation.
        if (productType != VER_NT_WORKSTATION) return 5;
        switch (minor) {
            case 0: return 4;
            case 1: return 6;
            case 2: return 7;
            default: return 8;
        }
    }
    // Any major version above 6 counts as unknown, so 10 gives 0 and is not supported.
    return 0;
}

int GetOSVersionClass() {
    OSVERSIONINFOEXW info;
    ZeroMemory(&info, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    BOOL known = ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
    return ClassifyOSVersion(known != FALSE, info.dwMajorVersion, info.dwMinorVersion, info.wProductType);
}

bool IsSupportedOSVersionClass(int c) { return c == 2 || c == 3 || c == 4 || c == 6 || c == 7; }
