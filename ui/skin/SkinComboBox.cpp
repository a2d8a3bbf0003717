/*
 * Implements a skinned combo box: a button that drops a popup list and may hold an edit with
 * autocomplete and a history file. A popup closes when it loses the focus, and while being
 * destroyed it posts the chosen index to its owner as WM_COMBO_SELECT. A drop-down list is owned
 * by the combo box itself; an autocomplete list is owned by the edit, which passes the message on
 * to the combo box. SelectItem then turns the index into a selection. One static slot, shared by
 * all combo boxes, holds the current autocomplete popup, so code using it must check whose it is.
 */
#include "skin/SkinComboBox.h"

#include <windowsx.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <share.h>

#include "skin/SkinDialog.h"
#include "skin/SkinText.h"
#include "wnd/Dc.h"

namespace nsSkin {

namespace {

const size_t kHistoryEntries = 10;
const int kVisibleItems = 10;
const UINT kEditId = 10000;
const UINT_PTR kAutocompleteTimer = 1;

struct PopupMetrics {
    int H, M, Bx, By, V;
};

// Read once, at first use, and kept for the process. H is forced to at least 1 because mouse
// positions are divided by it.
const PopupMetrics& Metrics() {
    static const PopupMetrics m = {std::max(GetSystemMetrics(SM_CYMENUSIZE), 1), GetSystemMetrics(SM_CXMENUSIZE),
                                   GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER),
                                   GetSystemMetrics(SM_CYVSCROLL)};
    return m;
}

// Keeps the trailing backslash, so a relative path can be appended directly. Without a backslash
// in the module path the result is empty.
std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    size_t slash = folder.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

// Shared by all combo boxes and read in their constructor, so a change reaches only boxes
// constructed afterwards.
std::wstring& HistoryFolderSetting() {
    static std::wstring folder;
    return folder;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() && SameSkinName(text.substr(0, prefix.size()), prefix);
}

// The history is stored in the multibyte code page of this locale, set process-wide
// while the file is read or written.
class HistoryLocale {
public:
    HistoryLocale() {
        const char* previous = setlocale(LC_ALL, nullptr);
        // The name has to be copied: the next setlocale call may overwrite the buffer it points
        // into.
        if (previous) m_previous = previous;
        setlocale(LC_ALL, "chinese-simplified");
    }
    ~HistoryLocale() {
        if (!m_previous.empty()) setlocale(LC_ALL, m_previous.c_str());
    }

private:
    std::string m_previous;
};

std::wstring FromLocale(const std::string& bytes) {
    // One extra element leaves room for the terminator; the count returned leaves it out, so the
    // resize trims it off again.
    std::wstring text(bytes.size() + 1, L'\0');
    size_t n = mbstowcs(&text[0], bytes.c_str(), text.size());
    // Bytes that are invalid in this locale are widened one by one, so the entry is kept instead
    // of dropped.
    if (n == static_cast<size_t>(-1)) return std::wstring(bytes.begin(), bytes.end());
    text.resize(n);
    return text;
}

std::string ToLocale(const std::wstring& text) {
    std::string bytes(text.size() * 4 + 1, '\0');
    size_t n = wcstombs(&bytes[0], text.c_str(), bytes.size());
    // A text the code page can't express becomes empty. SaveHistory then writes a blank line,
    // which LoadHistory skips.
    if (n == static_cast<size_t>(-1)) return std::string();
    bytes.resize(n);
    return bytes;
}

}  // namespace

// ---- the edit of an editable combo box ----

BOOL CSearchEdit::PreTranslateMessage(MSG* msg) {
    // Enter has two meanings. With the cursor over an open autocomplete list, F10 tells the list
    // to copy its hot item into the edit; otherwise the combo box commits the typed text. TRUE
    // keeps the key from being dispatched to the edit as well.
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_RETURN) return FALSE;
    POINT cursor;
    ::GetCursorPos(&cursor);
    RECT popup = {};
    if (m_popup && m_popup->IsWindow() && !m_popup->Closed() && ::GetWindowRect(*m_popup, &popup) &&
        ::PtInRect(&popup, cursor))
        m_popup->SendMessage(WM_KEYDOWN, VK_F10, 0);
    else
        ::SendMessageW(GetParent(), WM_COMBO_COMMIT, VK_RETURN, msg->lParam);
    return TRUE;
}

