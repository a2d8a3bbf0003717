/*
 * Gives an edit its colours by answering its colour request: the setters keep the colours and a
 * brush and repaint, and OnChildNotify hands them to the DC.
 */
#include "ReadOnlyEdit.h"

namespace controls {

// Has no visible effect until SetBackgroundColor has made the brush.
void CReadOnlyEdit::SetTextColor(COLORREF colour) {
    m_textColour = colour;
    if (IsWindow()) Invalidate();
}

void CReadOnlyEdit::SetBackgroundColor(COLORREF colour) {
    m_backColour = colour;
    m_backBrush.Reset(::CreateSolidBrush(colour));
    if (IsWindow()) Invalidate();
}

bool CReadOnlyEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // A read-only or disabled edit asks as a static control.
    if ((message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC) || !m_backBrush)
        return CEdit::OnChildNotify(message, wParam, lParam, result);
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(dc, m_textColour);
    ::SetBkColor(dc, m_backColour);
    *result = reinterpret_cast<LRESULT>(m_backBrush.Get());
    return true;
}

}  // namespace controls
