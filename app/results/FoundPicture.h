#pragma once
// Pictures among the found files: their bytes read through the engine into a
// reused buffer and decoded by GDI+, and the arithmetic that fits them into a box.
// The thumbnail grid and the preview page share these.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "varnis/IRecover.h"

namespace foundpicture {

// Larger files are never read for a picture.
const uint64_t kMaxPictureBytes = 5u * 1024 * 1024;

// The file's bytes in `buffer` (grown in whole sectors, cleared, reused); false
// without an engine or node, for 0 bytes or more than the limit, a failed
// allocation or a failed read.
bool ReadPictureBytes(IRecover* engine, FileNode* node, std::vector<uint8_t>& buffer);

// A picture loaded by GDI+ from a copy of `size` bytes in a fixed global memory
// block, which the picture reads from as long as it lives: the caller frees the
// block (*memory) after the picture. Null, with nothing left to free, when the
// bytes are no picture or one of height 0.
Gdiplus::Image* LoadPictureMemory(const uint8_t* bytes, size_t size, HGLOBAL* memory);

// The size of a picture fitted into a box keeping its aspect ratio: full box
// width when the picture is relatively wider than the box, else full box height;
// never smaller than 1 x 1; 0 x 0 for a picture without pixels.
SIZE FitThumbnail(int width, int height, int boxWidth, int boxHeight);

// Where the preview draws a picture in a client area: scaled down to fit when it
// is larger in either direction, else at its own size; centred.
RECT FitPreview(int width, int height, int clientWidth, int clientHeight);

// The panes' painting: WM_PAINT and WM_PRINTCLIENT draw through `paint` into a
// memory picture of the client size that is then copied at once; WM_ERASEBKGND
// erases nothing. False for other messages.
bool BufferedPaintMessage(HWND window, UINT message, WPARAM wParam, int width, int height,
                          const std::function<void(HDC)>& paint);

}  // namespace foundpicture
