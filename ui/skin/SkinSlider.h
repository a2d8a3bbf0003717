#pragma once
// A track bar drawn entirely from bitmaps: a background (and a disabled one), a
// fill up to the position, an optional highlighted band and a thumb in four looks.
// It does its own mouse handling and tells its parent through the usual scroll
// messages. CSkinSlider is the slider of a dialog's slider list.

#include "skin/SkinControl.h"
#include "wnd/GdiObject.h"
#include "wnd/ToolTip.h"

namespace nsSkin {

class CBitmapSlider : public CSkinControl {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CSkinDialog* dialog, UINT id = 0);

    void SetThumbImages(HBITMAP disabledSource, const RECT& rect, HBITMAP normal, HBITMAP pressed, HBITMAP hover,
                        HBITMAP disabled);
    void SetTrackImages(const RECT& rect, HBITMAP background, HBITMAP fill, HBITMAP band);
    // A value outside the range carries a band: low in bits 24-31, high in 16-23, position in 0-15.
    void SetValue(int value);
    void UpdateChannel();

    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    void SetRange(int minimum, int maximum, BOOL redraw) const {
        SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
        SendMessage(TBM_SETRANGEMAX, redraw, maximum);
    }
    bool Horizontal() const { return !(GetStyle() & TBS_VERT); }
    int PointToPosition(POINT point) const;
    RECT ThumbRect() const;

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int m_bandLow = 0, m_bandHigh = 0;
    POINT m_start = {}, m_end = {};
    BOOL m_dragging = FALSE, m_thumbHover = FALSE;
    BOOL m_pressed = FALSE;  // the skin slider's press, for its reports

protected:
    void Paint(HDC dc);
    void DrawThumb(HDC dc);
    void SendScroll(int code, int position);
    void TakeCapture();
    void DropCapture();

    wnd::CBitmap m_disabledBackground, m_background, m_fill, m_band;
    wnd::CBitmap m_thumbNormal, m_thumbPressed, m_thumbHoverImage, m_thumbDisabled;
    POINT m_pressPoint = {};
    int m_pressPosition = 0;
    BOOL m_captureHeld = FALSE;
    wnd::CToolTipCtrl m_ownToolTip;
};

class CSkinSlider : public CBitmapSlider {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace nsSkin
