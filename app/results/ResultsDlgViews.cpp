// The results browser's right pane: the list, the preview page or hex view above
// it, or the thumbnail grid in its place.

#include "results/ResultsDlg.h"

#include <algorithm>

#include "results/ResultsDlgParts.h"
#include "results/ResultsListCtrl.h"
#include "results/ThumbnailsList.h"
#include "results/ViewPage.h"
#include "skin/SkinText.h"

using browser::MoveTo;
using browser::ChildRect;
using browser::RowNode;
using browser::kListControls;

// ---- the right pane: list, preview, hex view, thumbnails

void CResultsDlg::SetViewButton(const wchar_t* name) {
    if (!m_viewButton.empty() && !nsSkin::SameSkinName(m_viewButton, name)) SetItem(m_viewButton.c_str(), kStateNormal);
    m_viewButton = name;
    SetItem(name, kStatePressed);
}

void CResultsDlg::ShowListControls(bool show) {
    for (const wchar_t* name : kListControls) ShowControl(name, show ? TRUE : FALSE);
}

RECT CResultsDlg::RightPane() const {
    // The right pane starts where the list's rectangle starts, right of the tree splitter,
    // and ends as far from the window's right and bottom as the skin placed it.
    RECT pane = m_listRect;
    pane.top = std::min(m_hexRect.top, m_listRect.top);
    pane.right += m_laidDx;
    pane.bottom += m_laidDy;
    if (m_treeSplitter.IsWindow()) {
        const RECT splitter = ChildRect(m_hWnd, m_treeSplitter.m_hWnd);
        pane.left = splitter.right + (m_listRect.left - m_treeSplitterRect.right);
    }
    if (pane.right < pane.left) pane.right = pane.left;
    return pane;
}

void CResultsDlg::LayoutRightPane(int mode) {
    if (!IsWindow()) return;
    const RECT pane = RightPane();
    HWND list = m_list ? m_list->m_hWnd : nullptr;
    if (mode == kPreviewView || mode == kHexView) {
        RECT split = ChildRect(m_hWnd, m_viewSplitter.m_hWnd);
        const int height = split.bottom - split.top > 0 ? split.bottom - split.top : 5;
        if (split.top <= pane.top || split.bottom >= pane.bottom) {
            split.top = pane.top + (pane.bottom - pane.top) / 2;
        }
        split.left = pane.left;
        split.right = pane.right;
        split.bottom = split.top + height;
        MoveTo(m_viewSplitter.m_hWnd, split);
        const RECT upper = {pane.left, pane.top, pane.right, split.top};
        if (m_viewPage) MoveTo(m_viewPage->m_hWnd, upper);
        MoveTo(m_hexView.m_hWnd, upper);
        MoveTo(list, RECT{pane.left, split.bottom, pane.right, pane.bottom});
    } else {
        MoveTo(list, pane);
    }
    if (m_thumbnails) MoveTo(m_thumbnails->m_hWnd, pane);
}

// The list comes back in place of the grid, with its page, sums and controls.
void CResultsDlg::ShowListAgain() {
    if (m_thumbnails) m_thumbnails->ShowWindow(SW_HIDE);
    if (m_list) m_list->ShowWindow(SW_SHOW);
    FillListPage();
    UpdateSizeTotals();
    ShowListControls(true);
}

void CResultsDlg::OnList(const std::wstring&) {
    if (BusyGuard()) return;
    if (m_viewMode == kListView) return;
    const int previous = m_viewMode;
    m_viewMode = kListView;
    SetViewButton(L"BtnList");
    m_viewSplitter.ShowWindow(SW_HIDE);
    m_hexView.ShowWindow(SW_HIDE);
    if (m_viewPage) m_viewPage->ShowWindow(SW_HIDE);
    LayoutRightPane(kListView);
    if (previous != kPreviewView) ShowListAgain();
}

void CResultsDlg::OnPreview(const std::wstring&) { ShowViewPane(kPreviewView); }

void CResultsDlg::OnPreviewMenu(const std::wstring&) { ShowViewPane(kHexView); }

// The preview page or the hex view above the list, showing the selected row (or the first).
void CResultsDlg::ShowViewPane(int mode) {
    if (BusyGuard()) return;
    if (m_viewMode == mode) return;
    const bool hex = mode == kHexView;
    m_hexFlag = hex ? 1 : 0;
    const int previous = m_viewMode;
    m_viewMode = mode;
    SetViewButton(hex ? L"BtnPreviewMenu" : L"BtnPreview");
    auto showPane = [&] {
        if (m_viewPage) m_viewPage->ShowWindow(hex ? SW_HIDE : SW_SHOW);
        m_hexView.ShowWindow(hex ? SW_SHOW : SW_HIDE);
    };
    // From the other of the two, only the pane changes.
    if (previous == (hex ? kPreviewView : kHexView)) {
        showPane();
        return;
    }
    if (previous != kListView) ShowListAgain();
    LayoutRightPane(mode);
    m_viewSplitter.ShowWindow(SW_SHOW);
    showPane();
    const int selected = m_list && m_list->IsWindow() ? m_list->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (selected < 0) {
        PreviewFirstRow();
        return;
    }
    if (!hex) m_list->SetItemState(selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ShowInPreview(selected);
}

void CResultsDlg::OnThumbnails(const std::wstring&) {
    if (BusyGuard()) return;
    if (m_viewMode == kThumbnailView) return;
    m_viewMode = kThumbnailView;
    SetViewButton(L"BtnThumbnails");
    ShowListControls(false);
    if (m_viewPage) m_viewPage->ShowWindow(SW_HIDE);
    m_hexView.ShowWindow(SW_HIDE);
    m_viewSplitter.ShowWindow(SW_HIDE);
    if (m_list) m_list->ShowWindow(SW_HIDE);
    LayoutRightPane(kThumbnailView);
    if (m_thumbnails) {
        m_thumbnails->ShowWindow(SW_SHOW);
        m_thumbnails->SetItems(m_listItems);
    }
}

// ---- preview

void CResultsDlg::ShowInPreview(int row) {
    FileNode* node = m_list ? RowNode(*m_list, row) : nullptr;
    if (m_viewPage) m_viewPage->ShowFile(node, true);
    m_cache.Attach(node);
    m_hexView.Refresh();
}

void CResultsDlg::PreviewFirstRow() {
    if (!m_list || !m_list->IsWindow() || m_list->GetItemCount() == 0) {
        if (m_viewPage) m_viewPage->ShowFile(nullptr, true);
        m_cache.Attach(nullptr);
        m_hexView.Refresh();
        return;
    }
    m_list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list->SetFocus();
    ShowInPreview(0);
}
