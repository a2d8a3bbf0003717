/*
 * Lets the user assemble a disk set and hands it to the drive page. The set dialog keeps the
 * members in m_members and rebuilds its list control from them after each change, so the control
 * is only a view. Disks come from the second dialog, run modally, which lists the enumerated disks
 * with check boxes and leaves the checked ones in m_chosen for the caller to read after its window
 * is gone. Image files come from the system's open-file dialog. Applying passes the members to the
 * owner page and then clears them; cancelling just clears them.
 */
#include "sources/DiskSetDialogs.h"

#include <commdlg.h>

#include "AppHelpers.h"
#include "model/UITextConstants.h"
#include "model/Utilities.h"
#include "skin/SkinText.h"
#include "wnd/DialogTemplate.h"
#include "sources/DrivePage.h"
#include "model/DriveSources.h"
#include "shell/UIImageLists.h"

namespace {

// One static template serves both dialogs, and the pointer stays good after the call.
const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU, 0, 200, 150);
    return frame.Get();
}

void SetIcons(wnd::CWnd& dialog) {
    // LoadIconW returns a shared icon, so nobody here destroys it. Without the resource the dialog
    // keeps the icon it has.
    HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    if (!icon) return;
    dialog.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    dialog.SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void CentreOnOwner(wnd::CWnd& dialog) {
    if (HWND owner = ::GetWindow(dialog.m_hWnd, GW_OWNER)) {
        CentreWindowOver(dialog.m_hWnd, owner);
        return;
    }
    // Without an owner the dialog is centred in the work area. With an area from 0 to 1920 and a
    // dialog 400 wide, left is 0 + (1920 - 400) / 2 = 760; adding area.left keeps this right when
    // a taskbar takes the left edge.
    RECT area = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const RECT own = dialog.GetWindowRect();
    const int width = own.right - own.left, height = own.bottom - own.top;
    dialog.SetWindowPos(nullptr, area.left + ((area.right - area.left) - width) / 2,
                        area.top + ((area.bottom - area.top) - height) / 2, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The embedded view of the dialog by its name.
template <class View>
View* FindView(const nsSkin::CSkinDialogEx& dialog, const wchar_t* wanted) {
    // A view must match by name and by type; one with the right name but another class is passed
    // over. The result is null when none fits, so callers test it before use.
    for (IStrelAppModuleView* view : dialog.EmbeddedViews()) {
        wchar_t name[64] = {};
        if (view && SUCCEEDED(view->GetName(name, 64)) && nsSkin::SameSkinName(name, wanted))
            if (View* found = dynamic_cast<View*>(view)) return found;
    }
    return nullptr;
}

// Adds a row in two steps, because a list view's insert call fills only the first column; the size
// goes into column 1 afterwards.
void AddListRow(controls::CSkinListCtrlEx& list, int at, const std::wstring& name, const std::wstring& size, int image,
                LPARAM data) {
    LVITEMW row = {};
    row.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    row.iItem = at;
    // The structure wants a non-const pointer, though the control only reads the text when setting
    // it.
    row.pszText = const_cast<LPWSTR>(name.c_str());
    row.iImage = image;
    row.lParam = data;
    int inserted = list.InsertItem(row);
    if (inserted < 0) return;
    LVITEMW column = {};
    column.mask = LVIF_TEXT;
    // The returned index is used instead of the requested one, since a sorting list may place the
    // row elsewhere.
    column.iItem = inserted;
    column.iSubItem = 1;
    column.pszText = const_cast<LPWSTR>(size.c_str());
    list.SetItem(column);
}

// Gives 0 when the row cannot be read, which the caller takes as a row without a record.
LPARAM RowData(const controls::CSkinListCtrlEx& list, int row) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return list.GetItem(item) ? item.lParam : 0;
}

}  // namespace

std::wstring MemberRowName(const ScanSourceItem& member) {
    // Image members are shown by their file path, and members of other kinds by the disk's
    // friendly name.
    return member.kind == SourceKindImage ? member.image.imagePath : member.disk.friendlyName;
}

std::wstring MemberRowSize(const ScanSourceItem& member) { return FormatByteSize(DiskSetMembers::RowSize(member)); }

// ---- the disk-set dialog

const nsSkin::CommandTableEntry<CAddRAIDDialog> CAddRAIDDialog::CommandTable[] = {
    {L"BtnAddDisk", 0, &CAddRAIDDialog::OnBtnAddDisk, 0},
    {L"BtnRAIDAddMirror", 0, &CAddRAIDDialog::OnBtnRAIDAddMirror, 0},
    {L"BtnRAIDRemove", 0, &CAddRAIDDialog::OnBtnRAIDRemove, 0},
    {L"BtnRAIDApply", 0, &CAddRAIDDialog::OnBtnRAIDApply, 0},
    {L"BtnRAIDCancel", 0, &CAddRAIDDialog::OnBtnRAIDCancel, 0},
    {L"BtnRAIDClose", 0, &CAddRAIDDialog::OnBtnRAIDCancel, 0},
};
const size_t CAddRAIDDialog::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CAddRAIDDialog::CAddRAIDDialog(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : PopupFrame(), nullptr) {
    SetSkinName(L"AddRAIDDialog");
}

CAddRAIDDialog::~CAddRAIDDialog() {}

void CAddRAIDDialog::SetOwnerPage(CDrivePage* page) {
    // Two pointers to the same page: this one is for handing over the set in OnBtnRAIDApply,
    // m_parent for the window's owner. SetOwnerWindow changes only the second.
    m_ownerPage = page;
    m_parent = page;
}

BOOL CAddRAIDDialog::OnInitDialog() {
    Base::OnInitDialog();
    CentreOnOwner(*this);
    SetWindowText(TranslateText(L"<%APPNAME%>", m_skinName.c_str()));
    SetIcons(*this);
    // Must come before RefillList, which does nothing while m_list is null.
    FindViews();
    // The list control is new with every run: so are the members it shows.
    m_members.Clear();
    RefillList();
    return TRUE;
}

void CAddRAIDDialog::FindViews() {
    m_list = FindView<controls::CSkinListCtrlEx>(*this, L"RAIDDList");
    // Only the object is needed here; its window is made when OnBtnAddDisk runs it.
    m_diskList = FindView<CDiskListDlg>(*this, L"DiskListDialog");
    if (m_list && m_list->IsWindow()) {
        // The drive images are the program's: the list must not destroy them with itself.
        m_list->ModifyStyle(0, LVS_SHAREIMAGELISTS);
        m_list->SetImageList(DriveIconList, LVSIL_SMALL);
    }
}

int CAddRAIDDialog::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CAddRAIDDialog>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

LRESULT CAddRAIDDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        // The views go with the window.
        LRESULT result = Base::WindowProc(message, wParam, lParam);
        // Cleared after the base has handled the message. Later calls to RefillList and the button
        // handlers then stop at their null tests instead of using a view whose window is gone.
        m_list = nullptr;
        m_diskList = nullptr;
        return result;
    }
    return Base::WindowProc(message, wParam, lParam);
}

