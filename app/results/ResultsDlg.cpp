/*
 * Builds the results browser's window, lays it out and handles its messages. The layout text is
 * stored first. When the window comes up, the browser's own children are created from it, the
 * views embedded in the skin are looked up by name, and a short timer starts the refresh worker
 * once the start is over. The worker's closing message joins it, puts the computed trees into the
 * windows and selects the first volume. From then on size messages drive the layout, which
 * compares each new size with the surplus over the skin's size that was laid out last. Destroying
 * the window stops the worker and lets go of records and views, so the same object can open a
 * window again.
 */
#include "results/ResultsDlg.h"

#include <windowsx.h>

#include <algorithm>

#include "SkinScrollBar.h"
#include "varnis/FileNode.h"
#include "framework/ModuleDir.h"
#include "model/ResultsTexts.h"
#include "results/ResultsDlgParts.h"
#include "results/ResultsListCtrl.h"
#include "results/SearchWaitingDlg.h"
#include "results/ThumbnailsList.h"
#include "results/ViewPage.h"
#include "scantypes/FileTypePage.h"
#include "skin/SkinText.h"
#include "wnd/DialogTemplate.h"


namespace {

// The frame is a function-local static because the caller gets only a pointer into it: the
// template has to outlive the dialogs made on it.
const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, 0, 640, 480);
    return frame.Get();
}

}  // namespace

using browser::MoveTo;
using browser::ChildRect;
using browser::kPagingButtons;

// Ties the name of a skin button to the member that runs its command. The names have to match
// those in the skin, and a new button needs an entry here as well as its handler.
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

// The stop flag is raised before the join so that the worker can end early, and the join comes
// before the members go, because the worker works on this object.
CResultsDlg::~CResultsDlg() {
    m_stop = 1;
    JoinRefreshWorker();
    if (m_icon) ::DestroyIcon(m_icon);
}

// ---- what the main module hands over

void CResultsDlg::SetKnownTypes(const std::vector<std::wstring>& types, const std::map<std::wstring, int>& images) {
    // Extensions are kept in lower case, so a lookup must lower its key too; the value 1 only
    // marks a type as present. The image map is taken as it comes, without changing its keys.
    m_knownTypes.clear();
    for (const std::wstring& type : types) m_knownTypes[results::LowerText(type)] = 1;
    m_typeIcons = images;
}

// Drops the lists of file records collected from the earlier result before the new one is taken,
// and goes back to the first page. The windows are not refilled here. The known types are replaced
// only when a file-type page is set, so SetFileTypePage belongs before this call.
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

// The text is read by position: each parse takes its value off the front of `rest`, so the order
// of these lines is the format itself. Swapping two of them, or adding one in the middle, shifts
// every value after it.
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
    // The next token is looked at in a copy, so that looking does not use it up. When there is
    // none, the colour is not parsed and the default set above stands: black behind white text.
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
    // Without a window the values are only stored, and CreateOwnChildren uses them later. With
    // one, the rest of the method moves and recolours the children that already exist.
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
    // The state goes to the executor first and the skin is then updated by name from it. Without
    // an executor nothing happens; without a window the state is kept but nothing is drawn.
    // SetText and EnableItem work the same way.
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

// A key without a translation comes back as itself, so the caller gets the key to show instead of
// nothing.
std::wstring CResultsDlg::Translate(const wchar_t* key) {
    std::wstring text = TranslateText(key, m_skinName.c_str());
    return text.empty() ? std::wstring(key) : text;
}

int CResultsDlg::AskUser(const wchar_t* key, UINT type) { return ShowMessage(key, type); }

// True means that a refresh is still running and the user has been told so: the calling command
// should return without doing anything.
bool CResultsDlg::BusyGuard() {
    if (!Busy()) return false;
    AskUser(L"kstrRefreshingResultsTip", MB_OK);
    return true;
}

// ---- start

