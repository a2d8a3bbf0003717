/*
 * Small helpers for pictures, monitors, folder choice and window placement. Only the picture cache
 * keeps state between calls; the others work on their arguments and system queries.
 */
#include "AppHelpers.h"

#include <objidl.h>
#include <shlobj.h>
#include <gdiplus.h>

#include <map>
#include <memory>

namespace {

struct PictureCache {
    std::map<std::wstring, std::unique_ptr<Gdiplus::Bitmap>> pictures;
};

PictureCache& Pictures() {
    static PictureCache cache;
    return cache;
}

}  // namespace

Gdiplus::Bitmap* LoadCachedBitmap(const std::wstring& path) {
    // Paths are compared as written, so two spellings of one file that differ in case load two
    // bitmaps.
    auto& pictures = Pictures().pictures;
    auto found = pictures.find(path);
    if (found != pictures.end()) return found->second.get();
    std::unique_ptr<Gdiplus::Bitmap> bitmap(new Gdiplus::Bitmap(path.c_str(), FALSE));
    if (!bitmap) return nullptr;
    // Taken before the move, which leaves the local pointer empty.
    Gdiplus::Bitmap* kept = bitmap.get();
    pictures.emplace(path, std::move(bitmap));
    return kept;
}

void MonitorArea::Update(HWND window) {
    HMONITOR nearest = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    // On failure both rectangles keep their earlier values.
    if (nearest && ::GetMonitorInfoW(nearest, &info)) {
        monitor = info.rcMonitor;
        work = info.rcWork;
    }
}

bool SelectFolder(HWND owner, UINT browseFlags, const std::wstring& title, std::wstring& path) {
    BROWSEINFOW browse = {};
    browse.hwndOwner = owner;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = browseFlags;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse);
    if (!chosen) return false;
    wchar_t folder[MAX_PATH] = {};
    BOOL ok = ::SHGetPathFromIDListW(chosen, folder);
    ::CoTaskMemFree(chosen);
    // An item without a file system path ends here, leaving the caller's path untouched, as
    // cancelling does.
    if (!ok) return false;
    path = folder;
    return true;
}

void CentreWindowOver(HWND window, HWND over) {
    if (!window || !over) return;
    RECT area = {}, own = {};
    if (!::GetWindowRect(over, &area) || !::GetWindowRect(window, &own)) return;
    // A 300 wide window over an area from 100 to 900 gets left = 100 + (800 - 300) / 2 = 350. A
    // wider one gets a negative offset and overhangs both sides.
    const int width = own.right - own.left, height = own.bottom - own.top;
    ::SetWindowPos(window, nullptr, area.left + ((area.right - area.left) - width) / 2,
                   area.top + ((area.bottom - area.top) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
