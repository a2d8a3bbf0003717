/*
 * Turns font descriptions and picture paths into GDI handles and keeps one handle for each key it
 * has already resolved. A font key packs its style into sixteen bits; on a miss GetCachedFont
 * unpacks it and has CreateSkinFont build the font. Both maps are function statics that own their
 * handles and drop no entry, so callers must not delete what they get.
 */
#include "skin/SkinCache.h"

#include <map>

#include "wnd/App.h"
#include "wnd/GdiObject.h"
#include "wnd/Image.h"
#include "wnd/Wnd.h"

namespace nsSkin {

SkinFontKey::SkinFontKey(int weight, bool underline, bool italic, int pointSize, std::wstring faceName)
    : face(std::move(faceName)) {
    // Bold 9 point underlined packs as 0x900 | 0x70 | 2 = 0x972. The cast below keeps sixteen
    // bits, so point sizes up to 255 fit.
    uint32_t style = (static_cast<uint32_t>(pointSize) << 8) | ((static_cast<uint32_t>(weight / 100) * 16) & 0xFF) |
                     (underline ? 2u : 0u) | (italic ? 1u : 0u);
    packed = static_cast<uint16_t>(style);
}

bool operator<(const SkinFontKey& a, const SkinFontKey& b) {
    if (a.packed != b.packed) return a.packed < b.packed;
    // Faces compare without case, so "Arial" and "arial" share one cache entry.
    return ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.face.c_str(), static_cast<int>(a.face.size()),
                            b.face.c_str(), static_cast<int>(b.face.size())) == CSTR_LESS_THAN;
}

HFONT CreateSkinFont(int weight, bool underline, bool italic, int pointSize, const std::wstring& face) {
    LOGFONTW font = {};
    wnd::CApplication* app = wnd::CApplication::Current();
    wnd::CWnd* main = app ? app->m_pMainWnd : nullptr;
    if (main && main->IsWindow()) {
        if (HFONT current = main->GetFont()) ::GetObjectW(current, sizeof font, &font);
    } else {
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    }
    font.lfWeight = weight;
    font.lfItalic = italic ? 1 : 0;
    font.lfUnderline = underline ? 1 : 0;
    HDC screen = ::GetDC(::GetDesktopWindow());
    // A negative height asks for character height without internal leading: 9 points at 96 dpi
    // give -12.
    font.lfHeight = -::MulDiv(pointSize, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(::GetDesktopWindow(), screen);
    if (!face.empty()) {
        // Longer faces are cut to what the field holds.
        size_t length = face.size() < LF_FACESIZE - 1 ? face.size() : LF_FACESIZE - 1;
        face.copy(font.lfFaceName, length);
        font.lfFaceName[length] = L'\0';
    }
    return ::CreateFontIndirectW(&font);
}

HFONT GetCachedFont(const SkinFontKey& key) {
    // Below 256 the point size byte is zero, whatever the weight and style bits say.
    if (key.packed < 256) return nullptr;
    static std::map<SkinFontKey, wnd::CFont> cache;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    HFONT font = CreateSkinFont(key.Weight(), key.Underline(), key.Italic(), key.PointSize(), key.face);
    cache.emplace(key, wnd::CFont(font));
    return font;
}

HBITMAP GetCachedBitmap(const std::wstring& path) {
    static std::map<std::wstring, wnd::CBitmap> cache;
    auto it = cache.find(path);
    if (it != cache.end()) return it->second;
    HBITMAP bitmap = wnd::LoadImageFile(path);
    if (bitmap) cache.emplace(path, wnd::CBitmap(bitmap));
    return bitmap;
}

}  // namespace nsSkin