BOOL CResultsDlg::OnInitDialog() {
    // The object may have had a window before, so everything that belonged to the last one is
    // reset. With m_layoutReady false, Relayout ignores the sizes that arrive while the base class
    // builds the dialog.
    m_viewMode = kNoView;
    m_thumbnails = nullptr;
    m_list = nullptr;
    m_viewPage = nullptr;
    m_waiting = nullptr;
    m_searchText.clear();
    m_checks.ClearSizes();
    m_hexFlag = 0;
    m_rawLayout = 0;
    m_layoutReady = false;
    m_laidDx = m_laidDy = 0;
    m_treeShare = m_viewShare = 0;
    m_haveRestore = false;
    for (HTREEITEM& last : m_lastSelection) last = nullptr;
    Base::OnInitDialog();
    ModifyStyle(0, WS_MINIMIZEBOX);
    // The icon is kept in the object, so a second start does not load it again.
    if (!m_icon) m_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    if (m_icon) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    SetWindowText(Translate(L"<%APPNAME%>").c_str());

    // These two come before everything below: the image lists, the commands and the splitters need
    // the child windows and the view pointers to be there.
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

    // The splitters work on plain window handles copied here. They are valid for this window only
    // and have to be set again at every start. A view or control that the skin does not have is
    // passed as null.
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

    // The cache takes the engine here, as the views do in FindChildViews. SetEngine only changes
    // the dialog's own pointer, so on its own it does not reach them once the window is up.
    m_cache.m_engine = m_engine;
    m_cache.Attach(nullptr);
    m_hexView.SetSource(&m_cache);
    // The worker is started by a timer so that it begins from the message loop, after this method
    // has returned and the window is complete. The handler kills the timer, which makes it fire
    // once.
    SetTimer(kRefreshTimer, 1);
    UpdateItems(L"");
    // The skin's own layout stands: later sizes lay the browser out from it.
    SetItem(L"BtnResultsMaximize", kStateNormal);
    // Sizes that came earlier were ignored, so the present one is laid out now. If the client area
    // is no larger than the skin's size, Relayout finds nothing to do.
    m_layoutReady = true;
    const RECT client = GetClientRect();
    Relayout(client.right, client.bottom);
    return TRUE;
}

// Uses the rectangles, colours and image names as they stand, so SetLayoutParam should have run by
// now or the defaults apply. The three trees share one rectangle, and only the path tree starts
// visible.
void CResultsDlg::CreateOwnChildren() {
    const DWORD treeStyle = WS_CHILD | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    m_pathTree.Create(treeStyle | WS_VISIBLE, m_treeRect, this, kPathTreeId);
    m_typeTree.Create(treeStyle, m_treeRect, this, kTypeTreeId);
    m_deletedTree.Create(treeStyle, m_treeRect, this, kDeletedTreeId);
    // The trees' scroll bars are the skin's, as the lists' are.
    for (wnd::CTreeCtrl* tree : {&m_pathTree, &m_typeTree, &m_deletedTree}) SkinSB_InitializeScrollBar(tree->m_hWnd);
    m_treeSplitter.Create(L"TreeSplitterWnd", this, m_treeSplitterRect);
    ::SetWindowLongPtrW(m_treeSplitter.m_hWnd, GWLP_ID, kTreeSplitterId);
    m_viewSplitter.Create(L"ViewSplitterWnd", this, m_viewSplitterRect);
    ::SetWindowLongPtrW(m_viewSplitter.m_hWnd, GWLP_ID, kViewSplitterId);
    // Created without WS_VISIBLE: the hex view stays hidden until it is asked for.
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

// The first view of a name that is also of the expected class is kept. A view with the right name
// but another class casts to null, which leaves the pointer free for a later one. Names that are
// missing leave null pointers, so users of these members have to test them.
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
        m_thumbnails->SetEngine(m_engine);
        // The totals are summed afresh over the listed files instead of being adjusted by the
        // changed one, which is why the node is not used.
        m_thumbnails->m_onCheckChanged = [this](FileNode*) { m_checks.Sum(m_listItems); };
    }
    if (m_viewPage) m_viewPage->SetEngine(m_engine);
}

