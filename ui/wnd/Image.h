#pragma once
// Pictures through GDI+ (started on first use, for the life of the process).

#include <windows.h>

#include <string>

namespace wnd {

// A bitmap of the picture file (any format GDI+ reads); null when it cannot be read.
HBITMAP LoadImageFile(const std::wstring& path);
// Writes a bitmap as a PNG file.
bool SavePng(HBITMAP bitmap, const std::wstring& path);

}  // namespace wnd
