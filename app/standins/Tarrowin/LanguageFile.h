#pragma once
// One translation file: sections of English keys and their translations.

#include <map>
#include <string>

struct LanguageFile {
    // Lower-cased section name -> key -> translation.
    std::map<std::wstring, std::map<std::wstring, std::wstring>> sections;

    bool Load(const std::wstring& path);
    void Parse(const std::wstring& text);
    // Null when the section has no such key.
    const std::wstring* Find(const std::wstring& section, const std::wstring& key) const;
    // The language identifier of section LanguageInfo, key LCID; 0 when there is none.
    unsigned Lcid() const;
};

// Decodes UTF-16 (with its byte order mark) or UTF-8 (with or without one).
std::wstring DecodeText(const std::string& bytes);
