#include "results/ResultsDlg.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <ctime>

#include "varnis/FileNode.h"
#include "AppHelpers.h"
#include "UIMain.h"
#include "framework/ModuleDir.h"
#include "model/Utilities.h"
#include "skin/SkinText.h"
#include "wnd/App.h"
#include "wnd/DialogTemplate.h"
#include "wnd/Thread.h"
#include "scantypes/FileTypePage.h"
#include "model/NodeUIData.h"
#include "model/RecoveryPaths.h"
#include "results/ResultsListCtrl.h"
#include "model/ResultsTexts.h"
#include "results/SearchWaitingDlg.h"
#include "results/ThumbnailsList.h"
#include "results/ViewPage.h"

using results::kPageSize;

namespace {

const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, 0, 640, 480);
    return frame.Get();
}

const wchar_t* const kPagingButtons[] = {L"BtnGoFirst", L"BtnGoBack", L"BtnGoNext", L"BtnGoLast"};
const wchar_t* const kListControls[] = {L"BtnGoFirst",       L"BtnGoBack",       L"BtnGoNext",     L"BtnGoLast",
                                        L"TextResultsCount", L"TextResultsSize", L"BtnCheckState", L"TextCheckState"};
const wchar_t* const kTreeButtons[] = {L"BtnPath", L"BtnType", L"BtnDelete"};

// Moved windows paint themselves anew: a copy of their old pixels would carry what
// a pane moved before them painted over their old place.
void MoveTo(HWND window, const RECT& r) {
    if (window)
        ::SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

RECT ChildRect(HWND parent, HWND child) {
    RECT r = {};
    if (!child) return r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

FileNode* RowNode(wnd::CListCtrl& list, int row) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!list.GetItem(item)) return nullptr;
    return reinterpret_cast<FileNode*>(item.lParam);
}

bool RowBox(wnd::CListCtrl& list, int row) { return (list.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) == 2; }

void SetRowBox(wnd::CListCtrl& list, int row, bool checked) {
    list.SetItemState(row, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
}

}  // namespace

const nsSkin::CommandTableEntry<CResultsDlg> CResultsDlg::CommandTable[] = {
    {L"BtnResultsClose", 0, &CResultsDlg::OnClose, 0},
    {L"BtnResultsMaximize", 0, &CResultsDlg::OnMaximize, 0},
    {L"BtnResultsMinimize", 0, &CResultsDlg::OnMinimize, 0},
    {L"BtnPath", 0, &CResultsDlg::OnPath, 0},
    {L"BtnType", 0, &CResultsDlg::OnType, 0},
    {L"BtnDelete", 0, &CResultsDlg::OnDelete, 0},
    {L"BtnList", 0, &CResultsDlg::OnList, 0},
    {L"BtnPreview", 0, &CResultsDlg::OnPreview, 0},
    {L"BtnThumbnails", 0, &CResultsDlg::OnThumbnails, 0},
    {L"BtnPreviewMenu", 0, &CResultsDlg::OnPreviewMenu, 0},
    {L"BtnRecovery", 0, &CResultsDlg::OnRecovery, 0},
    {L"BtnFilter", 0, &CResultsDlg::OnFilter, 0},
    {L"BtnSearchOption", 0, &CResultsDlg::OnSearchOption, 0},
    {L"BtnUnFilter", 0, &CResultsDlg::OnUnFilter, 0},
    {L"BtnScan", 0, &CResultsDlg::OnScan, 0},
    {L"BtnSave", 0, &CResultsDlg::OnSave, 0},
    {L"BtnGoFirst", 0, &CResultsDlg::OnGoFirst, 0},
    {L"BtnGoBack", 0, &CResultsDlg::OnGoBack, 0},
    {L"BtnGoNext", 0, &CResultsDlg::OnGoNext, 0},
    {L"BtnGoLast", 0, &CResultsDlg::OnGoLast, 0},
    {L"BtnCheckState", 0, &CResultsDlg::OnCheckState, 0},
};
const size_t CResultsDlg::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CResultsDlg::CResultsDlg(const DLGTEMPLATE* dialogTemplate) : Base(dialogTemplate ? dialogTemplate : PopupFrame(), nullptr) {
    SetSkinName(L"ResultsDialog");
}

CResultsDlg::~CResultsDlg() {
    m_stop = 1;
    JoinRefreshWorker();
    if (m_icon) ::DestroyIcon(m_icon);
}

// ---- what the main module hands over

void CResultsDlg::SetKnownTypes(const std::vector<std::wstring>& types, const std::map<std::wstring, int>& images) {
    m_knownTypes.clear();
    for (const std::wstring& type : types) m_knownTypes[results::LowerText(type)] = 1;
    m_typeIcons = images;
}

void CResultsDlg::SetScanResult(CRecoverScanResult* result) {
    m_types.clear();
    m_typeItems.clear();
    m_deletedFiles.clear();
    m_listItems.clear();
    m_pageStart = 0;
    m_saved = 0;
    m_result = result;
    if (m_fileTypePage) {
        std::vector<std::wstring> types;
        std::map<std::wstring, int> images;
        m_fileTypePage->GetAllTypes(&types);
        m_fileTypePage->GetTypeImageMap(&images);
        SetKnownTypes(types, images);
    }
}

