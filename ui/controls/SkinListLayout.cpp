/*
 * Splits a skin's comma-separated layout text into trimmed tokens and fills a ListLayout from
 * their fixed positions; whatever follows the column widths is kept as lower-cased attributes.
 * Those attributes are searched by key or key prefix, and a colour found that way goes through the
 * same token and number readers. No state is kept between calls, and a missing or malformed colour
 * leaves the caller's value alone.
 */
#include "SkinListLayout.h"

#include <cwctype>

namespace controls {

namespace {

std::wstring Trim(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::iswspace(text[first])) ++first;
    while (last > first && std::iswspace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// An empty field still yields a token, so later positions hold: "a,,b" gives three. Even an empty
// text gives one, which is why ParseListLayout can read tokens[0] unchecked.
std::vector<std::wstring> Tokens(const wchar_t* text) {
    std::vector<std::wstring> tokens;
    std::wstring current;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L',') {
            tokens.push_back(Trim(current));
            current.clear();
        } else {
            current += *p;
        }
    }
    tokens.push_back(Trim(current));
    return tokens;
}

// A whole decimal number, or false; the value is clamped so that no digit run overflows.
bool Number(const std::wstring& text, long* value) {
    if (text.empty()) return false;
    size_t i = 0;
    bool negative = text[0] == L'-';
    if (negative || text[0] == L'+') i = 1;
    if (i == text.size()) return false;
    long long result = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        // Digits stop adding up once the limit is reached but are still checked: "99999999999"
        // stays at 9999999999 and is then clamped to 2147483647.
        if (result < 0x7FFFFFFF) result = result * 10 + (text[i] - L'0');
    }
    if (result > 0x7FFFFFFF) result = 0x7FFFFFFF;
    *value = static_cast<long>(negative ? -result : result);
    return true;
}

// Writes the colour only after three numbers were read; each keeps its low 8 bits, so 300 becomes
// 44.
bool Colour(const std::vector<std::wstring>& tokens, size_t first, COLORREF* colour) {
    long rgb[3];
    for (size_t i = 0; i < 3; ++i)
        if (first + i >= tokens.size() || !Number(tokens[first + i], &rgb[i])) return false;
    *colour = RGB(rgb[0] & 0xFF, rgb[1] & 0xFF, rgb[2] & 0xFF);
    return true;
}

}  // namespace

ListLayout ParseListLayout(const wchar_t* text, const ListColumn* columns, int count) {
    ListLayout result;
    std::vector<std::wstring> tokens = Tokens(text ? text : L"");
    long number = 0;
    if (Number(tokens[0], &number)) {
        result.hasHeaderFormat = true;
        result.headerFormat = static_cast<UINT>(number);
    }
    for (size_t i = 0; i < 3 && 1 + i < tokens.size(); ++i) result.headerImages[i] = tokens[1 + i];
    result.hasHeaderText = Colour(tokens, 4, &result.headerText);
    result.hasOddRow = Colour(tokens, 7, &result.oddRow);
    result.hasEvenRow = Colour(tokens, 10, &result.evenRow);
    result.hasItemText = Colour(tokens, 13, &result.itemText);
    // Token 0 is the header format, 1 to 3 the images, 4 to 15 four colours of three numbers. With
    // 3 columns the widths take 16 to 18 and the attributes start at 19.
    const size_t firstWidth = 16;
    for (int i = 0; columns && i < count; ++i) {
        size_t at = firstWidth + static_cast<size_t>(i);
        long width = 0;
        bool given = at < tokens.size() && Number(tokens[at], &width) && width != 0;
        result.widths.push_back(given ? static_cast<int>(width) : columns[i].width);
    }
    size_t firstAttribute = firstWidth + static_cast<size_t>(count > 0 ? count : 0);
    for (size_t i = firstAttribute; i < tokens.size(); ++i)
        if (!tokens[i].empty()) result.attributes.push_back(Lower(tokens[i]));
    return result;
}

std::wstring GetAttribute(const std::vector<std::wstring>& attributes, const wchar_t* key, bool dotsToCommas) {
    std::wstring wanted = Lower(key ? key : L"");
    // An empty key would otherwise count as the beginning of the first attribute.
    if (wanted.empty()) return std::wstring();
    for (const std::wstring& attribute : attributes) {
        if (attribute == wanted) return wanted;
        if (attribute.compare(0, wanted.size(), wanted) == 0) {
            std::wstring rest = attribute.substr(wanted.size());
            if (dotsToCommas)
                for (wchar_t& c : rest)
                    if (c == L'.') c = L',';
            return rest;
        }
    }
    return std::wstring();
}

bool ParseColour(const std::wstring& text, COLORREF* colour) {
    std::vector<std::wstring> parts = Tokens(text.c_str());
    return parts.size() == 3 && Colour(parts, 0, colour);
}

}  // namespace controls
