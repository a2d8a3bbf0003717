// The results browser's list page: its rows, their boxes and the checked count
// and sizes (results::CheckedFiles), the row menu and paging.

#include "results/ResultsDlg.h"

#include "varnis/FileNode.h"
#include "model/NodeUIData.h"
#include "model/ResultsSelection.h"
#include "model/ResultsTexts.h"
#include "results/ResultsDlgParts.h"
#include "results/ResultsListCtrl.h"
#include "results/ViewPage.h"

using results::kPageSize;
using browser::RowNode;
using browser::RowBox;
using browser::SetRowBox;
using browser::PageNodes;
using browser::kPagingButtons;

// ---- the list page

void CResultsDlg::FillListPage() {
    // Collects the nodes that really got a row, for the page count below. It stays empty without a
    // list window, and the texts and buttons are still brought up to date.
    std::vector<FileNode*> shown;
    // All paging buttons start disabled; the end of the method enables those that lead somewhere.
    for (const wchar_t* name : kPagingButtons) EnableItem(name, false);
    const int count = static_cast<int>(m_listItems.size());
    int rows = 0;
    if (m_list && m_list->IsWindow()) {
        m_list->SendMessage(WM_SETREDRAW, FALSE);
        m_list->DeleteAllItems();
        // The image list holds two halves, the second for deleted files. With 40 images half is
        // 20, so a deleted file whose type has icon 3 shows image 23. A type without an entry uses
        // image 0, or 20 when deleted.
        const int half = m_fileTypeImages ? ImageList_GetImageCount(m_fileTypeImages) / 2 : 0;
        for (int i = m_pageStart; i < count && i < m_pageStart + kPageSize; ++i) {
            FileNode* node = m_listItems[i];
            // A missing node takes no row. Rows are therefore numbered by their own counter, not
            // by i, and a page can show fewer rows than its share of the list.
            if (!node) continue;
            const std::wstring name = results::NodeName(node);
            auto icon = m_typeIcons.find(results::ExtensionOf(name));
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
            item.iItem = rows;
            item.pszText = const_cast<wchar_t*>(name.c_str());
            item.iImage = (icon == m_typeIcons.end() ? 0 : icon->second) + (node->deleted ? half : 0);
            // The row carries its node; RowNode reads it back for checks, preview and recovery.
            // Rows must therefore be removed before the nodes are released.
            item.lParam = reinterpret_cast<LPARAM>(node);
            const int row = m_list->InsertItem(item);
            if (row < 0) continue;
            const NodeUIData* record = NodeUIDataOf(node);
            // Indexed by column. Cell 0 stays unused because InsertItem has already put the name
            // there.
            std::wstring cells[6];
            cells[1] = results::FormatSizeText(static_cast<int64_t>(node->size));
            cells[2] = record ? record->path : std::wstring();
            if (!m_rawLayout) {
                cells[3] = results::FormatFileTime(node->created);
                cells[4] = results::FormatFileTime(node->modified);
                cells[5] = results::FormatFileTime(node->accessed);
            }
            // The raw layout has just name, size and path, so columns 3 to 5 do not exist then.
            // m_rawLayout must match the list's real columns before this runs; SetRawLayout sees
            // to that.
            for (int column = 1; column < (m_rawLayout ? 3 : 6); ++column) {
                if (cells[column].empty()) continue;
                LVITEMW cell = {};
                cell.iSubItem = column;
                cell.pszText = const_cast<wchar_t*>(cells[column].c_str());
                m_list->SendMessage(LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&cell));
            }
            // The box comes from the node's record and not from the old row, so checks survive
            // paging.
            SetRowBox(*m_list, row, results::IsChecked(node));
            shown.push_back(node);
            ++rows;
        }
        m_list->SendMessage(WM_SETREDRAW, TRUE);
        m_list->Invalidate();
    }
    // Must come before CheckStateOfPage, which asks m_checks whether the whole page is checked.
    m_checks.CountPage(shown);
    SetText(L"TextResultsCount", results::PageCountText(m_pageStart, count));
    CheckStateOfPage();
    if (m_pageStart >= kPageSize) {
        EnableItem(L"BtnGoFirst", true);
        EnableItem(L"BtnGoBack", true);
    }
    // Strictly less: with exactly kPageSize files and start 0 there is no second page, and Next
    // and Last stay disabled.
    if (m_pageStart + kPageSize < count) {
        EnableItem(L"BtnGoNext", true);
        EnableItem(L"BtnGoLast", true);
    }
}

