#pragma once
// Value-to-text tables of the skin ([ENUMS]): mostly image-list names or captions
// chosen by a value.

#include <memory>
#include <string>
#include <vector>

namespace nsSkin {

class CSkinEnum {
public:
    virtual ~CSkinEnum() = default;
    // The table of one [ENUMS] value: name, first, last, repeat, then one text per value.
    static std::unique_ptr<CSkinEnum> Parse(std::wstring value);
    // The text of `value`, "" outside first ... last.
    std::wstring GetText(int value) const;

    std::wstring name;
    int first = 0, last = 0, repeat = 0;
    // Each text once; a repeat of r stands for r copies of it in a row.
    std::vector<std::wstring> texts;
};

class CSkinEnumManager {
public:
    virtual ~CSkinEnumManager() = default;
    // FALSE, with nothing changed, when the file does not exist.
    bool LoadEnums(const std::wstring& path);
    std::wstring GetEnumText(const std::wstring& name, int value) const;
    size_t Count() const { return m_tables.size(); }

private:
    std::vector<std::unique_ptr<CSkinEnum>> m_tables;
};

CSkinEnumManager& EnumManager();

}  // namespace nsSkin
