/*
 * Reads sections, single values and numbered lists from an INI file through the Windows profile
 * functions. Nothing is kept between calls but the path, so each read asks Windows again. Both
 * list readers go through ReadString key by key and differ in what ends the list.
 */
#include "skin/SkinIniFile.h"

#include <windows.h>

namespace nsSkin {

bool CSkinIniFile::ReadSection(const std::wstring& section, std::vector<std::wstring>& lines) const {
    lines.clear();
    std::vector<wchar_t> buffer(16384, L'\0');
    DWORD length = ::GetPrivateProfileSectionW(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                               m_path.c_str());
    if (length >= buffer.size()) length = static_cast<DWORD>(buffer.size() - 1);
    // The lines lie in the buffer one after another, each with its terminator: "1=a" and "2=b"
    // fill 8 places, so the second starts at 4 and the loop ends at 8.
    for (DWORD at = 0; at < length;) {
        std::wstring line(buffer.data() + at);
        if (line.empty()) break;
        at += static_cast<DWORD>(line.size()) + 1;
        lines.push_back(std::move(line));
    }
    return !lines.empty();
}

std::wstring CSkinIniFile::GetSectionValue(const std::vector<std::wstring>& lines, const std::wstring& key,
                                           const std::wstring& fallback) {
    // With the "=" in the prefix, key "1" does not match a line "10=x".
    std::wstring prefix = key + L"=";
    for (const std::wstring& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    return fallback;
}

std::wstring CSkinIniFile::ReadString(const std::wstring& section, const std::wstring& key,
                                      const std::wstring& fallback) const {
    std::vector<wchar_t> buffer(4096, L'\0');
    DWORD length = ::GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                              static_cast<DWORD>(buffer.size()), m_path.c_str());
    return std::wstring(buffer.data(), length < buffer.size() ? length : buffer.size() - 1);
}

std::vector<SkinListEntry> ReadListToFirstGap(const CSkinIniFile& ini, const std::wstring& section) {
    std::vector<SkinListEntry> entries;
    for (int key = 1;; ++key) {
        // A missing key reads as the empty fallback, so it ends the list just as an empty value
        // does.
        std::wstring value = ini.ReadString(section, std::to_wstring(key));
        if (value.empty()) break;
        entries.push_back({key - 1, std::move(value)});
    }
    return entries;
}

std::vector<SkinListEntry> ReadListCountBounded(const CSkinIniFile& ini, const std::wstring& section) {
    std::vector<std::wstring> lines;
    ini.ReadSection(section, lines);
    std::vector<SkinListEntry> entries;
    for (int key = 1; key <= static_cast<int>(lines.size()); ++key) {
        std::wstring value = ini.ReadString(section, std::to_wstring(key));
        // The index keeps the key's place when keys are skipped: "1=a", "2=" and "3=c" give the
        // indexes 0 and 2, where ReadListToFirstGap would stop after 0.
        if (!value.empty()) entries.push_back({key - 1, std::move(value)});
    }
    return entries;
}

}  // namespace nsSkin
