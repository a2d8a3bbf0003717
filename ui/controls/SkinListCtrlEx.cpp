/*
 * Runs a report list inside a container window, with columns, colours and options read from a
 * layout string. CreateList makes the container and the list, then ApplyLayout sets up header,
 * columns and attributes in an order the later steps rely on. Notifications come back through
 * OnChildNotify and go to the sink as events by way of Raise. Check boxes are the list's state
 * images, 1 for unchecked and 2 for checked, and a box in the first header column follows them.
 * Sorting borrows each row's item data for a moment and puts it back afterwards.
 */
#include "SkinListCtrlEx.h"

#include <windowsx.h>

#include <algorithm>

#include "SkinScrollBar.h"
#include "framework/Translate.h"
#include "wnd/Dc.h"
#include "wnd/Header.h"
#include "wnd/Image.h"

namespace controls {

namespace {

// An empty folder stays empty, so a file name appended to it does not turn into a path from the
// root.
std::wstring WithBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder;
}

std::wstring ItemText(const wnd::CListCtrl& list, int item, int column) {
    // Holds 1023 characters and the terminator; longer text is cut, so sorting compares no more
    // than that.
    std::vector<wchar_t> buffer(1024, L'\0');
    LVITEMW info = {};
    info.iSubItem = column;
    info.pszText = buffer.data();
    info.cchTextMax = static_cast<int>(buffer.size());
    list.SendMessage(LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&info));
    buffer.back() = L'\0';
    return buffer.data();
}

LPARAM ItemData(const wnd::CListCtrl& list, int item) {
    LVITEMW info = {};
    info.mask = LVIF_PARAM;
    info.iItem = item;
    list.GetItem(info);
    return info.lParam;
}

void SetItemData(const wnd::CListCtrl& list, int item, LPARAM data) {
    LVITEMW info = {};
    info.mask = LVIF_PARAM;
    info.iItem = item;
    info.lParam = data;
    list.SetItem(info);
}

struct SortContext {
    CSkinListCtrlEx* list;
    std::vector<CSkinListCtrlEx::SortRecord>* records;
};

// The two values are the rows' item data, which SortBy has replaced with indexes into the records.
// An index out of range counts as equal.
int CALLBACK CompareRecords(LPARAM first, LPARAM second, LPARAM context) {
    auto* sort = reinterpret_cast<SortContext*>(context);
    auto& records = *sort->records;
    size_t a = static_cast<size_t>(first), b = static_cast<size_t>(second);
    if (a >= records.size() || b >= records.size()) return 0;
    // A callback of the platform: nothing may be thrown through it.
    try {
        return sort->list->CompareItems(records[a], records[b]);
    } catch (...) {
        return 0;
    }
}

}  // namespace

CSkinListCtrlEx::~CSkinListCtrlEx() {
    // The list lives inside the container: both go before the images they show.
    if (m_hWnd) SkinSB_UnInitializeScrollBar(m_hWnd);
    // Windows destroys child windows with their parent, so the list goes along with its container;
    // the next line serves a list that still has a window after that.
    if (m_container.m_hWnd) ::DestroyWindow(m_container.m_hWnd);
    if (m_hWnd) CWnd::DestroyWindow();
}

// Without settings the result is empty, and file names are then used as they stand.
std::wstring CSkinListCtrlEx::SettingPath(LPCWSTR key) {
    wchar_t folder[kTextLength] = {};
    if (m_settings) m_settings->GetString(key, folder, kTextLength, 0);
    folder[kTextLength - 1] = L'\0';
    return WithBackslash(folder);
}

// The title itself is the key for the translation, cut to fit the buffer, and is shown unchanged
// when there is no language. Texts are looked up in m_textSection, or under the view's name when
// that is empty.
std::wstring CSkinListCtrlEx::Translated(const std::wstring& title) {
    std::wstring key = title.substr(0, kTextLength - 1);
    if (!m_language) return key;
    wchar_t buffer[kTextLength] = {};
    const std::wstring& section = m_textSection.empty() ? m_name : m_textSection;
    TranslateText(m_language, key.c_str(), section.c_str(), buffer, kTextLength);
    buffer[kTextLength - 1] = L'\0';
    return buffer;
}

