#pragma once
// The Windows version class the companion program runs on: 2 XP, 3 Server 2003
// and XP x64, 4 Vista, 6 Windows 7, 7 Windows 8 (workstations); 0, 1, 5 and 8
// are the versions it does not run on.

#include <windows.h>

int ClassifyOSVersion(bool known, DWORD major, DWORD minor, BYTE productType);
int GetOSVersionClass();
// Only XP, 2003, Vista, 7 and 8 workstations.
bool IsSupportedOSVersionClass(int versionClass);
