/*
 * Builds a dialog's look and controls from its skin section, paints its background and steers its
 * window messages. SetSkin has to come before LoadSkin, because it stores the process-wide skin
 * file and the section name that LoadSkin reads by. LoadSkin drops the old controls, loads images
 * and frame edges, and then creates the controls again; the window type it reads decides how the
 * dialog is laid out, painted and hit-tested. Drawing happens in WM_ERASEBKGND, while the mouse
 * messages start a caption drag or a border resize.
 */
#include "skin/SkinDialog.h"

#include <windowsx.h>

#include "skin/SkinBitmap.h"
#include "skin/SkinEnumManager.h"
#include "skin/SkinFontManager.h"
#include "skin/SkinImageListManager.h"
#include "skin/SkinIniFile.h"
#include "skin/SkinText.h"
#include "wnd/Dc.h"
#include "wnd/Image.h"

namespace nsSkin {

namespace {

// Shared by all dialogs: a reload reads the file set last, whichever dialog set it.
std::wstring g_currentSkinFile;
// Replaced by each LoadSkin, so the dialog loaded last decides the cursor; null before the first
// load.
HCURSOR g_skinCursor = nullptr;

// An image of the skin folder into `slot`; a file that does not load keeps what the slot held.
void LoadSlot(wnd::CBitmap& slot, const std::wstring& value) {
    if (HBITMAP image = wnd::LoadImageFile(GetSkinFolder(g_currentSkinFile) + value)) slot.Reset(image);
}

}  // namespace

const std::wstring& CSkinDialog::CurrentSkinFile() { return g_currentSkinFile; }
HCURSOR CSkinDialog::SkinCursor() { return g_skinCursor; }

// The dialog's images are declared after the control lists and would be freed before them;
// clearing the lists here makes the controls go first.
CSkinDialog::~CSkinDialog() { DestroyControls(); }

void CSkinDialog::SetSkin(CSkinDialog& dialog, const std::wstring& path, const std::wstring& name) {
    // The managers serve the whole process, so they reload only for a new path. Calling again with
    // the same path just changes the dialog's section.
    if (path != g_currentSkinFile) {
        ImageListManager().SetSkinPath(path);
        EnumManager().LoadEnums(path);
        FontManager().LoadFonts(path);
    }
    g_currentSkinFile = path;
    dialog.m_skinName = name;
}

void CSkinDialog::LoadSkin() {
    const bool wasVisible = IsWindow() && IsWindowVisible();
    // Hidden while the controls are torn down and rebuilt, and shown again at the end only if it
    // was visible before.
    if (wasVisible) ShowWindow(SW_HIDE);
    DestroyControls();

    CSkinIniFile ini(g_currentSkinFile);
    std::wstring cursorName = ini.ReadString(L"SKININFO", L"CursorFileName");
    HCURSOR cursor = cursorName.empty()
                         ? nullptr
                         : ::LoadCursorFromFileW((GetSkinFolder(g_currentSkinFile) + cursorName).c_str());
    // The system hand replaces a cursor that is not named or does not load, and the arrow replaces
    // a missing hand.
    if (!cursor) cursor = ::LoadCursorW(nullptr, IDC_HAND);
    if (!cursor) cursor = ::LoadCursorW(nullptr, IDC_ARROW);
    g_skinCursor = cursor;

    std::vector<std::wstring> lines;
    ini.ReadSection(m_skinName, lines);
    auto value = [&lines](const wchar_t* key) { return CSkinIniFile::GetSectionValue(lines, key); };

    m_moveType = SkinDecimal(value(L"WndMoveType"));
    std::wstring colour = value(L"OtherColor");
    if (!colour.empty()) m_otherColor = ParseSkinColor(colour);
    colour = value(L"BKColor");
    if (!colour.empty()) {
        m_bkColor = ParseSkinColor(colour);
        m_hasBkColor = true;
    }
    m_windowType = SkinDecimal(value(L"Windowtype"));

    // The main image has to be loaded before the edges below, which are cut from it.
    LoadSlot(m_mainImage, value(L"Main"));
    LoadSlot(m_overImage, value(L"Over"));
    LoadSlot(m_downImage, value(L"Down"));
    LoadSlot(m_disabledImage, value(L"Disabled"));
    std::wstring normalBack = value(L"NormalNoAdvancedPanel");
    if (!normalBack.empty()) LoadSlot(m_normalBackImage, normalBack);

    {
        wnd::CClientDC dc(m_hWnd);
        const struct {
            const wchar_t* key;
            CSkinFrame::Edge edge;
        } edges[] = {{L"TopParam", CSkinFrame::Top},
                     {L"LeftParam", CSkinFrame::Left},
                     {L"BottomParam", CSkinFrame::Bottom},
                     {L"RightParam", CSkinFrame::Right}};
        for (const auto& edge : edges) {
            std::wstring numbers = value(edge.key);
            if (!numbers.empty()) m_frame.CutEdge(edge.edge, numbers, m_mainImage, dc);
        }
    }

    LoadButtons(ini);
    LoadTexts(ini);
    LoadTrackbars(ini);
    LoadProgresses(ini);
    LoadEdits(ini);
    LoadListBoxes(ini);
    LoadComboBoxes(ini);
    LoadStrings(ini);

    if (m_windowType == 1) ApplyMask(L"MaskNoAdvancedPanel");

    std::wstring resizingMask = ini.ReadString(m_skinName, L"ResizingMask");
    if (!resizingMask.empty()) {
        wnd::CBitmap image(wnd::LoadImageFile(GetSkinFolder(g_currentSkinFile) + resizingMask));
        if (HRGN region = image ? BitmapToRegion(image, 0xFFFFFFFF, 0x101010) : nullptr) {
            RECT box;
            ::GetRgnBox(region, &box);
            // The window takes the size of the region's bounding box: a box from 10 to 310 gives a
            // width of 300.
            SetWindowPos(nullptr, 0, 0, box.right - box.left, box.bottom - box.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
            // The system owns the region once this succeeds, so it must not be deleted or used
            // here afterwards.
            SetWindowRgn(region, FALSE);
            m_resizingMask = TRUE;
        }
    }
    if (wasVisible) ShowWindow(SW_SHOW);
}

void CSkinDialog::ApplyWindowRgn(HBITMAP mask, POINT offset) {
    if (!IsWindow()) return;
    HRGN region = BitmapToRegion(mask, 0xFFFFFFFF, 0x101010);
    if (!region) return;
    ::OffsetRgn(region, offset.x, offset.y);
    SetWindowRgn(region, TRUE);
}

// Returns FALSE and leaves the window alone when the key is missing or its image does not load.
// The mask gives both the shape and the size of the window.
BOOL CSkinDialog::ApplyMask(const std::wstring& key) {
    CSkinIniFile ini(g_currentSkinFile);
    std::wstring name = ini.ReadString(m_skinName, key);
    if (name.empty()) return FALSE;
    wnd::CBitmap mask(wnd::LoadImageFile(GetSkinFolder(g_currentSkinFile) + name));
    // A mask that does not load says nothing about the window's size.
    if (!mask) return FALSE;
    SIZE size = wnd::BitmapSize(mask);
    POINT offset = {0, 0};
    std::wstring offsetValue = ini.ReadString(m_skinName, L"MaskOffsetSize");
    if (!offsetValue.empty()) {
        // Each call takes its token off the front of the string, so the order of these two lines
        // makes the first number x and the second y.
        offset.x = SkinDecimal(NextSkinToken(offsetValue));
        offset.y = SkinDecimal(NextSkinToken(offsetValue));
    }
    ApplyWindowRgn(mask, offset);
    // The top left corner stays in place and the offset is added to the size, to make room for the
    // shifted region: a 400 by 300 mask moved by 10, 5 needs a window of 410 by 305.
    RECT window = GetWindowRect();
    ::MoveWindow(m_hWnd, window.left, window.top, size.cx + offset.x, size.cy + offset.y, TRUE);
    std::wstring invalid = ini.ReadString(m_skinName, L"InvalidteRect");
    if (!invalid.empty()) {
        RECT first = ParseSkinRect(invalid);
        InvalidateRect(&first, TRUE);
        // Parsing consumed the first rectangle, so any text left over holds a second one.
        if (!invalid.empty()) {
            RECT second = ParseSkinRect(invalid);
            InvalidateRect(&second, TRUE);
        }
    }
    return TRUE;
}

// Runs on a reload, on WM_DESTROY and from the destructor; a repeated run finds empty lists.
// Pointers handed out by the Add functions are dead afterwards.
void CSkinDialog::DestroyControls() {
    m_buttons.clear();
    m_sliders.clear();
    m_unlistedSliders.clear();
    m_labels.clear();
    m_progresses.clear();
    m_edits.clear();
    m_listBoxes.clear();
    m_comboBoxes.clear();
    m_strings.clear();
}

// Only a framed dialog loses its borders here: a 400 by 300 client area with metrics L 5, T 30, R
// 5, B 5 gives 5, 30, 395, 295.
void CSkinDialog::GetSkinClientRect(RECT& rect) const {
    rect = GetClientRect();
    if (m_windowType != 0) return;
    const SkinFrameMetrics& m = m_frame.Metrics();
    rect.left += m.L;
    rect.top += m.T;
    rect.right -= m.R;
    rect.bottom -= m.B;
}

BOOL CSkinDialog::OnInitDialog() {
    wnd::CDialog::OnInitDialog();
    if (m_windowType == 0) {
        ModifyStyle(WS_CAPTION, WS_SYSMENU);
        LayoutControls();
    }
    if (m_toolTip.Create(this, TTS_ALWAYSTIP)) {
        m_toolTip.Activate(TRUE);
        m_toolTip.SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
        m_toolTip.SetDelayTime(TTDT_AUTOMATIC, 1000);
    }
    return TRUE;
}

BOOL CSkinDialog::PreTranslateMessage(MSG* msg) {
    BOOL handled = wnd::CDialog::PreTranslateMessage(msg);
    if (m_toolTip.IsWindow()) {
        // The window and the point are rewritten for the tooltip, so a copy is relayed and the
        // caller's message stays intact.
        MSG copy = *msg;
        copy.hwnd = m_toolTip.WindowFromPoint(copy.pt);
        POINT at = copy.pt;
        if (copy.message >= WM_MOUSEFIRST && copy.message <= WM_MOUSELAST) ::ScreenToClient(copy.hwnd, &at);
        copy.lParam = MAKELPARAM(at.x, at.y);
        m_toolTip.RelayEvent(&copy);
    }
    return handled;
}

// A popup moves itself; any other dialog climbs to its outermost parent, so dragging an embedded
// dialog moves the whole window. The message is posted, so the move loop starts after this handler
// returns.
void CSkinDialog::StartCaptionDrag(LPARAM point) {
    HWND target = m_hWnd;
    if (!(GetStyle() & WS_POPUP))
        while (HWND parent = ::GetParent(target)) target = parent;
    // The system's move loop reads a screen point from this message.
    POINT at = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    ClientToScreen(at);
    ::PostMessageW(target, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
}

void CSkinDialog::DrawBackgroundTexts(HDC dc, bool throughBackground) {
    for (const auto& text : m_strings) {
        // Without its cut of the main image a text is drawn directly: through an
        // empty memory DC it would come out as a black box.
        if (!throughBackground || !text->background) {
            COLORREF oldColour = ::SetTextColor(dc, text->color);
            wnd::CSelectObject font(dc, text->font);
            int oldMode = ::SetBkMode(dc, TRANSPARENT);
            // DrawTextW may write to the rectangle it is given, so it gets a copy.
            RECT rect = text->rect;
            ::DrawTextW(dc, text->text.c_str(), -1, &rect, text->format);
            ::SetBkMode(dc, oldMode);
            ::SetTextColor(dc, oldColour);
            continue;
        }
        const int width = text->rect.right - text->rect.left, height = text->rect.bottom - text->rect.top;
        wnd::CMemoryDC memory(dc);
        wnd::CSelectObject background(memory, text->background);
        wnd::CSelectObject font(memory, text->font);
        ::SetTextColor(memory, text->color);
        ::SetBkMode(memory, TRANSPARENT);
        // The cut has its own origin, so a text at 50, 20, 150, 40 is drawn at 0, 0, 100, 20 and
        // then copied back to its place.
        RECT local = {0, 0, width, height};
        ::DrawTextW(memory, text->text.c_str(), -1, &local, text->format);
        ::BitBlt(dc, text->rect.left, text->rect.top, width, height, memory, 0, 0, SRCCOPY);
    }
}

void CSkinDialog::PaintBackground(HDC dc) {
    if (m_windowType == 1) {
        // Without either image only the texts are drawn.
        HBITMAP back = m_normalBackImage ? m_normalBackImage.Get() : m_mainImage.Get();
        RECT client = GetClientRect();
        if (back) {
            wnd::CMemoryDC memory(dc);
            wnd::CSelectObject select(memory, back);
            ::BitBlt(dc, client.left, client.top, client.right - client.left, client.bottom - client.top, memory, 0, 0,
                     SRCCOPY);
        }
        DrawBackgroundTexts(dc, false);
        return;
    }
    if (m_mainImage) {
        PaintFrame(dc);
    } else {
        RECT window = GetWindowRect();
        const int width = window.right - window.left, height = window.bottom - window.top;
        wnd::CMemoryDC memory(dc);
        wnd::CBitmap canvas(::CreateCompatibleBitmap(dc, width, height));
        wnd::CSelectObject select(memory, canvas);
        RECT all = {0, 0, width, height};
        // An opaque ExtTextOutW without characters fills the rectangle with the background colour,
        // so no brush is needed.
        COLORREF old = ::SetBkColor(memory, m_bkColor);
        ::ExtTextOutW(memory, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        ::SetBkColor(memory, old);
        ::BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    }
    DrawBackgroundTexts(dc, true);
}

LRESULT CSkinDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCACTIVATE:
        // Skipping the default handling keeps the system from drawing its own caption; a nonzero
        // result lets the activation change go on.
        return 1;
    case WM_PAINT: {
        // Beginning and ending the paint validates the window; without it WM_PAINT would keep
        // coming. It also triggers the WM_ERASEBKGND that does the drawing.
        wnd::CPaintDC validate(m_hWnd);
        return 0;
    }
    case WM_LBUTTONDOWN:
        StartCaptionDrag(lParam);
        break;
    case WM_MOUSEMOVE:
        if (HasCapture() && !TrackBorderResize()) return 0;
        break;
    case WM_NCPAINT:
        return 0;
    case WM_SIZE: {
        // The base class handles the new size before the skin follows it.
        LRESULT result = wnd::CDialog::WindowProc(message, wParam, lParam);
        FollowSize(wParam);
        return result;
    }
    case WM_ERASEBKGND:
        PaintBackground(reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_DESTROY:
        // WM_DESTROY arrives while the child windows still exist, so the controls go before the
        // system destroys them.
        DestroyControls();
        break;
    case WM_NCHITTEST:
        if (!(GetStyle() & WS_CHILD) && m_windowType != 1) {
            // A resize in progress keeps its border: the tooltip's WindowFromPoint
            // hit-tests on every mouse move, also with the pointer inside the window.
            if (HasCapture() && m_borderCode) return m_borderCode;
            // Kept for WM_NCLBUTTONDOWN and the cursor; zero means no border was hit and leaves
            // the answer to the base class.
            m_borderCode = HitTestBorder(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            if (m_borderCode) return m_borderCode;
        }
        break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        // Both release messages end a resize, as the button may come up over the client area or
        // outside it.
        EndBorderResize();
        break;
    case WM_NCLBUTTONDOWN:
        // The dialog resizes itself; the system's own sizing loop must not start as well.
        if (m_borderCode) {
            // With the capture, moves outside the window still arrive as WM_MOUSEMOVE, which
            // drives the resize.
            SetCapture();
            return 0;
        }
        break;
    case WM_SETCURSOR:
        // The low word is the hit-test code; TRUE keeps the default handling from replacing the
        // border cursor.
        if (SetBorderCursor(LOWORD(lParam))) return TRUE;
        break;
    }
    return wnd::CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace nsSkin