LRESULT CSearchEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMBO_SELECT) return ::SendMessageW(GetParent(), WM_COMBO_SELECT, wParam, lParam);
    if (message == WM_COMBO_TEXT) {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
        // The copy must come first. The text may belong to the popup, and setting it raises
        // EN_CHANGE, which can close that popup and free its strings before they are passed on.
        std::wstring copy = text ? text : L"";
        SetWindowText(copy);
        return ::SendMessageW(GetParent(), WM_COMBO_TEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
    }
    return wnd::CWnd::WindowProc(message, wParam, lParam);
}

// ---- the popup list ----

CSkinListPopup*& CSkinListPopup::AutocompleteSlot() {
    // Holds at most one popup for the whole process. ShowDropDown doesn't register its list here,
    // so only autocomplete lists are found through it.
    static CSkinListPopup* slot = nullptr;
    return slot;
}

int CSkinListPopup::ItemHeight() const { return Metrics().H; }

CSkinListPopup* CSkinListPopup::Open(const std::vector<std::wstring>& strings, HWND owner, bool autocomplete,
                                     const ComboColors& colors, BOOL layered, bool show) {
    // The initialiser runs on the first call only, so the window class is registered once.
    static const wchar_t* className = [] {
        WNDCLASSW wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"SkinListPopup";
        ::RegisterClassW(&wc);
        return L"SkinListPopup";
    }();
    auto* popup = new CSkinListPopup;
    popup->m_strings = strings;
    popup->m_owner = owner;
    popup->m_autocomplete = autocomplete;
    popup->m_colors = colors;
    popup->m_brush.Reset(::CreateSolidBrush(colors.background));
    const PopupMetrics& m = Metrics();

    RECT ownerRect;
    ::GetWindowRect(owner, &ownerRect);
    const int count = static_cast<int>(strings.size());
    // The list is at least as wide as its owner and grows to the longest string, measured in the
    // owner's font, plus a margin on both sides.
    int width = ownerRect.right - ownerRect.left;
    {
        wnd::CClientDC dc(owner);
        wnd::CSelectObject font(dc, reinterpret_cast<HFONT>(::SendMessageW(owner, WM_GETFONT, 0, 0)));
        for (const auto& s : strings) {
            SIZE size = {};
            ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
            width = std::max(width, static_cast<int>(size.cx) + 2 * m.M);
        }
    }
    // Three strings with 20-pixel rows give 60 pixels; from ten strings on, the height stays at
    // 200 and the rest is scrolled.
    const int height = std::min(count, kVisibleItems) * m.H;
    int top = ownerRect.bottom;
    // A list that would run past the bottom of the screen is placed above the owner instead.
    if (top + height > ::GetSystemMetrics(SM_CYFULLSCREEN)) top = ownerRect.top - height;
    DWORD exStyle = 0;
    OSVERSIONINFOW version = {sizeof version};
    ::GetVersionExW(&version);
    const bool layering = layered && version.dwMajorVersion >= 5;
    if (layering) exStyle |= WS_EX_LAYERED;
    RECT place = {ownerRect.left, top, ownerRect.left + width, top + height};
    if (!popup->CreateEx(exStyle, className, L"", WS_POPUP | WS_VSCROLL, place, owner, 0)) {
        delete popup;
        return nullptr;
    }
    if (layering) {
        using SetLayered = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
        // The function is looked up at run time, so the program doesn't import it and the list
        // simply stays opaque where it is absent. The alpha works out as 92 * 255 / 100 = 234.
        if (HMODULE user = ::GetModuleHandleW(L"USER32.DLL"))
            if (auto set = reinterpret_cast<SetLayered>(
                    reinterpret_cast<void*>(::GetProcAddress(user, "SetLayeredWindowAttributes"))))
                set(*popup, 0, static_cast<BYTE>(92 * 255 / 100), LWA_ALPHA);
    }
    // Positions are item indexes, the current one being the top row. Up to ten strings fit in one
    // page, and Windows then removes the scroll bar.
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(count - 1, 0), 10, 0, 0};
    ::SetScrollInfo(*popup, SB_VERT, &info, FALSE);
    // The window takes over the region, so it must not be deleted here. Paint reads it back to
    // draw the frame.
    popup->SetWindowRgn(::CreateRectRgn(0, 0, width, height), FALSE);
    if (show) popup->Present();
    return popup;
}

