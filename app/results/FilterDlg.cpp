/*
 * Runs a dialog that shows a filter record in skinned buttons, combo boxes and edits plus two
 * platform date pickers, and recolours those pickers to suit the skin. OnInitDialog creates the
 * pickers and copies the record into the controls; the getters later read the user's choices back,
 * and nothing here writes to the record. Item states live in the skin's executor, while the name
 * and size texts are also kept as members. m_restoringSize marks size changes made by the dialog
 * itself, so that OnEditChanged does not take them for typing.
 */
#include "results/FilterDlg.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "controls/SkinColours.h"
#include "model/UITextConstants.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinEdit.h"
#include "skin/SkinText.h"
#include "wnd/Dc.h"
#include "wnd/GdiObject.h"
#include "wnd/DialogTemplate.h"

namespace {

const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU, 0, 200, 150);
    return frame.Get();
}

const int64_t kUnitBytes[] = {1, 1024, 1048576, 1073741824};
// File times count from the start of 1601, so this gap is taken off to get seconds since 1970 and
// added to go back.
const int64_t kSecondsTo1970 = 11644473600LL;

// Seconds since 1970 of a local date and time; false when the system rejects it.
bool LocalToSeconds(const SYSTEMTIME& local, int64_t* seconds) {
    SYSTEMTIME universal = {};
    FILETIME file = {};
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) || !::SystemTimeToFileTime(&universal, &file))
        return false;
    ULARGE_INTEGER ticks;
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    *seconds = static_cast<int64_t>(ticks.QuadPart / 10000000ULL) - kSecondsTo1970;
    return true;
}

// The reverse of LocalToSeconds. The bounds keep the sum below from going negative and the product
// within a signed 64-bit tick count: -11644473600 gives tick 0, and one less is refused. Callers
// must test the result before using `local`.
bool SecondsToLocal(int64_t seconds, SYSTEMTIME* local) {
    // Beyond what a file time holds (the record is anyone's to fill) there is no date to show.
    if (seconds < -kSecondsTo1970 || seconds > static_cast<int64_t>(0x7FFFFFFFFFFFFFFFULL / 10000000ULL) - kSecondsTo1970)
        return false;
    ULARGE_INTEGER ticks;
    ticks.QuadPart = static_cast<uint64_t>(seconds + kSecondsTo1970) * 10000000ULL;
    FILETIME file = {ticks.LowPart, ticks.HighPart};
    SYSTEMTIME universal = {};
    return ::FileTimeToSystemTime(&file, &universal) && ::SystemTimeToTzSpecificLocalTime(nullptr, &universal, local);
}

// The picker's day from `hour`:`minute`:`second`; 0 when the picker has no valid date.
int64_t PickerDay(HWND picker, WORD hour, WORD minute, WORD second) {
    if (!picker) return 0;
    SYSTEMTIME day = {};
    if (::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&day)) != GDT_VALID) return 0;
    // The picker's own time of day is overwritten, so only its date counts; with 23:59:59 a range
    // takes in the whole last day.
    day.wHour = hour;
    day.wMinute = minute;
    day.wSecond = second;
    day.wMilliseconds = 0;
    int64_t seconds = 0;
    return LocalToSeconds(day, &seconds) ? seconds : 0;
}

using controls::BlendColour;

// Where `pixel` lies on the way from `from` to `to` (0..256), or -1 when it is no
// blend of the two (the smoothed edge of a text is one).
int BlendShare(COLORREF pixel, COLORREF from, COLORREF to) {
    // Projects the pixel onto the straight line between the two colours, then rebuilds the colour
    // at that point and accepts it when every channel is within 12. From black to white, grey 128
    // gives 97920 * 256 / 195075 = 128 and is accepted; pure red gives 85, whose grey is far from
    // red's 255, so the answer is -1.
    int dot = 0, length = 0;
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((to >> shift) & 0xFF) - static_cast<int>((from >> shift) & 0xFF);
        dot += (static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((from >> shift) & 0xFF)) * d;
        length += d * d;
    }
    // Equal colours leave no line to project on, and the division below would be by zero.
    if (length == 0) return -1;
    const int share = std::max(0, std::min(256, dot * 256 / length));
    const COLORREF back = BlendColour(from, to, share, 256);
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((back >> shift) & 0xFF) - static_cast<int>((pixel >> shift) & 0xFF)) > 12)
            return -1;
    return share;
}

}  // namespace

// ---- a platform control in the skin's colours

