/*
 * Reads a found picture from the engine into memory, turns it into a GDI+ image and works out
 * where to draw it. ReadPictureBytes fills a buffer, LoadPictureMemory decodes bytes and hands
 * over an image together with the memory block behind it, and the Fit functions compute sizes and
 * places. BufferedPaintMessage lets a window draw through an off-screen bitmap.
 */
#include "results/FoundPicture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "wnd/Dc.h"
#include "wnd/GdiObject.h"
#include "wnd/Image.h"

namespace foundpicture {

// The buffer grows but does not shrink, so node->size and not buffer.size() tells the picture's
// length. A size of 1000 makes `wanted` 1024.
bool ReadPictureBytes(IRecover* engine, FileNode* node, std::vector<uint8_t>& buffer) {
    if (!engine || !node || node->size == 0 || node->size > kMaxPictureBytes) return false;
    // The engine reads whole sectors: a short last sector would be written past a
    // buffer of the file's exact size.
    const size_t wanted = static_cast<size_t>((node->size + 511) / 512 * 512);
    try {
        if (buffer.size() < wanted) buffer.resize(wanted);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    return engine->ReadFileData(node, 0, buffer.data(), static_cast<uint32_t>(wanted));
}

// On success the caller owns both results and must free *memory only after deleting the image,
// because GDI+ may go on reading from the stream over that block. On failure *memory is null.
Gdiplus::Image* LoadPictureMemory(const uint8_t* bytes, size_t size, HGLOBAL* memory) {
    *memory = nullptr;
    if (!bytes || size == 0 || !wnd::EnsureGdiplus()) return nullptr;
    HGLOBAL block = ::GlobalAlloc(GMEM_FIXED, size);
    if (!block) return nullptr;
    std::memcpy(static_cast<void*>(block), bytes, size);
    IStream* stream = nullptr;
    if (::CreateStreamOnHGlobal(block, FALSE, &stream) != S_OK || !stream) {
        ::GlobalFree(block);
        return nullptr;
    }
    Gdiplus::Image* picture = new Gdiplus::Image(stream, FALSE);
    stream->Release();
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok || picture->GetHeight() == 0 || picture->GetWidth() == 0) {
        delete picture;
        ::GlobalFree(block);
        return nullptr;
    }
    *memory = block;
    return picture;
}

SIZE FitThumbnail(int width, int height, int boxWidth, int boxHeight) {
    if (width <= 0 || height <= 0) return SIZE{0, 0};
    boxWidth = std::max(boxWidth, 1);
    boxHeight = std::max(boxHeight, 1);
    // A 400 by 300 picture in a 100 by 100 box compares 30000 < 40000, so the width becomes 100
    // and the height 75.
    SIZE fit;
    // Compared as height * boxWidth < boxHeight * width: no division, no rounding.
    if (static_cast<int64_t>(height) * boxWidth < static_cast<int64_t>(boxHeight) * width) {
        fit.cx = boxWidth;
        fit.cy = static_cast<LONG>(static_cast<int64_t>(boxWidth) * height / width);
    } else {
        fit.cy = boxHeight;
        fit.cx = static_cast<LONG>(static_cast<int64_t>(boxHeight) * width / height);
    }
    // A very flat picture, 1000 by 2 in that box, would otherwise get height 0.
    fit.cx = std::max<LONG>(fit.cx, 1);
    fit.cy = std::max<LONG>(fit.cy, 1);
    return fit;
}

RECT FitPreview(int width, int height, int clientWidth, int clientHeight) {
    SIZE size{width, height};
    // A picture that already fits keeps its size and is only centred.
    if (width > clientWidth || height > clientHeight) size = FitThumbnail(width, height, clientWidth, clientHeight);
    const LONG left = (clientWidth - size.cx) / 2, top = (clientHeight - size.cy) / 2;
    return RECT{left, top, left + size.cx, top + size.cy};
}

bool BufferedPaintMessage(HWND window, UINT message, WPARAM wParam, int width, int height,
                          const std::function<void(HDC)>& paint) {
    if (message == WM_ERASEBKGND) return true;
    if (message != WM_PAINT && message != WM_PRINTCLIENT) return false;
    auto draw = [&](HDC target) {
        const int w = std::max(1, width), h = std::max(1, height);
        wnd::CMemoryDC dc(target);
        wnd::CBitmap canvas(::CreateCompatibleBitmap(target, w, h));
        wnd::CSelectObject select(dc, canvas);
        // The canvas is not cleared beforehand, so `paint` has to cover all of it.
        paint(dc);
        ::BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    };
    if (message == WM_PRINTCLIENT) {
        draw(reinterpret_cast<HDC>(wParam));
    } else {
        wnd::CPaintDC dc(window);
        draw(dc);
    }
    return true;
}

}  // namespace foundpicture
