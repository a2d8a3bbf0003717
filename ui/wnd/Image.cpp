/*
 * Loads picture files into GDI bitmaps and writes bitmaps as PNG files, both through GDI+. The two
 * functions first call EnsureGdiplus, which holds the one shared session, and give up when it did
 * not start. Loading lets GDI+ decode straight into the memory of a DIB section, so the returned
 * bitmap no longer depends on the GDI+ picture.
 */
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
    // Shutdown must pair with a successful startup, as only that yields a token.
    if (m_ok) Gdiplus::GdiplusShutdown(m_token);
}

bool EnsureGdiplus() {
    // Constructed once, on the first call; a failed start is remembered and not tried again.
    static GdiplusSession session;
    return session.Ok();
}

HBITMAP LoadImageFile(const std::wstring& path) {
    if (path.empty() || !EnsureGdiplus()) return nullptr;
    // Missing paths and directories are turned away before GDI+ tries to open them.
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(path.c_str(), FALSE));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok) return nullptr;
    const INT width = static_cast<INT>(picture->GetWidth()), height = static_cast<INT>(picture->GetHeight());
    if (width <= 0 || height <= 0) return nullptr;
    // Pictures without transparency become 24-bit, so no stray alpha byte takes part
    // in colour-key comparisons; the others keep premultiplied alpha for AlphaBlend.
    const bool alpha = Gdiplus::IsAlphaPixelFormat(picture->GetPixelFormat());
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts the first row at the top, which matches the positive stride given to
    // GDI+ below.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = alpha ? 32 : 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return nullptr;
    Gdiplus::BitmapData data = {};
    data.Width = static_cast<UINT>(width);
    data.Height = static_cast<UINT>(height);
    // DIB rows are padded to a multiple of 4 bytes, and GDI+ must use the same step. A width of 5
    // at 24 bits has 15 bytes of pixels: 15 + 3 = 18, rounded down to 16.
    data.Stride = ((width * info.bmiHeader.biBitCount / 8) + 3) & ~3;
    data.PixelFormat = alpha ? PixelFormat32bppPARGB : PixelFormat24bppRGB;
    data.Scan0 = bits;
    Gdiplus::Rect all(0, 0, width, height);
    // With ImageLockModeUserInputBuf GDI+ converts the pixels into the buffer at Scan0, here the
    // DIB section itself, instead of allocating its own.
    if (picture->LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, data.PixelFormat,
                          &data) != Gdiplus::Ok) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    // The lock was for reading, so nothing is written back to the picture and the DIB keeps its
    // pixels.
    picture->UnlockBits(&data);
    // The caller owns the bitmap and frees it with DeleteObject.
    return bitmap;
}

bool SavePng(HBITMAP bitmap, const std::wstring& path) {
    if (!bitmap || !EnsureGdiplus()) return false;
    Gdiplus::Bitmap picture(bitmap, nullptr);
    static const CLSID pngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    return picture.Save(path.c_str(), &pngEncoder, nullptr) == Gdiplus::Ok;
}

}  // namespace wnd
