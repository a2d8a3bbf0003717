#pragma once
// A dialog template in memory: the frame of a dialog without controls, for
// dialogs whose controls come from elsewhere (a skin) rather than a resource.

#include <windows.h>

#include <string>
#include <vector>

namespace wnd {

class DialogTemplate {
public:
    // Size in dialog units; a font face adds DS_SETFONT.
    DialogTemplate(DWORD style, DWORD exStyle, short cx, short cy, const std::wstring& title = L"",
                   const std::wstring& fontFace = L"MS Shell Dlg", WORD pointSize = 8);
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void AddString(const std::wstring& text);
    std::vector<WORD> m_words;
};

}  // namespace wnd
