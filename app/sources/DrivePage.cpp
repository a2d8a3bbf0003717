/*
 * Runs the page on which a source is picked: enumerated disks, image files and assembled disk sets
 * become root items, are shown as tree rows, and the selected item is handed on to scanning or
 * image copying. The roots live in m_roots, and a row's lParam points back to its item, so the
 * selection is read from the tree and not stored. A change is made in m_roots first and then
 * shown, by rebuilding the tree or by appending rows. Roots taken off the list move to m_retired
 * and are freed with the rest when the window or the page goes.
 */
#include "sources/DrivePage.h"

#include <commdlg.h>

#include <algorithm>
#include <cwctype>

#include "model/UITextConstants.h"
#include "model/Utilities.h"
#include "skin/SkinText.h"
#include "wnd/Dc.h"
#include "wnd/DialogTemplate.h"
#include "sources/CreateImagePage.h"
#include "sources/DiskSetDialogs.h"
#include "model/ImageCreator.h"
#include "shell/UIImageLists.h"

namespace {

// The template is static, so the pointer stays valid after the return and pages made without a
// template of their own share it.
const DLGTEMPLATE* ChildFrame() {
    static wnd::DialogTemplate frame(WS_CHILD | WS_CLIPCHILDREN, 0, 100, 100);
    return frame.Get();
}

// Client rectangle of the tree, 600 wide and 250 high; ApplySkinColours samples the skin image at
// its middle.
const RECT kTreeRect = {28, 60, 628, 310};

// The image would overwrite the free space, and the deleted files in it, of what it copies.
const wchar_t* const kTargetOnSourceText =
    L"The image file cannot be written to the disk or volume being copied. Please choose another drive.";

struct Column {
    const wchar_t* title;
    int format;
    int width;
};
// A title is both the translation key and the text shown when no translation exists. The widths
// add up to 520 of the tree's 600.
const Column kColumns[] = {{L"Volume", HDF_LEFT, 220}, {L"Size", HDF_LEFT, 150}, {L"File System", HDF_CENTER, 150}};

// A tree item has a single text, so the columns are joined with a tab after each one: "A", "B",
// "C" become "A\tB\tC\t".
std::wstring RowText(const DriveRowTexts& texts) {
    std::wstring text;
    for (const std::wstring& column : texts.columns) text += column + L'\t';
    return text;
}

}  // namespace

// Maps skin button names to handlers; ExecuteCommand tries this table before the base class.
const nsSkin::CommandTableEntry<CDrivePage> CDrivePage::CommandTable[] = {
    {L"BtnAddMirror", 0, &CDrivePage::OnBtnAddMirror, 0},
    {L"BtnAddRAID", 0, &CDrivePage::OnBtnAddRaid, 0},
    {L"BtnAddFolder", 0, &CDrivePage::OnBtnAddFolder, 0},
    {L"BtnCreateImage", 0, &CDrivePage::OnBtnCreateImage, 0},
};
const size_t CDrivePage::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

// The page starts on the system's disks and drive letters, so m_disks and m_letters are never
// null, and SetSystems keeps it so.
CDrivePage::CDrivePage(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : ChildFrame(), nullptr, 1),
      m_disks(&SystemDisks()),
      m_letters(&SystemDriveLetters()) {
    SetSkinName(L"DriveDialog");
}

CDrivePage::~CDrivePage() {
    // A page whose window never got its destroy notice still gives the engine
    // volumes back.
    DestroyItems();
}

// Null restores the system's source. Items already listed stay as they are; the new sources serve
// later enumerations and row texts.
void CDrivePage::SetSystems(DiskSystem* disks, DriveLetterSystem* letters) {
    m_disks = disks ? disks : &SystemDisks();
    m_letters = letters ? letters : &SystemDriveLetters();
}

std::wstring CDrivePage::Translate(const wchar_t* key) {
    std::wstring text = TranslateText(key, m_skinName.c_str());
    return text.empty() ? std::wstring(key) : text;
}

