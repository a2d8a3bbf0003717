/*
 * Turns numbers into display texts by means of tables read from a skin file's ENUMS list.
 * LoadEnums parses each entry into a table, and GetEnumText finds a table by name and lets it pick
 * the text. Lookups before a successful load return an empty string.
 */
#include "skin/SkinEnumManager.h"

#include <windows.h>

#include <cstdint>

#include "skin/SkinIniFile.h"
#include "skin/SkinText.h"

namespace nsSkin {

// Created on first use and shared by all callers.
CSkinEnumManager& EnumManager() {
    static CSkinEnumManager manager;
    return manager;
}

std::unique_ptr<CSkinEnum> CSkinEnum::Parse(std::wstring rest) {
    auto table = std::make_unique<CSkinEnum>();
    table->name = NextCommaToken(rest);
    table->first = SkinDecimal(NextCommaToken(rest));
    table->last = SkinDecimal(NextCommaToken(rest));
    table->repeat = SkinDecimal(NextCommaToken(rest));
    // Texts beyond the value's end are empty, so reading stops there: a range
    // written by a hostile skin costs nothing.
    if (table->repeat > 0) {
        // The 64-bit counter can step past the largest int, so a range ending there still
        // terminates.
        for (int64_t v = table->first; v <= table->last && !rest.empty(); ++v)
            table->texts.push_back(NextCommaToken(rest));
    }
    return table;
}

std::wstring CSkinEnum::GetText(int value) const {
    if (texts.empty() || value < first || value > last || repeat <= 0) return L"";
    // Each text covers repeat consecutive values: with first 10 and repeat 2, value 13 gives 3 / 2
    // = 1, the second text. The subtraction is done in 64 bits because a wide range would overflow
    // an int.
    int64_t position = int64_t(value) - first;
    int64_t text = position / repeat;
    return text < static_cast<int64_t>(texts.size()) ? texts[static_cast<size_t>(text)] : L"";
}

bool CSkinEnumManager::LoadEnums(const std::wstring& path) {
    // A missing file leaves the loaded tables in place; an existing one replaces them, even if it
    // lists none.
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    m_tables.clear();
    CSkinIniFile ini(path);
    for (SkinListEntry& entry : ReadListToFirstGap(ini, L"ENUMS")) m_tables.push_back(CSkinEnum::Parse(entry.value));
    return true;
}

std::wstring CSkinEnumManager::GetEnumText(const std::wstring& name, int value) const {
    // The first table of that name decides, even if it has no text for the value.
    for (const auto& table : m_tables)
        if (SameSkinName(table->name, name)) return table->GetText(value);
    return L"";
}

}  // namespace nsSkin
