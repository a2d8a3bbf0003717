#include "Image.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>

namespace wnd {

GdiplusSession::GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    m_ok = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
}

GdiplusSession::~GdiplusSession() {
    if (m_ok) Gdiplus::GdiplusShutdown(m_token);
}

namespace {

bool EnsureGdiplus() {
    static GdiplusSession session;
    return session.Ok();
}

}  // namespace

HBITMAP LoadImageFile(const std::wstring& path) {
    if (path.empty() || !EnsureGdiplus()) return nullptr;
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(path.c_str(), FALSE));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok) return nullptr;
    HBITMAP bitmap = nullptr;
    if (picture->GetHBITMAP(Gdiplus::Color(255, 0, 0, 0), &bitmap) != Gdiplus::Ok) return nullptr;
    return bitmap;
}

bool SavePng(HBITMAP bitmap, const std::wstring& path) {
    if (!bitmap || !EnsureGdiplus()) return false;
    Gdiplus::Bitmap picture(bitmap, nullptr);
    static const CLSID pngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    return picture.Save(path.c_str(), &pngEncoder, nullptr) == Gdiplus::Ok;
}

}  // namespace wnd