void CResultsDlg::SetLayoutParam(const std::wstring& text) {
    std::wstring rest = text;
    m_captionRect = nsSkin::ParseSkinRect(rest);
    m_treeRect = nsSkin::ParseSkinRect(rest);
    m_listRect = nsSkin::ParseSkinRect(rest);
    m_treeSplitterRect = nsSkin::ParseSkinRect(rest);
    m_viewSplitterRect = nsSkin::ParseSkinRect(rest);
    m_animationRect = nsSkin::ParseSkinRect(rest);
    m_searchRect = nsSkin::ParseSkinRect(rest);
    m_searchBack = RGB(0, 0, 0);
    m_searchText_ = RGB(255, 255, 255);
    std::wstring probe = rest;
    if (!nsSkin::NextSkinToken(probe).empty()) m_searchBack = nsSkin::ParseSkinColor(rest);
    probe = rest;
    if (!nsSkin::NextSkinToken(probe).empty()) m_searchText_ = nsSkin::ParseSkinColor(rest);
    m_treeSplitterImage = nsSkin::NextSkinToken(rest);
    m_viewSplitterImage = nsSkin::NextSkinToken(rest);
    m_hexRect = nsSkin::ParseSkinRect(rest);
    m_layoutRead = true;
    m_treeSplitter.m_minLeft = 180;
    m_treeSplitter.m_minRight = 300;
    m_viewSplitter.m_minTop = 150;
    m_viewSplitter.m_minBottom = 150;
    if (!IsWindow()) return;
    for (wnd::CTreeCtrl* tree : {&m_pathTree, &m_typeTree, &m_deletedTree})
        if (tree->IsWindow()) MoveTo(tree->m_hWnd, m_treeRect);
    MoveTo(m_treeSplitter.m_hWnd, m_treeSplitterRect);
    MoveTo(m_viewSplitter.m_hWnd, m_viewSplitterRect);
    MoveTo(m_animation.m_hWnd, m_animationRect);
    MoveTo(m_searchEdit.m_hWnd, m_searchRect);
    MoveTo(m_hexView.m_hWnd, m_hexRect);
    if (m_searchEdit.IsWindow()) {
        m_searchEdit.SetBackgroundColor(m_searchBack);
        m_searchEdit.SetTextColor(m_searchText_);
    }
    const std::wstring folder = GetModuleDir(nullptr, true);
    if (m_treeSplitter.IsWindow() && !m_treeSplitterImage.empty()) m_treeSplitter.SetImage(m_treeSplitterImage, folder);
    if (m_viewSplitter.IsWindow() && !m_viewSplitterImage.empty()) m_viewSplitter.SetImage(m_viewSplitterImage, folder);
    if (m_list && m_list->IsWindow()) LayoutRightPane(m_viewMode);
}

// ---- command items

void CResultsDlg::SetItem(const wchar_t* name, int state) {
    if (!m_executor) return;
    m_executor->SetItemState(name, state, 0);
    if (IsWindow()) UpdateItems(name);
}

void CResultsDlg::SetText(const wchar_t* name, const std::wstring& text) {
    if (!m_executor) return;
    m_executor->SetItemText(name, text.c_str(), 0);
    if (IsWindow()) UpdateItems(name);
}

void CResultsDlg::EnableItem(const wchar_t* name, bool enable) {
    if (!m_executor) return;
    m_executor->SetItemEnabled(name, enable ? 1 : 0, 0);
    if (IsWindow()) UpdateItems(name);
}

std::wstring CResultsDlg::Translate(const wchar_t* key) {
    std::wstring text = TranslateText(key, m_skinName.c_str());
    return text.empty() ? std::wstring(key) : text;
}

int CResultsDlg::AskUser(const wchar_t* key, UINT type) { return ShowMessage(key, type); }

bool CResultsDlg::BusyGuard() {
    if (!Busy()) return false;
    AskUser(L"kstrRefreshingResultsTip", MB_OK);
    return true;
}

// ---- start

BOOL CResultsDlg::OnInitDialog() {
    m_viewMode = kNoView;
    m_thumbnails = nullptr;
    m_list = nullptr;
    m_viewPage = nullptr;
    m_waiting = nullptr;
    m_searchText.clear();
    m_totalSize = m_checkedSize = 0;
    m_hexFlag = 0;
    m_rawLayout = 0;
    m_layoutReady = false;
    m_laidDx = m_laidDy = 0;
    m_treeShare = m_viewShare = 0;
    m_haveRestore = false;
    for (HTREEITEM& last : m_lastSelection) last = nullptr;
    Base::OnInitDialog();
    ModifyStyle(0, WS_MINIMIZEBOX);
    if (!m_icon) m_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    if (m_icon) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    SetWindowText(Translate(L"<%APPNAME%>").c_str());

    CreateOwnChildren();
    FindChildViews();
    // The hex view stands in the preview's pane, in the preview's colours.
    if (m_viewPage) m_hexView.SetColours(m_viewPage->TextColour(), m_viewPage->BackgroundColour());
    LoadImageLists();
    if (m_list && m_list->IsWindow()) {
        m_list->SetImageList(m_fileTypeImages, LVSIL_SMALL);
        m_list->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    }
    for (wnd::CTreeCtrl* tree : {&m_pathTree, &m_typeTree, &m_deletedTree}) tree->SetImageList(m_treeImages, TVSIL_NORMAL);

    OnList(L"BtnList");
    OnPath(L"BtnPath");
    for (const wchar_t* name : kPagingButtons) EnableItem(name, false);
    SetText(L"TextResultsCount", L"0 - 0");
    SetText(L"TextResultsSize", L"0 byte/0 byte");

    m_treeSplitter.m_trees[0] = m_pathTree.m_hWnd;
    m_treeSplitter.m_trees[1] = m_typeTree.m_hWnd;
    m_treeSplitter.m_trees[2] = m_deletedTree.m_hWnd;
    m_treeSplitter.m_thumbnails = m_thumbnails ? m_thumbnails->m_hWnd : nullptr;
    m_treeSplitter.m_list = m_list ? m_list->m_hWnd : nullptr;
    m_treeSplitter.m_viewPage = m_viewPage ? m_viewPage->m_hWnd : nullptr;
    m_treeSplitter.m_viewSplitter = m_viewSplitter.m_hWnd;
    m_treeSplitter.m_hexView = m_hexView.m_hWnd;
    nsSkin::CSkinControl* check = FindControl(L"BtnCheckState");
    nsSkin::CSkinControl* checkText = FindControl(L"TextCheckState");
    m_treeSplitter.m_checkButton = check ? check->m_hWnd : nullptr;
    m_treeSplitter.m_checkText = checkText ? checkText->m_hWnd : nullptr;
    m_viewSplitter.m_viewPage = m_treeSplitter.m_viewPage;
    m_viewSplitter.m_hexView = m_hexView.m_hWnd;
    m_viewSplitter.m_list = m_treeSplitter.m_list;
    for (wnd::CTreeCtrl* tree : {&m_pathTree, &m_typeTree, &m_deletedTree}) {
        tree->SendMessage(TVM_SETBKCOLOR, 0, RGB(28, 32, 35));
        tree->SendMessage(TVM_SETTEXTCOLOR, 0, RGB(180, 184, 188));
    }
    m_searchEdit.SetWindowText(L"");
    ShowControl(L"BtnFilter", TRUE);
    ShowControl(L"BtnUnFilter", FALSE);
    m_animation.Load(GetModuleDir(nullptr, true) + L"Skins\\Default\\RefreshResults.gif");

    m_cache.m_engine = m_engine;
    m_cache.Attach(nullptr);
    m_hexView.SetSource(&m_cache);
    SetTimer(kRefreshTimer, 1);
    UpdateItems(L"");
    // The skin's own layout stands: later sizes lay the browser out from it.
    SetItem(L"BtnResultsMaximize", kStateNormal);
    m_layoutReady = true;
    const RECT client = GetClientRect();
    Relayout(client.right, client.bottom);
    return TRUE;
}

