/*
 * Reduces the platform, major and minor numbers from GetVersionExW to one small code, with 0 for a
 * failed call or an unknown platform.
 */
#include "skin/SkinSystem.h"

#include <windows.h>

namespace nsSkin {

int GetOsVersionCode() {
    OSVERSIONINFOW info = {};
    // GetVersionExW fails unless the size is filled in before the call.
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(&info)) return 0;
#pragma GCC diagnostic pop
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        return 1;
    case VER_PLATFORM_WIN32_WINDOWS:
        if (info.dwMajorVersion == 4 && info.dwMinorVersion == 10) return 3;
        if (info.dwMajorVersion == 4 && info.dwMinorVersion == 90) return 4;
        return 2;
    case VER_PLATFORM_WIN32_NT:
        if (info.dwMajorVersion == 4) return 6;
        // 5.0 gives 7, 5.1 gives 8 and 5.2 gives 5.
        if (info.dwMajorVersion == 5) return info.dwMinorVersion == 0 ? 7 : info.dwMinorVersion == 1 ? 8 : 5;
        if (info.dwMajorVersion == 6) return 9;
        return 5;
    default:
        return 0;
    }
}

}  // namespace nsSkin