BOOL CSkinListCtrlEx::CreateList(wnd::CWnd* parent, const RECT& rect, LPCWSTR layout, const ListColumn* columns,
                                 int count) {
    if (!parent || !parent->m_hWnd || !layout || !columns || count <= 0) return FALSE;
    if (!m_container.Create(WS_VISIBLE, rect, parent, kContainerId)) return FALSE;
    RECT window = m_container.GetWindowRect(), client = m_container.GetClientRect();
    int borderX = (window.right - window.left) - client.right, borderY = (window.bottom - window.top) - client.bottom;
    // Splits what the container's border takes between the two sides, the odd pixel going right or
    // down: a difference of 5 gives 2 and 3.
    m_containerBorders = RECT{borderX / 2, borderY / 2, borderX - borderX / 2, borderY - borderY / 2};

    if (!Create(WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, client, &m_container, kListId)) {
        ::DestroyWindow(m_container.m_hWnd);
        // The container is taken down again, so a failed call leaves no empty window behind.
        return FALSE;
    }
    ApplyLayout(layout, columns, count, false);
    return TRUE;
}

// The order matters: the header must be attached before it is styled, and the columns and the
// check box style must exist before ApplyAttributes, which puts an image on column 0 and reads the
// state images that the style creates.
void CSkinListCtrlEx::ApplyLayout(LPCWSTR layout, const ListColumn* columns, int count, bool checkBoxes) {
    AttachHeader();
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);

    ListLayout parsed = ParseListLayout(layout, columns, count);
    if (parsed.hasHeaderFormat) SetHeaderTextFormat(parsed.headerFormat);
    std::wstring folder = SettingPath(L"SkinPath");
    // The header images are used only as a full set of three.
    if (!parsed.headerImages[0].empty() && !parsed.headerImages[1].empty() && !parsed.headerImages[2].empty())
        SetHeaderImages(folder + parsed.headerImages[0], folder + parsed.headerImages[1],
                        folder + parsed.headerImages[2]);
    if (parsed.hasHeaderText) SetHeaderTextColor(parsed.headerText);
    // A row colour the layout doesn't name keeps its present value.
    SetRowColors(parsed.hasEvenRow ? parsed.evenRow : m_evenColour, parsed.hasOddRow ? parsed.oddRow : m_oddColour);
    if (parsed.hasItemText) SendMessage(LVM_SETTEXTCOLOR, 0, parsed.itemText);

    for (int i = 0; i < count; ++i)
        InsertColumn(i, columns[i].title ? columns[i].title : L"", columns[i].format, parsed.widths[i], -1);
    if (checkBoxes) SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    ApplyAttributes(parsed.attributes);
    // The skin's scroll bar is the default; DefScrollBar leaves the platform's in place.
    if (GetAttribute(parsed.attributes, L"DefScrollBar", false).empty()) SkinSB_InitializeScrollBar(m_hWnd);
}

void CSkinListCtrlEx::ApplyAttributes(const std::vector<std::wstring>& attributes) {
    if (!GetAttribute(attributes, L"CheckBox", false).empty())
        SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    std::wstring image = GetAttribute(attributes, L"CheckBoxImage:", false);
    if (!image.empty() && m_settings) {
        wnd::CBitmap bitmap(wnd::LoadImageFile(SettingPath(L"CurrentSkinPath") + image));
        // The strip holds two boxes of 13 by 13 pixels, unchecked then checked, with pure red as
        // the transparent colour. Image 0 belongs to state 1 and image 1 to state 2, since state 0
        // means no image.
        if (bitmap && m_checkImages.Create(13, 13, ILC_COLOR24 | ILC_MASK, 2, 1)) {
            m_checkImages.Add(bitmap, RGB(255, 0, 0));
            CSkinListCtrl::SetImageList(m_checkImages, LVSIL_STATE);
        }
    }
    if (!GetAttribute(attributes, L"HeaderCheckBox", false).empty()) {
        // Read after the skin's boxes are set, so the header shows the same ones as the rows.
        // Without state images there is nothing to draw, and the header gets no box.
        HIMAGELIST state = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_STATE));
        if (state) {
            m_headerCheckBox = true;
            m_header.SetImageList(state);
            SetHeaderCheckImage(0);
        }
    }
    if (!GetAttribute(attributes, L"Sort", false).empty()) m_sorting = true;
}

