#pragma once
// The skinned lists' column header: painted from three image slices (left cap,
// right cap, background) with its own text colour and format, an optional image
// in the first column and an optional check image at the right end of the last.

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "wnd/GdiObject.h"
#include "wnd/Header.h"

namespace nsSkin {

class CSkinHeaderCtrl : public wnd::CHeaderCtrl {
public:
    // Takes all three or none: a header with some slices missing would paint half a look.
    bool LoadSlices(const std::wstring& leftCap, const std::wstring& rightCap, const std::wstring& background);
    bool HasSlices() const { return m_left && m_right && m_background; }

    void SetTextColor(COLORREF colour) { m_textColour = colour; }
    COLORREF GetTextColor() const { return m_textColour; }
    void SetTextFormat(UINT format) { m_textFormat = format; }
    UINT GetTextFormat() const { return m_textFormat; }

    void SetCheckImages(HIMAGELIST images) { m_checkImages = images; }
    HIMAGELIST GetCheckImages() const { return m_checkImages; }
    void SetCheckImage(int index) { m_checkImage = index; }
    int GetCheckImage() const { return m_checkImage; }

    HIMAGELIST GetImageList() const { return reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST)); }
    HIMAGELIST SetImageList(HIMAGELIST list) const {
        return reinterpret_cast<HIMAGELIST>(SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list)));
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(HDC target);

    wnd::CBitmap m_background, m_left, m_right;
    COLORREF m_textColour = 0;
    UINT m_textFormat = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    int m_checkImage = 0;
    HIMAGELIST m_checkImages = nullptr;
};

}  // namespace nsSkin
