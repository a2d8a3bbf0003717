#include "NotifyTreeCtrl.h"

#include <windowsx.h>

#include "controls/SkinColours.h"
#include "controls/TreeExpandButton.h"

namespace controls {

LRESULT CNotifyTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE: {
        if (m_trackLeave) {
            TRACKMOUSEEVENT track = {};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = m_hWnd;
            track.dwHoverTime = 10;
            ::TrackMouseEvent(&track);
            m_trackLeave = FALSE;
        }
        if (!m_cursor) m_cursor = ::LoadCursorW(nullptr, IDC_ARROW);
        HCURSOR replaced = ::SetCursor(m_cursor);
        if (replaced != m_cursor) m_previousCursor = replaced;
        break;
    }
    case WM_MOUSELEAVE:
        if (m_previousCursor) ::SetCursor(m_previousCursor);
        m_trackLeave = TRUE;
        return 0;
    case WM_LBUTTONDOWN: {
        // The tree's own drag detection may take the release out of the queue while
        // the press is handled; then the release is reported from here.
        m_pressed = true;
        LRESULT result = CTreeCtrl::WindowProc(message, wParam, lParam);
        if (m_pressed && !(::GetKeyState(VK_LBUTTON) & 0x8000)) {
            m_pressed = false;
            NotifyRelease(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        }
        return result;
    }
    case WM_LBUTTONUP:
        m_pressed = false;
        NotifyRelease(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    default:
        break;
    }
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}

void CNotifyTreeCtrl::NotifyRelease(POINT at) {
    TVHITTESTINFO hit = {};
    hit.pt = at;
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // The tree's own press handling keeps the old selection when it took the press
    // for the start of a drag (a hand that moved a few pixels): the release on an
    // item chooses it all the same. A press on an expand button only expands.
    if (item && (hit.flags & (TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT)) &&
        item != reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, TVGN_CARET, 0)))
        SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    NMTREEVIEWW notice = {};
    UINT id = static_cast<UINT>(::GetDlgCtrlID(m_hWnd));
    notice.hdr.hwndFrom = m_hWnd;
    notice.hdr.idFrom = id;
    notice.hdr.code = TVN_SELCHANGEDW;
    notice.action = static_cast<UINT>(TVN_SELCHANGEDW);
    notice.itemNew.hItem = item;
    ::SendMessageW(GetParent(), WM_NOTIFY, id, reinterpret_cast<LPARAM>(&notice));
}

LRESULT CNotifyTreeCtrl::OnCustomDraw(NMTVCUSTOMDRAW* draw) {
    if (!draw) return CDRF_DODEFAULT;
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    const auto background = static_cast<COLORREF>(SendMessage(TVM_GETBKCOLOR));
    const auto text = static_cast<COLORREF>(SendMessage(TVM_GETTEXTCOLOR));
    if (background == CLR_NONE || text == CLR_NONE) return CDRF_DODEFAULT;
    const auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT) {
        DrawExpandButton(m_hWnd, draw->nmcd.hdc, item, background, text);
        return CDRF_DODEFAULT;
    }
    if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
    if (::GetFocus() == m_hWnd ||
        !(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_SELECTED) & TVIS_SELECTED))
        return CDRF_NOTIFYPOSTPAINT;
    draw->clrTextBk = UnfocusedSelection(background, text);
    draw->clrText = text;
    draw->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
    return CDRF_NOTIFYPOSTPAINT;
}

}  // namespace controls
