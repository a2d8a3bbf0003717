#pragma once
// Read access to one skin description (an INI file) and its numbered lists.

#include <string>
#include <vector>

namespace nsSkin {

class CSkinIniFile {
public:
    explicit CSkinIniFile(std::wstring path) : m_path(std::move(path)) {}
    const std::wstring& Path() const { return m_path; }

    // Every "key=value" line of the section, in file order (cut at 16384 characters);
    // TRUE when there was at least one.
    bool ReadSection(const std::wstring& section, std::vector<std::wstring>& lines) const;
    // The rest of the first line that begins with "key=" (case-sensitive), else `fallback`.
    static std::wstring GetSectionValue(const std::vector<std::wstring>& lines, const std::wstring& key,
                                        const std::wstring& fallback = L"");
    // One value, cut at 4096 characters.
    std::wstring ReadString(const std::wstring& section, const std::wstring& key,
                            const std::wstring& fallback = L"") const;

private:
    std::wstring m_path;
};

// One entry of a numbered list: its key number minus 1, and its value.
struct SkinListEntry {
    int index;
    std::wstring value;
};

// Keys "1", "2", ... up to the first missing or empty one.
std::vector<SkinListEntry> ReadListToFirstGap(const CSkinIniFile& ini, const std::wstring& section);
// Keys "1" to N, N being the section's line count; missing or empty keys are skipped.
std::vector<SkinListEntry> ReadListCountBounded(const CSkinIniFile& ini, const std::wstring& section);

}  // namespace nsSkin