// Capture brings clicks outside the list to OnClick, which closes it. It also means clicks on the
// scroll bar arrive as plain mouse messages, so OnClick has to work the bar itself.
void CSkinListPopup::Present() {
    ShowWindow(SW_SHOW);
    SetCapture();
}

// No WM_COMBO_SELECT is posted on this path. PostNcDestroy deletes the object, so the caller's
// pointer is dead afterwards.
void CSkinListPopup::DestroySilently() {
    m_silent = true;
    DestroyWindow();
}

// Closes the list by way of the focus: handing it to the owner brings WM_KILLFOCUS, which destroys
// the window, and WM_DESTROY posts m_report. The autocomplete flag must be cleared first, or
// WM_KILLFOCUS would keep the list open. An index of -1 reports that nothing was chosen.
void CSkinListPopup::Choose(int index) {
    m_report = index;
    m_autocomplete = false;
    ::SetFocus(m_owner);
}

void CSkinListPopup::ScrollTo(int position) {
    const int maximum = std::max(static_cast<int>(m_strings.size()) - 1, 0);
    // With 12 strings the position runs from 0 to 11, so even the last item can become the top
    // row.
    position = std::clamp(position, 0, maximum);
    if (position == m_scroll) return;
    m_scroll = position;
    ::SetScrollPos(m_hWnd, SB_VERT, position, TRUE);
    Invalidate(TRUE);
}

void CSkinListPopup::OnClick(POINT screen) {
    RECT window = GetWindowRect();
    RECT clientScreen = GetClientRect();
    POINT origin = {0, 0};
    ClientToScreen(origin);
    ::OffsetRect(&clientScreen, origin.x, origin.y);
    const PopupMetrics& m = Metrics();
    // Right of the client area but inside the window lies the scroll bar. V is the height of its
    // arrows: the top and bottom V pixels step one row, the part between them jumps.
    if (::PtInRect(&window, screen) && screen.x >= clientScreen.right) {
        const int maximum = std::max(static_cast<int>(m_strings.size()) - 1, 0);
        if (screen.y < window.top + m.V) {
            ScrollTo(m_scroll - 1);
        } else if (screen.y >= window.bottom - m.V) {
            ScrollTo(m_scroll + 1);
        } else {
            POINT local = screen;
            ScreenToClient(local);
            const int track = (window.bottom - window.top) - 2 * m.V;
            // A 190-pixel window with 17-pixel arrows has a track of 156. With 21 strings a click
            // at y 95 gives (95 - 17) * 20 / 156 = row 10. The product is 64-bit so that a long
            // list can't overflow it.
            if (track > 0) ScrollTo(static_cast<int>(int64_t(local.y - m.V) * maximum / track));
        }
        return;
    }
    // A click outside the window closes the list without a choice.
    Choose(::PtInRect(&window, screen) ? m_hot : -1);
}

void CSkinListPopup::DrawPopupItem(HDC dc, int index, const RECT& rect) {
    const bool hot = index == m_hot;
    if (hot) {
        wnd::CBrush brush(::CreateSolidBrush(m_colors.selectedBackground));
        ::FillRect(dc, &rect, brush);
    } else {
        ::FillRect(dc, &rect, m_brush);
    }
    ::SetTextColor(dc, hot ? m_colors.selectedText : m_colors.text);
    RECT text = rect;
    ::DrawTextW(dc, m_strings[index].c_str(), -1, &text, DT_VCENTER | DT_SINGLELINE);
}

