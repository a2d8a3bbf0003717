/*
 * Gives standard edit and list box windows the skin's background by cutting their area out of the
 * dialog's image. The edit hands that picture to Windows as a brush when asked for its colours,
 * while the list box draws it on erase and lets its items print transparently over it.
 * SetBackground needs an existing window and should be called before the control is first painted,
 * or it shows the platform's looks. Edit notifications are passed on to the owning dialog.
 */
#include "skin/SkinEdit.h"

#include "skin/SkinBitmap.h"
#include "skin/SkinDialog.h"
#include "skin/SkinListBox.h"
#include "wnd/Dc.h"

namespace nsSkin {

namespace {

// Returns a new bitmap that the caller owns, or null if nothing was copied.
HBITMAP CutOut(HWND hwnd, HBITMAP source, const RECT& rect) {
    HBITMAP copy = nullptr;
    wnd::CClientDC dc(hwnd);
    CopyBitmapRect(dc, &copy, source, &rect);
    return copy;
}

}  // namespace

BOOL CBitmapEdit::Create(DWORD style, const RECT& rect, CSkinDialog* dialog, UINT id) {
    // Set before the window is created, because notifications can arrive during creation and need
    // the dialog.
    m_dialog = dialog;
    return CreateChild(L"EDIT", L"", style, rect, dialog, id);
}

// Can be called repeatedly: it acts only once the edit has a window and no tooltip yet. The
// tooltip starts inactive until SetTooltip decides.
void CBitmapEdit::CreateToolTip() {
    if (m_toolTip.IsWindow() || !IsWindow()) return;
    if (m_toolTip.Create(this, TTS_ALWAYSTIP)) m_toolTip.Activate(FALSE);
}

void CBitmapEdit::SetTooltip(const std::wstring& text, BOOL activate) {
    CreateToolTip();
    if (!m_toolTip.IsWindow()) return;
    // The tool is added once under id 1, with the client area of that moment; later calls only
    // replace its text.
    if (m_toolTip.GetToolCount() == 0) m_toolTip.AddTool(m_hWnd, text, GetClientRect(), 1);
    TTTOOLINFOW info = {};
    // The size without the structure's newest field, which older versions of the common controls
    // accept as well.
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = m_hWnd;
    info.uId = 1;
    info.lpszText = const_cast<LPWSTR>(text.c_str());
    m_toolTip.SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    m_toolTip.Activate(activate);
}

void CBitmapEdit::SetBackground(const RECT& rect, HBITMAP source, HBITMAP) {
    // If the cut fails, the earlier picture, brush and colour stay together in use.
    if (HBITMAP copy = CutOut(m_hWnd, source, rect)) {
        m_background.Reset(copy);
        m_backgroundBrush.Reset(::CreatePatternBrush(copy));
        const SIZE size = wnd::BitmapSize(copy);
        wnd::CMemoryDC memory(nullptr);
        wnd::CSelectObject select(memory, copy);
        // One pixel stands for the whole picture: for 120 by 20 it is the one at 60, 10. Text is
        // drawn on this solid colour, so it blends best with an even background.
        m_backgroundColour = ::GetPixel(memory, size.cx / 2, size.cy / 2);
    }
    ModifyStyle(WS_BORDER | WS_TABSTOP, 0);
}

bool CBitmapEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    // Read-only and disabled edits ask with the static message instead of the edit one, so both
    // are answered.
    if ((message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC) || !m_backgroundBrush) return false;
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(dc, m_textColor);
    ::SetBkColor(dc, m_backgroundColour);
    *result = reinterpret_cast<LRESULT>(static_cast<HBRUSH>(m_backgroundBrush));
    return true;
}

BOOL CBitmapEdit::PreTranslateMessage(MSG* msg) {
    CreateToolTip();
    // The tooltip sees mouse movement only through messages relayed to it here.
    if (m_toolTip.IsWindow()) m_toolTip.RelayEvent(msg);
    return CSkinControl::PreTranslateMessage(msg);
}

bool CSkinEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Colour requests are settled first; what remains of interest is WM_COMMAND, and that only
    // with a dialog to tell.
    if (CBitmapEdit::OnChildNotify(message, wParam, lParam, result)) return true;
    if (message != WM_COMMAND || !m_dialog) return false;
    switch (HIWORD(wParam)) {
    case EN_CHANGE:
        // The text is stored before the dialog is told, so its handler finds m_text up to date.
        m_text = GetWindowText();
        m_dialog->OnEditChanged(m_name, m_text);
        break;
    case EN_SETFOCUS:
        m_dialog->OnEditSetFocus();
        break;
    case EN_KILLFOCUS:
        m_dialog->OnEditKillFocus();
        break;
    default:
        return false;
    }
    *result = 0;
    return true;
}

BOOL CBitmapListBox::Create(DWORD style, const RECT& rect, CSkinDialog* dialog, UINT id) {
    m_dialog = dialog;
    return CreateChild(L"LISTBOX", L"", style, rect, dialog, id);
}

bool CBitmapListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message == WM_CTLCOLORLISTBOX) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, m_textColor);
        *result = reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
        return true;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE) {
        // Items have no background of their own, so the whole list is repainted to remove the old
        // highlight.
        m_selectionChanged = TRUE;
        Invalidate(TRUE);
        *result = 0;
        return true;
    }
    return false;
}

LRESULT CBitmapListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        if (m_background) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SIZE size = wnd::BitmapSize(m_background);
            wnd::CMemoryDC memory(dc);
            wnd::CSelectObject select(memory, m_background);
            ::BitBlt(dc, 0, 0, size.cx, size.cy, memory, 0, 0, SRCCOPY);
        }
        return Default();
    case WM_VSCROLL:
    case WM_HSCROLL:
        // Scrolling shifts the pixels on screen, picture included, so everything is redrawn to put
        // the picture back in place.
        Invalidate(TRUE);
        break;
    case WM_LBUTTONDOWN:
        // The first press after a selection change repaints once more; further presses do not
        // until the selection changes again.
        if (m_selectionChanged) {
            m_selectionChanged = FALSE;
            Invalidate(TRUE);
        }
        break;
    }
    return CSkinControl::WindowProc(message, wParam, lParam);
}

void CSkinListBox::SetBackground(const RECT& rect, HBITMAP source, HBITMAP) {
    // Only the bitmap is kept, since this control draws it itself on erase and needs no brush. A
    // failed cut keeps the earlier one.
    if (HBITMAP copy = CutOut(m_hWnd, source, rect)) m_background.Reset(copy);
    ModifyStyle(WS_BORDER | WS_TABSTOP, 0);
}

}  // namespace nsSkin