// Sums the whole selection, not the page. Turning pages therefore needs no new sum, while a new
// selection has to call this.
void CResultsDlg::UpdateSizeTotals() {
    m_checks.Sum(m_listItems);
    SetText(L"TextResultsSize", m_checks.SizeText());
}

void CResultsDlg::CheckStateOfPage() {
    // Without a list window the page counts as empty.
    const int rows = m_list && m_list->IsWindow() ? m_list->GetItemCount() : 0;
    // An empty page has nothing checked: "Check all" is not ticked over it.
    SetItem(L"BtnCheckState", m_checks.AllChecked(rows) ? kStateAllChecked : kStateSomeChecked);
    // The header's box says the same as "BtnCheckState".
    if (m_list && m_list->IsWindow()) m_list->UpdateHeaderCheck();
}

// The page's boxes put to the records after a change of them all, with the
// check state and the sizes.
void CResultsDlg::ShowPageChecks() {
    // The list is used unchecked here; the callers have made sure that its window exists.
    m_list->SendMessage(WM_SETREDRAW, FALSE);
    const int rows = m_list->GetItemCount();
    for (int row = 0; row < rows; ++row) SetRowBox(*m_list, row, results::IsChecked(RowNode(*m_list, row)));
    m_list->SendMessage(WM_SETREDRAW, TRUE);
    m_list->Invalidate();
    CheckStateOfPage();
    SetText(L"TextResultsSize", m_checks.SizeText());
}

// Works on the page's rows only: the records are changed first, then the boxes are drawn from
// them.
void CResultsDlg::CheckAll() {
    if (!m_list || !m_list->IsWindow()) return;
    m_checks.CheckPage(PageNodes(*m_list));
    ShowPageChecks();
}

void CResultsDlg::UncheckAll() {
    if (!m_list || !m_list->IsWindow()) return;
    m_checks.UncheckPage(PageNodes(*m_list));
    ShowPageChecks();
}

void CResultsDlg::InvertChecks() {
    if (!m_list || !m_list->IsWindow()) return;
    m_checks.InvertPage(PageNodes(*m_list), m_listItems);
    ShowPageChecks();
}

// Makes the boxes follow the records where the two differ; the record wins.
void CResultsDlg::SyncChecks() {
    if (!m_list || !m_list->IsWindow()) return;
    const int rows = m_list->GetItemCount();
    for (int row = 0; row < rows; ++row) {
        const bool checked = results::IsChecked(RowNode(*m_list, row));
        // Rows already right are left alone, which spares them a state change and a repaint.
        if (RowBox(*m_list, row) != checked) SetRowBox(*m_list, row, checked);
    }
}

// Needs a live list; OnEvent checks for it. The record is changed first and the box is set from
// it. When Toggle refuses, the box, the sizes and the check state stay as they are.
void CResultsDlg::ToggleRow(int row) {
    FileNode* node = RowNode(*m_list, row);
    if (!m_checks.Toggle(node)) return;
    SetRowBox(*m_list, row, results::IsChecked(node));
    SetText(L"TextResultsSize", m_checks.SizeText());
    CheckStateOfPage();
}

// The meaning of the event's values depends on its code: for clicks b is a pointer to the list's
// notification, for the right button a and b are the point itself.
HRESULT STREL_CALL CResultsDlg::OnEvent(StrelEvent event) {
    if (!m_list || !m_list->IsWindow()) return S_OK;
    switch (event.code) {
    case StrelEvent::Click:
    // A double click is treated like a click, so the second of two fast clicks on a box toggles it
    // again.
    case StrelEvent::DoubleClick: {
        auto* notice = reinterpret_cast<NMITEMACTIVATE*>(event.b);
        if (!notice) return S_OK;
        LVHITTESTINFO hit = {};
        hit.pt = notice->ptAction;
        const int row = static_cast<int>(m_list->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // The row has to be tested before the flags: LVHT_ONITEMSTATEICON has the same value as
        // LVHT_ABOVE, so a point above the list would otherwise pass for a box.
        if (row < 0) return S_OK;
        if (hit.flags & LVHT_ONITEMSTATEICON) {
            ToggleRow(row);
            // Posted rather than sent, so that it is handled after the list has finished with the
            // click and may have changed the box itself.
            PostMessage(WM_SYNCCHECKS, 0, 0);
        } else if (m_viewMode == kPreviewView || m_viewMode == kHexView) {
            ShowInPreview(row);
        }
        return S_OK;
    }
    case StrelEvent::RightButton: {
        LVHITTESTINFO hit = {};
        hit.pt = POINT{static_cast<LONG>(event.a), static_cast<LONG>(event.b)};
        const int row = static_cast<int>(m_list->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // A right press on a box changes nothing: the box is put back to the record.
        if (row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON)) {
            PostMessage(WM_SYNCCHECKS, 0, 0);
            return S_OK;
        }
        // Reached for a press beside the rows as well, since the menu's commands work on the page
        // and not on the row under the pointer.
        ShowRowMenu(false);
        return S_OK;
    }
    default:
        return S_OK;
    }
}

// The short menu leaves out unchecking and both recoveries; OnNotify asks for it on a right click
// in kMenuListId.
void CResultsDlg::ShowRowMenu(bool shortMenu) {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    auto add = [&](UINT id, const wchar_t* key) {
        ::AppendMenuW(menu, MF_STRING, id, Translate(key).c_str());
    };
    add(kCheckAll, L"Select All");
    if (!shortMenu) add(kUncheckAll, L"UnSelect All");
    add(kInvertChecks, L"Select Invert");
    if (!shortMenu) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        add(kRecoverHighlighted, L"Recover Highlighted");
        add(kRecoverChecked, L"Recover Checked");
    }
    POINT at = {};
    ::GetCursorPos(&at);
    // TPM_RETURNCMD makes the call return the chosen id instead of posting a command; 0 means
    // nothing was chosen. The menu is destroyed before the command runs, because a command can
    // open dialogs and take long.
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    if (chosen) OnMenuCommand(chosen);
}