void CSkinListPopup::Paint(HDC dc) {
    const PopupMetrics& m = Metrics();
    RECT client = GetClientRect();
    ::FillRect(dc, &client, m_brush);
    wnd::CSelectObject font(dc, reinterpret_cast<HFONT>(::SendMessageW(m_owner, WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    const int count = static_cast<int>(m_strings.size());
    for (int i = m_scroll; i < count && i <= m_scroll + kVisibleItems; ++i) {
        // Scrolled to 3 with 20-pixel rows, item 5 spans 40 to 60. The rectangle is then shrunk by
        // a few border widths, leaving a gap around the highlight.
        RECT item = {0, (i - m_scroll) * m.H, client.right, (i - m_scroll + 1) * m.H};
        ::InflateRect(&item, -4 * m.Bx, -2 * m.By);
        DrawPopupItem(dc, i, item);
    }
    // GetWindowRgn copies into a region that must already exist, hence the empty one.
    wnd::CRgn region(::CreateRectRgn(0, 0, 0, 0));
    if (::GetWindowRgn(m_hWnd, region) != ERROR) {
        wnd::CBrush frame(::CreateSolidBrush(m_colors.frame));
        ::FrameRgn(dc, region, frame, m.Bx, m.By);
    }
}

LRESULT CSkinListPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const PopupMetrics& m = Metrics();
    const int count = static_cast<int>(m_strings.size());
    switch (message) {
    case WM_PAINT: {
        wnd::CPaintDC dc(m_hWnd);
        Paint(dc);
        return 0;
    }
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself; erasing before it would only flicker.
        return 1;
    case WM_MOUSEMOVE: {
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client = GetClientRect();
        // Capture also delivers points outside the client area. These leave the hot item as it
        // was, so it stays marked when the cursor moves off the list.
        if (count > 0 && ::PtInRect(&client, at)) {
            int hot = m_scroll + std::min(static_cast<int>(at.y) / m.H, count - 1);
            // Repaints only when the cursor enters another row, and at once, so the highlight
            // keeps up with the mouse.
            if (hot != m_hot) {
                m_hot = hot;
                Invalidate(TRUE);
                UpdateWindow();
            }
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(at);
        OnClick(at);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // The choice is made when the button is released; the press is swallowed.
        return 0;
    case WM_VSCROLL:
        switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollTo(m_scroll - 1); break;
        case SB_LINEDOWN: ScrollTo(m_scroll + 1); break;
        case SB_PAGEUP: if (m_scroll - 5 >= 0) ScrollTo(m_scroll - 5); break;
        case SB_PAGEDOWN: if (m_scroll + 5 <= count - 1) ScrollTo(m_scroll + 5); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: ScrollTo(HIWORD(wParam)); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(count - 1); break;
        }
        return 0;
    case WM_MOUSEWHEEL:
        ScrollTo(m_scroll + (GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -1 : 1));
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_UP: ScrollTo(m_scroll - 1); break;
        case VK_DOWN: ScrollTo(m_scroll + 1); break;
        case VK_RETURN: Choose(m_hot); break;
        // Not a user key here but the signal from CSearchEdit: it sends the hot item's text to the
        // owner and, unlike Enter, doesn't choose the item.
        case VK_F10:
            if (m_hot >= 0 && m_hot < count)
                ::SendMessageW(m_owner, WM_COMBO_TEXT, m_hot, reinterpret_cast<LPARAM>(m_strings[m_hot].c_str()));
            break;
        }
        return 0;
    case WM_KILLFOCUS:
        // An autocomplete list stays open while the focus goes back to its edit, so that typing
        // can continue. Only the capture is given up, or the list would go on receiving the mouse.
        if (m_autocomplete && reinterpret_cast<HWND>(wParam) == m_owner) {
            if (HasCapture()) ::ReleaseCapture();
            return 0;
        }
        if (HasCapture()) ::ReleaseCapture();
        m_closed = true;
        DestroyWindow();
        return 0;
    case WM_DESTROY:
        m_closed = true;
        // Posted rather than sent, so the owner handles the choice after this window is gone and
        // may open another list.
        if (!m_silent) ::PostMessageW(m_owner, WM_COMBO_SELECT, static_cast<WPARAM>(m_report), m_value);
        if (AutocompleteSlot() == this) AutocompleteSlot() = nullptr;
        break;
    }
    return wnd::CWnd::WindowProc(message, wParam, lParam);
}

// The popup owns itself: it is created in Open and freed here, after the window's last message.
// Any pointer kept elsewhere must be cleared before this.
void CSkinListPopup::PostNcDestroy() { delete this; }

// ---- the combo box ----

CBitmapComboBox::CBitmapComboBox() {
    m_textColors[Normal] = m_textColors[Hover] = m_textColors[Down] = 0;
    m_textFormat = DT_VCENTER | DT_SINGLELINE;
    m_textMargins.left = 5;
    const std::wstring& folder = HistoryFolderSetting();
    // The path is fixed at construction. Both folder sources end in a backslash unless they are
    // empty, in which case the path is relative.
    m_historyPath = (folder.empty() ? ProgramFolder() : folder) + L"config\\HistroyRecord.bin";
}

// An empty folder restores the default, the program's own folder. A missing trailing backslash is
// added because the constructor appends to the string directly.
void CBitmapComboBox::SetHistoryFolder(const std::wstring& folder) {
    std::wstring& setting = HistoryFolderSetting();
    setting = folder;
    if (!setting.empty() && setting.back() != L'\\') setting += L'\\';
}

CBitmapComboBox::~CBitmapComboBox() {
    // Must run while the edit still exists, since the popup is recognised by the edit's handle.
    // Only an editable box writes the history.
    CloseAutocomplete();
    if (m_edit) {
        SaveHistory();
        m_edit.reset();
    }
}

BOOL CBitmapComboBox::Create(DWORD style, const RECT& rect, CSkinDialog* dialog, UINT) {
    // The 0x10 bit marks an editable box. It is a flag of this class and is removed before the
    // style reaches the button.
    const bool editable = (style & 0x10) != 0;
    if (!CBitmapBtn::Create(L"", style & ~0x10u, rect, dialog)) return FALSE;
    if (editable) {
        RECT client = GetClientRect();
        // Keeps 17 pixels at the right free of the edit, so that clicks there reach the button and
        // drop the list.
        client.right -= 17;
        client.top += 1;
        client.bottom -= 3;
        m_edit = std::make_unique<CSearchEdit>();
        if (!m_edit->CreateChild(L"EDIT", L"", 0x54000080, client, this, kEditId)) m_edit.reset();
        SetTimer(kAutocompleteTimer, 50);
        LoadHistory();
    } else {
        SetCurSel(0);
    }
    return TRUE;
}

int CBitmapComboBox::AddString(const std::wstring& text) {
    m_items.push_back(text);
    // This is the new count, not an index: the first string added returns 1 and sits at index 0.
    return static_cast<int>(m_items.size());
}

std::wstring CBitmapComboBox::GetItemText(int index) const {
    if (index >= 0 && index < GetCount()) return m_items[index];
    // Index -10 stands for typed text that matches no item; EN_KILLFOCUS stores it.
    if (index == -10) return m_storedTyped;
    return L"";
}

void CBitmapComboBox::ShowSelectionText() {
    std::wstring text = GetItemText(m_selection);
    if (m_edit) {
        // Setting the text raises EN_CHANGE before the call returns. The flag makes that handler
        // ignore it, or a selection would open the autocomplete list again.
        m_settingText = true;
        m_edit->SetWindowText(text);
        m_settingText = false;
        const int end = static_cast<int>(text.size());
        m_edit->SendMessage(EM_SETSEL, end, end);
        m_edit->SendMessage(EM_SCROLLCARET);
    } else {
        SetWindowText(text);
        Invalidate(TRUE);
    }
}

// Sets the selection without any notification. An invalid index returns -1 and changes nothing; in
// an editable box the edit's text is left alone.
int CBitmapComboBox::SetCurSel(int index) {
    if (index < 0 || index >= GetCount()) return -1;
    m_selection = index;
    if (!m_edit) SetWindowText(m_items[index]);
    return index;
}

int CBitmapComboBox::FindExact(const std::wstring& text) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_items[i] == text) return i;
    return -1;
}

