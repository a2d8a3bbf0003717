#pragma once

#include <windows.h>

#include <string>

// The module's full path (null: the program) cut after its last backslash, the
// backslash kept when asked; empty when the path holds no backslash.
std::wstring GetModuleDir(HMODULE module, bool keepTrailingBackslash);
