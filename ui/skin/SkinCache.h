#pragma once
// Process-wide caches of the skin: fonts by key and bitmaps by file path. What
// they hand out stays valid until the process ends.

#include <windows.h>

#include <cstdint>
#include <string>

namespace nsSkin {

// A face name and a packed style: point size << 8 | weight in hundreds (mod 16) << 4 |
// 2 underlined | 1 italic.
struct SkinFontKey {
    std::wstring face;
    uint16_t packed = 0;

    SkinFontKey() = default;
    SkinFontKey(int weight, bool underline, bool italic, int pointSize, std::wstring faceName);
    int PointSize() const { return packed >> 8; }
    int Weight() const { return ((packed >> 4) & 15) * 100; }
    bool Underline() const { return (packed & 2) != 0; }
    bool Italic() const { return (packed & 1) != 0; }
};
bool operator<(const SkinFontKey& a, const SkinFontKey& b);

// Null for a point size of 0 (the caller keeps the DC's font).
HFONT GetCachedFont(const SkinFontKey& key);
// A new font from the main window's font (else the stock GUI font) with these attributes.
HFONT CreateSkinFont(int weight, bool underline, bool italic, int pointSize, const std::wstring& face);

// The bitmap of the file at exactly this path; null (and nothing kept) when it does not load.
HBITMAP GetCachedBitmap(const std::wstring& path);

}  // namespace nsSkin