void CBitmapComboBox::CloseAutocomplete() {
    CSkinListPopup*& slot = CSkinListPopup::AutocompleteSlot();
    // The slot may hold another box's list, so the owner is compared first. It is emptied before
    // the window is destroyed, and the silent way is used so that no stale selection arrives
    // later.
    if (slot && m_edit && slot->Owner() == *m_edit) {
        CSkinListPopup* popup = slot;
        slot = nullptr;
        popup->DestroySilently();
    }
    if (m_edit) m_edit->m_popup = nullptr;
}

// While an autocomplete list is open, the index counts its matches and has to be mapped back by
// text. With items Alpha, Beta, Bern and "be" typed, the matches are Beta and Bern, so index 1
// finds Bern and becomes item 2.
HRESULT CBitmapComboBox::SelectItem(int index, int) {
    if (m_autocompleteOpen) {
        CSkinListPopup::AutocompleteSlot() = nullptr;
        if (m_edit) m_edit->m_popup = nullptr;
        m_autocompleteOpen = FALSE;
        if (index >= static_cast<int>(m_matches.size())) return E_INVALIDARG;
        if (index >= 0) {
            const std::wstring match = m_matches[index];
            for (int i = 0; i < GetCount(); ++i)
                if (SameSkinName(m_items[i], match)) {
                    index = i;
                    break;
                }
        }
    }
    // The -1 of a list closed without a choice ends here and leaves the selection as it was.
    if (index != -10 && (index < 0 || index >= GetCount())) return E_INVALIDARG;
    // Returns 1, which is no failure code, when nothing changes. Index -10 always goes on, because
    // the stored text may differ from last time.
    if (index == m_selection && index != -10) return 1;
    m_selection = index;
    ShowSelectionText();
    return 0;
}

