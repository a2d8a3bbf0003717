/*
 * Reads a file's fixed version resource and writes it as four dotted decimal numbers; on failure
 * the caller's buffer is left untouched.
 */
#include "framework/FileVersion.h"

#include <cstdio>
#include <vector>

bool GetFileVersionString(const std::wstring& path, wchar_t* out, size_t capacity) {
    // Four 16-bit parts need at most 4 * 5 digits, 3 dots and a terminator, 24 characters in all.
    if (!out || capacity < 32) return false;
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return false;
    std::vector<unsigned char> block(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return false;
    // This will point into block, so it is valid only while block lives.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    _snwprintf(out, capacity, L"%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
               HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    out[capacity - 1] = 0;
    return true;
}