void CResultsDlg::LoadImageLists() {
    const std::wstring folder = GetModuleDir(nullptr, true) + L"Skins\\Default\\";
    struct {
        wnd::CImageList* list;
        const wchar_t* file;
    } lists[] = {{&m_fileTypeImages, L"FileTypeList.bmp"}, {&m_treeImages, L"TreeList.bmp"}};
    for (auto& entry : lists) {
        // A list filled at an earlier start is kept; creating it again would throw away a list the
        // controls may be using.
        if (*entry.list) continue;
        HBITMAP images = static_cast<HBITMAP>(::LoadImageW(nullptr, (folder + entry.file).c_str(), IMAGE_BITMAP, 0, 0,
                                                           LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        // The cells are as tall as the skin's strip: a fixed height shows the rows below its pictures.
        BITMAP info = {};
        const int height = images && ::GetObjectW(images, sizeof info, &info) && info.bmHeight > 0 ? info.bmHeight : 28;
        // The list is created even if the bitmap could not be loaded; it is then empty, with cells
        // 28 pixels high.
        entry.list->Create(16, height, ILC_COLOR24 | ILC_MASK, 250, 8);
        if (images) {
            // Pure green marks the transparent pixels. The image list copies the picture, so the
            // bitmap can be deleted right after.
            entry.list->Add(images, RGB(0, 255, 0));
            ::DeleteObject(images);
        }
    }
}

// ---- window

// A share of a length that comes back exactly when the length does.
static int ShareOf(double share, int length) { return static_cast<int>(share * length + 0.5); }

// Works out how far the client area exceeds the skin's size (dx, dy) and moves the parts from the
// layout of the last call to the new one. Positions are read back from the windows to notice a
// splitter dragged in between; m_laidDx and m_laidDy tell which size those positions belong to.
void CResultsDlg::Relayout(int width, int height) {
    // Until the skin's own layout stands (and again after the window is gone) there is
    // nothing to lay out: the creation's first size belongs to no layout.
    if (!m_layoutReady) return;
    const int designWidth = m_initialSize.right - m_initialSize.left;
    const int designHeight = m_initialSize.bottom - m_initialSize.top;
    if (designWidth <= 0 || designHeight <= 0) return;
    // Below the skin's size the skin's layout stays; above it every part follows the size.
    const int dx = std::max(0, width - designWidth), dy = std::max(0, height - designHeight);
    // An unchanged surplus needs no work. With a skin of 1000 x 700, going from 900 x 600 to 950 x
    // 650 gives 0, 0 both times and nothing is moved or redrawn.
    if (dx == m_laidDx && dy == m_laidDy) return;
    RECT margins = {};
    GetSkinClientRect(margins);
    const RECT client = GetClientRect();
    const int sideMargins = margins.left + (client.right - margins.right);
    const int splitterWidth = m_treeSplitterRect.right - m_treeSplitterRect.left;
    // The width that tree and right pane share, before and after. With a skin 1000 wide, 20 of
    // margins and a splitter of 5, it is 975 at dx 0 and 1175 at dx 200.
    const int oldLeft = designWidth + m_laidDx - sideMargins - splitterWidth;
    const int newLeft = designWidth + dx - sideMargins - splitterWidth;

    // The trees keep their share of the width (a splitter drag changes the share); the
    // right pane takes the rest.
    const RECT tree = ChildRect(m_hWnd, m_pathTree.m_hWnd);
    const int treeWidth = tree.right - tree.left;
    // The share is measured again only if the tree is not as wide as the share predicts, that is
    // at the first layout or after a drag. A tree of 195 in 975 gives 0.2 and becomes 235 in 1175;
    // next time 235 matches and 0.2 stays. Taking the share from the rounded width every time
    // would let it drift with each resize.
    if (m_treeShare <= 0 || treeWidth != ShareOf(m_treeShare, oldLeft))
        m_treeShare = oldLeft > 0 ? static_cast<double>(treeWidth) / oldLeft : 0;
    const int newTreeWidth = ShareOf(m_treeShare, newLeft);
    // Counted from the skin's rectangle, not from the present bottom edge, so repeated sizing
    // cannot add up.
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
    // The same test for the height: a splitter 100 below the top of a pane 400 high gives 0.25,
    // which puts it at 150 when the pane grows to 600.
    if (oldHeight > 0 && (m_viewShare <= 0 || oldUpper != ShareOf(m_viewShare, oldHeight)))
        m_viewShare = static_cast<double>(oldUpper) / oldHeight;
    // Set only now, because the old width above was worked out from the previous values, and no
    // later, because PlaceSkinControls shifts by the new ones.
    m_laidDx = dx;
    m_laidDy = dy;
    const RECT pane = RightPane();
    // With a share of 0 there is no proportion to keep, and the splitter stays where it is. Its
    // thickness is carried over from the old position.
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
    // Example: the skin's list spans 210 to 600 and the pane now 250 to 800, with m_laidDx at 200.
    // The middle is 405, paneDx is 40 and centreDx is (1050 - 810) / 2 = 120. Above the list, a
    // button at 300 to 340 moves by 40 and one at 500 to 540 by 200; one inside the list moves by
    // 120.
    const int paneMiddle = (m_listRect.left + m_listRect.right) / 2;
    const int paneDx = pane.left - m_listRect.left;
    const int centreDx = (pane.left + pane.right - m_listRect.left - m_listRect.right) / 2;
    const int centreDy = (pane.top + pane.bottom - m_listRect.top - m_listRect.bottom) / 2;
    // `r` is the place in the skin, not the present one, so each call starts afresh and shifts do
    // not accumulate. A control counts as inside the list only if it lies there completely. One
    // that begins left of the list, over the trees, keeps its horizontal place.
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
    // These two are the browser's own windows and carry no skin rectangle, so the ones from the
    // layout text serve instead.
    place(m_searchEdit.m_hWnd, m_searchRect);
    place(m_animation.m_hWnd, m_animationRect);
}

// Messages handled completely return here; the others reach the base class at the end. Sizing and
// destruction call it themselves, because work has to be done around it.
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
        // The join comes first: after it the worker no longer writes the results that ShowTrees
        // takes over. If a stop was asked for, the results are left alone. m_busy is cleared only
        // after the trees are shown, so commands behind BusyGuard are refused until then.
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
        // The stored search text is cut to kMaxPathText characters; the edit field itself keeps
        // what was typed.
        if (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == kSearchEditId) {
            m_searchText = m_searchEdit.GetWindowText().substr(0, results::kMaxPathText);
            return 0;
        }
        // Zero in both the high word and lParam means a menu choice and not a control's
        // notification. The range test takes in every id from 1624 to 1725, so an id in between
        // that has no command also ends in OnMenuCommand and does not reach the base class.
        if (HIWORD(wParam) == 0 && lParam == 0 && LOWORD(wParam) >= kCheckAll && LOWORD(wParam) <= kShowHex) {
            OnMenuCommand(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_NCHITTEST:
        // Goes straight to the system's default, past any hit testing of the base class.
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
        // The system uses the low four bits of this parameter itself, so they are masked off
        // before the comparison. Closing by Alt+F4 or the system menu thus takes the same way as
        // the close button.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            OnClose(L"BtnResultsClose");
            return 0;
        }
        break;
    case WM_SIZE: {
        // The base class handles the size first, and the browser's layout is then laid over its
        // result. A minimised window reports a size of 0 x 0, which would put everything back to
        // the skin's size, so it is left out.
        const LRESULT result = Base::WindowProc(message, wParam, lParam);
        if (wParam != SIZE_MINIMIZED) Relayout(LOWORD(lParam), HIWORD(lParam));
        return result;
    }
    case WM_DESTROY: {
        // From here on sizes are ignored. The surplus goes back to zero because the children of a
        // next window are created at the skin's own rectangles.
        m_layoutReady = false;
        m_laidDx = m_laidDy = 0;
        // The worker has to be finished before the windows and lists it may be working for are
        // taken down.
        m_stop = 1;
        JoinRefreshWorker();
        m_busy = 0;
        // The child windows still exist at this point, so the views can be told to let go of their
        // file records before they are destroyed.
        if (m_thumbnails) m_thumbnails->SetItems(std::vector<FileNode*>());
        if (m_viewPage) m_viewPage->ShowFile(nullptr, false);
        m_cache.Attach(nullptr);
        const LRESULT result = Base::WindowProc(message, wParam, lParam);
        m_pageStart = 0;
        m_listItems.clear();
        m_animation.Stop();
        m_animation.UnLoad();
        // The view pointers are cleared only after the base class has handled the message; the
        // next start looks the views up again.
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