void CResultsDlg::CreateOwnChildren() {
    const DWORD treeStyle = WS_CHILD | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    m_pathTree.Create(treeStyle | WS_VISIBLE, m_treeRect, this, kPathTreeId);
    m_typeTree.Create(treeStyle, m_treeRect, this, kTypeTreeId);
    m_deletedTree.Create(treeStyle, m_treeRect, this, kDeletedTreeId);
    m_treeSplitter.Create(L"TreeSplitterWnd", this, m_treeSplitterRect);
    ::SetWindowLongPtrW(m_treeSplitter.m_hWnd, GWLP_ID, kTreeSplitterId);
    m_viewSplitter.Create(L"ViewSplitterWnd", this, m_viewSplitterRect);
    ::SetWindowLongPtrW(m_viewSplitter.m_hWnd, GWLP_ID, kViewSplitterId);
    m_hexView.Create(WS_CHILD | WS_VSCROLL, m_hexRect, this, kHexViewId);
    m_hexView.SetWindowText(L"HexEdit");
    m_searchEdit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, m_searchRect, this, kSearchEditId);
    m_searchEdit.SetBackgroundColor(m_searchBack);
    m_searchEdit.SetTextColor(m_searchText_);
    m_animation.Create(L"", WS_CHILD | SS_CENTERIMAGE, m_animationRect, this, 0xFFFF);
    const std::wstring folder = GetModuleDir(nullptr, true);
    if (!m_treeSplitterImage.empty()) m_treeSplitter.SetImage(m_treeSplitterImage, folder);
    if (!m_viewSplitterImage.empty()) m_viewSplitter.SetImage(m_viewSplitterImage, folder);
}

void CResultsDlg::FindChildViews() {
    for (IStrelAppModuleView* view : EmbeddedViews()) {
        wchar_t name[128] = {};
        if (!view || FAILED(view->GetName(name, 128))) continue;
        if (nsSkin::SameSkinName(name, L"ThumbnailsList") && !m_thumbnails)
            m_thumbnails = dynamic_cast<CThumbnailsList*>(view);
        else if (nsSkin::SameSkinName(name, L"ResultsList") && !m_list)
            m_list = dynamic_cast<CResultsListCtrl*>(view);
        else if (nsSkin::SameSkinName(name, L"ViewDialog") && !m_viewPage)
            m_viewPage = dynamic_cast<CViewPage*>(view);
        else if (nsSkin::SameSkinName(name, L"SearchWaitingDialog") && !m_waiting)
            m_waiting = dynamic_cast<CSearchWaitingDlg*>(view);
    }
    if (m_list) {
        m_list->SetOwner(this);
        m_list->SetEventSink(this);
    }
    if (m_thumbnails) {
        m_thumbnails->m_engine = m_engine;
        m_thumbnails->m_onCheckChanged = [this](FileNode*) {
            uint64_t total = 0, checked = 0;
            results::SumSizes(m_listItems, &total, &checked);
            m_totalSize = total;
            m_checkedSize = checked;
        };
    }
    if (m_viewPage) m_viewPage->m_engine = m_engine;
}

