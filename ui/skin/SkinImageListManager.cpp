/*
 * Loads the skin's large image and the named rectangles in it, then serves them by name.
 * SetSkinPath settles the folder and calls LoadImageLists, which fills two parallel vectors: the
 * same index gives a name and its rectangle. Lookups go through Find, and callers get either the
 * shared image with a rectangle or a copy of that part.
 */
#include "skin/SkinImageListManager.h"

#include <shlwapi.h>

#include "skin/SkinBitmap.h"
#include "skin/SkinIniFile.h"
#include "skin/SkinText.h"
#include "wnd/Image.h"

namespace nsSkin {

namespace {

// PathAppendW works in a buffer of MAX_PATH; longer paths are joined by hand.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    std::wstring joined = folder;
    // Joins with a single backslash: "skin" and "\a.bmp" give "skin\a.bmp".
    if (joined.back() != L'\\') joined += L'\\';
    size_t start = 0;
    while (start < name.size() && name[start] == L'\\') ++start;
    return joined + name.substr(start);
}

}  // namespace

CSkinImageListManager& ImageListManager() {
    static CSkinImageListManager manager;
    return manager;
}

int CSkinImageListManager::SetSkinPath(const std::wstring& path) {
    m_folder = path;
    // Whatever is not an existing folder loses its last part, so "skins\blue\skin.ini" becomes
    // "skins\blue"; a bare file name leaves the folder empty.
    if (!::PathIsDirectoryW(path.c_str())) {
        size_t slash = m_folder.find_last_of(L"\\/");
        m_folder = slash == std::wstring::npos ? std::wstring() : m_folder.substr(0, slash);
    }
    m_names.clear();
    m_rects.clear();
    LoadImageLists();
    return 1;
}

void CSkinImageListManager::LoadImageLists() {
    CSkinIniFile ini(JoinPath(m_folder, L"skin.ini"));
    std::wstring imageName = ini.ReadString(L"SKININFO", L"ImageList");
    if (imageName.empty()) return;
    HBITMAP image = wnd::LoadImageFile(JoinPath(m_folder, imageName));
    // The image is checked before anything is replaced, so the lists in force are not cleared for
    // an image that fails to load.
    if (!image) return;
    m_image.Reset(image);
    m_names.clear();
    m_rects.clear();
    for (SkinListEntry& entry : ReadListToFirstGap(ini, L"IMAGELISTINFO")) {
        std::wstring rest = entry.value;
        std::wstring name = UpperSkinText(NextCommaToken(rest));
        int x = SkinDecimal(NextCommaToken(rest));
        int y = SkinDecimal(NextCommaToken(rest));
        int width = SkinDecimal(NextCommaToken(rest));
        int height = SkinDecimal(NextCommaToken(rest));
        m_names.push_back(std::move(name));
        // The file gives width and height, the RECT needs right and bottom: x 10 and width 50 give
        // right 60. The unsigned sum wraps on huge numbers, where a signed one would be undefined.
        m_rects.push_back(RECT{x, y, static_cast<LONG>(static_cast<unsigned>(x) + width),
                               static_cast<LONG>(static_cast<unsigned>(y) + height)});
    }
}

int CSkinImageListManager::Find(const std::wstring& name) const {
    // With duplicate names the first one listed wins.
    for (size_t i = 0; i < m_names.size(); ++i)
        if (SameSkinName(m_names[i], name)) return static_cast<int>(i);
    return -1;
}

HBITMAP CSkinImageListManager::GetImageRect(const std::wstring& name, RECT& rect) const {
    rect = RECT{};
    int i = Find(name);
    if (i >= 0) rect = m_rects[i];
    // The image stays the manager's own and must not be deleted by the caller, unlike the copy
    // from GetBitmap.
    return m_image;
}

HBITMAP CSkinImageListManager::GetBitmap(const std::wstring& name) const {
    int i = Find(name);
    if (i < 0) return nullptr;
    HBITMAP copy = nullptr;
    HDC screen = ::GetDC(nullptr);
    CopyBitmapRect(screen, &copy, m_image, &m_rects[i]);
    ::ReleaseDC(nullptr, screen);
    return copy;
}

}  // namespace nsSkin
