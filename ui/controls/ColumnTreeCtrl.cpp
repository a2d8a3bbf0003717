/*
 * Shows a tree with columns by placing a native tree, a header, a small corner header and a
 * horizontal scroll bar inside one static control. An item keeps its column texts in a single
 * string parted by tabs; the tree paints the row first, then DrawRow covers the label and draws
 * the parts under their headings. UpdateColumns copies the header's widths into the arrays that
 * drawing uses and hands the first one to the tree for hit testing. Reposition then lays out the
 * children around the shared offset m_xOffset. Tree and header notices pass through OnNotify,
 * which answers some itself and sends the others to the parent. Columns have to be inserted before
 * item texts are set.
 */
#include "ColumnTreeCtrl.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "SkinScrollBar.h"
#include "controls/SkinColours.h"
#include "controls/TreeExpandButton.h"
#include "wnd/Dc.h"
#include "wnd/GdiObject.h"

namespace controls {

namespace {

// DT_NOPREFIX keeps an ampersand in an item's text visible instead of turning it into an
// underline.
const UINT kColumnTextFlags = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

// An opaque ExtTextOutW without text fills the rectangle with the background colour, so no brush
// has to be made and freed. The DC gets its old background colour back.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    COLORREF old = ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
}

std::wstring ItemText(HWND tree, HTREEITEM item) {
    // Room for 4095 characters and the terminator, which the texts of all columns of the item
    // share.
    std::vector<wchar_t> buffer(4096, L'\0');
    TVITEMW info = {};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = buffer.data();
    info.cchTextMax = static_cast<int>(buffer.size());
    if (!::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return std::wstring();
    // The control may hand back its own storage instead of filling ours.
    return std::wstring(info.pszText ? info.pszText : L"");
}

// The column texts of an item: the parts between tabs, each part ended by a tab.
std::vector<std::wstring> SplitColumns(const std::wstring& text) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    // "a\tb\t" gives "a" and "b", and "a\t\tc" gives "a", an empty part and "c". A closing tab
    // adds no empty part, and an empty text gives no parts, so callers check the count before
    // indexing.
    while (start < text.size()) {
        size_t tab = text.find(L'\t', start);
        if (tab == std::wstring::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, tab - start));
        start = tab + 1;
    }
    return parts;
}

// Without a tab, find returns npos and substr then yields the whole text.
std::wstring FirstColumn(const std::wstring& text) { return text.substr(0, text.find(L'\t')); }

// Measures without drawing, in the font now selected into the DC, so the caller must select the
// tree's font first.
int TextWidth(HDC dc, const std::wstring& text) {
    RECT measured = {0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_CALCRECT | DT_NOPREFIX);
    return measured.right - measured.left;
}

bool ItemLabelRect(HWND tree, HTREEITEM item, RECT& rect) {
    // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it will fill.
    // TRUE asks for the text part alone, and the message fails for an item that is not visible,
    // such as one under a collapsed parent.
    std::memcpy(&rect, &item, sizeof item);
    return ::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)) != 0;
}

// Gives 0 when the library or its DllGetVersion can't be reached, which Initialize treats like an
// old version.
int CommonControlsMajorVersion() {
    HMODULE library = ::LoadLibraryW(L"comctl32.dll");
    if (!library) return 0;
    int major = 0;
    auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(::GetProcAddress(library, "DllGetVersion")));
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof info;
    if (getVersion && SUCCEEDED(getVersion(&info))) major = static_cast<int>(info.dwMajorVersion);
    ::FreeLibrary(library);
    return major;
}

// A control may send the ANSI or the Unicode form of a notice, so both codes are accepted.
bool IsCode(const NMHDR* header, UINT ansi, UINT wide) { return header->code == ansi || header->code == wide; }

}  // namespace

// ---- the tree inside ----

