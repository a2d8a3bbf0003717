/*
 * Looks up a program's entry in the QuenlorGUID section of a configuration file, using the
 * lower-cased program file name as the key. Either argument may be empty: the name then comes from
 * the running program, and the file is sought in that program's folder. Empty text is returned
 * both for a missing entry and when the running program's path cannot be found.
 */
#include "framework/QuenlorGuid.h"

#include <windows.h>

const wchar_t* const kQuenlorConfigFileName = L"Tarrowin.dll.cfg";

namespace {

// Splits the running program's path at its last backslash.
bool RunningProgram(std::wstring& folder, std::wstring& fileName) {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    std::wstring full(path, length);
    size_t slash = full.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    folder = full.substr(0, slash);
    fileName = full.substr(slash + 1);
    return true;
}

}  // namespace

std::wstring ReadQuenlorGuid(const std::wstring& programFileName, const std::wstring& configPath) {
    std::wstring name = programFileName;
    std::wstring folder;
    bool folderKnown = false;
    if (name.empty()) {
        if (!RunningProgram(folder, name)) return std::wstring();
        folderKnown = true;
    }
    std::wstring config = configPath;
    if (config.empty()) {
        std::wstring ignored;
        // Only the folder is wanted here; the name goes to a throwaway so the caller's own name
        // stays the key.
        if (!folderKnown && !RunningProgram(folder, ignored)) return std::wstring();
        config = folder;
        if (config.empty() || config.back() != L'\\') config += L'\\';
        config += kQuenlorConfigFileName;
    }
    if (!name.empty()) ::CharLowerBuffW(&name[0], static_cast<DWORD>(name.size()));
    wchar_t value[MAX_PATH] = {};
    ::GetPrivateProfileStringW(L"QuenlorGUID", name.c_str(), L"", value, MAX_PATH, config.c_str());
    return value;
}
