#pragma once
// The skin library's report list: rows in two alternating background colours and
// a skinned column header on the list-view's own header window.

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "SkinHeaderCtrl.h"
#include "wnd/ListView.h"

namespace nsSkin {

class CSkinListCtrl : public wnd::CListCtrl {
public:
    void SetRowColors(COLORREF even, COLORREF odd);
    COLORREF GetEvenRowColor() const { return m_evenColour; }
    COLORREF GetOddRowColor() const { return m_oddColour; }
    // Changes nothing unless all three files exist.
    bool SetHeaderImages(const std::wstring& leftCap, const std::wstring& rightCap, const std::wstring& background);
    void SetHeaderTextColor(COLORREF colour) { m_header.SetTextColor(colour); }
    void SetHeaderTextFormat(UINT format) { m_header.SetTextFormat(format); }
    CSkinHeaderCtrl& Header() { return m_header; }

    // Binds the skinned header to the list-view's header window, when it has one;
    // lists created through this object do it on WM_CREATE, subclassed ones call it.
    void AttachHeader();
    BOOL SubclassList(HWND list);

    bool IsReportView() const { return (GetStyle() & LVS_TYPEMASK) == LVS_REPORT; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    virtual LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw);

    CSkinHeaderCtrl m_header;
    COLORREF m_evenColour = 0xF9F2ED;
    COLORREF m_oddColour = 0xFFFFFF;
};

}  // namespace nsSkin
