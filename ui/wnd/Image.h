#pragma once
// Pictures through GDI+ (started on first use, for the life of the process).

#include <windows.h>

#include <string>

namespace wnd {

// One GDI+ session for the object's life; sessions nest.
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool Ok() const { return m_ok; }

private:
    ULONG_PTR m_token = 0;
    bool m_ok = false;
};

// The process-wide session, started on first use; false when GDI+ cannot start.
bool EnsureGdiplus();

// A bitmap of the picture file (any format GDI+ reads); null when it cannot be read.
HBITMAP LoadImageFile(const std::wstring& path);
// Writes a bitmap as a PNG file.
bool SavePng(HBITMAP bitmap, const std::wstring& path);

}  // namespace wnd