// The untranslated title is kept in m_titles, because UpdateView needs it as the key when the
// language changes. A negative subItem leaves the column's subitem to the list.
int CSkinListCtrlEx::InsertColumn(int column, LPCWSTR title, int format, int width, int subItem) {
    std::wstring original = title ? title : L"";
    if (original.size() >= kTextLength) original.resize(kTextLength - 1);
    std::wstring shown = Translated(original);
    LVCOLUMNW info = {};
    info.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    info.fmt = format;
    info.cx = width;
    info.pszText = &shown[0];
    if (subItem >= 0) {
        info.mask |= LVCF_SUBITEM;
        info.iSubItem = subItem;
    }
    int index = CSkinListCtrl::InsertColumn(column, info);
    if (index >= 0) {
        if (static_cast<size_t>(index) < m_titles.size()) m_titles[static_cast<size_t>(index)] = original;
        else m_titles.push_back(original);
    }
    return index;
}

HRESULT CSkinListCtrlEx::UpdateView(IStrelAppModuleView*, LPCWSTR nameOrCode) {
    // The argument can be a code instead of a string, so it is compared as a number and never read
    // as text.
    if (reinterpret_cast<UINT_PTR>(nameOrCode) != VIEW_RELAYOUT || !m_hWnd) return S_OK;
    // Limited to columns that have both a kept title and a header item.
    int columns = std::min(static_cast<int>(m_titles.size()), m_header.IsWindow() ? m_header.GetItemCount() : 0);
    for (int i = 0; i < columns; ++i) {
        std::wstring shown = Translated(m_titles[static_cast<size_t>(i)]);
        LVCOLUMNW info = {};
        info.mask = LVCF_TEXT;
        info.pszText = &shown[0];
        SendMessage(LVM_SETCOLUMNW, i, reinterpret_cast<LPARAM>(&info));
    }
    return S_OK;
}

HRESULT CSkinListCtrlEx::GetName(LPWSTR buffer, int length) {
    if (!buffer) return E_POINTER;
    if (length <= 0) return S_OK;
    // Leaves room for the terminator: with a length of 5, a six-letter name is cut to its first
    // four letters. A length of 0 or less writes nothing and still returns S_OK.
    size_t copied = std::min(m_name.size(), static_cast<size_t>(length - 1));
    std::copy(m_name.begin(), m_name.begin() + static_cast<std::ptrdiff_t>(copied), buffer);
    buffer[copied] = L'\0';
    return S_OK;
}

// The object deletes itself, so it must have been created with new, and the caller may not touch
// it afterwards.
HRESULT CSkinListCtrlEx::DestroyView() {
    if (IsWindow()) DestroyWindow();
    delete this;
    return S_OK;
}

// The skin's scroll bar is detached while the window handle is still valid.
BOOL CSkinListCtrlEx::DestroyWindow() {
    if (m_hWnd) SkinSB_UnInitializeScrollBar(m_hWnd);
    return CSkinListCtrl::DestroyWindow();
}

void CSkinListCtrlEx::ShowView(int command) {
    if (m_hWnd) CWnd::ShowWindow(command);
    if (m_container.m_hWnd) m_container.ShowWindow(command);
}