// Rebuilds the whole control in the order of Rows(), so a row's number is also its position there,
// which OnBtnRAIDRemove relies on. The rows carry pointers to the members, so call this after a
// change to m_members that leaves the dialog open.
void CAddRAIDDialog::RefillList() {
    if (!m_list || !m_list->IsWindow()) return;
    m_list->DeleteAllItems();
    int at = 0;
    for (ScanSourceItem* member : m_members.Rows())
        AddListRow(*m_list, at++, MemberRowName(*member), MemberRowSize(*member),
                   member->kind == SourceKindImage ? 3 : 2, reinterpret_cast<LPARAM>(member));
}

void CAddRAIDDialog::OnBtnAddDisk(const std::wstring&) {
    if (!m_diskList) return;
    // Makes this dialog the owner, so the disk list opens centred over it.
    m_diskList->SetOwnerWindow(this);
    if (m_diskList->DoModal() != IDOK) return;
    // The disk list's window is gone, its choice stays.
    m_members.AddDisks(m_diskList->ChosenDisks());
    RefillList();
}

bool ChooseImageFileNames(HWND owner, std::vector<std::wstring>* paths) {
    // Room for many names, as a multiple choice returns the folder and then the file names,
    // separated by null characters. The zero fill also matters on the way in: a null first
    // character means no file name is preset.
    std::vector<wchar_t> buffer(32 * 1024, L'\0');
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"Image File (*img)\0*.img\0All File (*.*)\0*.*\0\0";
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrDefExt = L"img";
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // A cancel and an error both end here, with *paths left untouched.
    if (!::GetOpenFileNameW(&dialog)) return false;
    *paths = SplitOpenFileNames(buffer.data(), buffer.size());
    return !paths->empty();
}

bool CAddRAIDDialog::ChooseImageFiles(std::vector<std::wstring>* paths) { return ChooseImageFileNames(m_hWnd, paths); }

void CAddRAIDDialog::OnBtnRAIDAddMirror(const std::wstring&) {
    std::vector<std::wstring> paths;
    if (!ChooseImageFiles(&paths)) return;
    m_members.AddImages(paths);
    RefillList();
}

void CAddRAIDDialog::OnBtnRAIDRemove(const std::wstring&) {
    if (!m_list || !m_list->IsWindow()) return;
    // The row numbers are collected first and removed in one call, so no removal shifts a number
    // still to be read. With rows 1 and 3 selected the search goes from -1 to 1, to 3, and ends at
    // -1.
    std::vector<int> selected;
    for (int row = m_list->GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list->GetNextItem(row, LVNI_SELECTED))
        selected.push_back(row);
    if (selected.empty()) return;
    m_members.RemoveRows(selected);
    RefillList();
}

