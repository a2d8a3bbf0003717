/*
 * Finds the folder of a loaded module, or of the running program for a null handle; empty text
 * means failure.
 */
#include "framework/ModuleDir.h"

std::wstring GetModuleDir(HMODULE module, bool keepTrailingBackslash) {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    std::wstring full(path, length);
    size_t slash = full.rfind(L'\\');
    if (slash == std::wstring::npos) return std::wstring();
    return full.substr(0, keepTrailingBackslash ? slash + 1 : slash);
}