void CBitmapComboBox::ShowDropDown() {
    if (m_items.empty()) return;
    // Cleared so that SelectItem takes the reported index as an item index, not as a match index.
    m_autocompleteOpen = FALSE;
    CSkinListPopup::Open(m_items, m_hWnd, false, m_colors, m_layered);
}

void CBitmapComboBox::SetColors(COLORREF buttonText, COLORREF text, COLORREF background, COLORREF selectedText,
                                COLORREF selectedBackground, COLORREF frame) {
    m_textColors[Normal] = m_textColors[Hover] = m_textColors[Down] = buttonText;
    m_colors = ComboColors{text, background, selectedText, selectedBackground, frame};
}

void CBitmapComboBox::MoveEdit(int left, int top, int right, int bottom) {
    if (m_edit) m_edit->MoveWindow(RECT{left, top, right, bottom}, TRUE);
}

void CBitmapComboBox::SetEditFont(HFONT font) {
    if (m_edit) m_edit->SetFont(font, TRUE);
}

void CBitmapComboBox::LoadHistory() {
    if (m_historyPath.empty()) return;
    // The items are replaced as a whole, even when the file can't be opened, so strings added to
    // an editable box by AddString don't survive a reload.
    m_items.clear();
    HistoryLocale locale;
    if (FILE* file = _wfsopen(m_historyPath.c_str(), L"rt", _SH_DENYNO)) {
        // The newest distinct lines only: a long file never grows the list past its bound.
        std::vector<std::wstring> newest;
        char buffer[4096];
        std::string line;
        while (fgets(buffer, sizeof buffer, file)) {
            line += buffer;
            // A line longer than the buffer arrives in pieces, collected until its newline, the
            // end of the file or 65536 bytes.
            if (line.empty() || line.back() != '\n') {
                if (line.size() < 65536 && !feof(file)) continue;
            }
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (!line.empty()) {
                std::wstring entry = FromLocale(line);
                // The file has its newest line last, so each line goes to the front after an equal
                // one is removed. Lines A, B, a give the list a, B.
                newest.erase(std::remove_if(newest.begin(), newest.end(),
                                            [&](const std::wstring& e) { return SameSkinName(e, entry); }),
                             newest.end());
                newest.insert(newest.begin(), entry);
                if (newest.size() > kHistoryEntries) newest.pop_back();
            }
            line.clear();
        }
        fclose(file);
        m_items = std::move(newest);
    }
    // Old indexes mean nothing in the reloaded list.
    m_selection = -1;
}