HTREEITEM CCustomTreeChildCtrl::ItemAtPoint(POINT point) const {
    // The native label spans the whole tabbed string and so reaches far beyond the text the user
    // sees in the first column. This test narrows it to the visible part, while buttons, icons and
    // full-row trees count as hits straight away.
    TVHITTESTINFO hit = {};
    hit.pt = point;
    auto item = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (!item) return nullptr;
    if (hit.flags & (TVHT_ONITEMBUTTON | TVHT_ONITEMICON | TVHT_ONITEMSTATEICON)) return item;
    if (GetStyle() & TVS_FULLROWSELECT) return item;
    // The tree's window itself is moved left when scrolled, so point.x already counts from the
    // start of the first column and needs no offset.
    if (!(hit.flags & TVHT_ONITEMLABEL) || point.x >= m_nFirstColumnWidth) return nullptr;
    RECT label;
    if (!ItemLabelRect(m_hWnd, item, label)) return nullptr;
    wnd::CClientDC dc(m_hWnd);
    wnd::CSelectObject font(dc, GetFont());
    int width = TextWidth(dc, FirstColumn(ItemText(m_hWnd, item)));
    // Six pixels of slack follow the text: a label starting at 40 with a first column text 50 wide
    // takes clicks up to x = 96.
    return point.x <= label.left + width + 6 ? item : nullptr;
}

// Draws into a bitmap and copies it over in one step, so the native painting and the column
// drawing on top of it don't flicker. The bitmap is at least one pixel in each direction, even for
// an empty client area.
void CCustomTreeChildCtrl::OnPaint() {
    wnd::CPaintDC paint(m_hWnd);
    RECT client = GetClientRect();
    wnd::CMemoryDC memory(paint);
    wnd::CBitmap bitmap(::CreateCompatibleBitmap(paint, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1)));
    wnd::CSelectObject selected(memory, bitmap);
    auto background = static_cast<COLORREF>(SendMessage(TVM_GETBKCOLOR));
    // CLR_NONE here means that no colour was set and the tree uses the system's window colour.
    FillSolid(memory, client, background == CLR_NONE ? ::GetSysColor(COLOR_WINDOW) : background);
    // The native tree accepts a DC in wParam and paints there. Its custom draw notices go out
    // during this call, so DrawRow works on the same bitmap.
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(static_cast<HDC>(memory)), 0);
    ::BitBlt(paint, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
}

LRESULT CCustomTreeChildCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, since OnPaint fills it in the bitmap; erasing on screen
        // as well would flicker.
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The casts keep the sign: a low word of 0xFFF6 is x = -10, left of the window, and not
        // 65526.
        POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        LRESULT result = 0;
        // A click that ItemAtPoint rejects gives the tree the focus but doesn't reach the native
        // handling, which would select the item through its overlong label.
        if (HTREEITEM item = ItemAtPoint(point)) {
            SelectItem(item);
            result = Default();
        } else {
            SetFocus();
        }
        // Posted for single presses whether or not an item was hit. CColumnTreeCtrl passes it on
        // to its own parent with the coordinates unchanged, so they stay relative to the tree.
        if (message == WM_LBUTTONDOWN) ::PostMessageW(GetParent(), WM_COLUMNTREE_LBUTTONDOWN, wParam, lParam);
        return result;
    }
    case WM_MOUSEMOVE: {
        POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // Moves outside the visible label are dropped, so hot tracking doesn't light up an item
        // from the empty part of its row.
        return ItemAtPoint(point) ? Default() : 0;
    }
    case WM_KEYDOWN:
        // A key may move the selection, so the tree is marked for repainting as a whole before the
        // key is handled.
        Invalidate();
        return Default();
    case WM_TIMER:
        // Timer messages stop here, so whatever the native tree would do on a timer doesn't
        // happen.
        return 0;
    default:
        return CTreeCtrl::WindowProc(message, wParam, lParam);
    }
}

// ---- the column tree ----

BOOL CColumnTreeCtrl::Create(DWORD style, const RECT& rect, wnd::CWnd* parent, UINT id) {
    if (!CStatic::Create(L"", style, rect, parent, id)) return FALSE;
    Initialize();
    return TRUE;
}

