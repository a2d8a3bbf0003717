#pragma once
// A progress bar drawn from up to four cut-outs (background, limit bar, fill,
// thumb) that the user may click and drag when it is clickable. CSkinProgress is
// the bar of a dialog's progress list and reports clicks to its dialog.

#include "skin/SkinButton.h"

namespace nsSkin {

class CBitmapProgress : public CBitmapBtn {
public:
    // The state images serve as these looks.
    enum Look { Background = 0, LimitBar = 1, Fill = 2, Thumb = 3 };

    void SetPos(unsigned position);
    unsigned GetPos() const { return m_position32; }
    void SetLimit(unsigned limit) { m_limit = limit; }
    void SetReportWhileDragging(BOOL report) { m_reportWhileDragging = report; }
    void SetBarImage(const std::wstring& path);
    void SetHorizontal(BOOL horizontal) { m_horizontal = horizontal; }
    void SetClickable(BOOL clickable) { m_clickable = clickable; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    unsigned m_maximum = 100;

protected:
    bool HasLimit() const { return m_limit != 0 && m_limit != 0xFFFF; }
    unsigned ValueAt(POINT point) const;
    void Paint(HDC dc);

    BOOL m_horizontal = FALSE;
    unsigned m_position32 = 0;
    unsigned m_limit = 0;
    RECT m_thumbRect = {};
    BOOL m_clickable = TRUE;
    BOOL m_dragging = FALSE;
    BOOL m_dragValid = TRUE;
    BOOL m_reportWhileDragging = TRUE;
};

class CSkinProgress : public CBitmapProgress {
public:
    void SetImagesFromDialog(const RECT& rect, HBITMAP background, HBITMAP limitBar, HBITMAP fill);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace nsSkin