void CBitmapComboBox::SaveHistory() {
    if (m_historyPath.empty()) return;
    if (m_items.size() > kHistoryEntries) m_items.resize(kHistoryEntries);
    size_t slash = m_historyPath.find_last_of(L'\\');
    // Creates only the last folder of the path. The result is ignored, since the folder usually
    // exists and the open below shows whether writing works.
    if (slash != std::wstring::npos) ::CreateDirectoryW(m_historyPath.substr(0, slash).c_str(), nullptr);
    HistoryLocale locale;
    FILE* file = _wfopen(m_historyPath.c_str(), L"w+t");
    if (!file) return;
    // Written backwards, oldest first, so that LoadHistory, which inserts at the front, restores
    // the same order.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        std::string bytes = ToLocale(*it);
        fputs(bytes.c_str(), file);
        fputs("\n", file);
    }
    fclose(file);
}

void CBitmapComboBox::OnCommit() {
    std::wstring text = m_edit->GetWindowText();
    if (!text.empty()) {
        int found = FindExact(text);
        if (found < 0) {
            // New text goes to the front as the newest entry; with ten items already there,
            // SaveHistory then drops the oldest. Text already listed keeps its place.
            m_items.insert(m_items.begin(), text);
            found = 0;
        }
        m_selection = found;
        // A committed text must survive the next reload of the history.
        SaveHistory();
    } else {
        m_selection = -1;
    }
    CloseAutocomplete();
    m_autocompleteOpen = FALSE;
    // Sent, not posted: the pointer is to a local string that must outlive the handling.
    SendMessage(WM_COMBO_TEXT, static_cast<WPARAM>(m_selection), reinterpret_cast<LPARAM>(text.c_str()));
}

void CBitmapComboBox::OnEditCommand(WORD code) {
    switch (code) {
    case EN_SETFOCUS:
        // Reloading picks up entries that other boxes have saved since.
        LoadHistory();
        m_lastTyped.clear();
        break;
    case EN_CHANGE: {
        if (m_settingText) break;
        std::wstring text = m_edit->GetWindowText();
        // A change of case alone doesn't rebuild the list.
        if (text.empty() || SameSkinName(text, m_lastTyped)) break;
        m_lastTyped = text;
        m_matches.clear();
        for (const auto& item : m_items)
            if (item.size() > text.size() && StartsWithNoCase(item, text)) m_matches.push_back(item);
        CloseAutocomplete();
        if (!m_matches.empty()) {
            m_autocompleteOpen = TRUE;
            // Registered before it is shown: the edit's loss of focus to it must find it.
            if (CSkinListPopup* popup = CSkinListPopup::Open(m_matches, *m_edit, true, m_colors, m_layered, false)) {
                CSkinListPopup::AutocompleteSlot() = popup;
                m_edit->m_popup = popup;
                popup->Present();
            }
            // Showing the list took the focus; this gives it back so typing goes on. It also
            // raises EN_SETFOCUS, which reloads m_items, but m_matches and the popup hold their
            // own copies of the strings.
            m_edit->SetFocus();
        } else {
            m_autocompleteOpen = FALSE;
        }
        break;
    }
    case EN_KILLFOCUS: {
        m_storedTyped.clear();
        std::wstring text = m_edit->GetWindowText();
        int selection = -1;
        if (!text.empty()) {
            selection = FindExact(text);
            if (selection < 0) {
                m_storedTyped = text;
                selection = -10;
            }
        }
        HWND focus = ::GetFocus();
        CSkinListPopup* popup = CSkinListPopup::AutocompleteSlot();
        // A list belonging to another box counts as none.
        if (popup && m_edit->m_popup != popup) popup = nullptr;
        if (!popup) {
            // Without a list, leaving the edit selects what was typed: the index of an exact
            // match, -10 for other text, -1 for none. No focus window, as when another program is
            // activated, selects nothing.
            if (focus && focus != *m_edit) SendMessage(WM_COMBO_SELECT, static_cast<WPARAM>(selection), 0);
        } else if (focus == *popup || focus == *m_edit) {
        } else {
            CloseAutocomplete();
            m_autocompleteOpen = FALSE;
            if (focus) SendMessage(WM_COMBO_SELECT, static_cast<WPARAM>(selection), 0);
        }
        break;
    }
    }
}

