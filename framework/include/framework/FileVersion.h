#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// The fixed file version of the file's version resource as "%d.%d.%d.%d" into
// `out` (at least 32 characters); false when there is none.
bool GetFileVersionString(const std::wstring& path, wchar_t* out, size_t capacity);
