#pragma once
// Named text styles for button captions ([FONTSINFO]).

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "skin/SkinCache.h"

namespace nsSkin {

struct SkinFontEntry {
    wchar_t name[260] = {};
    UINT format = 0;
    int shadow = 0;
    COLORREF shadowColor = 0;
    int shadowOffsetX = 0, shadowOffsetY = 0;
    RECT margins = {};
    COLORREF normalColor = 0, hoverColor = 0, downColor = 0, disabledColor = 0;
    RECT hoverOffsets = {}, downOffsets = {};
    SkinFontKey key;
    HFONT font = nullptr;  // in the font cache; set by FindFont

    // One [FONTSINFO] value of 37 tokens.
    static std::unique_ptr<SkinFontEntry> Parse(std::wstring value);
};

class CSkinFontManager {
public:
    virtual ~CSkinFontManager() = default;
    // FALSE, with nothing changed, when the file does not exist.
    bool LoadFonts(const std::wstring& path);
    // The entry of exactly this name, its font looked up in the cache; null when there is none.
    SkinFontEntry* FindFont(const std::wstring& name);
    size_t Count() const { return m_entries.size(); }

private:
    std::vector<std::unique_ptr<SkinFontEntry>> m_entries;
};

CSkinFontManager& FontManager();

}  // namespace nsSkin