void CRecolouredWnd::SetPalette(const Palette& palette) {
    m_palette = palette;
    // Until this is set WindowProc passes all messages on and the control keeps its platform look.
    // The redraw asks for the frame too, which brings WM_NCPAINT and with it PaintFrame.
    m_recoloured = true;
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

void CRecolouredWnd::Paint(HDC target) {
    const RECT client = GetClientRect();
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0) return;
    BITMAPINFO info = wnd::TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Without a bitmap the control draws straight to the target in its system colours.
    if (!bitmap || !bits) {
        if (bitmap) ::DeleteObject(bitmap);
        DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(target), 0);
        return;
    }
    HDC memory = ::CreateCompatibleDC(target);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::FillRect(memory, &client, ::GetSysColorBrush(COLOR_WINDOW));
    DefWindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(memory), 0);
    ::GdiFlush();

    // GDI may queue drawing, so the flush above has to come before the bitmap's memory is read
    // directly.
    auto* pixels = static_cast<DWORD*>(bits);
    // A bitmap pixel holds red in bits 16 to 23, a COLORREF in its low byte, so the ends are
    // swapped here and swapped back when storing.
    auto colourAt = [&](int i) {
        const DWORD p = pixels[i];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    const COLORREF window = ::GetSysColor(COLOR_WINDOW), windowText = ::GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), faceText = ::GetSysColor(COLOR_BTNTEXT);
    const COLORREF highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    // The selected field: the box its highlight fills (some platforms fill it in the
    // active caption's colour).
    COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF caption = ::GetSysColor(COLOR_ACTIVECAPTION);
    // Whichever candidate covers more pixels is taken as the selection colour; on a tie, such as
    // none of either, COLOR_HIGHLIGHT stays.
    int highlights = 0, captions = 0;
    for (int i = 0; i < width * height; ++i) {
        const COLORREF at = colourAt(i);
        highlights += at == highlight;
        captions += at == caption;
    }
    if (captions > highlights) highlight = caption;
    // Starts inside out, so with no highlighted pixel no point tests as inside. Otherwise it grows
    // to the bounding box, which also takes in the selected text's pixels.
    RECT field = {width, height, -1, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (colourAt(y * width + x) == highlight) {
                field.left = std::min<LONG>(field.left, x);
                field.top = std::min<LONG>(field.top, y);
                field.right = std::max<LONG>(field.right, x + 1);
                field.bottom = std::max<LONG>(field.bottom, y + 1);
            }
    // The first match wins, so order matters where system colours coincide: if the window and the
    // 3D highlight are both white, white becomes the back colour and not the frame colour.
    const struct {
        COLORREF from;
        COLORREF to;
    } exact[] = {{window, m_palette.back},
                 {windowText, m_palette.text},
                 {face, m_palette.face},
                 {faceText, m_palette.text},
                 {::GetSysColor(COLOR_GRAYTEXT), BlendColour(m_palette.back, m_palette.text, 1, 2)},
                 {::GetSysColor(COLOR_3DHILIGHT), m_palette.frame},
                 {::GetSysColor(COLOR_3DLIGHT), m_palette.frame},
                 {::GetSysColor(COLOR_3DSHADOW), m_palette.frame},
                 {::GetSysColor(COLOR_3DDKSHADOW), m_palette.frame}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF at = colourAt(y * width + x);
            COLORREF now = at;
            int share = -1;
            if (x >= field.left && x < field.right && y >= field.top && y < field.bottom) {
                // Selected text may be smoothed towards the highlight text or the plain window
                // text colour; both become a blend of the palette's selected pair. A pixel that
                // fits neither keeps its colour.
                if ((share = BlendShare(at, highlight, highlightText)) >= 0 ||
                    (share = BlendShare(at, highlight, windowText)) >= 0)
                    now = BlendColour(m_palette.selectedBack, m_palette.selectedText, share, 256);
            } else {
                // Exact matches go before blends because a system grey can lie on the line from
                // window to text: between white and black, a face colour of 240 would pass as a
                // blend with share 15 and come out close to the back colour.
                bool mapped = false;
                for (const auto& e : exact)
                    if (at == e.from) {
                        now = e.to;
                        mapped = true;
                        break;
                    }
                if (!mapped && (share = BlendShare(at, window, windowText)) >= 0)
                    now = BlendColour(m_palette.back, m_palette.text, share, 256);
                else if (!mapped && (share = BlendShare(at, face, faceText)) >= 0)
                    now = BlendColour(m_palette.face, m_palette.text, share, 256);
            }
            pixels[y * width + x] = (GetRValue(now) << 16) | (GetGValue(now) << 8) | GetBValue(now);
        }
    ::BitBlt(target, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(bitmap);
}

// The border the platform draws around the client area, as a line of the frame colour.
void CRecolouredWnd::PaintFrame() {
    RECT window = GetWindowRect(), client = GetClientRect();
    POINT origin = {0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    const int width = window.right - window.left, height = window.bottom - window.top;
    if (client.right == width && client.bottom == height) return;
    HDC dc = ::GetWindowDC(m_hWnd);
    if (!dc) return;
    // A window DC has its origin at the window's corner. The client area is cut out of the clip
    // region, as the fill would otherwise cover what Paint drew.
    const int left = origin.x - window.left, top = origin.y - window.top;
    ::ExcludeClipRect(dc, left, top, left + client.right, top + client.bottom);
    const RECT all = {0, 0, width, height};
    HBRUSH back = ::CreateSolidBrush(m_palette.back), frame = ::CreateSolidBrush(m_palette.frame);
    ::FillRect(dc, &all, back);
    ::FrameRect(dc, &all, frame);
    ::DeleteObject(back);
    ::DeleteObject(frame);
    ::ReleaseDC(m_hWnd, dc);
}

LRESULT CRecolouredWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_recoloured) switch (message) {
        case WM_ERASEBKGND:
            // Claims the background as erased; Paint does this in its bitmap, and erasing on
            // screen first would flicker.
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            // A DC passed in wParam is drawn on directly. Without one, BeginPaint and EndPaint are
            // needed to validate the update region, or WM_PAINT would keep coming.
            if (wParam) {
                Paint(reinterpret_cast<HDC>(wParam));
            } else {
                PAINTSTRUCT paint = {};
                HDC dc = ::BeginPaint(m_hWnd, &paint);
                if (dc) Paint(dc);
                ::EndPaint(m_hWnd, &paint);
            }
            return 0;
        case WM_NCPAINT: {
            // The platform draws its border first and PaintFrame covers it; the other way round
            // the platform's border would stay on top.
            const LRESULT result = wnd::CWnd::WindowProc(message, wParam, lParam);
            PaintFrame();
            return result;
        }
        default:
            break;
        }
    return wnd::CWnd::WindowProc(message, wParam, lParam);
}

