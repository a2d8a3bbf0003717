#include "results/FilterDlg.h"

#include <commctrl.h>

#include "model/UITextConstants.h"
#include "skin/SkinText.h"
#include "wnd/DialogTemplate.h"

namespace {

const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU, 0, 200, 150);
    return frame.Get();
}

const int64_t kUnitBytes[] = {1, 1024, 1048576, 1073741824};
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
    day.wHour = hour;
    day.wMinute = minute;
    day.wSecond = second;
    day.wMilliseconds = 0;
    int64_t seconds = 0;
    return LocalToSeconds(day, &seconds) ? seconds : 0;
}

}  // namespace

CFilterDlg::CFilterDlg(const DLGTEMPLATE* dialogTemplate) : Base(dialogTemplate ? dialogTemplate : PopupFrame(), nullptr) {
    SetSkinName(L"FilterDialog");
}

CFilterDlg::~CFilterDlg() {}

void CFilterDlg::SetLayoutParam(const std::wstring& text) {
    // A skin that gives no rectangles keeps the pickers where they were.
    if (nsSkin::TrimSkinText(text).empty()) return;
    std::wstring rest = text;
    m_fromRect = nsSkin::ParseSkinRect(rest);
    m_toRect = nsSkin::ParseSkinRect(rest);
    if (m_fromPicker) ::MoveWindow(m_fromPicker, m_fromRect.left, m_fromRect.top, m_fromRect.right - m_fromRect.left,
                                   m_fromRect.bottom - m_fromRect.top, TRUE);
    if (m_toPicker) ::MoveWindow(m_toPicker, m_toRect.left, m_toRect.top, m_toRect.right - m_toRect.left,
                                 m_toRect.bottom - m_toRect.top, TRUE);
}

// ---- the controls' values

int CFilterDlg::ButtonChecked(const wchar_t* name) const {
    if (!m_executor || !FindSkinButton(name)) return 0;
    return m_executor->GetItemValue(name, 0) == kChecked ? 1 : 0;
}

int CFilterDlg::ComboSelection(const wchar_t* name) const {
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
    m_sizeText = text;
    m_restoringSize = true;
    SetText(L"EditFileSize", text);
    m_restoringSize = false;
    SetItem(L"CBSizeU", unit);
}

// ---- start-up

void CFilterDlg::CreatePickers() {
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
}

BOOL CFilterDlg::OnInitDialog() {
    Base::OnInitDialog();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    if (!m_icon) m_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    if (m_icon) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    CreatePickers();
    if (m_filter) {
        m_fileName = m_filter->namePart;
        SetText(L"EditFileName", m_fileName);
        SetSizeLimitText(m_filter->sizeLimit);
        SYSTEMTIME day = {};
        if (m_filter->from != 0 && m_fromPicker && SecondsToLocal(m_filter->from, &day))
            ::SendMessageW(m_fromPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
        if (m_filter->to != 0 && m_toPicker && SecondsToLocal(m_filter->to, &day))
            ::SendMessageW(m_toPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
        int kind = m_filter->dateKind == 1 || m_filter->dateKind == 2 ? m_filter->dateKind : 0;
        if (m_executor) {
            m_executor->SetItemState(L"CBDate", kind, 0);
            m_executor->SetItemState(L"CBSizeLess", m_filter->sizeMode == 0 ? 1 : 0, 0);
            m_executor->SetItemState(L"BtnCheckSize", m_filter->sizeOn ? kChecked : kUnchecked, 0);
            m_executor->SetItemState(L"BtnCheckTime", m_filter->dateOn ? kChecked : kUnchecked, 0);
            m_executor->SetItemState(L"BtnCaseSensitive", m_filter->caseSensitive ? kChecked : kUnchecked, 0);
        }
    }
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
        ShowMessage(ui_text::kInvalidFileSize, MB_OK | MB_ICONWARNING);
        return;
    }
    Base::OnEditChanged(name, text);
}

void CFilterDlg::OnComboSelChanged(const std::wstring& name, int selection, const std::wstring& text) {
    // The selection is the combo box's item state: bringing the controls in line keeps it.
    if (m_executor && selection >= 0) m_executor->SetItemState(name.c_str(), selection, 0);
    Base::OnComboSelChanged(name, selection, text);
}
