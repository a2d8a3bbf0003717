/*
 * Splits skin description values into tokens and reads numbers, rectangles, colours, folders and
 * names from them. The token functions consume their argument: a call cuts the front token off and
 * leaves the remainder in place. ParseSkinRect and ParseSkinColor therefore read their fields by
 * repeated calls on the same string. Once the text is used up the tokens are empty, and
 * SkinDecimal reads those as 0.
 */
#include "skin/SkinText.h"

#include <climits>
#include <cstdint>
#include <cwctype>

namespace nsSkin {

std::wstring TrimSkinText(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::iswspace(text[first])) ++first;
    while (last > first && std::iswspace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

namespace {

// The text before `comma` (all of it when there is none); `rest` keeps what follows.
std::wstring TakeBefore(std::wstring& rest, size_t comma) {
    std::wstring token;
    if (comma == std::wstring::npos) {
        token.swap(rest);
    } else {
        token = rest.substr(0, comma);
        rest.erase(0, comma + 1);
    }
    return token;
}

}  // namespace

std::wstring NextSkinToken(std::wstring& rest) {
    size_t comma = rest.find(L',');
    // Erasing the backslash moves its comma one place left, so the search goes on from the old
    // index, just past that comma. For a\,b,c the comma at 2 moves to 1, the next one is found at
    // 3, and the token is a,b.
    while (comma != std::wstring::npos && comma > 0 && rest[comma - 1] == L'\\') {
        rest.erase(comma - 1, 1);
        comma = rest.find(L',', comma);
    }
    std::wstring token = TakeBefore(rest, comma);
    token = TrimSkinText(token);
    rest = TrimSkinText(rest);
    // Quotes come off after the split, so a comma between them still needs its backslash. A token
    // of one lone quote becomes empty.
    if (!token.empty() && token.front() == L'"' && token.back() == L'"')
        token = token.size() == 1 ? std::wstring() : token.substr(1, token.size() - 2);
    return token;
}

std::wstring NextCommaToken(std::wstring& rest) {
    size_t comma = rest.find(L',');
    std::wstring token = TakeBefore(rest, comma);
    rest = TrimSkinText(rest);
    return token;
}

int SkinDecimal(const std::wstring& token) {
    size_t i = 0;
    while (i < token.size() && std::iswspace(token[i])) ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == L'-' || token[i] == L'+')) negative = token[i++] == L'-';
    int64_t value = 0;
    for (; i < token.size() && token[i] >= L'0' && token[i] <= L'9'; ++i) {
        value = value * 10 + (token[i] - L'0');
        // Holding the value at one above INT_MAX keeps any number of digits from overflowing and
        // still lets INT_MIN through exactly.
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
    }
    if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// 0x1F gives 31 and -010 gives -8. A single 0 takes the octal branch with no digits left and gives
// 0.
int ParseSkinNumber(const std::wstring& token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && token[i] == L'-') {
        negative = true;
        ++i;
    }
    uint32_t base = 10;
    if (i < token.size() && token[i] == L'0') {
        if (i + 1 < token.size() && (token[i + 1] == L'x' || token[i + 1] == L'X')) {
            base = 16;
            i += 2;
        } else {
            base = 8;
            ++i;
        }
    }
    uint32_t value = 0;
    for (; i < token.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(token[i]);
        // Setting bit 0x20 folds capitals to small letters, so F and f both give 15.
        uint32_t digit = (base == 16 && !(c >= L'0' && c <= L'9')) ? ((c | 0x20) - L'a' + 10) : c - L'0';
        value = value * base + digit;
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

RECT ParseSkinRect(std::wstring& rest) {
    // The calls take the tokens in turn, so their order must stay. 10,20,30,40 gives left 10, top
    // 20, right 40 and bottom 60.
    int x = SkinDecimal(NextSkinToken(rest));
    int y = SkinDecimal(NextSkinToken(rest));
    int width = SkinDecimal(NextSkinToken(rest));
    int height = SkinDecimal(NextSkinToken(rest));
    // Sums beyond int would be undefined; they wrap like the platform's own arithmetic.
    return RECT{x, y, static_cast<LONG>(static_cast<uint32_t>(x) + static_cast<uint32_t>(width)),
                static_cast<LONG>(static_cast<uint32_t>(y) + static_cast<uint32_t>(height))};
}

COLORREF ParseSkinColor(std::wstring& rest) {
    uint32_t red = static_cast<uint32_t>(SkinDecimal(NextSkinToken(rest))) & 0xFF;
    uint32_t green = static_cast<uint32_t>(SkinDecimal(NextSkinToken(rest))) & 0xFF;
    uint32_t blue = static_cast<uint32_t>(SkinDecimal(NextSkinToken(rest))) & 0xFF;
    // COLORREF keeps red in the lowest byte: 255,128,0 gives 0x000080FF.
    return red | green << 8 | blue << 16;
}

std::wstring GetSkinFolder(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    // For a buffer that is too small the call returns the size it needs, and a second call fills
    // the larger one.
    if (length >= full.size()) {
        full.assign(length + 1, L'\0');
        length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    }
    // A failed call returns 0 and leaves the text empty, so the result is a single backslash.
    full.resize(length < full.size() ? length : 0);
    size_t slash = full.rfind(L'\\');
    if (slash != std::wstring::npos) full.resize(slash);
    return full + L"\\";
}

std::wstring UpperSkinText(std::wstring text) {
    if (!text.empty()) ::CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// The invariant locale keeps matches the same whatever language the user has set.
bool SameSkinName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                            static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace nsSkin