CFilterDlg::CFilterDlg(const DLGTEMPLATE* dialogTemplate) : Base(dialogTemplate ? dialogTemplate : PopupFrame(), nullptr) {
    SetSkinName(L"FilterDialog");
}

CFilterDlg::~CFilterDlg() {}

void CFilterDlg::SetLayoutParam(const std::wstring& text) {
    // A skin that gives no rectangles keeps the pickers where they were.
    if (nsSkin::TrimSkinText(text).empty()) return;
    // Both calls work on `rest`, the second reading what the first left. Before the pickers exist
    // the rectangles are just kept, and CreatePickers uses them.
    std::wstring rest = text;
    m_fromRect = nsSkin::ParseSkinRect(rest);
    m_toRect = nsSkin::ParseSkinRect(rest);
    if (m_fromPicker) ::MoveWindow(m_fromPicker, m_fromRect.left, m_fromRect.top, m_fromRect.right - m_fromRect.left,
                                   m_fromRect.bottom - m_fromRect.top, TRUE);
    if (m_toPicker) ::MoveWindow(m_toPicker, m_toRect.left, m_toRect.top, m_toRect.right - m_toRect.left,
                                 m_toRect.bottom - m_toRect.top, TRUE);
    // Their new places may stand on other colours of the skin.
    if (m_fromPicker || m_toPicker) ApplyPickerColours();
}

// ---- the controls' values

int CFilterDlg::ButtonChecked(const wchar_t* name) const {
    if (!m_executor || !FindSkinButton(name)) return 0;
    return m_executor->GetItemValue(name, 0) == kChecked ? 1 : 0;
}

int CFilterDlg::ComboSelection(const wchar_t* name) const {
    // -1 tells a missing control apart from row 0, the first choice. GetSizeLimit, IsSizeLess and
    // GetDateKind each turn it into 0.
    if (!m_executor || !FindSkinComboBox(name)) return -1;
    return static_cast<int>(m_executor->GetItemValue(name, 0));
}