void CResultsDlg::LoadImageLists() {
    const std::wstring folder = GetModuleDir(nullptr, true) + L"Skins\\Default\\";
    struct {
        wnd::CImageList* list;
        const wchar_t* file;
    } lists[] = {{&m_fileTypeImages, L"FileTypeList.bmp"}, {&m_treeImages, L"TreeList.bmp"}};
    for (auto& entry : lists) {
        if (*entry.list) continue;
        HBITMAP images = static_cast<HBITMAP>(::LoadImageW(nullptr, (folder + entry.file).c_str(), IMAGE_BITMAP, 0, 0,
                                                           LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        // The cells are as tall as the skin's strip: a fixed height shows the rows below its pictures.
        BITMAP info = {};
        const int height = images && ::GetObjectW(images, sizeof info, &info) && info.bmHeight > 0 ? info.bmHeight : 28;
        entry.list->Create(16, height, ILC_COLOR24 | ILC_MASK, 250, 8);
        if (images) {
            entry.list->Add(images, RGB(0, 255, 0));
            ::DeleteObject(images);
        }
    }
}

// ---- the refresh

void CResultsDlg::StartRefreshWorker() {
    JoinRefreshWorker();
    m_busy = 1;
    m_stop = 0;
    ShowControl(L"TextRefreshResultsTip", TRUE);
    m_animation.ShowWindow(SW_SHOW);
    m_animation.Draw();
    m_otherKey = results::LowerText(Translate(L"Extension"));
    m_worker = wnd::StartThread([this] {
        RefreshResults();
        if (IsWindow()) PostMessage(WM_REFRESHDONE, 0, 0);
    });
    if (!m_worker) {
        // No thread: the same work, here.
        RefreshResults();
        PostMessage(WM_REFRESHDONE, 0, 0);
    }
}

void CResultsDlg::JoinRefreshWorker() {
    if (!m_worker) return;
    ::WaitForSingleObject(m_worker, INFINITE);
    ::CloseHandle(m_worker);
    m_worker = nullptr;
}

void CResultsDlg::RefreshResults() {
    results::BuildNodePaths(m_result, &m_stop);
    ComputeTrees();
}

void CResultsDlg::ComputeTrees() {
    results::ComputeBrowserTrees(m_result, m_filter, m_knownTypes, m_otherKey, &m_computed, &m_stop);
}

void CResultsDlg::ShowTrees() {
    m_fillingTrees = true;
    ShowPathTreeItems();
    BuildTypeTreeItems();
    BuildDeletedTreeItems();
    m_fillingTrees = false;
    for (HTREEITEM& last : m_lastSelection) last = nullptr;
}

void CResultsDlg::ShowPathTreeItems() {
    m_pathTree.SendMessage(WM_SETREDRAW, FALSE);
    m_pathTree.DeleteAllItems();
    m_itemCounts.clear();
    const int half = m_treeImages ? ImageList_GetImageCount(m_treeImages) / 2 : 0;
    const std::vector<results::PathTreeItem>& items = m_computed.pathItems;
    std::vector<HTREEITEM> handles(items.size(), nullptr);
    HTREEITEM first = nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        const results::PathTreeItem& item = items[i];
        if (item.removed) continue;
        HTREEITEM parent = item.parent < 0 ? TVI_ROOT : handles[item.parent];
        if (!parent) continue;
        std::wstring name = results::NodeName(item.node);
        if (item.level < 2) name = Translate(name.c_str());
        const std::wstring text = results::CountedText(name, item.count, false);
        TVINSERTSTRUCTW insert = {};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        insert.item.pszText = const_cast<wchar_t*>(text.c_str());
        insert.item.iImage = insert.item.iSelectedImage = (item.parent < 0 ? 2 : 1) + (item.node->deleted ? half : 0);
        insert.item.lParam = reinterpret_cast<LPARAM>(item.node);
        handles[i] = m_pathTree.InsertItem(insert);
        if (handles[i]) m_itemCounts[handles[i]] = item.count;
        if (!first) first = handles[i];
    }
    if (first) m_pathTree.Expand(first, TVE_EXPAND);
    m_pathTree.SendMessage(WM_SETREDRAW, TRUE);
    m_pathTree.Invalidate();
    m_types = std::move(m_computed.types);
    m_deletedFiles = std::move(m_computed.deleted);
    m_computed = results::BrowserTrees();
}

std::wstring CResultsDlg::TypeName(const std::wstring& extension) {
    if (!results::IsShellSafeExtension(extension)) return extension.substr(0, results::kMaxExtension);
    SHFILEINFOW info = {};
    const std::wstring pattern = L"*" + extension;
    if (::SHGetFileInfoW(pattern.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                         SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES) &&
        info.szTypeName[0])
        return std::wstring(info.szTypeName, wcsnlen(info.szTypeName, 80));
    return extension;
}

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
    insert.item.iImage = insert.item.iSelectedImage = (m_treeImages ? ImageList_GetImageCount(m_treeImages) / 2 : 0) + 1;
    m_deletedTree.InsertItem(insert);
}