// The page's own frame has a fixed size, so the window is moved to the wanted rectangle once it
// exists.
BOOL CDrivePage::CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) {
    if (!Base::CreateChild(rect, parent, parameter, templateId)) return FALSE;
    MoveWindow(rect, TRUE);
    return TRUE;
}

// May be called repeatedly: both WM_CREATE and OnInitDialog ask for the tree, and whichever comes
// second finds the window and returns.
void CDrivePage::CreateTree() {
    if (m_tree.m_hWnd) return;
    m_tree.Create(WS_CHILD | WS_VISIBLE, kTreeRect, this, kTreeId);
}

BOOL CDrivePage::OnInitDialog() {
    CreateTree();
    Base::OnInitDialog();
    m_tabOrder = {L"ScanDriveTree", L"BtnDriveBack", L"BtnDriveNext"};
    FindViews();
    // Without a tree window the page still initialises; the row and button methods check for that
    // window themselves.
    if (m_tree.m_Tree.m_hWnd) {
        m_tree.m_Tree.ModifyStyle(0, TVS_FULLROWSELECT | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
        m_tree.m_Tree.SetImageList(DriveIconList, TVSIL_NORMAL);
        InsertColumns();
        ApplySkinColours();
    }
    return TRUE;
}

// The tree stands on what the skin paints under it, its texts in the colour of the
// page's own texts; a skin without an image or texts leaves the system's colours.
void CDrivePage::ApplySkinColours() {
    // CLR_NONE marks a colour that was not found. Both must be found before either is set, so that
    // skin text never lands on a system background or the reverse.
    COLORREF background = CLR_NONE, text = CLR_NONE;
    if (HBITMAP image = MainImage()) {
        const SIZE size = wnd::BitmapSize(image);
        // The middle of the tree rectangle is (328, 185). An image that does not reach this point,
        // say one 300 wide, gives no background colour.
        const POINT middle = {(kTreeRect.left + kTreeRect.right) / 2, (kTreeRect.top + kTreeRect.bottom) / 2};
        if (middle.x < size.cx && middle.y < size.cy) {
            wnd::CMemoryDC memory(nullptr);
            wnd::CSelectObject select(memory, image);
            background = ::GetPixel(memory, middle.x, middle.y);
        }
    }
    if (!Strings().empty() && Strings().front()) text = Strings().front()->color;
    if (background != CLR_NONE && text != CLR_NONE) m_tree.SetColours(text, background);
}

// Looks among the embedded views for the two this page works with, by skin name. A pointer that is
// already set, by a setter or an earlier view, is kept. The dynamic_cast leaves null when a view
// has the name but another class, so a later view can still match.
void CDrivePage::FindViews() {
    for (IStrelAppModuleView* view : EmbeddedViews()) {
        wchar_t name[64] = {};
        if (!view || FAILED(view->GetName(name, 64))) continue;
        if (!m_diskSetDialog && nsSkin::SameSkinName(name, L"AddRAIDDialog"))
            m_diskSetDialog = dynamic_cast<CAddRAIDDialog*>(view);
        else if (!m_createImagePage && nsSkin::SameSkinName(name, L"CreateImageDialog"))
            m_createImagePage = dynamic_cast<CCreateImagePage*>(view);
    }
    // The create-image page needs the link back to this page; it is set only when it differs.
    if (m_createImagePage && m_createImagePage->DrivePage() != this) m_createImagePage->SetDrivePage(this);
}

void CDrivePage::InsertColumns() {
    for (int i = 0; i < 3; ++i) m_tree.InsertColumn(i, Translate(kColumns[i].title), kColumns[i].format, kColumns[i].width);
}

// Retranslates the headers in place, because the titles were fixed when the columns were inserted.
// The local title has to outlive SetItem, which reads it through pszText.
void CDrivePage::ApplyLayout(const std::wstring& section) {
    if (m_tree.m_Header.m_hWnd) {
        for (int i = 0; i < m_tree.ColumnCount() && i < 3; ++i) {
            std::wstring title = Translate(kColumns[i].title);
            HDITEMW item = {};
            item.mask = HDI_TEXT;
            item.pszText = const_cast<LPWSTR>(title.c_str());
            m_tree.m_Header.SetItem(i, item);
        }
    }
    Base::ApplyLayout(section);
}

int CDrivePage::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CDrivePage>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

LRESULT CDrivePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        LRESULT result = Base::WindowProc(message, wParam, lParam);
        CreateTree();
        return result;
    }
    // The buttons depend on the selected row, so a click in the tree re-evaluates them.
    case controls::WM_COLUMNTREE_LBUTTONDOWN:
        UpdateCreateImageButton();
        UpdateScanButtons();
        return 0;
    // The base handles the message first; then the view pointers are dropped and the items freed.
    // The engine volumes are thus given back while the page object still exists.
    case WM_DESTROY: {
        LRESULT result = Base::WindowProc(message, wParam, lParam);
        m_diskSetDialog = nullptr;
        m_createImagePage = nullptr;
        DestroyItems();
        return result;
    }
    default:
        return Base::WindowProc(message, wParam, lParam);
    }
}

