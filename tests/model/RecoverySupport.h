#pragma once
// Scratch folders and whole-file reads by wide path for the recovery tests.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace recoverytest {

// A folder of this process under the temporary folder, with a trailing '\'.
inline std::wstring ScratchFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"varnis_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + name;
    ::CreateDirectoryW(path.c_str(), nullptr);
    return path + L"\\";
}

inline std::vector<uint8_t> ReadFileW(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    uint8_t buffer[65536];
    DWORD n = 0;
    while (::ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n) bytes.insert(bytes.end(), buffer, buffer + n);
    ::CloseHandle(f);
    return bytes;
}

}  // namespace recoverytest
