/*
 * Draws a list of picture tiles as a child window and turns a click on one into a skin command
 * that carries the item's kind. CreateChild reads the layout from its parameter, SetItems supplies
 * the items, and Translate builds the copy that is drawn and hit-tested. Painting goes through an
 * off-screen bitmap over a copy of the parent's picture, with the tile state worked out from hover
 * and mouse button. The two derived lists name their command; one adds keyboard use, the other
 * leaves scrolling to default handling.
 */
#include "scantypes/ScanTileList.h"

#include <objidl.h>
#include <gdiplus.h>
#include <windowsx.h>

#include "AppHelpers.h"
#include "skin/SkinCache.h"
#include "wnd/Dc.h"
#include "wnd/DialogTemplate.h"
#include "wnd/GdiObject.h"
#include "wnd/Image.h"

namespace {

const DLGTEMPLATE* ListFrame() {
    static wnd::DialogTemplate frame(WS_CHILD | WS_CLIPCHILDREN, 0, 100, 100);
    return frame.Get();
}

HFONT FontOf(const TileFont& font) {
    // Null makes PaintTile fall back to the default GUI font.
    if (font.size <= 0) return nullptr;
    return nsSkin::GetCachedFont(nsSkin::SkinFontKey(font.weight, false, font.italic != 0, font.size, L""));
}

// A picture of the process-wide cache that did load, else null.
Gdiplus::Bitmap* CachedPicture(const std::wstring& path) {
    // GDI+ has to be running before a bitmap can be loaded, so it is started here on demand.
    if (path.empty() || !wnd::EnsureGdiplus()) return nullptr;
    Gdiplus::Bitmap* picture = LoadCachedBitmap(path);
    return picture && picture->GetLastStatus() == Gdiplus::Ok ? picture : nullptr;
}

RECT Offset(RECT rect, const RECT& tile) {
    ::OffsetRect(&rect, tile.left, tile.top);
    return rect;
}

}  // namespace

// ---- the shared list

CScanTileList::CScanTileList(const wchar_t* skinName, const wchar_t* command, const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : ListFrame(), nullptr), m_command(command) {
    SetSkinName(skinName);
}

CScanTileList::~CScanTileList() {
    // The copy made by CopyParentBackground belongs to this list, unlike the parent's own picture.
    if (m_background) ::DeleteObject(m_background);
}

std::wstring CScanTileList::DefaultSkinPicture(const std::wstring& fileName) {
    // An empty name must stay empty: with the folder in front, CachedPicture would take it for a
    // real path.
    if (fileName.empty()) return std::wstring();
    return GetModuleDir(nullptr, true) + L"Skins\\Default\\" + fileName;
}