void CResultsDlg::OnMenuCommand(UINT id) {
    switch (id) {
    case kCheckAll: CheckAll(); break;
    case kInvertChecks: InvertChecks(); break;
    case kUncheckAll: UncheckAll(); break;
    // Takes the selected rows of the current page whatever their boxes say. Unlike the checked
    // recovery it asks for the compact time and does not hand over the engine.
    case kRecoverHighlighted: {
        if (!m_list || !m_list->IsWindow()) break;
        std::vector<FileNode*> files;
        for (int row = m_list->GetNextItem(-1, LVNI_SELECTED); row >= 0;
             row = m_list->GetNextItem(row, LVNI_SELECTED))
            if (FileNode* node = RowNode(*m_list, row)) files.push_back(node);
        if (files.empty()) break;
        RecoverFiles(files, true, false);
        break;
    }
    // Goes through the button's command, so BusyGuard, the message for no checks and the files of
    // other pages apply here too.
    case kRecoverChecked: OnRecovery(L"BtnRecovery"); break;
    case kShowPicture:
    case kShowHex: {
        const int flag = id == kShowHex ? 1 : 0;
        if (flag == m_hexFlag) break;
        m_hexFlag = flag;
        // Only the preview view swaps the two windows at once; in another view just the flag is
        // stored.
        if (m_viewMode == kPreviewView) {
            if (m_viewPage) m_viewPage->ShowWindow(flag ? SW_HIDE : SW_SHOW);
            m_hexView.ShowWindow(flag ? SW_SHOW : SW_HIDE);
        }
        break;
    }
    default: break;
    }
}

// ---- paging

void CResultsDlg::ShowPageAt(int start) {
    // Paging that leads to the same start refills nothing. New selections set m_pageStart
    // themselves and fill the list directly, so this test cannot leave old rows behind.
    if (start == m_pageStart) return;
    m_pageStart = start;
    FillListPage();
}

void CResultsDlg::OnGoFirst(const std::wstring&) {
    if (!BusyGuard()) ShowPageAt(results::FirstPageStart());
}

void CResultsDlg::OnGoBack(const std::wstring&) {
    if (!BusyGuard()) ShowPageAt(results::PreviousPageStart(m_pageStart));
}

void CResultsDlg::OnGoNext(const std::wstring&) {
    if (!BusyGuard()) ShowPageAt(results::NextPageStart(m_pageStart, static_cast<int>(m_listItems.size())));
}

void CResultsDlg::OnGoLast(const std::wstring&) {
    if (!BusyGuard()) ShowPageAt(results::LastPageStart(m_pageStart, static_cast<int>(m_listItems.size())));
}

void CResultsDlg::OnCheckState(const std::wstring&) {
    // Without an executor the state counts as partly checked, so the command checks the page.
    // Otherwise it acts on the state CheckStateOfPage last set: a fully checked page is unchecked,
    // any other is checked.
    const LONG_PTR state = m_executor ? m_executor->GetItemValue(L"BtnCheckState", 0) : kStateSomeChecked;
    if (state == kStateSomeChecked)
        CheckAll();
    else
        UncheckAll();
}
