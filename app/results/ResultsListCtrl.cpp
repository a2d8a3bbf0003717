/*
 * Keeps a report list's check boxes and sort order in step with the dialog that owns it. A
 * check-all request goes to the owner when there is one, and mouse or key events that may flip a
 * box are followed by a posted message that lets the owner put the boxes right. SetOwner therefore
 * has to run before such events matter; without an owner the list falls back to its base class.
 */
#include "results/ResultsListCtrl.h"

#include "results/ResultsDlg.h"
#include "model/ResultsTexts.h"

const controls::ListColumn CResultsListCtrl::kColumns[kColumnCount] = {
    {L"Name", 0, 150},        {L"Size", 0, 100},        {L"Path", 0, 150},
    {L"Create Date", 0, 150}, {L"Modify Date", 0, 150}, {L"Visit Date", 0, 150},
};

BOOL CResultsListCtrl::CreateList(wnd::CWnd* parent, const RECT& rect, LPCWSTR layout,
                                  const controls::ListColumn* columns, int count) {
    if (!parent || !parent->m_hWnd || !layout || !columns || count <= 0) return FALSE;
    if (!Create(WS_VISIBLE | WS_CHILD | LVS_REPORT | LVS_SHOWSELALWAYS, rect, parent, kListId)) return FALSE;
    // Every row shows its file's check, whatever the skin says.
    ApplyLayout(layout, columns, count, true);
    return TRUE;
}

int CResultsListCtrl::CompareItems(const SortRecord& first, const SortRecord& second) {
    // Column 1 is Size in kColumns. It needs a comparison by value, because as plain text 10 would
    // sort before 9.
    if (m_sortColumn != 1) return CSkinListCtrlEx::CompareItems(first, second);
    return results::CompareSizeTexts(first.text, second.text, m_ascending != FALSE);
}

void CResultsListCtrl::CheckAll(BOOL check) {
    if (!m_owner) return CSkinListCtrlEx::CheckAll(check);
    if (check)
        m_owner->CheckAll();
    else
        m_owner->UncheckAll();
}

void CResultsListCtrl::UpdateHeaderCheck() {
    if (!m_header.IsWindow() || !m_header.GetImageList()) return;
    const int count = GetItemCount();
    bool anyUnchecked = false;
    // State image 2 is the ticked box, so the scan stops at the first row in another state. An
    // empty list leaves the header unticked.
    for (int i = 0; i < count && !anyUnchecked; ++i) anyUnchecked = StateImage(i) != 2;
    SetHeaderCheckImage(count > 0 && !anyUnchecked ? 1 : 0);
}

HRESULT STREL_CALL CResultsListCtrl::DestroyView() {
    m_owner = nullptr;
    return CSkinListCtrlEx::DestroyView();
}

LRESULT CResultsListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The list flips a box by itself on a press, a double click or the space bar;
    // the browser's record is the truth and puts the box back after the event.
    const LRESULT result = CSkinListCtrlEx::WindowProc(message, wParam, lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_KEYUP:
        // Posted rather than called, so the owner works on the boxes after this event has run its
        // course.
        if (m_owner && m_owner->IsWindow()) m_owner->PostMessage(CResultsDlg::WM_SYNCCHECKS, 0, 0);
        break;
    default:
        break;
    }
    return result;
}
