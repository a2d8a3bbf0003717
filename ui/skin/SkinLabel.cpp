/*
 * Draws labels whose text scrolls when it is too wide, and reports the mouse on them to their
 * dialog. SetText measures the text through UpdateScroll, which starts a timer if needed; each
 * tick moves m_scrollOffset and invalidates the label, and DrawItem shows the text from that
 * offset on. CSkinLabel adds the calls to the dialog.
 */
#include "skin/SkinLabel.h"

#include <windowsx.h>

#include <algorithm>

#include "skin/SkinDialog.h"
#include "wnd/Dc.h"

namespace nsSkin {

namespace {
// The skin's own left-align bit of a label format.
const UINT kSkinLeftAlign = 0x800000;
const UINT_PTR kScrollTimer = 1;
}  // namespace

void CAnimatedLabel::SetText(const std::wstring& text) {
    SetWindowText(text);
    // m_text must be set before UpdateScroll, which measures it.
    m_text = text;
    UpdateScroll();
    Invalidate(TRUE);
}

void CAnimatedLabel::UpdateScroll() {
    if (!m_scrolling) {
        KillTimer(kScrollTimer);
        return;
    }
    if (m_timerRunning) KillTimer(kScrollTimer);
    const RECT client = GetClientRect();
    wnd::CClientDC dc(m_hWnd);
    // The width is only right when measured in the font DrawItem draws with.
    wnd::CSelectObject font(dc, CaptionFont());
    SIZE w = {}, whole = {};
    ::GetTextExtentPoint32W(dc, L"W", 1, &w);
    // An estimate that counts two characters to the width of one "W": a client 120 wide and a "W"
    // of 12 give 20.
    m_visibleChars = w.cx > 0 ? client.right * 2 / w.cx : 0;
    ::GetTextExtentPoint32W(dc, m_text.c_str(), static_cast<int>(m_text.size()), &whole);
    if (whole.cx > client.right) {
        SetTimer(kScrollTimer, 150);
        m_timerRunning = TRUE;
    } else {
        m_timerRunning = FALSE;
    }
    m_scrollOffset = 0;
    Invalidate(TRUE);
}

void CAnimatedLabel::OnScrollTimer() {
    // The timer is stopped and set anew on each tick, because the next delay depends on the step
    // just taken.
    KillTimer(kScrollTimer);
    if (!m_scrolling) return;
    const int length = static_cast<int>(m_text.size());
    int step = 0;
    if (m_scrollOffset < length) {
        const wchar_t* shown = m_text.c_str() + m_scrollOffset;
        step = static_cast<int>(::CharNextW(shown) - shown);
    } else {
        // At the very end this goes one past the length, which the test below turns into 0. A text
        // of 5 units thus runs through the offsets 0 to 5 and starts over.
        ++m_scrollOffset;
    }
    m_scrollOffset += step;
    if (m_scrollOffset > length) m_scrollOffset = 0;
    Invalidate(TRUE);
    // The delay grows with the step: a character of two units waits 300 ms, which keeps the pace
    // even.
    SetTimer(kScrollTimer, std::max(step, 1) * 150);
}

UINT CAnimatedLabel::DrawFormat(const std::wstring& shown) const {
    UINT format = m_textFormat;
    const int visible = m_visibleChars;
    if (static_cast<int>(m_text.size()) > visible) format |= DT_VCENTER;
    // Word-broken text keeps only its alignment; all other bits, the ellipsis ones included, are
    // dropped here.
    if (format & DT_WORDBREAK) {
        if (format & DT_RIGHT) format = DT_WORDBREAK | DT_RIGHT;
        else if (format & kSkinLeftAlign) format = DT_WORDBREAK;
        else format = DT_WORDBREAK | DT_CENTER;
    }
    // DT_SINGLELINE would ignore the line breaks in the text.
    if (shown.find(L'\n') != std::wstring::npos) format = (format & ~DT_SINGLELINE) | DT_WORDBREAK;
    const bool longText = static_cast<int>(shown.size()) >= visible;
    if ((format & DT_PATH_ELLIPSIS) && longText) format |= DT_PATH_ELLIPSIS | DT_SINGLELINE;
    else if ((format & DT_END_ELLIPSIS) && longText) format |= DT_END_ELLIPSIS | DT_SINGLELINE;
    else if ((format & DT_CALCRECT) && static_cast<int>(shown.size()) <= visible) format &= ~DT_CALCRECT;
    // The left-align bit is the skin's own and must not reach DrawTextW.
    return format & ~kSkinLeftAlign;
}

void CAnimatedLabel::DrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT client = GetClientRect();
    if (m_backgroundImage) {
        wnd::CMemoryDC memory(dc);
        wnd::CSelectObject select(memory, m_backgroundImage);
        ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, m_backgroundRect.left, m_backgroundRect.top,
                 SRCCOPY);
    }
    std::wstring shown = m_scrollOffset < static_cast<int>(m_text.size()) ? m_text.substr(m_scrollOffset) : L"";
    // Copies of the text are appended so that its start follows its end: "abcdef" at offset 4 with
    // 4 visible gives "efabcdef". An empty text would never grow and so must stay out of the loop.
    if (static_cast<int>(m_text.size()) > m_visibleChars && !m_text.empty())
        while (static_cast<int>(shown.size()) < m_visibleChars) shown += m_text;
    const UINT format = DrawFormat(shown);
    const int saved = ::SaveDC(dc);
    ::SetBkMode(dc, TRANSPARENT);
    if (HFONT font = CaptionFont()) ::SelectObject(dc, font);
    ::SetTextColor(dc, m_textColors[Normal]);
    ::DrawTextW(dc, shown.c_str(), -1, &client, format);
    ::RestoreDC(dc, saved);
}

LRESULT CAnimatedLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kScrollTimer) OnScrollTimer();
        return 0;
    case WM_ERASEBKGND:
        return 0;
    }
    return CBitmapBtn::WindowProc(message, wParam, lParam);
}

LRESULT CSkinLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONUP: {
        // The base class finishes first and its result is kept, so nothing of the label is used
        // after the dialog's click handler returns.
        LRESULT result = CAnimatedLabel::WindowProc(message, wParam, lParam);
        if (m_dialog) m_dialog->NotifyLabelClicked(m_position);
        return result;
    }
    case WM_MOUSEMOVE: {
        LRESULT result = Default();
        // The macros keep the sign of the coordinates, which can be negative while the mouse is
        // captured.
        if (m_dialog) m_dialog->OnControlMouseMove(m_name, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return result;
    }
    }
    return CAnimatedLabel::WindowProc(message, wParam, lParam);
}

}  // namespace nsSkin