void CAddRAIDDialog::OnBtnRAIDApply(const std::wstring&) {
    // The members are handed over before Clear empties them. Without an owner page the set is
    // dropped, yet the dialog still ends with IDOK.
    if (m_ownerPage) m_ownerPage->AddDynamicDiskSets(m_members.Members());
    m_members.Clear();
    EndDialog(IDOK);
}

void CAddRAIDDialog::OnBtnRAIDCancel(const std::wstring&) {
    m_members.Clear();
    EndDialog(IDCANCEL);
}

// ---- the disk list

const nsSkin::CommandTableEntry<CDiskListDlg> CDiskListDlg::CommandTable[] = {
    {L"BtnDiskListAddDisk", 0, &CDiskListDlg::OnBtnDiskListAddDisk, 0},
    {L"BtnDiskListCancel", 0, &CDiskListDlg::OnBtnDiskListCancel, 0},
    {L"BtnDiskListClose", 0, &CDiskListDlg::OnBtnDiskListCancel, 0},
};
const size_t CDiskListDlg::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CDiskListDlg::CDiskListDlg(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : PopupFrame(), nullptr), m_system(&SystemDisks()) {
    SetSkinName(L"DiskListDialog");
}

BOOL CDiskListDlg::OnInitDialog() {
    Base::OnInitDialog();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    SetIcons(*this);
    CentreOnOwner(*this);
    m_list = FindView<controls::CSkinListCtrlEx>(*this, L"DiskList");
    // A run that is cancelled must not leave the choice of an earlier run behind.
    m_chosen.clear();
    // Filled before the rows are added, because each row points into m_disks; the vector must not
    // change while the list shows it.
    EnumerateDisks(&m_disks, *m_system);
    if (m_list && m_list->IsWindow()) {
        // The list cannot work without its check boxes, whatever the skin says.
        m_list->ModifyStyle(0, LVS_SHAREIMAGELISTS);
        // The first value is the mask: only the check box style is changed, and other extended
        // styles the skin has set stay.
        m_list->SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
        m_list->SetImageList(DriveIconList, LVSIL_SMALL);
        for (size_t i = 0; i < m_disks.size(); ++i) {
            // A throwaway member that exists only so MemberRowSize can format the size the same
            // way as in the set dialog.
            ScanSourceItem shown(SourceKindDisk);
            shown.disk.friendlyName = m_disks[i].friendlyName;
            shown.disk.sectorCount = m_disks[i].sectorCount;
            AddListRow(*m_list, static_cast<int>(i), m_disks[i].friendlyName, MemberRowSize(shown), 2,
                       reinterpret_cast<LPARAM>(&m_disks[i]));
        }
    }
    UpdateItems(L"");
    return TRUE;
}

int CDiskListDlg::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CDiskListDlg>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

LRESULT CDiskListDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        LRESULT result = Base::WindowProc(message, wParam, lParam);
        // Only the view pointer is dropped; m_chosen stays for the caller that reads it after
        // DoModal.
        m_list = nullptr;
        return result;
    }
    return Base::WindowProc(message, wParam, lParam);
}

void CDiskListDlg::Message(const std::wstring& text) { ShowMessage(text.c_str(), MB_OK); }

void CDiskListDlg::OnBtnDiskListAddDisk(const std::wstring&) {
    // Indexed by disk, not by row: the flags follow the order of m_disks, as ChooseCheckedDisks
    // gets both.
    std::vector<bool> checked(m_disks.size(), false);
    if (m_list && m_list->IsWindow()) {
        for (int row = 0; row < m_list->GetItemCount(); ++row) {
            const DiskInfo* record = reinterpret_cast<const DiskInfo*>(RowData(*m_list, row));
            if (!record || !m_list->IsItemChecked(row)) continue;
            // Subtracting the start of the vector turns the row's pointer back into an index: a
            // row holding &m_disks[2] gives 2, wherever the row stands. The test below ignores an
            // index outside the vector.
            size_t index = static_cast<size_t>(record - m_disks.data());
            if (index < checked.size()) checked[index] = true;
        }
    }
    if (ChooseCheckedDisks(m_disks, checked, &m_chosen)) {
        EndDialog(IDOK);
        return;
    }
    // Without a usable choice the dialog stays open, so the user can check a disk or cancel. An
    // empty translation falls back to the key itself.
    std::wstring text = TranslateText(ui_text::kMustAddDisk, m_skinName.c_str());
    Message(text.empty() ? std::wstring(ui_text::kMustAddDisk) : text);
}

void CDiskListDlg::OnBtnDiskListCancel(const std::wstring&) { EndDialog(IDCANCEL); }