// Engine volumes are released before the items are deleted, since they are reached through the
// items. Clearing both lists makes a second call harmless: the destructor calls this again after
// WM_DESTROY.
void CDrivePage::DestroyItems() {
    ReleaseEngineVolumes(m_roots);
    ReleaseEngineVolumes(m_retired);
    for (ScanSourceItem* item : m_roots) delete item;
    for (ScanSourceItem* item : m_retired) delete item;
    m_roots.clear();
    m_retired.clear();
}

// Moves a root from m_roots to m_retired. An item that is not in m_roots is ignored, so retiring
// the same root twice does not put it on the retired list twice, which would delete it twice in
// DestroyItems. The tree rows stay until the next refill.
void CDrivePage::Retire(ScanSourceItem* item) {
    auto at = std::find(m_roots.begin(), m_roots.end(), item);
    if (at == m_roots.end()) return;
    m_roots.erase(at);
    m_retired.push_back(item);
}

// ---- the tree

ScanSourceItem* CDrivePage::ItemOf(HTREEITEM row) const {
    // Asks for nothing but the stored parameter, which InsertRow set to the item's address.
    if (!row || !m_tree.m_Tree.m_hWnd) return nullptr;
    TVITEMW info = {};
    info.mask = TVIF_PARAM;
    info.hItem = row;
    if (!m_tree.m_Tree.GetItem(info)) return nullptr;
    return reinterpret_cast<ScanSourceItem*>(info.lParam);
}

ScanSourceItem* CDrivePage::SelectedItem() const {
    return m_tree.m_Tree.m_hWnd ? ItemOf(m_tree.m_Tree.GetSelectedItem()) : nullptr;
}

// Appends a row after its siblings and returns its handle, or null without a tree window. The row
// holds a bare pointer and does not own the item, so the item must live as long as the row.
HTREEITEM CDrivePage::InsertRow(const ScanSourceItem* item, HTREEITEM parent, int position) {
    if (!m_tree.m_Tree.m_hWnd) return nullptr;
    DriveRowTexts texts = RowTextsOf(*item, position, [this](const wchar_t* key) { return Translate(key); }, *m_letters);
    std::wstring text = RowText(texts);
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<LPWSTR>(text.c_str());
    insert.item.iImage = texts.image;
    insert.item.iSelectedImage = texts.image;
    insert.item.lParam = reinterpret_cast<LPARAM>(item);
    return m_tree.m_Tree.InsertItem(insert);
}

void CDrivePage::AddVolumeRow(ScanSourceItem* item, HTREEITEM parent, int position) {
    InsertRow(item, parent, position);
}

// An item without partition data gets no row.
void CDrivePage::FormatPartitionRow(ScanSourceItem* item, HTREEITEM parent, int position) {
    if (!item || !item->volume.partition) return;
    InsertRow(item, parent, position);
}

