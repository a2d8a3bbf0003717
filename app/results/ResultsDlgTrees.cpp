// The results browser's trees: the refresh worker that builds them, their items,
// the filter's rebuild and what a selection lists.

#include "results/ResultsDlg.h"

#include <shellapi.h>

#include "varnis/FileNode.h"
#include "model/ResultsTexts.h"
#include "results/ResultsDlgParts.h"
#include "results/ResultsListCtrl.h"
#include "results/SearchWaitingDlg.h"
#include "results/ThumbnailsList.h"
#include "results/ViewPage.h"
#include "wnd/Thread.h"

using browser::kTreeButtons;

// ---- the refresh

void CResultsDlg::StartRefreshWorker() {
    // An earlier worker is waited for first, so two of them never write m_computed at once. m_stop
    // is cleared only after that; clearing it earlier would take back a stop the old worker had
    // yet to see.
    JoinRefreshWorker();
    // Set before the thread starts, so that OnNotify already refuses tree selections while the
    // data is being built.
    m_busy = 1;
    m_stop = 0;
    ShowControl(L"TextRefreshResultsTip", TRUE);
    m_animation.ShowWindow(SW_SHOW);
    m_animation.Draw();
    // Translated here, before the thread starts, because ComputeTrees reads the key on the worker.
    m_otherKey = results::LowerText(Translate(L"Extension"));
    // The worker only computes; it touches no tree control. The message is posted and not sent: a
    // sent one would wait for the window's thread, which may itself be waiting in
    // JoinRefreshWorker.
    m_worker = wnd::StartThread([this] {
        RefreshResults();
        if (IsWindow()) PostMessage(WM_REFRESHDONE, 0, 0);
    });
    if (!m_worker) {
        // No thread: the same work, here.
        RefreshResults();
        // The same message as from the worker, so the refresh ends the same way with or without a
        // thread.
        PostMessage(WM_REFRESHDONE, 0, 0);
    }
}

// Waits without a time limit and does not set m_stop itself, so a worker nobody has told to stop
// runs to its end first. Clearing the handle makes a second call harmless.
void CResultsDlg::JoinRefreshWorker() {
    if (!m_worker) return;
    ::WaitForSingleObject(m_worker, INFINITE);
    ::CloseHandle(m_worker);
    m_worker = nullptr;
}

void CResultsDlg::RefreshResults() {
    // Node paths do not depend on the filter, so they are built just in the full refresh; a filter
    // rebuild calls ComputeTrees alone.
    results::BuildNodePaths(m_result, &m_stop);
    ComputeTrees();
}

// Puts its result into m_computed, apart from what the controls show. ShowTrees takes it over from
// there.
void CResultsDlg::ComputeTrees() {
    results::ComputeBrowserTrees(m_result, m_filter, m_knownTypes, m_otherKey, &m_computed, &m_stop);
}

// Deleting and inserting items can raise selection changes; m_fillingTrees makes OnNotify ignore
// them. The path tree has to come first, because ShowPathTreeItems also moves the types and
// deleted files into the members the other two trees are built from.
void CResultsDlg::ShowTrees() {
    m_fillingTrees = true;
    ShowPathTreeItems();
    BuildTypeTreeItems();
    BuildDeletedTreeItems();
    m_fillingTrees = false;
    // The old handles are gone and a new item may get the same value; without the reset its
    // selection could pass for one already listed.
    for (HTREEITEM& last : m_lastSelection) last = nullptr;
}

