#pragma once
// A dialog class's own commands: a static table of rows by control name, looked
// up before the generic window commands and the owner's executor.

#include <windows.h>

#include <cstddef>
#include <string>

#include "skin/SkinText.h"

namespace nsSkin {

// One row. A row without a handler still takes the command, so the click goes no
// further.
template <class Page>
struct CommandTableEntry {
    const wchar_t* name;
    DWORD reserved;
    void (Page::*handler)(const std::wstring& name);
    ptrdiff_t adjustment;
};

// `Page` declares `static const CommandTableEntry<Page> CommandTable[]` and
// `static const size_t CommandTableSize`; the table has no terminating row.
template <class Page>
class CInternalCmdT {
public:
    // 1 when a row matched (the first whose name equals `name`, letter case aside).
    int Execute(const std::wstring& name) {
        for (size_t i = 0; i < Page::CommandTableSize; ++i) {
            const CommandTableEntry<Page>& row = Page::CommandTable[i];
            if (!row.name || !SameSkinName(row.name, name)) continue;
            if (row.handler) (static_cast<Page*>(this)->*row.handler)(name);
            return 1;
        }
        return 0;
    }
};

}  // namespace nsSkin