// Lists a disk with its volumes beneath it. Volumes found by drive letter and volumes found as
// partitions take different paths, because only the latter need partition data.
void CDrivePage::AddDiskRow(ScanSourceItem* disk) {
    HTREEITEM row = InsertRow(disk, TVI_ROOT, 0);
    if (!row) return;
    int position = 0;
    for (ScanSourceItem* child : disk->disk.diskVolumes) {
        if (!child) continue;
        if (child->volume.volumeSource == VolumeSourceLetter)
            AddVolumeRow(child, row, position);
        else
            FormatPartitionRow(child, row, position);
        // Null entries were skipped above and take no position.
        ++position;
    }
    m_tree.m_Tree.Expand(row, TVE_EXPAND);
}

void CDrivePage::AddImageRows(ScanSourceItem* image) {
    HTREEITEM row = InsertRow(image, TVI_ROOT, 0);
    if (!row) return;
    int position = 0;
    for (ScanSourceItem* child : image->image.imageVolumes) FormatPartitionRow(child, row, position++);
    m_tree.m_Tree.Expand(row, TVE_EXPAND);
}

void CDrivePage::AddDiskSetRows(ScanSourceItem* set) {
    HTREEITEM row = InsertRow(set, TVI_ROOT, 0);
    if (!row) return;
    int position = 0;
    for (ScanSourceItem* child : set->diskSet.setVolumes) FormatPartitionRow(child, row, position++);
    m_tree.m_Tree.Expand(row, TVE_EXPAND);
}

// Rebuilds all rows from m_roots in list order, which also drops the selection and its row
// handles. Drawing is off meanwhile to avoid flicker, so it must be switched on again and the
// control invalidated at the end.
void CDrivePage::RefillTree() {
    if (!m_tree.m_Tree.m_hWnd) return;
    m_tree.m_Tree.SendMessage(WM_SETREDRAW, FALSE);
    m_tree.m_Tree.DeleteAllItems();
    for (ScanSourceItem* item : m_roots) {
        switch (item->kind) {
        case SourceKindDisk:
            AddDiskRow(item);
            break;
        case SourceKindVolume:
            if (item->volume.volumeSource == VolumeSourceLetter)
                AddVolumeRow(item, TVI_ROOT, 0);
            else
                FormatPartitionRow(item, TVI_ROOT, 0);
            break;
        case SourceKindImage:
            AddImageRows(item);
            break;
        case SourceKindDiskSet:
            AddDiskSetRows(item);
            break;
        default:
            break;
        }
    }
    m_tree.m_Tree.SendMessage(WM_SETREDRAW, TRUE);
    m_tree.m_Tree.Invalidate();
}

// ---- enumeration and buttons

void CDrivePage::EnsureEnumerated() {
    if (m_enumerated) return;
    // Set before the enumeration, so a nested call returns at once and an empty result is not
    // tried again.
    m_enumerated = 1;
    std::vector<ScanSourceItem*> found = EnumerateDriveItems(m_engine, *m_disks, *m_letters);
    // Appended, not assigned: image files or disk sets added before the first filling keep their
    // place in front.
    m_roots.insert(m_roots.end(), found.begin(), found.end());
    RefillTree();
    UpdateScanButtons();
    UpdateCreateImageButton();
}

// The executor holds the enabled state, and the items are updated on screen only when the page has
// a window. The state can therefore be set before the window exists.
void CDrivePage::SetButtonEnabled(const wchar_t* name, bool enabled) {
    if (m_executor) m_executor->SetItemEnabled(name, enabled ? 1 : 0, 0);
    if (IsWindow()) UpdateItems(name);
}

void CDrivePage::UpdateScanButtons() {
    const bool enabled = ScanButtonsEnabled(SelectedItem(), m_volumesOnly != 0);
    SetButtonEnabled(L"BtnDriveScan", enabled);
    SetButtonEnabled(L"BtnDriveNext", enabled);
}

void CDrivePage::UpdateCreateImageButton() { SetButtonEnabled(L"BtnCreateImage", CreateImageEnabled(SelectedItem())); }