void CResultsDlg::ShowPathTreeItems() {
    m_pathTree.SendMessage(WM_SETREDRAW, FALSE);
    m_pathTree.DeleteAllItems();
    m_itemCounts.clear();
    const int half = m_treeImages ? ImageList_GetImageCount(m_treeImages) / 2 : 0;
    const std::vector<results::PathTreeItem>& items = m_computed.pathItems;
    // Runs parallel to the items, so a parent's index leads to its handle. This needs each parent
    // to stand before its children in pathItems.
    std::vector<HTREEITEM> handles(items.size(), nullptr);
    HTREEITEM first = nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        const results::PathTreeItem& item = items[i];
        if (item.removed) continue;
        HTREEITEM parent = item.parent < 0 ? TVI_ROOT : handles[item.parent];
        // A parent that was removed or could not be inserted has no handle, and so its whole
        // branch is left out.
        if (!parent) continue;
        std::wstring name = results::NodeName(item.node);
        // Only the two upper levels have names to translate; deeper names come from the scanned
        // volume and are shown as they are.
        if (item.level < 2) name = Translate(name.c_str());
        const std::wstring text = results::CountedText(name, item.count, false);
        TVINSERTSTRUCTW insert = {};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        insert.item.pszText = const_cast<wchar_t*>(text.c_str());
        // Roots use image 2, other folders 1, and deleted ones the same place in the second half.
        // With 10 images a deleted folder shows 1 + 5 = 6.
        insert.item.iImage = insert.item.iSelectedImage = (item.parent < 0 ? 2 : 1) + (item.node->deleted ? half : 0);
        insert.item.lParam = reinterpret_cast<LPARAM>(item.node);
        handles[i] = m_pathTree.InsertItem(insert);
        if (handles[i]) m_itemCounts[handles[i]] = item.count;
        // The first item to get a handle is a root, since a child needs its parent's handle before
        // it.
        if (!first) first = handles[i];
    }
    if (first) m_pathTree.Expand(first, TVE_EXPAND);
    m_pathTree.SendMessage(WM_SETREDRAW, TRUE);
    m_pathTree.Invalidate();
    // The type and deleted lists are moved, not copied. m_computed is emptied last, after the
    // loop, because items refers into it.
    m_types = std::move(m_computed.types);
    m_deletedFiles = std::move(m_computed.deleted);
    m_computed = results::BrowserTrees();
}

std::wstring CResultsDlg::TypeName(const std::wstring& extension) {
    // Only extensions that pass this test reach the shell; others are shown as they are, cut to
    // the limit.
    if (!results::IsShellSafeExtension(extension)) return extension.substr(0, results::kMaxExtension);
    SHFILEINFOW info = {};
    const std::wstring pattern = L"*" + extension;
    // SHGFI_USEFILEATTRIBUTES makes the shell answer from the name and attributes alone, so no
    // such file has to exist. When it gives no type name, the extension itself is returned.
    if (::SHGetFileInfoW(pattern.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                         SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES) &&
        info.szTypeName[0])
        return std::wstring(info.szTypeName, wcsnlen(info.szTypeName, 80));
    return extension;
}

// Shows one item for each type under a common root. The item's text is the shell's type name with
// a count, from which the extension cannot be read back, so m_typeItems keeps the extension for
// each handle.
void CResultsDlg::BuildTypeTreeItems() {
    m_typeTree.SendMessage(WM_SETREDRAW, FALSE);
    m_typeTree.DeleteAllItems();
    m_typeItems.clear();
    if (!m_types.empty()) {
        const std::wstring rootText = Translate(L"FileTypes");
        TVINSERTSTRUCTW insert = {};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = const_cast<wchar_t*>(rootText.c_str());
        insert.item.iImage = insert.item.iSelectedImage = 1;
        // The root gets no entry in m_typeItems, so selecting it lists no files.
        HTREEITEM root = m_typeTree.InsertItem(insert);
        for (const auto& entry : m_types) {
            if (entry.first.empty()) continue;
            const std::wstring text =
                results::CountedText(TypeName(entry.first), static_cast<int>(entry.second.size()), true);
            auto icon = m_typeIcons.find(entry.first);
            TVINSERTSTRUCTW child = {};
            child.hParent = root;
            child.hInsertAfter = TVI_LAST;
            child.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            child.item.pszText = const_cast<wchar_t*>(text.c_str());
            child.item.iImage = child.item.iSelectedImage = icon == m_typeIcons.end() ? 0 : icon->second;
            HTREEITEM item = m_typeTree.InsertItem(child);
            if (item) m_typeItems[item] = entry.first;
        }
        if (root) m_typeTree.Expand(root, TVE_EXPAND);
    }
    m_typeTree.SendMessage(WM_SETREDRAW, TRUE);
    m_typeTree.Invalidate();
}