void CFilterDlg::SetItem(const wchar_t* name, int state) {
    if (!m_executor) return;
    m_executor->SetItemState(name, state, 0);
    UpdateItems(name);
}

void CFilterDlg::SetText(const wchar_t* name, const std::wstring& text) {
    if (!m_executor) return;
    m_executor->SetItemText(name, text.c_str(), 0);
    UpdateItems(name);
}

int64_t CFilterDlg::GetSizeLimit() const {
    int unit = ComboSelection(L"CBSizeU");
    // Works from the last accepted text, not from what the edit shows at the moment.
    if (m_sizeText.empty() || unit < 0) return 0;
    return SizeLimitFromText(m_sizeText, unit);
}

int CFilterDlg::IsSizeLess() const { return ComboSelection(L"CBSizeLess") == 0 ? 1 : 0; }

int CFilterDlg::GetDateKind() const {
    int selection = ComboSelection(L"CBDate");
    return selection == 1 || selection == 2 ? selection : 0;
}

int64_t CFilterDlg::GetDateFrom() const { return PickerDay(m_fromPicker, 0, 0, 0); }

int64_t CFilterDlg::GetDateTo() const { return PickerDay(m_toPicker, 23, 59, 59); }

void CFilterDlg::SetSizeLimitText(int64_t limit) {
    int unit = 0;
    std::wstring text = SizeLimitText(limit, &unit);
    // Set by hand because OnEditChanged ignores size changes while m_restoringSize is up, so it
    // would not pick the text up.
    m_sizeText = text;
    m_restoringSize = true;
    SetText(L"EditFileSize", text);
    m_restoringSize = false;
    SetItem(L"CBSizeU", unit);
}

// ---- start-up

void CFilterDlg::CreatePickers() {
    // Registers the date picker's window class, which has to exist before a picker is created.
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_DATE_CLASSES};
    ::InitCommonControlsEx(&classes);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    auto make = [&](const RECT& r, int id) {
        HWND picker = ::CreateWindowExW(0, DATETIMEPICK_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_UPDOWN,
                                        r.left, r.top, r.right - r.left, r.bottom - r.top, m_hWnd,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (picker) ::SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"dd-MM-yyyy"));
        return picker;
    };
    m_fromPicker = make(m_fromRect, kFromPickerId);
    m_toPicker = make(m_toRect, kToPickerId);
    ApplyPickerColours();
}

