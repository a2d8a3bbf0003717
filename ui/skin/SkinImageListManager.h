#pragma once
// One large image of the skin with named rectangles in it ([SKININFO] "ImageList"
// and [IMAGELISTINFO] of the skin folder's "skin.ini").

#include <windows.h>

#include <string>
#include <vector>

#include "wnd/GdiObject.h"

namespace nsSkin {

class CSkinImageListManager {
public:
    virtual ~CSkinImageListManager() = default;

    // `path` is the skin folder or a file in it. Always returns 1.
    int SetSkinPath(const std::wstring& path);
    void LoadImageLists();
    // The named rectangle (zero when there is none) and, in every case, the image.
    HBITMAP GetImageRect(const std::wstring& name, RECT& rect) const;
    // A new bitmap holding the named rectangle; null when there is none. The caller owns it.
    HBITMAP GetBitmap(const std::wstring& name) const;

    const std::wstring& SkinFolder() const { return m_folder; }
    size_t Count() const { return m_names.size(); }

private:
    int Find(const std::wstring& name) const;
    std::wstring m_folder;
    std::vector<std::wstring> m_names;
    std::vector<RECT> m_rects;
    wnd::CBitmap m_image;
};

CSkinImageListManager& ImageListManager();

}  // namespace nsSkin