// The tree is a single item for all deleted files, or empty when there are none. The item carries
// no data, since SelectDeletedItem lists m_deletedFiles as a whole.
void CResultsDlg::BuildDeletedTreeItems() {
    m_deletedTree.DeleteAllItems();
    if (m_deletedFiles.empty()) return;
    const std::wstring text =
        results::CountedText(Translate(L"DeleteFile"), static_cast<int>(m_deletedFiles.size()), true);
    TVINSERTSTRUCTW insert = {};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<wchar_t*>(text.c_str());
    // The image deleted folders have in the path tree: half the list plus 1.
    insert.item.iImage = insert.item.iSelectedImage = (m_treeImages ? ImageList_GetImageCount(m_treeImages) / 2 : 0) + 1;
    m_deletedTree.InsertItem(insert);
}

std::wstring CResultsDlg::ItemText(const wnd::CTreeCtrl& tree, HTREEITEM item) {
    wchar_t text[results::kMaxItemText + 64] = {};
    TVITEMW info = {};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text;
    // One less than the buffer, so the last element stays zero and the text is ended even when it
    // is cut.
    info.cchTextMax = static_cast<int>(sizeof text / sizeof text[0]) - 1;
    if (!item || !tree.SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return std::wstring();
    return text;
}

// Empties the list, the views and the maps built from the old trees before a rebuild, so nothing
// keeps showing files the filter may drop. The path tree is not touched here; ShowPathTreeItems
// empties it when the new items are ready.
void CResultsDlg::ClearBrowserData() {
    if (m_list && m_list->IsWindow()) m_list->DeleteAllItems();
    if (m_viewPage) m_viewPage->ShowFile(nullptr, true);
    m_cache.Attach(nullptr);
    if (m_hexView.IsWindow()) m_hexView.Refresh();
    if (m_thumbnails) m_thumbnails->SetItems(std::vector<FileNode*>());
    m_typeTree.SendMessage(WM_SETREDRAW, FALSE);
    m_typeTree.DeleteAllItems();
    m_typeTree.SendMessage(WM_SETREDRAW, TRUE);
    m_typeItems.clear();
    m_types.clear();
    m_deletedFiles.clear();
    m_listItems.clear();
    m_pageStart = 0;
}

// Puts the search text into the filter and rebuilds all three trees. The name pattern is always
// set from m_searchText, so a caller with another name has to store it there first. Without a
// filter nothing happens.
void CResultsDlg::ApplyFilter() {
    if (!m_filter) return;
    // Disabled for as long as the rebuild runs, because the waiting window's message loop still
    // lets input through to the skin.
    EnableItem(L"BtnFilter", false);
    m_filter->SetNamePattern(m_searchText);
    ClearBrowserData();
    RunWaitingRebuild();
    EnableItem(L"BtnFilter", true);
    ShowControl(L"BtnFilter", FALSE);
    ShowControl(L"BtnUnFilter", TRUE);
}

// Does the filter's rebuild and returns only when the trees are shown. m_busy covers the whole
// span, ShowTrees included, so no selection is taken from half-built data.
void CResultsDlg::RunWaitingRebuild() {
    m_otherKey = results::LowerText(Translate(L"Extension"));
    m_busy = 1;
    m_stop = 0;
    bool rebuilt = false;
    if (m_waiting) {
        m_waiting->SetTarget(this);
        // A result of -1 means the window could not be run, and Ran() tells whether the work was
        // done. If either fails, ComputeTrees runs here, on the window's own thread.
        rebuilt = m_waiting->DoModal() != -1 && m_waiting->Ran();
    }
    // Without the waiting window the rebuild still happens.
    if (!rebuilt) ComputeTrees();
    ShowTrees();
    m_busy = 0;
}

// ---- tree selections

LRESULT CResultsDlg::OnNotify(NMHDR* header) {
    if (!header) return 0;
    if (header->code == NM_CUSTOMDRAW) {
        // Custom drawing is answered by the tree that sent it; other controls get the default
        // drawing.
        for (controls::CNotifyTreeCtrl* tree : {&m_pathTree, &m_typeTree, &m_deletedTree})
            if (header->hwndFrom == tree->m_hWnd) return tree->OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(header));
        return CDRF_DODEFAULT;
    }
    // The wide and narrow forms differ only in the type of their text pointers, so itemNew.hItem
    // can be read through the wide one for both.
    if (header->code == TVN_SELCHANGEDW || header->code == TVN_SELCHANGEDA) {
        // The refresh owns the trees and maps while it runs; the user selects again after it.
        if (m_fillingTrees || Busy()) return 0;
        HTREEITEM item = reinterpret_cast<NMTREEVIEWW*>(header)->itemNew.hItem;
        if (header->idFrom == kPathTreeId) SelectPathNode(item);
        else if (header->idFrom == kTypeTreeId) SelectTypeItem(item);
        else if (header->idFrom == kDeletedTreeId) SelectDeletedItem(item);
        return 0;
    }
    if (header->idFrom == kMenuListId) {
        if (header->code == NM_RCLICK) ShowRowMenu(true);
        return 0;
    }
    return 0;
}

