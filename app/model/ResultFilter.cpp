/*
 * Decides which found files the results browser hides, and converts a size limit between the
 * edit's text and bytes. Match tests size, then dates, then the name, and stops at the first
 * criterion that fails, so the name text is built only for nodes that passed the others.
 * SizeLimitFromText and SizeLimitText index the same unit table, so a unit number means the same
 * factor in both directions.
 */
#include "model/ResultFilter.h"

#include <windows.h>

#include <climits>
#include <cstdio>

#include "varnis/FileNode.h"
#include "model/Utilities.h"

namespace {

const int64_t kUnits[] = {1, 1024, 1048576, 1073741824};

std::wstring Lower(std::wstring s) {
    if (!s.empty()) ::CharLowerBuffW(&s[0], static_cast<DWORD>(s.size()));
    return s;
}

}  // namespace

int ResultFilter::Match(const FileNode* node) const {
    if (!node) return 1;
    if (sizeOn) {
        // Folders are hidden whenever a size limit is on, whatever the mode.
        if (node->directory) return 1;
        int64_t size = static_cast<int64_t>(node->size);
        // A file of exactly the limit's size is shown in both modes.
        if (sizeMode == 0 ? size > sizeLimit : size < sizeLimit) return 1;
    }
    if (dateOn) {
        uint64_t t = dateKind == 1 ? node->modified : dateKind == 2 ? node->accessed : node->created;
        int64_t when = static_cast<int64_t>(t);
        if (when < from || when > to) return 1;
    }
    // A node without a name is never hidden by the name criterion.
    if (namePart.empty() || node->name.length == 0) return 0;
    std::wstring name = GetNodeNameText(node);
    bool found = caseSensitive ? name.find(namePart) != std::wstring::npos
                               : Lower(name).find(Lower(namePart)) != std::wstring::npos;
    return found ? 0 : 1;
}

bool IsValidSizeText(const std::wstring& text) {
    if (text.empty()) return false;
    if (text.size() > 1 && text[0] == L'0') return false;
    int dots = 0;
    for (wchar_t c : text) {
        if (c == L'.') {
            if (++dots > 1) return false;
        } else if (c < L'0' || c > L'9') {
            return false;
        }
    }
    return true;
}

int64_t SizeLimitFromText(const std::wstring& text, int unit) {
    if (text.empty()) return 0;
    int64_t factor = unit >= 1 && unit <= 3 ? kUnits[unit] : 1;
    int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        int digit = c - L'0';
        // Tested before multiplying, because signed overflow is undefined: 922337203685477580
        // still takes a 7 but saturates on an 8.
        if (value > (LLONG_MAX - digit) / 10) return LLONG_MAX;
        value = value * 10 + digit;
    }
    if (value > LLONG_MAX / factor) return LLONG_MAX;
    return value * factor;
}

std::wstring SizeLimitText(int64_t limit, int* unit) {
    int u = 0;
    // Largest unit first: 5242880 gives "5" and unit 2, and a limit below 1024 stays in bytes.
    for (int k = 3; k >= 1; --k)
        if (limit >= kUnits[k]) {
            u = k;
            break;
        }
    *unit = u;
    wchar_t text[32];
    // In 64 bits: the quotient of a large limit does not fit an int.
    _snwprintf(text, 31, L"%lld", static_cast<long long>(limit / kUnits[u]));
    text[31] = 0;
    return text;
}