// The small images set the height of the rows, so changing them means fitting the check boxes
// again.
HIMAGELIST CSkinListCtrlEx::SetImageList(HIMAGELIST list, int type) {
    HIMAGELIST previous = CSkinListCtrl::SetImageList(list, type);
    if (type == LVSIL_SMALL) {
        int width = 0, height = 0;
        if (list && ImageList_GetIconSize(list, &width, &height)) FitCheckImagesToRows(height);
    }
    if (type == LVSIL_SMALL && m_header.IsWindow()) {
        // The header's box is drawn at its own size, from the skin's boxes themselves.
        HIMAGELIST state = m_checkImages ? static_cast<HIMAGELIST>(m_checkImages)
                                         : reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_STATE));
        m_header.SetImageList(m_headerCheckBox ? state : nullptr);
    }
    return previous;
}

void CSkinListCtrlEx::FitCheckImagesToRows(int rowHeight) {
    HIMAGELIST shown = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_STATE));
    // Only boxes this object supplied are refitted; state images set by anyone else are left
    // alone.
    if (!m_checkImages || (shown != m_checkImages && shown != m_rowCheckImages)) return;
    int width = 0, height = 0;
    ImageList_GetIconSize(m_checkImages, &width, &height);
    // The boxes already fill the row, so the originals are shown.
    if (rowHeight <= height) {
        CSkinListCtrl::SetImageList(m_checkImages, LVSIL_STATE);
        return;
    }
    wnd::CImageList fitted;
    if (!fitted.Create(width, rowHeight, ILC_COLOR24 | ILC_MASK, 2, 1)) return;
    wnd::CClientDC screen(nullptr);
    for (int i = 0; i < m_checkImages.GetImageCount(); ++i) {
        wnd::CBitmap image(::CreateCompatibleBitmap(screen, width, rowHeight));
        {
            // The inner block ends the selection before the image is added, as an image list can't
            // take a bitmap that is still selected into a DC.
            wnd::CMemoryDC dc(screen);
            wnd::CSelectObject select(dc, image);
            RECT all = {0, 0, width, rowHeight};
            wnd::CBrush red(::CreateSolidBrush(RGB(255, 0, 0)));
            ::FillRect(dc, &all, red);
            // Centres the box in the row: 13 pixels in a row of 18 start 2 pixels down. The red
            // left around it becomes transparent when the image is added.
            ImageList_Draw(m_checkImages, i, dc, 0, (rowHeight - height) / 2, ILD_TRANSPARENT);
        }
        fitted.Add(image, RGB(255, 0, 0));
    }
    // The list is switched to the new images before the move replaces the ones it was showing.
    CSkinListCtrl::SetImageList(fitted, LVSIL_STATE);
    m_rowCheckImages = std::move(fitted);
}

void CSkinListCtrlEx::Raise(LONG code, LONG_PTR a, LONG_PTR b, LONG_PTR c) {
    if (m_sink) m_sink->OnEvent(StrelEvent{code, a, b, c});
}

// The event goes out even when the box already had that state. An index out of range does nothing
// and raises nothing.
void CSkinListCtrlEx::SetCheck(int item, BOOL check, BOOL) {
    if (item < 0 || item >= GetItemCount()) return;
    SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
    Raise(StrelEvent::CheckChanged, item, check ? 1 : 0, 0);
}

BOOL CSkinListCtrlEx::GetCheck(int item, BOOL) { return IsItemChecked(item); }

BOOL CSkinListCtrlEx::IsItemChecked(int item) const {
    return item >= 0 && item < GetItemCount() && StateImage(item) == 2;
}

void CSkinListCtrlEx::CheckAll(BOOL check) {
    int count = GetItemCount();
    for (int i = 0; i < count; ++i) SetCheck(i, check, TRUE);
}

// Gives 0 for an unchecked box and 1 for a checked one, or -1 without a header or a first column.
int CSkinListCtrlEx::HeaderCheckImage() {
    if (!m_header.IsWindow()) return -1;
    HDITEMW item = {};
    item.mask = HDI_IMAGE;
    if (!m_header.GetItem(0, item)) return -1;
    return item.iImage;
}

