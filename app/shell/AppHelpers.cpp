#include "AppHelpers.h"

#include <objidl.h>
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
    auto& pictures = Pictures().pictures;
    auto found = pictures.find(path);
    if (found != pictures.end()) return found->second.get();
    std::unique_ptr<Gdiplus::Bitmap> bitmap(new Gdiplus::Bitmap(path.c_str(), FALSE));
    if (!bitmap) return nullptr;
    Gdiplus::Bitmap* kept = bitmap.get();
    pictures.emplace(path, std::move(bitmap));
    return kept;
}

void MonitorArea::Update(HWND window) {
    HMONITOR nearest = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (nearest && ::GetMonitorInfoW(nearest, &info)) {
        monitor = info.rcMonitor;
        work = info.rcWork;
    }
}