void CColumnTreeCtrl::Initialize() {
    // A second call must not create the children again.
    if (m_Tree.m_hWnd) return;
    RECT client = GetClientRect();
    // TVS_NOHSCROLL keeps the tree from scrolling sideways itself; Reposition moves its whole
    // window instead, which keeps rows and header in line.
    m_Tree.Create(WS_VISIBLE | TVS_NOHSCROLL | TVS_NOTOOLTIPS, client, this, kTreeId);
    m_Header.Create(WS_VISIBLE | HDS_FULLDRAG | HDS_BUTTONS, client, this, kHeaderId);
    // Created without WS_VISIBLE: Reposition shows this header over the vertical scroll bar when
    // the tree has one.
    m_Header2.Create(0, client, this, kCornerHeaderId);
    m_horScroll.Create(SBS_BOTTOMALIGN, client, this, kScrollBarId);
    // Both scroll bars are the skin's, as a list's are.
    SkinSB_InitializeScrollBar(m_Tree.m_hWnd);
    SkinSB_InitializeScrollBar(m_horScroll.m_hWnd);
    HFONT font = m_Tree.GetFont();
    m_Header.SetFont(font);
    m_Header2.SetFont(font);
    // The left inset of the text in the second and later columns, used by DrawRow.
    m_xPos = CommonControlsMajorVersion() > 5 ? 9 : 6;
    // Needs the header's font set above, and must come before UpdateColumns, whose layout uses the
    // height.
    ReadHeaderHeight();
    m_xOffset = 0;
    UpdateColumns();
}

void CColumnTreeCtrl::ReadHeaderHeight() {
    // HDM_LAYOUT makes the header work out its own position within a given area. The large area is
    // just there to leave it room, and only the height is kept; if the message fails, the old
    // height stays.
    RECT area = {0, 0, 10000, 10000};
    WINDOWPOS position = {};
    HDLAYOUT layout = {&area, &position};
    if (m_Header.SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout))) m_cyHeader = position.cy;
}

int CColumnTreeCtrl::InsertColumn(int index, const std::wstring& title, int format, int width) {
    int count = m_Header.GetItemCount();
    // The width and format arrays have room for kMaxColumns entries, so a further column is
    // refused with -1.
    if (!m_Header.m_hWnd || count >= kMaxColumns) return -1;
    HDITEMW item = {};
    item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    item.cxy = width;
    item.pszText = const_cast<LPWSTR>(title.c_str());
    item.fmt = format;
    int inserted = m_Header.InsertItem(index, item);
    if (inserted < 0) return -1;
    inserted = std::min(inserted, count);
    // Makes room in the formats so they stay in step with the header. With three columns and a new
    // one at 1, formats A, B, C become A, new, B, C. Copying runs from the back because source and
    // target overlap.
    std::copy_backward(m_arrColFormats + inserted, m_arrColFormats + count, m_arrColFormats + count + 1);
    m_arrColFormats[inserted] = format;
    if (m_Header.GetItemCount() > 0) {
        HDITEMW corner = {};
        corner.mask = HDI_WIDTH;
        // Five pixels wider than the corner header's window, so the divider at the item's right
        // end lies out of sight.
        corner.cxy = ::GetSystemMetrics(SM_CXVSCROLL) + 5;
        m_Header2.InsertItem(0, corner);
    }
    UpdateColumns();
    return inserted;
}

// Rebuilds the whole tabbed string around one changed part. With three columns, "a\tb\t" and text
// "c" for column 2 become "a\tb\tc\t". Missing parts become empty and parts beyond the last column
// are dropped. The text must not contain a tab, which would push the later columns one place on.
void CColumnTreeCtrl::SetItemText(HTREEITEM item, int column, const std::wstring& text) {
    std::vector<std::wstring> parts = SplitColumns(ItemText(m_Tree, item));
    std::wstring joined;
    int columns = ColumnCount();
    for (int i = 0; i < columns; ++i) {
        if (i == column) joined += text;
        else if (static_cast<size_t>(i) < parts.size()) joined += parts[i];
        joined += L'\t';
    }
    TVITEMW info = {};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = const_cast<LPWSTR>(joined.c_str());
    m_Tree.SetItem(info);
}

