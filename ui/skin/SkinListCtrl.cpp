/*
 * Paints the rows of a report-view list in two alternating background colours and keeps a skinned
 * header bound to the list-view's own header window. Window messages decide when the header is
 * bound: on creation and after a column is inserted, while SubclassList binds it for an existing
 * list. Row colours are applied in the custom-draw notification, which reaches the list through
 * OnChildNotify.
 */
#include "SkinListCtrl.h"

#include "wnd/GdiObject.h"

namespace nsSkin {

void CSkinListCtrl::SetRowColors(COLORREF even, COLORREF odd) {
    m_evenColour = even;
    m_oddColour = odd;
    // Before the window exists the colours are only stored; erasing and custom draw read them from
    // the members.
    if (IsWindow()) SendMessage(LVM_SETBKCOLOR, 0, even);
}

bool CSkinListCtrl::SetHeaderImages(const std::wstring& leftCap, const std::wstring& rightCap,
                                    const std::wstring& background) {
    return m_header.LoadSlices(leftCap, rightCap, background);
}

void CSkinListCtrl::AttachHeader() {
    HWND header = GetHeader();
    // Repeated calls are harmless: the same header is left alone, and a different one is bound
    // only after the old one is released.
    if (!header || m_header.m_hWnd == header) return;
    if (m_header.m_hWnd) m_header.UnsubclassWindow();
    m_header.SubclassWindow(header);
}

BOOL CSkinListCtrl::SubclassList(HWND list) {
    if (!SubclassWindow(list)) return FALSE;
    AttachHeader();
    return TRUE;
}

LRESULT CSkinListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        // The default handling runs first, because the list-view creates its header there.
        LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
        AttachHeader();
        return result;
    }
    case WM_ERASEBKGND:
        // Area not covered by rows gets the even colour.
        if (IsReportView()) {
            RECT client = GetClientRect();
            wnd::CBrush back(::CreateSolidBrush(m_evenColour));
            ::FillRect(reinterpret_cast<HDC>(wParam), &client, back);
            return 0;
        }
        break;
    case LVM_INSERTCOLUMNW:
    case LVM_INSERTCOLUMNA: {
        // A list made in another view gets its header with its first column.
        LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
        AttachHeader();
        return result;
    }
    default:
        break;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}

bool CSkinListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_CUSTOMDRAW) {
        *result = OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
        return true;
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, result);
}

LRESULT CSkinListCtrl::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
    if (!IsReportView()) return 1;
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // Each stage must ask for the next one, or the list-view never sends the subitem stage
        // that sets the background.
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        draw->clrText = static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR));
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        // dwItemSpec is the zero-based row: row 2 gives 0 and the even colour, row 3 gives 1 and
        // the odd one.
        draw->clrTextBk = (draw->nmcd.dwItemSpec & 1) ? m_oddColour : m_evenColour;
        return CDRF_NEWFONT;
    default:
        return CDRF_DODEFAULT;
    }
}

}  // namespace nsSkin