void CFilterDlg::ApplyPickerColours() {
    nsSkin::CSkinEdit* edit = FindSkinEdit(L"EditFileName");
    nsSkin::CSkinComboBox* dates = FindSkinComboBox(L"CBDate");
    HBITMAP image = MainImage();
    // The colours come from other controls and the skin's picture, so when one of them is missing
    // the pickers keep the look they have.
    if (!edit || !dates || !image) return;
    const nsSkin::ComboColors& list = dates->Colors();
    const SIZE size = wnd::BitmapSize(image);
    int look = 0;
    for (HWND picker : {m_fromPicker, m_toPicker}) {
        if (!picker) continue;
        RECT r = {};
        ::GetWindowRect(picker, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        // The picture's pixel under the picker's middle becomes its background, so the picker
        // blends into what the skin paints there. A middle outside the picture gives no colour,
        // and that picker is skipped.
        const POINT middle = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        if (middle.x < 0 || middle.y < 0 || middle.x >= size.cx || middle.y >= size.cy) continue;
        wnd::CMemoryDC memory(nullptr);
        wnd::CSelectObject select(memory, image);
        const CRecolouredWnd::Palette palette = {::GetPixel(memory, middle.x, middle.y), edit->m_textColor,
                                                 list.background, list.frame, list.selectedBackground,
                                                 list.selectedText};
        // A picker that drops a calendar shows it in the list's colours.
        const struct {
            int part;
            COLORREF colour;
        } calendar[] = {{MCSC_BACKGROUND, list.background}, {MCSC_MONTHBK, list.background},
                        {MCSC_TEXT, list.text}, {MCSC_TITLEBK, list.selectedBackground},
                        {MCSC_TITLETEXT, list.selectedText}, {MCSC_TRAILINGTEXT, list.frame}};
        for (const auto& c : calendar) ::SendMessageW(picker, DTM_SETMCCOLOR, c.part, static_cast<LPARAM>(c.colour));
        // A picker's up-down buttons are a child window and need their own subclass. On a repeated
        // call a slot already attached to the same window just gets the new palette.
        for (HWND part : {picker, ::GetWindow(picker, GW_CHILD)}) {
            if (!part || look >= 4) continue;
            CRecolouredWnd& paint = m_pickerLooks[look++];
            if (paint.m_hWnd == part || paint.SubclassWindow(part)) paint.SetPalette(palette);
        }
    }
}

BOOL CFilterDlg::OnInitDialog() {
    Base::OnInitDialog();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    if (!m_icon) m_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    if (m_icon) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    // Has to precede the record's dates, which are sent to the picker windows.
    CreatePickers();
    if (m_filter) {
        m_fileName = m_filter->namePart;
        SetText(L"EditFileName", m_fileName);
        SetSizeLimitText(m_filter->sizeLimit);
        SYSTEMTIME day = {};
        // 0 stands for no date; then, or when the date cannot be converted, the picker keeps the
        // date it was created with.
        if (m_filter->from != 0 && m_fromPicker && SecondsToLocal(m_filter->from, &day))
            ::SendMessageW(m_fromPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
        if (m_filter->to != 0 && m_toPicker && SecondsToLocal(m_filter->to, &day))
            ::SendMessageW(m_toPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
        int kind = m_filter->dateKind == 1 || m_filter->dateKind == 2 ? m_filter->dateKind : 0;
        if (m_executor) {
            m_executor->SetItemState(L"CBDate", kind, 0);
            // Row 0 of this box is what IsSizeLess reports as 1, so the mode is turned round:
            // sizeMode 1 selects row 0 and reads back as 1, sizeMode 0 selects row 1.
            m_executor->SetItemState(L"CBSizeLess", m_filter->sizeMode == 0 ? 1 : 0, 0);
            m_executor->SetItemState(L"BtnCheckSize", m_filter->sizeOn ? kChecked : kUnchecked, 0);
            m_executor->SetItemState(L"BtnCheckTime", m_filter->dateOn ? kChecked : kUnchecked, 0);
            m_executor->SetItemState(L"BtnCaseSensitive", m_filter->caseSensitive ? kChecked : kUnchecked, 0);
        }
    }
    // The flag covers size changes the update may cause, so OnEditChanged does not check them or
    // show its message during start-up.
    m_restoringSize = true;
    UpdateItems(L"");
    m_restoringSize = false;
    return TRUE;
}

// ---- typing and choosing

void CFilterDlg::OnEditChanged(const std::wstring& name, const std::wstring& text) {
    if (nsSkin::SameSkinName(name, L"EditFileName")) {
        m_fileName = text;
        // Kept in the edit's item too, so bringing the controls in line keeps the text.
        if (m_executor) m_executor->SetItemText(L"EditFileName", text.c_str(), 0);
        return;
    }
    if (nsSkin::SameSkinName(name, L"EditFileSize")) {
        if (m_restoringSize) return;
        if (IsValidSizeText(text)) {
            m_sizeText = text;
            if (m_executor) m_executor->SetItemText(L"EditFileSize", text.c_str(), 0);
            return;
        }
        // A refused text is replaced by the last accepted one. If "12x" were refused after "12",
        // the edit would show "12" again with the caret at position 2. The flag is up meanwhile,
        // because setting the text can bring a change report back into this method.
        nsSkin::CSkinEdit* edit = FindSkinEdit(L"EditFileSize");
        m_restoringSize = true;
        if (m_executor) m_executor->SetItemText(L"EditFileSize", m_sizeText.c_str(), 0);
        UpdateItems(L"EditFileSize");
        // The item may hold the same text as before: the edit is brought back directly then.
        if (edit && edit->IsWindow() && edit->GetWindowText() != m_sizeText) edit->SetWindowText(m_sizeText);
        m_restoringSize = false;
        if (edit && edit->IsWindow()) {
            int end = static_cast<int>(m_sizeText.size());
            edit->SendMessage(EM_SETSEL, end, end);
        }
        // Comes last, so the edit already holds its last accepted text while the message is up.
        ShowMessage(ui_text::kInvalidFileSize, MB_OK | MB_ICONWARNING);
        return;
    }
    Base::OnEditChanged(name, text);
}

// A negative selection, meaning no row, leaves the stored state alone; the base class is told
// either way.
void CFilterDlg::OnComboSelChanged(const std::wstring& name, int selection, const std::wstring& text) {
    // The selection is the combo box's item state: bringing the controls in line keeps it.
    if (m_executor && selection >= 0) m_executor->SetItemState(name.c_str(), selection, 0);
    Base::OnComboSelChanged(name, selection, text);
}