void CSkinListCtrlEx::SetHeaderCheckImage(int image) {
    if (!m_header.IsWindow() || m_header.GetItemCount() == 0) return;
    HDITEMW item = {};
    item.mask = HDI_IMAGE | HDI_FORMAT;
    m_header.GetItem(0, item);
    // UpdateHeaderCheck comes here on each background erase; setting the same image again would
    // make the header redraw for nothing.
    if ((item.fmt & HDF_IMAGE) && item.iImage == image) return;
    item.mask = HDI_IMAGE | HDI_FORMAT;
    item.fmt |= HDF_IMAGE;
    item.iImage = image;
    m_header.SetItem(0, item);
}

// One unchecked row is enough to clear the header's box, and the search stops there. With no rows
// at all the box shows as checked.
void CSkinListCtrlEx::UpdateHeaderCheck() {
    if (!m_header.IsWindow() || !m_header.GetImageList()) return;
    int count = GetItemCount();
    bool anyUnchecked = false;
    for (int i = 0; i < count && !anyUnchecked; ++i) anyUnchecked = StateImage(i) == 1;
    SetHeaderCheckImage(anyUnchecked ? 0 : 1);
}

// Compares character codes, so case counts and "10" comes before "9". The result is reduced to -1,
// 0 or 1 first, which makes it safe to negate for descending order.
int CSkinListCtrlEx::CompareItems(const SortRecord& first, const SortRecord& second) {
    int order = first.text.compare(second.text);
    order = order < 0 ? -1 : order > 0 ? 1 : 0;
    return m_ascending ? order : -order;
}

// What changed while drawing was off was not painted, so switching it on again repaints the whole
// list.
void CSkinListCtrlEx::SetRedraw(BOOL on) {
    SendMessage(WM_SETREDRAW, on);
    if (on) Invalidate();
}

POINT CSkinListCtrlEx::CursorInClient() {
    POINT at = {};
    ::GetCursorPos(&at);
    ScreenToClient(at);
    return at;
}

// A second call for the same column turns the order round; another column starts ascending.
void CSkinListCtrlEx::SortBy(int column) {
    if (column == m_sortColumn) {
        m_ascending = !m_ascending;
    } else {
        m_sortColumn = column;
        m_ascending = TRUE;
    }
    int count = GetItemCount();
    std::vector<SortRecord> records;
    records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // LVM_SORTITEMS hands its callback only the item data, so each row's data is kept in a
        // record and replaced by the row's index.
        records.push_back(SortRecord{i, ItemData(*this, i), ItemText(*this, i, column)});
        SetItemData(*this, i, static_cast<LPARAM>(i));
    }
    SortContext context{this, &records};
    SendMessage(LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context), reinterpret_cast<LPARAM>(&CompareRecords));
    // Each row now carries the index of its record, which leads back to its own data. Rows c, a, b
    // with data 70, 80, 90 carry 0, 1, 2; sorted they carry 1, 2, 0 and get back 80, 90, 70.
    for (int i = 0; i < count; ++i) {
        size_t original = static_cast<size_t>(ItemData(*this, i));
        if (original < records.size()) SetItemData(*this, i, records[original].data);
    }
}

LRESULT CSkinListCtrlEx::OnColumnClick(NMLISTVIEW* notice) {
    if (m_header.IsWindow() && m_header.GetImageList() && GetItemCount() > 0 && notice->iSubItem == 0) {
        // A column click notice carries no position, so the cursor's is taken.
        POINT at = CursorInClient();
        // The box covers x 4 to 17 and y 5 to 18 in the list's client area, which has the header
        // at its top. A click there checks or unchecks the rows and returns, so it doesn't sort as
        // well.
        if (at.x > 3 && at.x <= 17 && at.y > 4 && at.y <= 18) {
            int image = HeaderCheckImage() == 1 ? 0 : 1;
            SetHeaderCheckImage(image);
            // Drawing is off while the rows change, so they are repainted once and not one by one;
            // the sink still gets an event for each row.
            SetRedraw(FALSE);
            CheckAll(image == 1);
            SetRedraw(TRUE);
            return 0;
        }
    }
    if (m_sorting && notice->iSubItem >= 0) SortBy(notice->iSubItem);
    return 0;
}