// Lists the files under a node of the path tree. The list is emptied before the node is looked up,
// so an item without a node shows an empty page.
void CResultsDlg::SelectPathNode(HTREEITEM item) {
    if (item == m_lastSelection[0]) return;
    m_lastSelection[0] = item;
    m_pageStart = 0;
    m_listItems.clear();
    TVITEMW info = {};
    info.mask = TVIF_PARAM;
    info.hItem = item;
    FileNode* node = nullptr;
    if (item && m_pathTree.SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info)))
        node = reinterpret_cast<FileNode*>(info.lParam);
    if (node) {
        // The layout depends on the volume and not on the folder, hence the climb to the top node.
        // It has to be set before ShowListItems, because FillListPage picks its columns by it.
        FileNode* top = node;
        while (top->parent) top = top->parent;
        SetRawLayout(results::IsRawRootName(results::NodeName(top)));
        m_listItems = results::FilesOf(node, m_filter, results::HiddenUpToRoot(node, m_filter));
    }
    ShowListItems();
}

// The browser opens on the first volume of the result, its files listed.
void CResultsDlg::SelectFirstVolume() {
    HTREEITEM first = m_pathTree.IsWindow() ? TreeView_GetRoot(m_pathTree.m_hWnd) : nullptr;
    if (!first) return;
    // Selecting the item that is already selected sends no notification, so the files are listed
    // by a direct call. In the other case the notification leads to SelectPathNode through
    // OnNotify.
    if (TreeView_GetSelection(m_pathTree.m_hWnd) == first)
        SelectPathNode(first);
    else
        TreeView_SelectItem(m_pathTree.m_hWnd, first);
}

// The list items of a new selection, shown the way the current view shows files.
void CResultsDlg::ShowListItems() {
    // Expects m_listItems and m_pageStart to be set. The list is filled by pages and the sizes
    // summed over all items, while the thumbnails get the whole selection at once.
    switch (m_viewMode) {
    case kListView:
        FillListPage();
        UpdateSizeTotals();
        break;
    case kPreviewView:
    case kHexView:
        FillListPage();
        UpdateSizeTotals();
        PreviewFirstRow();
        break;
    case kThumbnailView:
        if (m_thumbnails) m_thumbnails->SetItems(m_listItems);
        break;
    default:
        break;
    }
}