std::wstring CResultsDlg::ItemText(const wnd::CTreeCtrl& tree, HTREEITEM item) {
    wchar_t text[results::kMaxItemText + 64] = {};
    TVITEMW info = {};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text;
    info.cchTextMax = static_cast<int>(sizeof text / sizeof text[0]) - 1;
    if (!item || !tree.SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return std::wstring();
    return text;
}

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

void CResultsDlg::ApplyFilter() {
    if (!m_filter) return;
    EnableItem(L"BtnFilter", false);
    m_filter->SetNamePattern(m_searchText);
    ClearBrowserData();
    RunWaitingRebuild();
    EnableItem(L"BtnFilter", true);
    ShowControl(L"BtnFilter", FALSE);
    ShowControl(L"BtnUnFilter", TRUE);
}

void CResultsDlg::RunWaitingRebuild() {
    m_otherKey = results::LowerText(Translate(L"Extension"));
    m_busy = 1;
    m_stop = 0;
    bool rebuilt = false;
    if (m_waiting) {
        m_waiting->SetTarget(this);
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
    if (TreeView_GetSelection(m_pathTree.m_hWnd) == first)
        SelectPathNode(first);
    else
        TreeView_SelectItem(m_pathTree.m_hWnd, first);
}

// The list items of a new selection, shown the way the current view shows files.
void CResultsDlg::ShowListItems() {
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

void CResultsDlg::SelectDeletedItem(HTREEITEM) {
    m_pageStart = 0;
    m_listItems = m_deletedFiles;
    SetRawLayout(false);
    m_lastSelection[0] = m_lastSelection[1] = nullptr;
    ShowListItems();
}

void CResultsDlg::SetRawLayout(bool raw) {
    if (!m_list || !m_list->IsWindow()) return;
    const int columns = Header_GetItemCount(m_list->GetHeader());
    if (raw) {
        if (m_rawLayout) return;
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
    if (columns == 6) return;
    for (int i = 0; i < 3; ++i) m_list->SendMessage(LVM_SETCOLUMNWIDTH, i, MAKELPARAM(m_switchWidths[i], 0));
    m_list->InsertColumn(3, L"Visit Date", LVCFMT_LEFT, m_switchWidths[5], -1);
    m_list->InsertColumn(3, L"Modify Date", LVCFMT_LEFT, m_switchWidths[4], -1);
    m_list->InsertColumn(3, L"Create Date", LVCFMT_LEFT, m_switchWidths[3], -1);
}

// ---- the list page

void CResultsDlg::FillListPage() {
    m_checkedCount = 0;
    for (const wchar_t* name : kPagingButtons) EnableItem(name, false);
    const int count = static_cast<int>(m_listItems.size());
    int rows = 0;
    if (m_list && m_list->IsWindow()) {
        m_list->SendMessage(WM_SETREDRAW, FALSE);
        m_list->DeleteAllItems();
        const int half = m_fileTypeImages ? ImageList_GetImageCount(m_fileTypeImages) / 2 : 0;
        for (int i = m_pageStart; i < count && i < m_pageStart + kPageSize; ++i) {
            FileNode* node = m_listItems[i];
            if (!node) continue;
            const std::wstring name = results::NodeName(node);
            auto icon = m_typeIcons.find(results::ExtensionOf(name));
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
            item.iItem = rows;
            item.pszText = const_cast<wchar_t*>(name.c_str());
            item.iImage = (icon == m_typeIcons.end() ? 0 : icon->second) + (node->deleted ? half : 0);
            item.lParam = reinterpret_cast<LPARAM>(node);
            const int row = m_list->InsertItem(item);
            if (row < 0) continue;
            const NodeUIData* record = NodeUIDataOf(node);
            std::wstring cells[6];
            cells[1] = results::FormatSizeText(static_cast<int64_t>(node->size));
            cells[2] = record ? record->path : std::wstring();
            if (!m_rawLayout) {
                cells[3] = results::FormatFileTime(node->created);
                cells[4] = results::FormatFileTime(node->modified);
                cells[5] = results::FormatFileTime(node->accessed);
            }
            for (int column = 1; column < (m_rawLayout ? 3 : 6); ++column) {
                if (cells[column].empty()) continue;
                LVITEMW cell = {};
                cell.iSubItem = column;
                cell.pszText = const_cast<wchar_t*>(cells[column].c_str());
                m_list->SendMessage(LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&cell));
            }
            const bool checked = record && record->checked;
            SetRowBox(*m_list, row, checked);
            if (checked) ++m_checkedCount;
            ++rows;
        }
        m_list->SendMessage(WM_SETREDRAW, TRUE);
        m_list->Invalidate();
    }
    SetText(L"TextResultsCount", results::PageCountText(m_pageStart, count));
    CheckStateOfPage();
    if (m_pageStart >= kPageSize) {
        EnableItem(L"BtnGoFirst", true);
        EnableItem(L"BtnGoBack", true);
    }
    if (m_pageStart + kPageSize < count) {
        EnableItem(L"BtnGoNext", true);
        EnableItem(L"BtnGoLast", true);
    }
}

void CResultsDlg::UpdateSizeTotals() {
    results::SumSizes(m_listItems, &m_totalSize, &m_checkedSize);
    SetText(L"TextResultsSize", results::SizeTotalsText(static_cast<int64_t>(m_checkedSize),
                                                        static_cast<int64_t>(m_totalSize)));
}

void CResultsDlg::CheckStateOfPage() {
    const int rows = m_list && m_list->IsWindow() ? m_list->GetItemCount() : 0;
    // An empty page has nothing checked: "Check all" is not ticked over it.
    SetItem(L"BtnCheckState", rows > 0 && m_checkedCount == rows ? kStateAllChecked : kStateSomeChecked);
    // The header's box says the same as "BtnCheckState".
    if (m_list && m_list->IsWindow()) m_list->UpdateHeaderCheck();
}

void CResultsDlg::CheckAll() {
    if (!m_list || !m_list->IsWindow()) return;
    m_list->SendMessage(WM_SETREDRAW, FALSE);
    const int rows = m_list->GetItemCount();
    for (int row = 0; row < rows; ++row) {
        FileNode* node = RowNode(*m_list, row);
        NodeUIData* record = NodeUIDataOf(node);
        if (record && !record->checked) {
            m_checkedSize += node->size;
            record->checked = 1;
        }
        SetRowBox(*m_list, row, record != nullptr);
    }
    m_list->SendMessage(WM_SETREDRAW, TRUE);
    m_list->Invalidate();
    m_checkedCount = rows;
    CheckStateOfPage();
    SetText(L"TextResultsSize", results::SizeTotalsText(static_cast<int64_t>(m_checkedSize),
                                                        static_cast<int64_t>(m_totalSize)));
}

void CResultsDlg::UncheckAll() {
    if (!m_list || !m_list->IsWindow()) return;
    m_list->SendMessage(WM_SETREDRAW, FALSE);
    const int rows = m_list->GetItemCount();
    for (int row = 0; row < rows; ++row) {
        FileNode* node = RowNode(*m_list, row);
        NodeUIData* record = NodeUIDataOf(node);
        if (record && record->checked) {
            m_checkedSize -= std::min<uint64_t>(m_checkedSize, node->size);
            record->checked = 0;
        }
        SetRowBox(*m_list, row, false);
    }
    m_list->SendMessage(WM_SETREDRAW, TRUE);
    m_list->Invalidate();
    m_checkedCount = 0;
    CheckStateOfPage();
    SetText(L"TextResultsSize", results::SizeTotalsText(static_cast<int64_t>(m_checkedSize),
                                                        static_cast<int64_t>(m_totalSize)));
}

void CResultsDlg::InvertChecks() {
    if (!m_list || !m_list->IsWindow()) return;
    m_list->SendMessage(WM_SETREDRAW, FALSE);
    const int rows = m_list->GetItemCount();
    m_checkedCount = 0;
    for (int row = 0; row < rows; ++row) {
        NodeUIData* record = NodeUIDataOf(RowNode(*m_list, row));
        if (!record) continue;
        record->checked = record->checked ? 0 : 1;
        SetRowBox(*m_list, row, record->checked != 0);
        if (record->checked) ++m_checkedCount;
    }
    m_list->SendMessage(WM_SETREDRAW, TRUE);
    m_list->Invalidate();
    CheckStateOfPage();
    UpdateSizeTotals();
}

void CResultsDlg::SyncChecks() {
    if (!m_list || !m_list->IsWindow()) return;
    const int rows = m_list->GetItemCount();
    for (int row = 0; row < rows; ++row) {
        const NodeUIData* record = NodeUIDataOf(RowNode(*m_list, row));
        const bool checked = record && record->checked;
        if (RowBox(*m_list, row) != checked) SetRowBox(*m_list, row, checked);
    }
}

void CResultsDlg::ToggleRow(int row) {
    FileNode* node = RowNode(*m_list, row);
    NodeUIData* record = NodeUIDataOf(node);
    if (!record) return;
    record->checked = record->checked ? 0 : 1;
    if (record->checked) {
        m_checkedSize += node->size;
        ++m_checkedCount;
    } else {
        m_checkedSize -= std::min<uint64_t>(m_checkedSize, node->size);
        if (m_checkedCount > 0) --m_checkedCount;
    }
    SetRowBox(*m_list, row, record->checked != 0);
    SetText(L"TextResultsSize", results::SizeTotalsText(static_cast<int64_t>(m_checkedSize),
                                                        static_cast<int64_t>(m_totalSize)));
    CheckStateOfPage();
}

HRESULT STREL_CALL CResultsDlg::OnEvent(StrelEvent event) {
    if (!m_list || !m_list->IsWindow()) return S_OK;
    switch (event.code) {
    case StrelEvent::Click:
    case StrelEvent::DoubleClick: {
        auto* notice = reinterpret_cast<NMITEMACTIVATE*>(event.b);
        if (!notice) return S_OK;
        LVHITTESTINFO hit = {};
        hit.pt = notice->ptAction;
        const int row = static_cast<int>(m_list->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (row < 0) return S_OK;
        if (hit.flags & LVHT_ONITEMSTATEICON) {
            ToggleRow(row);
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
        ShowRowMenu(false);
        return S_OK;
    }
    default:
        return S_OK;
    }
}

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
    case kRecoverChecked: OnRecovery(L"BtnRecovery"); break;
    case kShowPicture:
    case kShowHex: {
        const int flag = id == kShowHex ? 1 : 0;
        if (flag == m_hexFlag) break;
        m_hexFlag = flag;
        if (m_viewMode == kPreviewView) {
            if (m_viewPage) m_viewPage->ShowWindow(flag ? SW_HIDE : SW_SHOW);
            m_hexView.ShowWindow(flag ? SW_SHOW : SW_HIDE);
        }
        break;
    }
    default: break;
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

// ---- commands

int CResultsDlg::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CResultsDlg>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

void CResultsDlg::SetViewButton(const wchar_t* name) {
    if (!m_viewButton.empty() && !nsSkin::SameSkinName(m_viewButton, name)) SetItem(m_viewButton.c_str(), kStateNormal);
    m_viewButton = name;
    SetItem(name, kStatePressed);
}

void CResultsDlg::ShowTree(int which) {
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

void CResultsDlg::ShowPageAt(int start) {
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
    const LONG_PTR state = m_executor ? m_executor->GetItemValue(L"BtnCheckState", 0) : kStateSomeChecked;
    if (state == kStateSomeChecked)
        CheckAll();
    else
        UncheckAll();
}

void CResultsDlg::OnFilter(const std::wstring&) {
    if (BusyGuard()) return;
    if (m_filter) m_filter->Reset();
    if (!m_searchText.empty()) ApplyFilter();
}

void CResultsDlg::OnUnFilter(const std::wstring&) {
    if (BusyGuard()) return;
    if (m_filter) m_filter->Reset();
    m_searchText.clear();
    m_searchEdit.SetWindowText(L"");
    ApplyFilter();
    ShowControl(L"BtnFilter", TRUE);
    ShowControl(L"BtnUnFilter", FALSE);
}

void CResultsDlg::OnSearchOption(const std::wstring&) {
    if (BusyGuard()) return;
    if (!m_runFilter || !m_runFilter()) return;
    // The rebuild takes the name part from the search text: the dialog's name
    // would otherwise be dropped without a sign.
    if (m_filter) {
        m_searchText = m_filter->namePart.substr(0, results::kMaxPathText);
        m_searchEdit.SetWindowText(m_searchText.c_str());
    }
    ApplyFilter();
}

void CResultsDlg::OnEditChanged(const std::wstring& name, const std::wstring& text) {
    if (nsSkin::SameSkinName(name, L"EditFileName")) {
        m_searchText = text.substr(0, results::kMaxPathText);
        return;
    }
    Base::OnEditChanged(name, text);
}

BOOL CResultsDlg::PreTranslateMessage(MSG* msg) {
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_searchEdit.IsWindow() &&
        msg->hwnd == m_searchEdit.m_hWnd) {
        OnFilter(L"BtnFilter");
        return TRUE;
    }
    return Base::PreTranslateMessage(msg);
}

bool CResultsDlg::ChooseSavePath(std::wstring* path) {
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hWnd;
    dialog.lpstrFilter = L"Scan Files (*scn)\0*.scn\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"scn";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    if (!::GetSaveFileNameW(&dialog)) return false;
    *path = file;
    return true;
}

bool CResultsDlg::ChooseFolder(std::wstring* folder) {
    std::wstring chosen;
    if (!SelectFolder(m_hWnd, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, Translate(L"Select Folder"), chosen))
        return false;
    *folder = chosen;
    return true;
}

void CResultsDlg::OnSave(const std::wstring&) {
    if (BusyGuard()) return;
    SaveResult();
}

bool CResultsDlg::SaveResult() {
    if (!m_engine || !m_result) return false;
    std::wstring path;
    if (!ChooseSavePath(&path)) return false;
    return m_runSaving && m_runSaving(m_engine, m_result, path);
}

void CResultsDlg::OnRecovery(const std::wstring&) {
    if (BusyGuard()) return;
    std::vector<FileNode*> files;
    for (FileNode* node : m_listItems) {
        const NodeUIData* record = NodeUIDataOf(node);
        if (record && record->checked) files.push_back(node);
    }
    if (files.empty()) {
        AskUser(L"No check, please check recovery item!", MB_OK);
        return;
    }
    RecoverFiles(files, false, true);
}

void CResultsDlg::RecoverFiles(std::vector<FileNode*>& files, bool compactTime, bool giveEngine) {
    std::wstring chosen;
    if (!ChooseFolder(&chosen)) return;
    if (chosen.empty()) return;
    // A folder on a volume the files were found on is refused before anything,
    // the recovery folder's own entry included, is written there.
    int error = recovery::CheckTargetFolder(chosen, files);
    std::wstring folder;
    if (error == recovery::kFolderOk) {
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        error = recovery::CreateRecoveryFolder(chosen, now, compactTime, CP_ACP, &folder);
    }
    if (error != recovery::kFolderOk) {
        AskUser(recovery::FolderErrorText(error, chosen).c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (m_runRecovery) m_runRecovery(m_engine, folder, &files, giveEngine);
}

bool CResultsDlg::OfferSave() {
    if (m_saved || !m_result) return true;
    const int answer = AskUser(L"SaveTip", MB_YESNOCANCEL);
    if (answer == IDCANCEL) return false;
    // A save asked for that did not happen (the chooser cancelled, the saving
    // dialog refused or failed) keeps the browser and its scan.
    if (answer == IDYES && !SaveResult()) return false;
    return true;
}

void CResultsDlg::Leave(bool toWizard) {
    if (!OfferSave()) return;
    if (m_thumbnails) m_thumbnails->SetItems(std::vector<FileNode*>());
    // Nothing painted while the window goes reads nodes of a result about to be released.
    if (m_viewPage) m_viewPage->ShowFile(nullptr, false);
    m_cache.Attach(nullptr);
    if (toWizard) {
        EndDialog(IDOK);
        // The main window the browser was made for comes back; the wizard's start page is current.
        wnd::CWnd* main = m_parent;
        if (!main && wnd::CApplication::Current()) main = wnd::CApplication::Current()->m_pMainWnd;
        if (main && main->IsWindow()) main->ShowWindow(SW_SHOW);
        return;
    }
    ShowWindow(SW_HIDE);
    EndDialog(IDOK);
    if (m_powerOff)
        m_powerOff();
    else if (m_executor)
        m_executor->Execute(L"BtnPoweroff", 0, nullptr);
}

void CResultsDlg::OnScan(const std::wstring&) {
    if (BusyGuard()) return;
    Leave(true);
}

void CResultsDlg::OnClose(const std::wstring&) {
    if (BusyGuard()) return;
    Leave(false);
}

void CResultsDlg::OnMaximize(const std::wstring&) {
    HMONITOR monitor = ::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) return;
    const RECT work = info.rcWork;
    const RECT now = GetWindowRect();
    if (::EqualRect(&now, &work)) {
        if (!m_haveRestore) {
            const int width = m_initialSize.right - m_initialSize.left > 0 ? m_initialSize.right - m_initialSize.left : 640;
            const int height = m_initialSize.bottom - m_initialSize.top > 0 ? m_initialSize.bottom - m_initialSize.top : 480;
            const int left = work.left + ((work.right - work.left) - width) / 2;
            const int top = work.top + ((work.bottom - work.top) - height) / 2;
            m_restoreRect = RECT{left, top, left + width, top + height};
        }
        MoveWindow(m_restoreRect);
        SetItem(L"BtnResultsMaximize", kStateNormal);
    } else {
        m_restoreRect = now;
        m_haveRestore = true;
        MoveWindow(work);
        SetItem(L"BtnResultsMaximize", kStateMaximized);
    }
}

void CResultsDlg::OnMinimize(const std::wstring&) { ShowWindow(::IsIconic(m_hWnd) ? SW_RESTORE : SW_MINIMIZE); }

// ---- window

// A share of a length that comes back exactly when the length does.
static int ShareOf(double share, int length) { return static_cast<int>(share * length + 0.5); }

void CResultsDlg::Relayout(int width, int height) {
    // Until the skin's own layout stands (and again after the window is gone) there is
    // nothing to lay out: the creation's first size belongs to no layout.
    if (!m_layoutReady) return;
    const int designWidth = m_initialSize.right - m_initialSize.left;
    const int designHeight = m_initialSize.bottom - m_initialSize.top;
    if (designWidth <= 0 || designHeight <= 0) return;
    // Below the skin's size the skin's layout stays; above it every part follows the size.
    const int dx = std::max(0, width - designWidth), dy = std::max(0, height - designHeight);
    if (dx == m_laidDx && dy == m_laidDy) return;
    RECT margins = {};
    GetSkinClientRect(margins);
    const RECT client = GetClientRect();
    const int sideMargins = margins.left + (client.right - margins.right);
    const int splitterWidth = m_treeSplitterRect.right - m_treeSplitterRect.left;
    const int oldLeft = designWidth + m_laidDx - sideMargins - splitterWidth;
    const int newLeft = designWidth + dx - sideMargins - splitterWidth;

    // The trees keep their share of the width (a splitter drag changes the share); the
    // right pane takes the rest.
    const RECT tree = ChildRect(m_hWnd, m_pathTree.m_hWnd);
    const int treeWidth = tree.right - tree.left;
    if (m_treeShare <= 0 || treeWidth != ShareOf(m_treeShare, oldLeft))
        m_treeShare = oldLeft > 0 ? static_cast<double>(treeWidth) / oldLeft : 0;
    const int newTreeWidth = ShareOf(m_treeShare, newLeft);
    const int treeBottom = m_treeRect.bottom + dy;
    for (wnd::CTreeCtrl* t : {&m_pathTree, &m_typeTree, &m_deletedTree})
        MoveTo(t->m_hWnd, RECT{tree.left, tree.top, tree.left + newTreeWidth, treeBottom});
    RECT splitter = ChildRect(m_hWnd, m_treeSplitter.m_hWnd);
    splitter = RECT{tree.left + newTreeWidth, splitter.top, tree.left + newTreeWidth + splitterWidth,
                    m_treeSplitterRect.bottom + dy};
    MoveTo(m_treeSplitter.m_hWnd, splitter);

    // The preview pane keeps its share of the right pane's height.
    const RECT oldPane = RightPane();
    const RECT view = ChildRect(m_hWnd, m_viewSplitter.m_hWnd);
    const int oldUpper = view.top - oldPane.top, oldHeight = oldPane.bottom - oldPane.top;
    if (oldHeight > 0 && (m_viewShare <= 0 || oldUpper != ShareOf(m_viewShare, oldHeight)))
        m_viewShare = static_cast<double>(oldUpper) / oldHeight;
    m_laidDx = dx;
    m_laidDy = dy;
    const RECT pane = RightPane();
    if (m_viewShare > 0) {
        const int top = pane.top + ShareOf(m_viewShare, pane.bottom - pane.top);
        MoveTo(m_viewSplitter.m_hWnd, RECT{pane.left, top, pane.right, top + (view.bottom - view.top)});
    }
    LayoutRightPane(m_viewMode);
    PlaceSkinControls(pane);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Where the skin's controls and the browser's own small windows stand for the right
// pane `pane`: what the skin placed inside the list stays in the middle of the pane;
// above and below the list, what stands over the right half of the pane follows the
// window's right edge and what stands over its left half the pane's left edge; what
// lies below the list follows the bottom edge.
void CResultsDlg::PlaceSkinControls(const RECT& pane) {
    const int paneMiddle = (m_listRect.left + m_listRect.right) / 2;
    const int paneDx = pane.left - m_listRect.left;
    const int centreDx = (pane.left + pane.right - m_listRect.left - m_listRect.right) / 2;
    const int centreDy = (pane.top + pane.bottom - m_listRect.top - m_listRect.bottom) / 2;
    auto place = [&](HWND window, const RECT& r) {
        if (!window) return;
        POINT by = {0, 0};
        if (r.left >= m_listRect.left && r.right <= m_listRect.right && r.top >= m_listRect.top &&
            r.bottom <= m_listRect.bottom) {
            by = POINT{centreDx, centreDy};
        } else {
            by.x = r.left < m_listRect.left ? 0 : (r.left + r.right) / 2 >= paneMiddle ? m_laidDx : paneDx;
            by.y = r.top >= m_listRect.bottom ? m_laidDy : 0;
        }
        ::SetWindowPos(window, nullptr, r.left + by.x, r.top + by.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    };
    auto placeAll = [&](const auto& controls) {
        for (const auto& control : controls)
            if (control && control->IsWindow()) place(control->m_hWnd, control->m_skinRect);
    };
    placeAll(Buttons());
    placeAll(Labels());
    placeAll(Edits());
    placeAll(ComboBoxes());
    placeAll(Progresses());
    placeAll(Sliders());
    place(m_searchEdit.m_hWnd, m_searchRect);
    place(m_animation.m_hWnd, m_animationRect);
}

LRESULT CResultsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kRefreshTimer) {
            KillTimer(kRefreshTimer);
            StartRefreshWorker();
            return 0;
        }
        break;
    case WM_REFRESHDONE:
        JoinRefreshWorker();
        if (m_stop) return 0;
        ShowTrees();
        ShowControl(L"TextRefreshResultsTip", FALSE);
        m_animation.ShowWindow(SW_HIDE);
        m_animation.Stop();
        m_busy = 0;
        SelectFirstVolume();
        return 0;
    case WM_SYNCCHECKS:
        SyncChecks();
        return 0;
    case WM_NOTIFY:
        if (wParam == kPathTreeId || wParam == kTypeTreeId || wParam == kDeletedTreeId || wParam == kMenuListId)
            return OnNotify(reinterpret_cast<NMHDR*>(lParam));
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == kSearchEditId) {
            m_searchText = m_searchEdit.GetWindowText().substr(0, results::kMaxPathText);
            return 0;
        }
        if (HIWORD(wParam) == 0 && lParam == 0 && LOWORD(wParam) >= kCheckAll && LOWORD(wParam) <= kShowHex) {
            OnMenuCommand(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_NCHITTEST:
        return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
    case WM_LBUTTONDBLCLK: {
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (::PtInRect(&m_captionRect, at)) {
            OnMaximize(L"BtnResultsMaximize");
            return 0;
        }
        break;
    }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            OnClose(L"BtnResultsClose");
            return 0;
        }
        break;
    case WM_SIZE: {
        const LRESULT result = Base::WindowProc(message, wParam, lParam);
        if (wParam != SIZE_MINIMIZED) Relayout(LOWORD(lParam), HIWORD(lParam));
        return result;
    }
    case WM_DESTROY: {
        m_layoutReady = false;
        m_laidDx = m_laidDy = 0;
        m_stop = 1;
        JoinRefreshWorker();
        m_busy = 0;
        if (m_thumbnails) m_thumbnails->SetItems(std::vector<FileNode*>());
        if (m_viewPage) m_viewPage->ShowFile(nullptr, false);
        m_cache.Attach(nullptr);
        const LRESULT result = Base::WindowProc(message, wParam, lParam);
        m_pageStart = 0;
        m_listItems.clear();
        m_animation.Stop();
        m_animation.UnLoad();
        m_thumbnails = nullptr;
        m_list = nullptr;
        m_viewPage = nullptr;
        m_waiting = nullptr;
        m_viewButton.clear();
        return result;
    }
    default:
        break;
    }
    return Base::WindowProc(message, wParam, lParam);
}