// Has to run after any change to the header, since drawing and layout use the copied widths and
// not the header's. A width that can't be read counts as 0.
void CColumnTreeCtrl::UpdateColumns() {
    m_cxTotal = 0;
    int columns = std::min(ColumnCount(), static_cast<int>(kMaxColumns));
    for (int i = 0; i < columns; ++i) {
        HDITEMW item = {};
        item.mask = HDI_WIDTH;
        if (!m_Header.GetItem(i, item)) item.cxy = 0;
        m_arrColWidths[i] = item.cxy;
        m_cxTotal += item.cxy;
        if (i == 0) m_Tree.m_nFirstColumnWidth = item.cxy;
    }
    // Makes OnNotify refuse the next width change the header announces; that refusal clears the
    // flag again.
    m_bHeaderChangesBlocked = TRUE;
    Reposition();
}

// Adds the vertical scroll bar's width when the tree has one with a range to scroll. Columns of
// 300 and a bar of 17 give 317. Callers subtract m_cxTotal to learn whether the bar is there, so
// nothing else may be added here.
int CColumnTreeCtrl::ContentWidth() const {
    int vertical = 0;
    int low = 0, high = 0;
    if ((m_Tree.GetStyle() & WS_VSCROLL) && ::GetScrollRange(m_Tree, SB_VERT, &low, &high) && high > low)
        vertical = ::GetSystemMetrics(SM_CXVSCROLL);
    return m_cxTotal + vertical;
}

