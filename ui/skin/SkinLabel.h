#pragma once
// A text label over a background cut-out; a text wider than the label scrolls
// one character every 150 ms. CSkinLabel is the label of a dialog's label list
// and reports clicks and mouse moves to its dialog.

#include <string>

#include "skin/SkinButton.h"

namespace nsSkin {

class CAnimatedLabel : public CBitmapBtn {
public:
    void SetText(const std::wstring& text);
    const std::wstring& Text() const { return m_text; }
    void SetScrolling(BOOL scrolling) { m_scrolling = scrolling; }
    void SetBackground(const RECT& source, HBITMAP image) {
        m_backgroundRect = source;
        m_backgroundImage = image;
    }
    void UpdateScroll();
    void DrawItem(const DRAWITEMSTRUCT& item) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The format DrawItem passes for `shown` (the label's text from the scroll offset on).
    UINT DrawFormat(const std::wstring& shown) const;

    int m_scrollOffset = 0;
    int m_visibleChars = 0;
    BOOL m_timerRunning = FALSE;

protected:
    void OnScrollTimer();

    std::wstring m_text;
    HBITMAP m_backgroundImage = nullptr;  // not owned
    RECT m_backgroundRect = {};
    BOOL m_scrolling = TRUE;
};

class CSkinLabel : public CAnimatedLabel {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace nsSkin