// Appends to the caller's vector without clearing it. The item stays owned by the page.
int CDrivePage::GetSelectedSource(std::vector<ScanSourceItem*>* sources) {
    ScanSourceItem* item = SelectedItem();
    if (!item || item->kind == SourceKindDiskSet || !sources) return 0;
    sources->push_back(item);
    return 1;
}

// Walks the rows and not the item's own lists, so the result holds just the children that were
// given a row. The return value tells that child rows exist.
int CDrivePage::GetSelectedChildren(std::vector<ScanSourceItem*>* sources) {
    if (!m_tree.m_Tree.m_hWnd || !sources) return 0;
    HTREEITEM selected = m_tree.m_Tree.GetSelectedItem();
    if (!selected) return 0;
    HTREEITEM child = m_tree.m_Tree.GetChildItem(selected);
    if (!child) return 0;
    for (; child; child = m_tree.m_Tree.GetNextSiblingItem(child))
        if (ScanSourceItem* item = ItemOf(child)) sources->push_back(item);
    return 1;
}

// A disk counts as removable when its descriptor byte is not zero. The byte is queried on each
// call, not remembered. The result is 1 even when nothing was appended.
int CDrivePage::GetRemovableDisks(std::vector<ScanSourceItem*>* sources) {
    EnsureEnumerated();
    for (ScanSourceItem* item : m_roots)
        if (item->kind == SourceKindDisk && QueryDiskDescriptorByte(item->disk.diskNumber, *m_disks) != 0 && sources)
            sources->push_back(item);
    return 1;
}

// Collects the removable disks first, then the volumes under them; null children are passed over.
int CDrivePage::GetRemovableVolumes(std::vector<ScanSourceItem*>* sources) {
    std::vector<ScanSourceItem*> disks;
    GetRemovableDisks(&disks);
    for (ScanSourceItem* disk : disks)
        for (ScanSourceItem* child : disk->disk.diskVolumes)
            if (child && child->kind == SourceKindVolume && sources) sources->push_back(child);
    return 1;
}

namespace {

// Ignores case, so 'e' matches 'E'. A zero letter matches nothing, which keeps volumes without a
// letter from matching one another.
bool SameLetter(wchar_t a, wchar_t b) { return a && towupper(a) == towupper(b); }

bool IsLetterRow(const ScanSourceItem* item, wchar_t letter) {
    return item && item->kind == SourceKindVolume && item->volume.volumeSource == VolumeSourceLetter &&
           SameLetter(item->volume.driveLetter, letter);
}

// The caller must pass a disk item, since the disk's volume list is read without checking the
// kind.
bool DiskHoldsLetter(const ScanSourceItem* disk, wchar_t letter) {
    for (const ScanSourceItem* child : disk->disk.diskVolumes)
        if (IsLetterRow(child, letter)) return true;
    return false;
}

}  // namespace

void CDrivePage::AfterRootsChanged() {
    RefillTree();
    // The rows are new and none is selected: the buttons follow at once.
    UpdateScanButtons();
    UpdateCreateImageButton();
}

// Lists a disk that arrived or changed. Example: with the roots [E:, disk 0, disk 1], a new disk 2
// holding E: retires the E: root and gives [disk 2, disk 0, disk 1].
int CDrivePage::AddDisk(const DiskInfo& disk) {
    if (disk.volumes.empty()) return 0;
    // Before the page was first filled the disk is left to that filling, which
    // lists it with the machine's other disks: added here too, it showed twice.
    if (!m_enumerated) return 1;
    // Made before the old roots are touched; from here on the new item must end up in m_roots,
    // which is what frees it later.
    ScanSourceItem* item = DiskItemOf(disk, m_engine);
    // Root rows of letters that now lie on this disk are listed under it instead.
    std::vector<ScanSourceItem*> stale;
    // Matches are gathered first, because Retire erases from m_roots and would invalidate this
    // loop.
    for (ScanSourceItem* root : m_roots)
        for (const DiskVolume& volume : disk.volumes)
            if (IsLetterRow(root, volume.driveLetter)) stale.push_back(root);
    for (ScanSourceItem* root : stale) Retire(root);
    // Searched after the retiring, since erasing from m_roots would have invalidated the iterator.
    auto listed = std::find_if(m_roots.begin(), m_roots.end(), [&](const ScanSourceItem* root) {
        return root->kind == SourceKindDisk && root->disk.diskNumber == disk.deviceNumber;
    });
    if (listed != m_roots.end()) {
        // The disk is listed already: its row shows it as it now is.
        ScanSourceItem* old = *listed;
        *listed = item;
        m_retired.push_back(old);
    } else {
        // Without any disk among the roots this is end(), and the item is simply appended.
        auto firstDisk = std::find_if(m_roots.begin(), m_roots.end(),
                                      [](const ScanSourceItem* root) { return root->kind == SourceKindDisk; });
        m_roots.insert(firstDisk, item);
    }
    AfterRootsChanged();
    return 1;
}

