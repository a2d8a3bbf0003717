#pragma once
// The owner-drawn bitmap button of the skin library: four state looks (normal,
// hover, down, disabled) cut from skin bitmaps, a caption with per-state colours,
// offsets and a shadow, a cross-fade between looks, a shape from a mask and a
// two-state (check) kind. Labels, progress bars and combo boxes build on it.
// CSkinButton is the button of a dialog's button list: it reports clicks and
// mouse moves to its dialog.

#include <string>

#include "skin/SkinCache.h"
#include "skin/SkinControl.h"
#include "wnd/GdiObject.h"
#include "wnd/ToolTip.h"

namespace nsSkin {

enum BitmapBtnState { BtnNormal = 0, BtnHover = 1, BtnDown = 2, BtnDisabled = 3 };

class CBitmapBtn : public CSkinControl {
public:
    enum State { Normal, Hover, Down, Disabled, StateCount };

    CBitmapBtn();
    ~CBitmapBtn() override;

    BOOL Create(const std::wstring& caption, DWORD style, const RECT& rect, CSkinDialog* dialog);

    void SetStateImages(HBITMAP image, const RECT& normal, const RECT& hover, const RECT& down, const RECT& disabled);
    void SetStateImagesFromDialog(const RECT& source, HBITMAP normal, HBITMAP hover, HBITMAP down, HBITMAP disabled);
    // Four bands of one picture file: rows when it is as wide as the button, else columns.
    void SetStripImage(const std::wstring& path);
    void SetStripImagePart(const std::wstring& path, int part);
    void SetCheck(BOOL check);
    BOOL GetCheck() const { return m_checked; }
    void SetCheckStyle(BOOL checkStyle) { m_checkStyle = checkStyle; }
    void SetTextColors(COLORREF normal, COLORREF hover, COLORREF down, COLORREF disabled, COLORREF shadow);
    void SetTextFormat(UINT format) { m_textFormat = format; }
    void SetTextShadow(BOOL shadow) { m_shadow = shadow; }
    void SetTextMargins(const RECT& margins) { m_textMargins = margins; }
    void SetStateTextOffsets(const RECT& hover, const RECT& down) {
        m_hoverOffsets = hover;
        m_downOffsets = down;
    }
    void SetShadowOffset(POINT offset) { m_shadowOffset = offset; }
    void SetFade(int fade) { m_fadeEnabled = fade; }
    void ShowText(BOOL show) { m_showText = show; }
    // The window takes `region`; the button keeps a copy to clip its painting.
    void SetRegion(HRGN region, BOOL redraw);
    void SetFontKey(const SkinFontKey& key) { m_fontKey = key; }
    void SetFontFromLogFont(const LOGFONTW& font);
    void SetFontSize(int size, const std::wstring& face);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    virtual void DrawItem(const DRAWITEMSTRUCT& item);
    virtual void DrawButtonText(HDC dc, const RECT& rect, COLORREF colour, UINT format);

    BitmapBtnState State() const { return m_state; }
    BitmapBtnState PreviousState() const { return m_previousState; }
    BOOL Fading() const { return m_fading; }
    int FadeCounter() const { return m_fadeCounter; }

    HBITMAP m_stateImages[StateCount] = {};  // not owned: the dialog's, the image list's or the cache's
    RECT m_stateRects[StateCount] = {};
    COLORREF m_textColors[StateCount + 1];  // normal, hover, down, disabled, shadow
    UINT m_textFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    RECT m_textMargins = {};
    SkinFontKey m_fontKey;

protected:
    void StartFade();
    void OnFadeTimer();
    void SetStateNow(BitmapBtnState state) { m_state = state; }
    // The window under the cursor is this button.
    bool CursorOverSelf() const;
    HFONT CaptionFont() const;

    wnd::CToolTipCtrl m_ownToolTip;
    wnd::CRgn m_regionCopy;
    BOOL m_checked = FALSE;
    BOOL m_checkStyle = FALSE;
    BOOL m_showText = TRUE;
    BOOL m_useSkinCursor = TRUE;
    BOOL m_shadow = FALSE;
    RECT m_hoverOffsets = {}, m_downOffsets = {};
    BOOL m_fading = FALSE;
    int m_fadeEnabled = 0;
    int m_fadeCounter = 0;
    BitmapBtnState m_state = BtnNormal;
    BitmapBtnState m_previousState = BtnNormal;
    POINT m_shadowOffset = {0, 0};

private:
    LRESULT OnMouseMove(WPARAM flags, LPARAM point);
};

class CSkinButton : public CBitmapBtn {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int m_lastItemValue = -1;
    std::wstring m_imageList, m_tooltipList, m_captionList;
    BOOL m_group = FALSE;
};

}  // namespace nsSkin
