/*
 * Reads the numbered text styles of a skin file into entries and finds them again by name. Parse
 * fills an entry but leaves its font null; FindFont asks the font cache for it on each hit, by the
 * key Parse built. The one shared manager owns the entries it hands out.
 */
#include "skin/SkinFontManager.h"

#include "skin/SkinIniFile.h"
#include "skin/SkinText.h"

namespace nsSkin {

CSkinFontManager& FontManager() {
    static CSkinFontManager manager;
    return manager;
}

namespace {

RECT AbsoluteRect(std::wstring& rest) {
    RECT r;
    r.left = SkinDecimal(NextSkinToken(rest));
    r.top = SkinDecimal(NextSkinToken(rest));
    r.right = SkinDecimal(NextSkinToken(rest));
    r.bottom = SkinDecimal(NextSkinToken(rest));
    return r;
}

}  // namespace

// The order of the reads is the file format, since each one takes its token off the front of
// `rest`. Of the 37 tokens 22 are read singly, which leaves three for each of the five colours.
std::unique_ptr<SkinFontEntry> SkinFontEntry::Parse(std::wstring rest) {
    auto entry = std::make_unique<SkinFontEntry>();
    std::wstring name = NextSkinToken(rest);
    // The array has 260 places, so at most 259 characters are kept and the last place holds the
    // terminator.
    size_t length = name.size() < 259 ? name.size() : 259;
    name.copy(entry->name, length);
    entry->name[length] = L'\0';
    int pointSize = SkinDecimal(NextSkinToken(rest));
    int weight = SkinDecimal(NextSkinToken(rest));
    std::wstring face = NextSkinToken(rest);
    bool underline = SkinDecimal(NextSkinToken(rest)) != 0;
    bool italic = SkinDecimal(NextSkinToken(rest)) != 0;
    entry->format = static_cast<UINT>(SkinDecimal(NextSkinToken(rest)));
    entry->shadow = SkinDecimal(NextSkinToken(rest)) != 0;
    entry->shadowColor = ParseSkinColor(rest);
    entry->shadowOffsetX = SkinDecimal(NextSkinToken(rest));
    entry->shadowOffsetY = SkinDecimal(NextSkinToken(rest));
    entry->margins = AbsoluteRect(rest);
    entry->normalColor = ParseSkinColor(rest);
    entry->hoverColor = ParseSkinColor(rest);
    entry->downColor = ParseSkinColor(rest);
    entry->disabledColor = ParseSkinColor(rest);
    entry->hoverOffsets = AbsoluteRect(rest);
    entry->downOffsets = AbsoluteRect(rest);
    entry->key = SkinFontKey(weight, underline, italic, pointSize, face);
    return entry;
}

bool CSkinFontManager::LoadFonts(const std::wstring& path) {
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    // This destroys the old entries, so pointers got from FindFont before a reload must not be
    // used after it.
    m_entries.clear();
    CSkinIniFile ini(path);
    for (SkinListEntry& entry : ReadListToFirstGap(ini, L"FONTSINFO")) m_entries.push_back(SkinFontEntry::Parse(entry.value));
    return true;
}

SkinFontEntry* CSkinFontManager::FindFont(const std::wstring& name) {
    for (auto& entry : m_entries) {
        if (name == entry->name) {
            entry->font = GetCachedFont(entry->key);
            return entry.get();
        }
    }
    return nullptr;
}

}  // namespace nsSkin