// Drops the letter from the roots; `disks` must be a fresh enumeration, as it decides what each
// affected disk now looks like. Returns 1 when something changed.
int CDrivePage::RemoveLetter(wchar_t letter, const std::vector<DiskInfo>& disks) {
    bool changed = false;
    // Iterates over a copy, because Retire erases from m_roots during the loop.
    std::vector<ScanSourceItem*> roots = m_roots;
    for (ScanSourceItem* root : roots) {
        if (IsLetterRow(root, letter)) {
            Retire(root);
            changed = true;
            continue;
        }
        if (root->kind != SourceKindDisk || !DiskHoldsLetter(root, letter)) continue;
        changed = true;
        // Finds the same disk in the new enumeration by its device number. A disk that is gone or
        // has no volumes left is retired; otherwise it is listed again.
        auto now = std::find_if(disks.begin(), disks.end(),
                                [&](const DiskInfo& d) { return d.deviceNumber == root->disk.diskNumber; });
        if (now == disks.end() || now->volumes.empty()) {
            Retire(root);
            continue;
        }
        // Looked up anew, as earlier retirements may have shifted the positions. The replacement
        // takes the same slot, so the order of the rows is kept.
        auto at = std::find(m_roots.begin(), m_roots.end(), root);
        *at = DiskItemOf(*now, m_engine);
        m_retired.push_back(root);
    }
    if (changed) AfterRootsChanged();
    return changed ? 1 : 0;
}

// Handles arrival and removal alike: what the machine reports now decides, not the notice itself.
// A letter held by a disk leads to AddDisk; one that no disk holds and that is no longer listed
// leads to RemoveLetter.
int CDrivePage::OnVolumeNotice(wchar_t letter) {
    std::vector<DiskInfo> disks;
    EnumerateDisks(&disks, *m_disks);
    DiskInfo holder = DiskHoldingLetter(disks, letter);
    if (!holder.volumes.empty()) return AddDisk(holder);
    if (!m_enumerated) return 0;
    // No disk holds the letter: when the machine has it no more, it was removed.
    std::vector<wchar_t> letters;
    ListLogicalDrives(&letters, *m_disks);
    // The letter still exists without a listed disk behind it, so nothing is removed.
    for (wchar_t present : letters)
        if (SameLetter(present, letter)) return 0;
    return RemoveLetter(letter, disks);
}

// ---- image files and disk sets

bool CDrivePage::ChooseImageFiles(std::vector<std::wstring>* paths) { return ChooseImageFileNames(m_hWnd, paths); }

// Returns false when the dialog is cancelled or fails, leaving `path` untouched. The default
// extension turns a typed "disk1" into "disk1.img", and Windows asks before an existing file is
// chosen.
bool CDrivePage::ChooseImageTarget(std::wstring* path) {
    wchar_t buffer[MAX_PATH * 4] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hWnd;
    dialog.lpstrFilter = L"Image File (*img)\0*.img\0\0";
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = MAX_PATH * 4;
    dialog.lpstrDefExt = L"img";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    if (!::GetSaveFileNameW(&dialog)) return false;
    *path = buffer;
    return !path->empty();
}

