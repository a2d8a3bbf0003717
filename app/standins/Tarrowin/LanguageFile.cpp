/*
 * Reads a translation table from an INI-like text file and answers lookups by section and key.
 * Load reads the bytes, DecodeText turns them into wide text, and Parse fills `sections`, which
 * Find and Lcid then read. Section names are lowered both when stored and when looked up, while
 * keys keep their case.
 */
#include "LanguageFile.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <fstream>
#include <iterator>

namespace {

// Files bigger than any translation table are not read.
const std::streamoff kMaxFileBytes = 16 * 1024 * 1024;

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Turns \n and \t into a line break and a tab; any other escaped character stands for itself. A
// lone backslash at the end is kept.
std::wstring Unescape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\\' && i + 1 < text.size()) {
            wchar_t next = text[++i];
            out += next == L'n' ? L'\n' : next == L't' ? L'\t' : next;
        } else {
            out += c;
        }
    }
    return out;
}

// The first '=' that no backslash escapes.
size_t SplitPoint(const std::wstring& line) {
    // Works on the raw line, before unescaping: a\=b=c splits at the second '=', giving the key
    // "a=b".
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == L'\\') {
            ++i;
            continue;
        }
        if (line[i] == L'=') return i;
    }
    return std::wstring::npos;
}

}  // namespace

std::wstring DecodeText(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring text;
        // Low byte first: 41 04 becomes 0x0441. An odd last byte is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }
    size_t start = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int length = static_cast<int>(bytes.size() - start);
    if (length <= 0) return std::wstring();
    int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start, length, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start, length, &text[0], n);
    return text;
}

bool LanguageFile::Load(const std::wstring& path) {
    // Cleared first, so a failed load leaves an empty table and not the previous one.
    sections.clear();
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileBytes) return false;
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size && !in.read(&bytes[0], size)) return false;
    Parse(DecodeText(bytes));
    return true;
}

void LanguageFile::Parse(const std::wstring& text) {
    std::wstring section;
    size_t pos = 0;
    // The last line needs no line break; `pos` then becomes size + 1 and ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
        // A lone "[" fails the second test, so size() - 2 cannot wrap around.
        if (line[0] == L'[' && line.back() == L']') {
            section = Lower(line.substr(1, line.size() - 2));
            continue;
        }
        size_t split = SplitPoint(line);
        if (split == std::wstring::npos || split == 0) continue;
        // A repeated key keeps its last value; entries before the first header go under the empty
        // section name.
        sections[section][Unescape(line.substr(0, split))] = Unescape(line.substr(split + 1));
    }
}

const std::wstring* LanguageFile::Find(const std::wstring& section, const std::wstring& key) const {
    auto s = sections.find(Lower(section));
    if (s == sections.end()) return nullptr;
    auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

unsigned LanguageFile::Lcid() const {
    const std::wstring* value = Find(L"LanguageInfo", L"LCID");
    if (!value) return 0;
    // Base 0 accepts both notations: "0x419" and "1049" give 1049. Zero or anything above 0xFFFF
    // yields 0.
    unsigned long lcid = wcstoul(value->c_str(), nullptr, 0);
    return lcid > 0 && lcid <= 0xFFFF ? static_cast<unsigned>(lcid) : 0;
}