void CColumnTreeCtrl::Reposition() {
    if (!m_Tree.m_hWnd) return;
    RECT client = GetClientRect();
    int width = client.right, height = client.bottom;
    int cx = ::GetSystemMetrics(SM_CXVSCROLL), cy = ::GetSystemMetrics(SM_CYHSCROLL);
    int content = ContentWidth();
    int vertical = content - m_cxTotal;

    // Pulls the offset back when the window grows: with a content of 317, widening from 200 to 280
    // lowers the limit from 117 to 37. If everything fits, the difference is negative and the
    // offset becomes 0.
    m_xOffset = std::max(0, std::min(m_xOffset, content - width));
    m_Tree.m_nOffsetX = m_xOffset;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = content;
    info.nPage = static_cast<UINT>(std::max(width, 0));
    info.nPos = m_xOffset;
    m_horScroll.SetScrollInfo(info, TRUE);

    // Keeps the tree's right edge on the client's right edge, so its vertical scroll bar stays in
    // view. With a client of 200, a content of 317 and an offset of 50, the tree is 250 wide and
    // runs from -50 to 200. The header, less a bar of 17, ends at 183, where the corner header
    // begins.
    int shown = content > width ? width + m_xOffset : width;
    // The bar needs columns that don't fit and enough height for itself below the header. The tree
    // is shortened by the bar's height in just that case.
    bool scrollBar = width < content && height >= m_cyHeader + cy;
    m_Header.SetWindowPos(nullptr, -m_xOffset, 0, shown - vertical, m_cyHeader, SWP_NOZORDER | SWP_NOACTIVATE);
    m_Header2.SetWindowPos(nullptr, width - cx, 0, cx, m_cyHeader,
                           SWP_NOZORDER | SWP_NOACTIVATE | (vertical ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    m_Tree.SetWindowPos(nullptr, -m_xOffset, m_cyHeader, shown, height - m_cyHeader - (scrollBar ? cy : 0),
                        SWP_NOZORDER | SWP_NOACTIVATE);
    m_horScroll.SetWindowPos(nullptr, 0, height - cy, width - vertical, cy,
                             SWP_NOZORDER | SWP_NOACTIVATE | (scrollBar ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CColumnTreeCtrl::OnHScroll(int code) {
    int width = GetClientRect().right;
    int content = ContentWidth();
    int position = m_xOffset;
    switch (code) {
    case SB_LINELEFT: position -= 15; break;
    case SB_LINERIGHT: position += 15; break;
    case SB_PAGELEFT: position -= width; break;
    case SB_PAGERIGHT: position += width; break;
    // The scroll message carries a 16-bit position, so the full one is read from the bar while the
    // thumb is dragged.
    case SB_THUMBTRACK: {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (!m_horScroll.GetScrollInfo(info)) return;
        position = info.nTrackPos;
        break;
    }
    case SB_LEFT: position = 0; break;
    case SB_RIGHT: position = content - width; break;
    // Other codes, such as the end of a scroll, need no work because tracking has already moved
    // the content.
    default: return;
    }
    // The same limits as in Reposition, so a page step near an end stops at that end. If the
    // position comes out unchanged, the costly layout and redraw are skipped.
    position = std::max(0, std::min(position, content - width));
    if (position == m_xOffset) return;
    m_xOffset = position;
    m_Tree.m_nOffsetX = position;
    m_horScroll.SetScrollPos(position);
    Reposition();
}

// TRUE means that the notice was dealt with and *result is the answer for the sender. FALSE leaves
// it to the base class, as for notices from the corner header and the scroll bar.
BOOL CColumnTreeCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return FALSE;
    bool fromTree = header->hwndFrom == m_Tree.m_hWnd;
    bool fromHeader = header->hwndFrom == m_Header.m_hWnd;
    if (!fromTree && !fromHeader) return FALSE;

    if (fromTree && header->code == NM_CUSTOMDRAW) {
        *result = OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
        return TRUE;
    }
    // Without an owner's background the header's drawing notice goes on to the parent like any
    // other.
    if (fromHeader && header->code == NM_CUSTOMDRAW && m_background != CLR_NONE) {
        *result = OnHeaderDraw(reinterpret_cast<NMCUSTOMDRAW*>(lParam));
        return TRUE;
    }
    // A TRUE result forbids the change. A pending block refuses one change of any column;
    // otherwise the refusal concerns a first column that would become narrower than
    // m_uMinFirstColWidth. Reading the ANSI form through the wide structure works because the
    // fields used here lie at the same places in both.
    if (fromHeader && IsCode(header, HDN_ITEMCHANGINGA, HDN_ITEMCHANGINGW)) {
        auto* change = reinterpret_cast<NMHEADERW*>(lParam);
        if (m_bHeaderChangesBlocked) {
            m_bHeaderChangesBlocked = FALSE;
            *result = TRUE;
        } else {
            *result = change->iItem == 0 && change->pitem && (change->pitem->mask & HDI_WIDTH) &&
                      change->pitem->cxy < m_uMinFirstColWidth;
        }
        return TRUE;
    }
    if (fromHeader && IsCode(header, HDN_ITEMCHANGEDA, HDN_ITEMCHANGEDW)) {
        // The new widths must be copied before the tree is repainted, because DrawRow places its
        // cells by them.
        UpdateColumns();
        m_Tree.Invalidate();
        *result = 0;
        return TRUE;
    }
    if (fromTree && IsCode(header, TVN_ITEMEXPANDEDA, TVN_ITEMEXPANDEDW)) {
        Reposition();
        // The tree may show or hide its vertical scroll bar only after it has told us.
        PostMessage(kRepositionLater);
    }

    // The parent sees the column tree, not its children, as the sender.
    HWND from = header->hwndFrom;
    UINT_PTR id = header->idFrom;
    header->hwndFrom = m_hWnd;
    header->idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hWnd));
    *result = ::SendMessageW(GetParent(), WM_NOTIFY, header->idFrom, lParam);
    // The structure belongs to the child that sent the notice, so its own handle and id are put
    // back before control returns there.
    header->hwndFrom = from;
    header->idFrom = id;
    return TRUE;
}

// Each answer asks for the next stage: the first asks for item notices, the item's first notice
// for one after it is painted, and there DrawRow draws over the tree's finished row. Without
// either request, DrawRow would not run.
LRESULT CColumnTreeCtrl::OnCustomDraw(NMTVCUSTOMDRAW* draw) {
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT:
        DrawRow(draw);
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

void CColumnTreeCtrl::DrawRow(NMTVCUSTOMDRAW* draw) {
    HDC dc = draw->nmcd.hdc;
    RECT row = draw->nmcd.rc;
    // An item without a visible rectangle has nothing to draw, and ItemLabelRect can fail for the
    // same kind of item.
    if (::IsRectEmpty(&row)) return;
    auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
    RECT label;
    if (!ItemLabelRect(m_Tree, item, label)) return;

    // The fonts, colours and background mode set below are undone by the matching RestoreDC, so
    // the tree finds its DC as it left it.
    int saved = ::SaveDC(dc);
    bool selected = item == m_Tree.GetSelectedItem();
    bool enabled = IsWindowEnabled() != FALSE;
    DWORD treeStyle = m_Tree.GetStyle();
    bool fullRow = (treeStyle & TVS_FULLROWSELECT) != 0;
    // With the owner's colours a selection without the focus is drawn in them too, as
    // are the lines between rows and columns.
    const bool owned = m_background != CLR_NONE && m_text != CLR_NONE;
    const bool unfocused = selected && owned && ::GetFocus() != m_Tree.m_hWnd;
    COLORREF highlight = !selected   ? draw->clrTextBk
                         : unfocused ? UnfocusedSelection(m_background, m_text)
                                     : ::GetSysColor(COLOR_HIGHLIGHT);
    COLORREF background = enabled ? Background() : ::GetSysColor(COLOR_BTNFACE);
    // Wipes the label that the tree has just drawn, with its tabs and the texts of all columns run
    // together, before the parts are drawn in their places.
    FillSolid(dc, label, background);

    int columns = std::min(ColumnCount(), static_cast<int>(kMaxColumns));
    int right = 0;
    for (int i = 0; i < columns; ++i) {
        right += m_arrColWidths[i];
        // The lines sit just inside each column's end. With widths of 100 and 60, the owner's
        // lines are one pixel wide at x = 98 and x = 158.
        RECT edge = {row.left, row.top, right - 1, row.bottom};
        if (owned) FillSolid(dc, RECT{edge.right - 1, edge.top, edge.right, edge.bottom}, RowLine(m_background, m_text));
        else ::DrawEdge(dc, &edge, BDR_SUNKENINNER, BF_RIGHT);
    }
    if (owned) FillSolid(dc, RECT{row.left, row.bottom - 1, row.right, row.bottom}, RowLine(m_background, m_text));
    else ::DrawEdge(dc, &row, BDR_SUNKENINNER, BF_BOTTOM);
    if (owned) DrawExpandButton(m_Tree.m_hWnd, dc, item, background, m_text);

    // The tree leaves its drawing DC with whatever font it had before the item.
    HFONT normal = m_Tree.GetFont();
    if (normal) ::SelectObject(dc, normal);
    std::vector<std::wstring> parts = SplitColumns(ItemText(m_Tree, item));
    std::wstring first = parts.empty() ? std::wstring() : parts[0];
    // The 4 pixels are the insets of 2 on both sides of the text drawn below. A label at 40 with a
    // text 50 wide ends at 94; in a column 120 wide a text of 100 is held to 116 and ends in an
    // ellipsis.
    label.right = std::min<LONG>(label.left + TextWidth(dc, first) + 4, m_arrColWidths[0] - 4);
    // For an unselected row the highlight is the tree's own text background, so the fill is
    // skipped unless that differs from what was just painted.
    if (!::IsRectEmpty(&label) && highlight != background) {
        // A full row is marked from its label on: the row's lines and icon stay as drawn.
        RECT marked = fullRow ? RECT{label.left, label.top, row.right, label.bottom} : label;
        FillSolid(dc, marked, highlight);
        if (selected) ::DrawFocusRect(dc, &marked);
    }

    // Declared outside the block below so that the font outlives RestoreDC; a font must not be
    // deleted while it is selected into a DC.
    wnd::CFont underlined;
    if ((treeStyle & TVS_TRACKSELECT) && (draw->nmcd.uItemState & CDIS_HOT)) {
        LOGFONTW logical = {};
        if (::GetObjectW(normal ? normal : ::GetStockObject(DEFAULT_GUI_FONT), sizeof logical, &logical)) {
            logical.lfUnderline = TRUE;
            underlined.Reset(::CreateFontIndirectW(&logical));
        }
    }
    if (underlined) ::SelectObject(dc, underlined);
    ::SetBkMode(dc, TRANSPARENT);
    // The platform's text colour of a selection without the focus goes with its own grey.
    ::SetTextColor(dc, unfocused ? m_text : draw->clrText);
    RECT text = {label.left + 2, label.top + 1, label.right - 2, label.bottom - 1};
    ::DrawTextW(dc, first.c_str(), static_cast<int>(first.size()), &text, kColumnTextFlags);

    if (normal) ::SelectObject(dc, normal);
    // Without full-row selection the highlight ends at the label, so the other columns go back to
    // the normal text colour. In a full row they keep the selection's colour, and in a disabled
    // control the colour the tree supplied.
    if (enabled && !fullRow) ::SetTextColor(dc, m_text != CLR_NONE ? m_text : ::GetSysColor(COLOR_MENUTEXT));
    int start = 0;
    // The first column only moves start along, since its text is already drawn. With start 100, a
    // width of 60 and m_xPos 9, the next cell runs from 110 to 157. Columns without a text, or too
    // narrow for one, stay blank.
    for (int t = 0; t < columns; ++t) {
        if (t >= 1) {
            RECT cell = {start + m_xPos + 1, label.top + 1, start + m_arrColWidths[t] - 3, label.bottom - 1};
            if (!::IsRectEmpty(&cell) && static_cast<size_t>(t) < parts.size()) {
                UINT align = (m_arrColFormats[t] & HDF_RIGHT) ? DT_RIGHT : (m_arrColFormats[t] & HDF_CENTER) ? DT_CENTER : DT_LEFT;
                ::DrawTextW(dc, parts[t].c_str(), static_cast<int>(parts[t].size()), &cell, align | kColumnTextFlags);
            }
        }
        start += m_arrColWidths[t];
    }
    ::RestoreDC(dc, saved);
}

void CColumnTreeCtrl::OnPaint() {
    wnd::CPaintDC paint(m_hWnd);
    // Equal widths mean that the tree has no vertical scroll bar, and so there is no corner
    // between two bars to fill. The paint DC is made before this test because it marks the window
    // as painted.
    if (ContentWidth() == m_cxTotal) return;
    RECT client = GetClientRect();
    int cx = ::GetSystemMetrics(SM_CXVSCROLL), cy = ::GetSystemMetrics(SM_CYHSCROLL);
    RECT corner = {client.right - cx, client.bottom - cy, client.right, client.bottom};
    FillSolid(paint, corner, m_background != CLR_NONE ? m_background : ::GetSysColor(COLOR_BTNFACE));
}

// With the owner's colours the header is drawn in them too: each title over the
// background with a line at its right end, and the room after the last column.
LRESULT CColumnTreeCtrl::OnHeaderDraw(NMCUSTOMDRAW* draw) {
    switch (draw->dwDrawStage) {
    case CDDS_PREPAINT:
        // Asks for a notice per title and one more after the last, which fills the room to the
        // right of the columns.
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT: {
        const int index = static_cast<int>(draw->dwItemSpec);
        RECT cell = draw->rc;
        FillSolid(draw->hdc, cell, m_background);
        RECT line = {cell.right - 1, cell.top + 3, cell.right, cell.bottom - 3};
        FillSolid(draw->hdc, line, m_text);
        RECT bottom = {cell.left, cell.bottom - 1, cell.right, cell.bottom};
        FillSolid(draw->hdc, bottom, m_text);
        wchar_t title[260] = {};
        HDITEMW item = {};
        item.mask = HDI_TEXT | HDI_FORMAT;
        item.pszText = title;
        // One less than the buffer, which starts out zeroed, so the title ends in a zero even if
        // the header can't supply it.
        item.cchTextMax = 259;
        m_Header.GetItem(index, item);
        const UINT align = (item.fmt & HDF_RIGHT) ? DT_RIGHT : (item.fmt & HDF_CENTER) ? DT_CENTER : DT_LEFT;
        RECT text = {cell.left + 6, cell.top, cell.right - 6, cell.bottom};
        ::SetBkMode(draw->hdc, TRANSPARENT);
        ::SetTextColor(draw->hdc, m_text);
        ::DrawTextW(draw->hdc, title, -1, &text, align | kColumnTextFlags);
        // Keeps the header from drawing its own title over this one.
        return CDRF_SKIPDEFAULT;
    }
    case CDDS_POSTPAINT: {
        RECT client = m_Header.GetClientRect(), last = {};
        const int count = m_Header.GetItemCount();
        // With no columns, last stays empty and the fill below covers the whole header.
        if (count > 0) m_Header.GetItemRect(count - 1, last);
        RECT rest = {last.right, client.top, client.right, client.bottom};
        FillSolid(draw->hdc, rest, m_background);
        RECT bottom = {last.right, client.bottom - 1, client.right, client.bottom};
        FillSolid(draw->hdc, bottom, m_text);
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

// CLR_NONE stands for the system's colour. The tree's messages expect -1 for that, so it is
// translated before it is sent.
void CColumnTreeCtrl::SetColours(COLORREF text, COLORREF background) {
    m_text = text;
    m_background = background;
    if (!m_Tree.m_hWnd) return;
    m_Tree.SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(background == CLR_NONE ? -1 : background));
    m_Tree.SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(text == CLR_NONE ? -1 : text));
    m_Tree.Invalidate();
    if (m_Header.m_hWnd) m_Header.Invalidate();
}

COLORREF CColumnTreeCtrl::Background() const {
    return m_background != CLR_NONE ? m_background : ::GetSysColor(COLOR_WINDOW);
}

LRESULT CColumnTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (OnNotify(wParam, lParam, &result)) return result;
        break;
    }
    case WM_SIZE: {
        // The base handles the new size first; the children are then fitted to the new client
        // area.
        LRESULT result = Default();
        Reposition();
        return result;
    }
    case WM_HSCROLL:
        // The lParam names the bar that sent the message, so scrolling from another source goes to
        // the base class.
        if (reinterpret_cast<HWND>(lParam) == m_horScroll.m_hWnd) {
            OnHScroll(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // Nothing is erased here: the children cover the client area and OnPaint fills the corner
        // they leave free.
        return 0;
    case WM_ENABLE:
        // The children follow the control's own state, and the base class still gets the message
        // afterwards. DrawRow chooses its colours by that same state.
        for (wnd::CWnd* child : Children())
            if (child->m_hWnd) child->EnableWindow(static_cast<BOOL>(wParam));
        break;
    case WM_SETTINGCHANGE: {
        for (wnd::CWnd* child : Children())
            if (child->m_hWnd) child->SendMessage(WM_WININICHANGE, wParam, lParam);
        auto font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        m_Header.SetFont(font);
        m_Header2.SetFont(font);
        // The new font may change the header's height, so it is read again before the layout that
        // depends on it.
        ReadHeaderHeight();
        Reposition();
        return 0;
    }
    // Posted by OnNotify after an expand or collapse, so it runs once the tree has settled its
    // scroll bar.
    case kRepositionLater:
        Reposition();
        return 0;
    case WM_COLUMNTREE_LBUTTONDOWN:
        ::PostMessageW(GetParent(), WM_COLUMNTREE_LBUTTONDOWN, wParam, lParam);
        return 0;
    default:
        break;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

}  // namespace controls