void CDrivePage::Message(const std::wstring& text) { ShowMessage(text.c_str(), MB_OK); }

void CDrivePage::OnBtnAddMirror(const std::wstring&) {
    std::vector<std::wstring> paths;
    if (ChooseImageFiles(&paths)) AddImageFiles(paths);
}

// Files added before a failing one stay listed. Rows are appended without a refill, so the user's
// selection and expanded rows survive.
int CDrivePage::AddImageFiles(const std::vector<std::wstring>& paths) {
    int added = 0;
    for (const std::wstring& path : paths) {
        ScanSourceItem* image = ImageItemOf(m_engine, path);
        if (!image) {
            Message(Translate(ui_text::kErrorMirror));
            break;
        }
        m_roots.push_back(image);
        AddImageRows(image);
        ++added;
    }
    return added;
}

void CDrivePage::OnBtnAddRaid(const std::wstring&) {
    if (!m_diskSetDialog) return;
    // Set before DoModal, which does not return until the dialog has closed.
    m_diskSetDialog->SetOwnerPage(this);
    m_diskSetDialog->DoModal();
}

// The assembled set becomes a root of its own; the member items stay where they are.
void CDrivePage::AddDynamicDiskSets(const std::vector<ScanSourceItem*>& members) {
    ScanSourceItem* set = AssembleDiskSet(m_engine, members);
    if (!set) {
        Message(Translate(ui_text::kUnknownRaid));
        return;
    }
    m_roots.push_back(set);
    AddDiskSetRows(set);
}

// A missing selection is reported before any file dialog opens, while a disk set is passed over
// silently.
void CDrivePage::OnBtnCreateImage(const std::wstring&) {
    HTREEITEM selected = m_tree.m_Tree.m_hWnd ? m_tree.m_Tree.GetSelectedItem() : nullptr;
    if (!selected) {
        Message(Translate(ui_text::kSelectMirrorSource));
        return;
    }
    ScanSourceItem* item = ItemOf(selected);
    if (!item || item->kind == SourceKindDiskSet) return;
    std::wstring target;
    if (ChooseImageTarget(&target)) CopySelectionTo(target);
}

// Checks the selection itself, because it can be called without the button handler.
int CDrivePage::CopySelectionTo(const std::wstring& target) {
    ScanSourceItem* item = SelectedItem();
    if (!item || item->kind == SourceKindDiskSet) return -1;
    const uint64_t size = ImageCopySourceSize(*item);
    // Compared before StartClone, so a copy that cannot fit is not begun. A source exactly as
    // large as the free space passes.
    if (size > FreeBytesForFile(target)) {
        Message(Translate(ui_text::kNoEnoughSize));
        return CImageCreator::kNoSpace;
    }
    if (!m_createImagePage) return -1;
    const int code = m_createImagePage->StartClone(item, size, target);
    switch (code) {
    case CImageCreator::kStarted:
        // The create-image page is shown before this one is hidden, so the two change places
        // without a gap.
        m_createImagePage->ResetTabFocus();
        m_createImagePage->ShowWindow(SW_SHOW);
        ShowWindow(SW_HIDE);
        break;
    case CImageCreator::kNoSource:
        // The source is named by what its kind has: a volume by its letter, a disk by its friendly
        // name. Disk sets were turned away above, so the last branch is for image files.
        if (item->kind == SourceKindVolume)
            Message(FillMarks(Translate(ui_text::kFormatOpenDriveError), {std::wstring(1, item->volume.driveLetter)}));
        else if (item->kind == SourceKindDisk)
            Message(FillMarks(Translate(ui_text::kFormatOpenError), {item->disk.friendlyName}));
        else
            Message(FillMarks(Translate(ui_text::kFormatOpenError), {item->image.imagePath}));
        break;
    case CImageCreator::kNoImage:
        Message(FillMarks(Translate(ui_text::kFormatCreateError), {target}));
        break;
    case CImageCreator::kTargetOnSource:
        Message(Translate(kTargetOnSourceText));
        break;
    default:
        break;
    }
    return code;
}