// Closes the list when the edit has moved away from it, as when the dialog is dragged. The edit's
// bottom left corner is compared with the list's top left, with up to 5 pixels allowed each way.
void CBitmapComboBox::OnAutocompleteTimer() {
    CSkinListPopup* popup = CSkinListPopup::AutocompleteSlot();
    if (!popup || !m_edit || popup->Owner() != *m_edit || !popup->IsWindow()) return;
    RECT edit = m_edit->GetWindowRect(), list = popup->GetWindowRect();
    if (std::abs(edit.bottom - list.top) > 5 || std::abs(edit.left - list.left) >= 6) {
        CloseAutocomplete();
        m_autocompleteOpen = FALSE;
    }
}

BOOL CBitmapComboBox::PreTranslateMessage(MSG* msg) { return CBitmapBtn::PreTranslateMessage(msg); }

LRESULT CBitmapComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMBO_SELECT:
        // The cast to int brings back the negative codes -1 and -10, which travel as large
        // unsigned values.
        SelectItem(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case WM_COMBO_COMMIT:
        if (!m_edit) return E_POINTER;
        OnCommit();
        return 0;
    case WM_COMMAND:
        if (m_edit && LOWORD(wParam) == kEditId && reinterpret_cast<HWND>(lParam) == *m_edit) {
            OnEditCommand(HIWORD(wParam));
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        // Must precede ShowDropDown, because the popup copies the items when it opens.
        if (m_edit) LoadHistory();
        ShowDropDown();
        return CBitmapBtn::WindowProc(message, wParam, lParam);
    case WM_SETCURSOR:
        if (m_edit && reinterpret_cast<HWND>(wParam) == *m_edit) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
            return TRUE;
        }
        break;
    case WM_TIMER:
        if (wParam == kAutocompleteTimer) {
            OnAutocompleteTimer();
            return 0;
        }
        break;
    }
    return CBitmapBtn::WindowProc(message, wParam, lParam);
}

HRESULT CSkinComboBox::SelectItem(int index, int value) {
    HRESULT result = CBitmapComboBox::SelectItem(index, value);
    // The code 1 for an unchanged selection also counts as success, so choosing the current item
    // again still notifies the dialog; a cancelled list doesn't.
    if (!FAILED(result) && m_dialog) m_dialog->NotifyComboSelChanged(m_position);
    return result;
}

LRESULT CSkinComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMBO_SELECT) {
        SelectItem(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    if (message == WM_COMBO_TEXT) {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
        // Empty text, as after committing an empty edit, is not passed on to the dialog.
        if (text && *text && m_dialog) m_dialog->OnEditChanged(m_name, text);
        return 0;
    }
    return CBitmapComboBox::WindowProc(message, wParam, lParam);
}

}  // namespace nsSkin
