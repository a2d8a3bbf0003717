#pragma once
// Process-wide helpers beside the application object.

#include <windows.h>

#include <string>

#include "framework/ModuleDir.h"

namespace Gdiplus {
class Bitmap;
}

// The bitmap of a picture file, loaded on first request and kept for the life of
// the process (a file that failed to load is kept as a failed bitmap). Callers
// never free it. User-interface thread only.
Gdiplus::Bitmap* LoadCachedBitmap(const std::wstring& path);

// The whole monitor and the work area of the monitor nearest to a window.
struct MonitorArea {
    RECT monitor = {};
    RECT work = {};
    void Update(HWND window);
    RECT GetWorkArea() const { return work; }
};

// The shell's folder chooser; false when cancelled.
bool SelectFolder(HWND owner, UINT browseFlags, const std::wstring& title, std::wstring& path);

// Moves `window` (size kept, z-order and activation untouched) so that it is
// centred over `over`'s window rectangle; nothing when either is null.
void CentreWindowOver(HWND window, HWND over);
