#include "framework/Translate.h"

#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "framework/OutsideServices.h"

namespace {

// The length of a placeholder such as <%APPNAME%> that starts at `p` (a name
// between "<%" and "%>"), 0 when none starts there. It is a name, not a conversion.
size_t PlaceholderLength(const wchar_t* p) {
    if (p[0] != L'<' || p[1] != L'%') return 0;
    const wchar_t* q = p + 2;
    if (!iswalpha(*q) && *q != L'_') return 0;
    while (iswalnum(*q) || *q == L'_') ++q;
    return q[0] == L'%' && q[1] == L'>' ? static_cast<size_t>(q + 2 - p) : 0;
}

// One entry per conversion: the arguments it takes ('*' widths included) and
// what it reads them as (length modifiers and the conversion letter).
std::wstring ConversionSignature(LPCWSTR text) {
    std::wstring signature;
    if (!text) return signature;
    for (const wchar_t* p = text; *p; ++p) {
        if (size_t placeholder = PlaceholderLength(p)) {
            p += placeholder - 1;
            continue;
        }
        if (*p != L'%') continue;
        ++p;
        if (*p == L'%') continue;
        if (!*p) break;
        std::wstring conversion;
        while (*p && wcschr(L"-+ #0123456789.*'", *p)) {
            if (*p == L'*') conversion += L'*';
            ++p;
        }
        while (*p && wcschr(L"hlLqjztI6432w", *p)) conversion += *p++;
        if (!*p) break;
        conversion += *p;
        signature += conversion;
        signature += L'|';
    }
    return signature;
}

void CopyTruncated(LPWSTR out, size_t capacity, LPCWSTR text) {
    if (!out || capacity == 0) return;
    size_t n = text ? wcslen(text) : 0;
    if (n >= capacity) n = capacity - 1;
    if (n) wmemcpy(out, text, n);
    out[n] = 0;
}

}  // namespace

bool FormatSpecifiersMatch(LPCWSTR key, LPCWSTR translation) {
    return ConversionSignature(key) == ConversionSignature(translation);
}

LPWSTR TranslateText(ILanguageService* language, LPCWSTR key, LPCWSTR section, LPWSTR out, size_t capacity) {
    if (!out || capacity == 0) return out;
    if (!key) key = L"";
    if (!language) {
        CopyTruncated(out, capacity, key);
        return out;
    }
    // A guard zone behind the service's largest text catches a service that
    // writes one character too many.
    std::vector<wchar_t> scratch(ILanguageService::kMaxText + 64, 0);
    CopyTruncated(scratch.data(), ILanguageService::kMaxText, key);
    language->Translate(scratch.data(), section ? section : L"");
    scratch[ILanguageService::kMaxText - 1] = 0;
    LPCWSTR chosen = FormatSpecifiersMatch(key, scratch.data()) ? scratch.data() : key;
    CopyTruncated(out, capacity, chosen);
    return out;
}
