#pragma once
// The framework's trace: switched on by a plain file named "debug" beside the
// program, tested on every call, one line per call through OutputDebugStringW.

#include <windows.h>

#include <string>

bool IsDebugFilePresent();
// printf-style with the platform's wide conventions (%s takes a wide text).
void DebugTrace(LPCWSTR format, ...);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::wstring GuidToRegistryText(const GUID& id);