BOOL CScanTileList::CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) {
    // Parsed before the window is created, so that messages sent during creation already find the
    // layout. A null parameter gives tiles of size 0, which are neither drawn nor hit.
    m_layout = ParseScanTileLayout(parameter ? static_cast<const wchar_t*>(parameter) : L"");
    m_nameFont = FontOf(m_layout.nameFont);
    m_tipFont = FontOf(m_layout.tipFont);
    if (!Base::CreateChild(rect, parent, parameter, templateId)) return FALSE;
    // Shown with its page.
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CScanTileList::OnInitDialog() {
    Base::OnInitDialog();
    m_hand = ::LoadCursorW(nullptr, IDC_HAND);
    m_arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    return TRUE;
}

void CScanTileList::ApplyLayout(const std::wstring& section) {
    // Repeats the lookup, so texts follow a changed language.
    Translate();
    Base::ApplyLayout(section);
}

int CScanTileList::SetItems(const std::vector<ScanTypeItem>& items) {
    m_sourceItems = items;
    Translate();
    return 1;
}

void CScanTileList::Translate() {
    // Starts from the untranslated items each time, since a text that has already been translated
    // would no longer serve as a key.
    m_drawItems = m_sourceItems;
    for (ScanTypeItem& item : m_drawItems) {
        // Without a language the keys are the texts.
        std::wstring name = TranslateText(item.name, nullptr), tip = TranslateText(item.tip, nullptr);
        if (!name.empty()) item.name = name;
        if (!tip.empty()) item.tip = tip;
    }
    if (IsWindow() && IsWindowVisible()) Invalidate(FALSE);
}

int CScanTileList::HitTest(POINT point) const {
    if (!IsWindow()) return -1;
    RECT client = GetClientRect();
    return HitTestTile(m_layout, static_cast<int>(m_drawItems.size()), client.right, client.bottom, point);
}

int CScanTileList::CellOf(int index) const {
    if (index < 0 || index >= static_cast<int>(m_drawItems.size())) return kCellNormal;
    // The order decides: a disabled tile never looks hot or pressed, and pressed needs the mouse
    // over the tile. MarkedHot can make a tile hot without the mouse.
    if (m_drawItems[index].disabled) return kCellDisabled;
    if (index == m_hover && m_pressed) return kCellPressed;
    if (index == m_hover || MarkedHot(index)) return kCellHot;
    return kCellNormal;
}

void CScanTileList::RaiseCommand(int index) {
    // The index is checked here because it can come from the mouse or from the keyboard focus, and
    // the items may have changed since.
    if (index < 0 || index >= static_cast<int>(m_drawItems.size()) || !m_executor) return;
    CommandArgs args = {};
    args.data = m_drawItems[index].kind;
    m_executor->Execute(m_command, 0, &args);
}

// ---- painting

void CScanTileList::CopyParentBackground() {
    // The copy is made once and kept until WM_SIZE drops it. Where the parent has no picture yet,
    // nothing is stored and the next paint or erase tries again.
    if (m_background || !IsWindow()) return;
    const RECT place = InitialSize();
    if (::IsRectEmpty(&place)) return;
    auto* parent = dynamic_cast<nsSkin::CSkinDialog*>(wnd::CWnd::FromHandle(::GetParent(m_hWnd)));
    HBITMAP image = parent ? parent->MainImage() : nullptr;
    if (!image) return;
    RECT client = GetClientRect();
    if (client.right <= 0 || client.bottom <= 0) return;
    wnd::CClientDC screen(m_hWnd);
    HBITMAP copy = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    if (!copy) return;
    {
        wnd::CMemoryDC from(screen), to(screen);
        // The inner block ends these selections before the bitmap is kept, as a bitmap can be
        // selected into only one device context at a time.
        wnd::CSelectObject source(from, image), target(to, copy);
        ::BitBlt(to, 0, 0, client.right, client.bottom, from, place.left, place.top, SRCCOPY);
    }
    m_background = copy;
}

void CScanTileList::Paint(HDC target, bool probeCursor) {
    if (probeCursor) {
        POINT cursor = {};
        ::GetCursorPos(&cursor);
        ::ScreenToClient(m_hWnd, &cursor);
        // Hover is taken from the real cursor position at each WM_PAINT, so it is right even if
        // the list moved under a resting mouse. WM_PRINTCLIENT skips this and draws the stored
        // state.
        m_hover = HitTest(cursor);
        // GetAsyncKeyState reports physical buttons, so with swapped buttons the main one is the
        // right.
        const int button = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
        m_pressed = (::GetAsyncKeyState(button) & 0x8000) != 0;
    }
    RECT client = GetClientRect();
    if (client.right <= 0 || client.bottom <= 0) return;
    CopyParentBackground();
    wnd::CMemoryDC memory(target);
    // Made compatible with the target, not the memory context: a fresh memory context holds a
    // monochrome bitmap, and the canvas would become monochrome too.
    wnd::CBitmap canvas(::CreateCompatibleBitmap(target, client.right, client.bottom));
    if (!canvas) return;
    // Declared after the canvas and so undone before it, which means the bitmap is no longer
    // selected when it is deleted.
    wnd::CSelectObject select(memory, canvas);
    if (m_background) {
        wnd::CMemoryDC from(target);
        wnd::CSelectObject source(from, m_background);
        ::BitBlt(memory, 0, 0, client.right, client.bottom, from, 0, 0, SRCCOPY);
    } else {
        wnd::CBrush brush(::CreateSolidBrush(m_bkColor));
        ::FillRect(memory, &client, brush);
    }
    for (int i = 0; i < static_cast<int>(m_drawItems.size()); ++i) PaintTile(memory, i);
    ::BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    ++m_paints;
}

void CScanTileList::PaintTile(HDC dc, int index) {
    const ScanTypeItem& item = m_drawItems[index];
    const RECT tile = ItemRect(index);
    if (::IsRectEmpty(&tile)) return;
    const int cell = CellOf(index);
    {
        // The block ends the GDI+ object before GDI writes text on the same device context.
        Gdiplus::Graphics graphics(dc);
        if (Gdiplus::Bitmap* strip = CachedPicture(DefaultSkinPicture(m_layout.backgroundName))) {
            Gdiplus::Rect to(tile.left, tile.top, m_layout.tileWidth, m_layout.tileHeight);
            // The strip holds the states side by side, each one tile wide: cell 2 with a tile
            // width of 200 is read from x = 400 up to 600. UnitPixel counts in pixels of the
            // strip.
            graphics.DrawImage(strip, to, cell * m_layout.tileWidth, 0, m_layout.tileWidth, m_layout.tileHeight,
                               Gdiplus::UnitPixel);
        }
        if (Gdiplus::Bitmap* picture = CachedPicture(item.picturePath)) {
            const RECT at = Offset(m_layout.pictureRect, tile);
            graphics.DrawImage(picture, Gdiplus::Rect(at.left, at.top, at.right - at.left, at.bottom - at.top));
        }
    }
    const bool hot = cell == kCellHot || (cell == kCellPressed);
    ::SetBkMode(dc, TRANSPARENT);
    RECT nameRect = Offset(m_layout.nameRect, tile), tipRect = Offset(m_layout.tipRect, tile);
    // The old font is put back at the end, so that neither the name font nor the tip font stays
    // selected in the context.
    HGDIOBJ oldFont = ::SelectObject(dc, m_nameFont ? m_nameFont : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetTextColor(dc, hot ? m_layout.nameHotColor : m_layout.nameColor);
    ::DrawTextW(dc, item.name.c_str(), static_cast<int>(item.name.size()), &nameRect, NameFormat());
    ::SelectObject(dc, m_tipFont ? m_tipFont : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetTextColor(dc, hot ? m_layout.tipHotColor : m_layout.tipColor);
    ::DrawTextW(dc, item.tip.c_str(), static_cast<int>(item.tip.size()), &tipRect,
                DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
}

// ---- mouse

void CScanTileList::OnMouseMove(POINT point) {
    // A leave notice is delivered once per request. A value of 1 means that one has to be asked
    // for; OnMouseLeave sets it again for the next visit.
    if (m_tracking == 1) {
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        track.dwHoverTime = 10;
        ::TrackMouseEvent(&track);
        m_tracking = 0;
    }
    const int hit = HitTest(point);
    if (hit == -1 && m_hover != -1) {
        ::SetCursor(m_arrow);
        // Leaving for a gap changes only the old tile. Moving onto a tile can change two, so the
        // whole list is repainted there.
        RECT old = ItemRect(m_hover);
        ::InvalidateRect(m_hWnd, &old, FALSE);
        m_hover = -1;
    } else if (hit != -1 && hit != m_hover) {
        ::SetCursor(m_hand);
        m_hover = hit;
        Invalidate(FALSE);
    }
    // Key messages go to the window with the focus, so the list takes it while the mouse is over
    // it and OnMouseLeave passes it to the parent.
    if (::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
}

void CScanTileList::OnMouseLeave() {
    if (m_hover != -1) {
        m_hover = -1;
        Invalidate(FALSE);
    }
    if (HWND parent = ::GetParent(m_hWnd)) ::SetFocus(parent);
    m_tracking = 1;
}

LRESULT CScanTileList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        // Without an update region there is nothing to paint, and the paint context is not opened.
        if (!::GetUpdateRect(m_hWnd, nullptr, FALSE)) return 0;
        wnd::CPaintDC dc(m_hWnd);
        Paint(dc, true);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam), false);
        return 0;
    case WM_ERASEBKGND:
        // Nothing is erased, since Paint covers the whole client area from its buffer and an erase
        // would only flicker.
        CopyParentBackground();
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return 0;
    case WM_LBUTTONDOWN:
        // No state is stored here: the repaint reads the mouse button itself and draws the pressed
        // look.
        Invalidate(FALSE);
        break;
    case WM_LBUTTONUP: {
        const int hit = HitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (hit != -1) {
            OnTileClicked(hit);
            RaiseCommand(hit);
        }
        // The command may have closed the page, and this window with it, so the window is tested
        // before it is used again.
        if (IsWindow()) Invalidate(FALSE);
        break;
    }
    case WM_SETCURSOR:
        // Reports the cursor as set, so that default handling does not replace the hand or arrow
        // chosen in OnMouseMove.
        return TRUE;
    case WM_SIZE:
        // A new size needs a new copy of the parent's picture.
        if (m_background) ::DeleteObject(m_background);
        m_background = nullptr;
        break;
    }
    return Base::WindowProc(message, wParam, lParam);
}

// ---- the scan-type list

CStdScanTypeList::CStdScanTypeList(const DLGTEMPLATE* dialogTemplate)
    : CScanTileList(L"StdScanTypeList", L"StdScan", dialogTemplate) {}

int CStdScanTypeList::SetItems(const std::vector<ScanTypeItem>& items) {
    CScanTileList::SetItems(items);
    // A new set of items starts with the first tile as the keyboard tile. PressTile checks the
    // range, so 0 does no harm in an empty list.
    m_focusIndex = 0;
    return 1;
}

int CStdScanTypeList::FocusNextTile() {
    const int count = static_cast<int>(DrawItems().size());
    if (count == 0) {
        m_focusIndex = -1;
    } else if (m_focusIndex == -1) {
        m_focusIndex = 0;
    } else {
        // Wraps around: with 4 tiles, index 3 is followed by 0.
        m_focusIndex = (m_focusIndex + 1) % count;
        if (IsWindow()) Invalidate(FALSE);
    }
    return 1;
}

int CStdScanTypeList::PressTile() {
    if (m_focusIndex >= 0 && m_focusIndex < static_cast<int>(DrawItems().size())) RaiseCommand(m_focusIndex);
    return 1;
}

BOOL CStdScanTypeList::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == m_hWnd && msg->message == WM_KEYUP) {
        // Acts on the release of the key and only for this window's own messages. Both methods
        // return 1, which marks the message as handled even when no tile was there to act on.
        if (msg->wParam == VK_TAB) return FocusNextTile();
        if (msg->wParam == VK_RETURN) return PressTile();
    }
    return CScanTileList::PreTranslateMessage(msg);
}

// ---- the simple-scan list

CSimpleScanList::CSimpleScanList(const DLGTEMPLATE* dialogTemplate)
    : CScanTileList(L"SimpleScanList", L"SimpleScan", dialogTemplate) {}

LRESULT CSimpleScanList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Bypasses the shared list and its base; default handling passes a wheel turn on to the parent
    // window.
    if (message == WM_VSCROLL || message == WM_MOUSEWHEEL) return DefWindowProc(message, wParam, lParam);
    return CScanTileList::WindowProc(message, wParam, lParam);
}