LRESULT CSkinListCtrlEx::OnClickNotice(LONG code, NMITEMACTIVATE* notice) {
    // The sink hears of the click itself first, wherever it landed; the check box test follows.
    Raise(code, Self(), reinterpret_cast<LONG_PTR>(notice), 0);
    LVHITTESTINFO hit = {};
    hit.pt = notice->ptAction;
    int item = static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (item >= 0 && hit.iSubItem == 0 && (hit.flags & LVHT_ONITEMSTATEICON) && m_sink) {
        // Reports the opposite of the state image read at this moment: 1 unless the item is at
        // image 2. The item's state is not changed here.
        Raise(StrelEvent::CheckChanged, item, StateImage(item) != 2 ? 1 : 0, 0);
        Invalidate();
    }
    return 0;
}

// Returning true ends the handling with the given result; codes not listed go on to the base
// class.
bool CSkinListCtrlEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY) return CSkinListCtrl::OnChildNotify(message, wParam, lParam, result);
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    switch (header->code) {
    case NM_CLICK:
        *result = OnClickNotice(StrelEvent::Click, reinterpret_cast<NMITEMACTIVATE*>(lParam));
        return true;
    case NM_DBLCLK:
        *result = OnClickNotice(StrelEvent::DoubleClick, reinterpret_cast<NMITEMACTIVATE*>(lParam));
        return true;
    case LVN_KEYDOWN: {
        auto* key = reinterpret_cast<NMLVKEYDOWN*>(lParam);
        Raise(StrelEvent::KeyDown, key->wVKey, Self(), reinterpret_cast<LONG_PTR>(key));
        *result = 0;
        return true;
    }
    // The list asks in the wide or the ANSI form, depending on its notification format. A result
    // of 0 keeps the list from taking the edited text, so storing it is up to the sink.
    case LVN_ENDLABELEDITW:
    case LVN_ENDLABELEDITA:
        Raise(StrelEvent::LabelEditEnded, Self(), reinterpret_cast<LONG_PTR>(header), 0);
        *result = 0;
        return true;
    // Answered here without an event, so the base class doesn't see it.
    case LVN_ITEMCHANGED:
        *result = 0;
        return true;
    case LVN_COLUMNCLICK:
        *result = OnColumnClick(reinterpret_cast<NMLISTVIEW*>(lParam));
        return true;
    default:
        return CSkinListCtrl::OnChildNotify(message, wParam, lParam, result);
    }
}

LRESULT CSkinListCtrlEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // The header's box is brought up to date whenever the background is erased, not at each
        // change of a row.
        UpdateHeaderCheck();
        break;
    case WM_RBUTTONDOWN: {
        // The list handles the button first, so the sink is told after the list has acted on it.
        LRESULT result = CSkinListCtrl::WindowProc(message, wParam, lParam);
        Raise(StrelEvent::RightButton, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), static_cast<LONG_PTR>(wParam));
        return result;
    }
    case WM_DESTROY:
        // The list would destroy the images it shows; the check boxes are this object's.
        if (HIMAGELIST state = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_STATE)))
            if ((m_checkImages && state == m_checkImages) || (m_rowCheckImages && state == m_rowCheckImages))
                CSkinListCtrl::SetImageList(nullptr, LVSIL_STATE);
        // The header may be showing the same images, so it lets go of them too.
        if (m_header.IsWindow()) m_header.SetImageList(nullptr);
        break;
    default:
        break;
    }
    return CSkinListCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace controls