// Goes from the item to its extension and from there to the files. An item with no entry, such as
// the root, leaves the list empty.
void CResultsDlg::SelectTypeItem(HTREEITEM item) {
    if (item == m_lastSelection[1]) return;
    m_lastSelection[1] = item;
    m_pageStart = 0;
    m_listItems.clear();
    SetRawLayout(false);
    auto key = m_typeItems.find(item);
    if (key != m_typeItems.end()) {
        auto files = m_types.find(key->second);
        if (files != m_types.end()) m_listItems = files->second;
    }
    // The path tree's item shows its files again when it is chosen after this.
    m_lastSelection[0] = nullptr;
    ShowListItems();
}

// There is just one item, so the handle is not needed. Both remembered selections are dropped, so
// choosing the same path or type again lists its files anew.
void CResultsDlg::SelectDeletedItem(HTREEITEM) {
    m_pageStart = 0;
    m_listItems = m_deletedFiles;
    SetRawLayout(false);
    m_lastSelection[0] = m_lastSelection[1] = nullptr;
    ShowListItems();
}

// Switches the list between six columns and the three of the raw layout; a call for the layout
// already in place changes nothing.
void CResultsDlg::SetRawLayout(bool raw) {
    if (!m_list || !m_list->IsWindow()) return;
    const int columns = Header_GetItemCount(m_list->GetHeader());
    if (raw) {
        if (m_rawLayout) return;
        // Column 3 is deleted each time because the next one moves into its place. The count is
        // asked again so that the first three columns always remain.
        for (int i = 0; i < 3 && Header_GetItemCount(m_list->GetHeader()) > 3; ++i)
            m_list->SendMessage(LVM_DELETECOLUMN, 3);
        const int grow = (m_switchWidths[2] + m_switchWidths[3] + m_switchWidths[4]) / 3;
        for (int i = 0; i < 3; ++i) {
            const int width = static_cast<int>(m_list->SendMessage(LVM_GETCOLUMNWIDTH, i));
            m_list->SendMessage(LVM_SETCOLUMNWIDTH, i, MAKELPARAM(width + grow, 0));
        }
        m_rawLayout = 1;
        return;
    }
    if (!m_rawLayout) return;
    m_rawLayout = 0;
    // With all six columns still there nothing is inserted, which would double the dates.
    if (columns == 6) return;
    for (int i = 0; i < 3; ++i) m_list->SendMessage(LVM_SETCOLUMNWIDTH, i, MAKELPARAM(m_switchWidths[i], 0));
    // Each column goes in at 3 and pushes the earlier ones right, so they are inserted in reverse:
    // the result is Create at 3, Modify at 4 and Visit at 5, the order FillListPage fills.
    m_list->InsertColumn(3, L"Visit Date", LVCFMT_LEFT, m_switchWidths[5], -1);
    m_list->InsertColumn(3, L"Modify Date", LVCFMT_LEFT, m_switchWidths[4], -1);
    m_list->InsertColumn(3, L"Create Date", LVCFMT_LEFT, m_switchWidths[3], -1);
}

// ---- which tree shows

void CResultsDlg::ShowTree(int which) {
    // In the same order as kTreeButtons, so one index serves the button and its tree. The listed
    // files do not change until something is selected in the tree now shown.
    wnd::CTreeCtrl* trees[] = {&m_pathTree, &m_typeTree, &m_deletedTree};
    for (int i = 0; i < 3; ++i) {
        SetItem(kTreeButtons[i], i == which ? kStatePressed : kStateNormal);
        if (trees[i]->IsWindow()) trees[i]->ShowWindow(i == which ? SW_SHOW : SW_HIDE);
    }
    m_shownTree = which;
}

void CResultsDlg::OnPath(const std::wstring&) { ShowTree(0); }
void CResultsDlg::OnType(const std::wstring&) { ShowTree(1); }
void CResultsDlg::OnDelete(const std::wstring&) { ShowTree(2); }
