/*
 * Builds a dialog template in a vector of words: the fixed head first, then menu, class, title and
 * optional font, in the order in which the dialog manager reads them.
 */
#include "DialogTemplate.h"

namespace wnd {

DialogTemplate::DialogTemplate(DWORD style, DWORD exStyle, short cx, short cy, const std::wstring& title,
                               const std::wstring& fontFace, WORD pointSize) {
    if (!fontFace.empty()) style |= DS_SETFONT;
    // The head has 18 bytes, so it fills 9 words and the variable part starts at index 9.
    m_words.resize(sizeof(DLGTEMPLATE) / sizeof(WORD));
    // This pointer holds only until the vector grows, so the head is filled in before the first
    // push_back.
    auto* head = reinterpret_cast<DLGTEMPLATE*>(m_words.data());
    head->style = style;
    head->dwExtendedStyle = exStyle;
    head->cdit = 0;
    head->x = 0;
    head->y = 0;
    head->cx = cx;
    head->cy = cy;
    m_words.push_back(0);  // no menu
    m_words.push_back(0);  // the standard dialog class
    AddString(title);
    if (style & DS_SETFONT) {
        m_words.push_back(pointSize);
        AddString(fontFace);
    }
    // Item templates would start on a DWORD boundary.
    if (m_words.size() % 2) m_words.push_back(0);
}

// Appends the characters and a terminating zero; an empty text becomes a single zero word.
void DialogTemplate::AddString(const std::wstring& text) {
    m_words.insert(m_words.end(), text.begin(), text.end());
    m_words.push_back(0);
}

}  // namespace wnd
