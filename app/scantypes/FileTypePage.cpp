/*
 * Lets the user tick the file types a scan looks for, in a tree of classes or, in raw mode, in a
 * second list. OnInitDialog finds both lists among the embedded views, loads a vector of classes
 * for each and builds rows whose userData points at the items in it. Ticks live in the rows until
 * SaveChecks copies them into the items and writes the settings, so it has to run before a refill
 * that is to keep them and before the items are freed. List events arrive in OnEvent, which
 * recomputes the buttons from the rows.
 */
#include "scantypes/FileTypePage.h"

#include <shellapi.h>

#include <algorithm>

#include "controls/SkinTreeListCtrlGroup.h"
#include "scantypes/AddTypesDialog.h"
#include "wnd/DialogTemplate.h"
#include "shell/UIImageLists.h"

namespace {

const DLGTEMPLATE* ChildFrame() {
    // Static, because the pointer handed to the base constructor has to stay valid after this
    // function returns.
    static wnd::DialogTemplate frame(WS_CHILD | WS_CLIPCHILDREN, 0, 100, 100);
    return frame.Get();
}

const wchar_t* const kScanButtons = L"BtnFileTypeScan,BtnFileTypeNext";

bool SameText(const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// The row a list item shows (its data), or -1.
int RowIndexAt(const controls::CSkinTreeListCtrlGroup& list, int item) {
    if (item < 0 || item >= list.GetItemCount()) return -1;
    LVITEMW info = {};
    info.mask = LVIF_PARAM;
    info.iItem = item;
    // The number is checked against the rows here because callers index GetRows() with the result
    // and test only for a negative value.
    if (!list.GetItem(info) || info.lParam < 0 || static_cast<size_t>(info.lParam) >= list.GetRows().size()) return -1;
    return static_cast<int>(info.lParam);
}

// SetupList makes the lists single-selection, so the first selected item is the only one. A null
// list gives -1, so callers may pass m_tree untested and use it once the result is 0 or more.
int SelectedRow(const controls::CSkinTreeListCtrlGroup* list) {
    if (!list || !list->IsWindow()) return -1;
    return RowIndexAt(*list, list->GetNextItem(-1, LVNI_SELECTED));
}

int SystemIconOf(const std::wstring& type) {
    // The shell takes names of a path's length; a longer type from a settings file gets no icon.
    if (type.size() + 2 > MAX_PATH) return 0;
    SHFILEINFOW info = {};
    // The limit above counts the added asterisk and the closing null: a type of 258 characters
    // comes to exactly 260 and still passes.
    std::wstring name = L"*" + type;
    // SHGFI_USEFILEATTRIBUTES makes the shell go by the extension alone, so a name such as "*.jpg"
    // needs no file on disk. The index it yields is a position in the system image list, which is
    // why SetupList has to attach that list; a failure gives index 0.
    if (!::SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                          SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
        return 0;
    return info.iIcon;
}

}  // namespace

// ExecuteCommand tries these names first; a name that is not handled here goes on to the base
// class.
const nsSkin::CommandTableEntry<CFileTypePage> CFileTypePage::CommandTable[] = {
    {L"BtnScanAll", 0, &CFileTypePage::OnScanAll, 0},
    {L"BtnAddFileType", 0, &CFileTypePage::OnAddFileType, 0},
    {L"BtnRemoveFileType", 0, &CFileTypePage::OnRemoveFileType, 0},
};
const size_t CFileTypePage::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CFileTypePage::CFileTypePage(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : ChildFrame(), nullptr, 0) {
    SetSkinName(L"FileTypeDialog");
}

CFileTypePage::~CFileTypePage() { FreeAll(); }

// Runs on WM_DESTROY and again from the destructor, so the second call meets vectors that were
// already freed. Rows still on screen keep their userData pointers, so none of them may be
// followed afterwards.
void CFileTypePage::FreeAll() {
    CFileTypeSetting::FreeClasses(&m_classes);
    CFileTypeSetting::FreeClasses(&m_rawClasses);
}

int CFileTypePage::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CFileTypePage>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

// ---- set-up

void CFileTypePage::SetupList(controls::CSkinTreeListCtrlGroup* list) {
    if (!list || !list->IsWindow()) return;
    // The system's icons are shared by every list: destroying a list must not destroy them.
    list->ModifyStyle(0, LVS_SINGLESEL | LVS_SHAREIMAGELISTS);
    if (SystemIconList) list->SetImageList(SystemIconList, LVSIL_SMALL);
    // Connected before the first fill; m_filling keeps OnEvent quiet while the rows are being
    // added.
    list->SetEventSink(this);
}

BOOL CFileTypePage::OnInitDialog() {
    Base::OnInitDialog();
    m_tabOrder = {L"BtnFileTypeBack", L"BtnFileTypeScan"};
    for (IStrelAppModuleView* view : EmbeddedViews()) {
        // A view is taken by its skin name, and the first one of the right class wins. A cast that
        // fails leaves the pointer null, so a later view of the same name can still fill it, and
        // every use of the three pointers has to allow for null.
        wchar_t name[128] = {};
        if (!view || FAILED(view->GetName(name, 128))) continue;
        if (!m_rawList && nsSkin::SameSkinName(name, L"FileTypeList"))
            m_rawList = dynamic_cast<controls::CSkinTreeListCtrlGroup*>(view);
        else if (!m_tree && nsSkin::SameSkinName(name, L"FileTypeTree"))
            m_tree = dynamic_cast<controls::CSkinTreeListCtrlGroup*>(view);
        else if (!m_addDialog && nsSkin::SameSkinName(name, L"AddTypesDialog"))
            m_addDialog = dynamic_cast<CAddTypesDialog*>(view);
    }
    if (m_rawList) {
        SetupList(m_rawList);
        // The result is kept because SaveClasses refuses to write a family that did not load.
        m_rawClassesLoaded = CFileTypeSetting(CFileTypeSetting::RawTypes).Load(&m_rawClasses);
        FillList(m_rawList, m_rawClasses);
    }
    if (m_tree) {
        SetupList(m_tree);
        m_classesLoaded = CFileTypeSetting(CFileTypeSetting::FileTypes).Load(&m_classes);
        FillList(m_tree, m_classes);
    }
    if (m_addDialog) m_addDialog->SetOwnerWindow(this);
    UpdateScanAll();
    if (m_executor) {
        // Nothing is selected yet, and adding needs a selected class row while removing needs a
        // selected item row.
        m_executor->SetItemEnabled(L"BtnAddFileType", 0, 0);
        m_executor->SetItemEnabled(L"BtnRemoveFileType", 0, 0);
        UpdateItems(L"BtnAddFileType,BtnRemoveFileType");
    }
    // Comes last because it shows one list, hides the other and sets the scan buttons from the
    // rows filled above. It also puts into effect a raw mode chosen before the window existed.
    ApplyMode();
    return TRUE;
}

// ---- the lists

void CFileTypePage::FillList(controls::CSkinTreeListCtrlGroup* list, const std::vector<FileTypeClass*>& classes) {
    if (!list || !list->IsWindow()) return;
    // The rows' own check notices change nothing the callers do not update once afterwards.
    m_filling = true;
    for (const FileTypeClass* c : classes) {
        if (!c) continue;
        // An empty translation falls back to the stored text. Only the shown text is translated:
        // c->Name stays the key that GetClassTypes compares.
        std::wstring shown = TranslateText(c->Name, nullptr);
        // Level 0 marks a class row and level 1 an item row. A class row gets no icon and no
        // userData, and the missing userData is how SaveChecks and OnAddFileType tell it from an
        // item.
        int classRow = list->AddRow((shown.empty() ? c->Name : shown).c_str(), -1, 0, -1);
        if (classRow < 0) continue;
        bool anyChosen = false;
        for (FileTypeItem* item : c->Items) {
            if (!item) continue;
            // Row checks are 1 for unticked and 2 for ticked, so an item with Unchecked set to 1
            // gets 1 and one with 0 gets 2.
            int row = list->AddRow(item->Type.c_str(), SystemIconOf(item->Type), 1, item->Unchecked ? 1 : 2);
            if (row < 0) continue;
            std::wstring description = TranslateText(item->Description, nullptr);
            list->SetRowText(row, 1, (description.empty() ? item->Description : description).c_str());
            // The row only borrows the item, which belongs to its class. Deleting an item
            // therefore calls for a refill before anything reads the rows' userData again.
            list->SetRowData(row, item);
            anyChosen = anyChosen || !item->Unchecked;
        }
        // A class opens expanded when at least one of its items is ticked: Unchecked values of 1,
        // 1, 0 expand it, 1, 1, 1 leave it as added. Rows and list items are numbered separately,
        // hence the lookup from row to item.
        if (anyChosen) {
            int at = list->FindItemByData(classRow);
            if (at >= 0) list->ExpandItem(at);
        }
    }
    m_filling = false;
}

// Rebuilds the rows from the items, so ticks not yet copied back by SaveChecks are replaced by the
// stored ones. Redrawing is off in between to avoid flicker, and Invalidate then paints what was
// held back.
void CFileTypePage::RefillList(controls::CSkinTreeListCtrlGroup* list, const std::vector<FileTypeClass*>& classes) {
    if (!list || !list->IsWindow()) return;
    list->SendMessage(WM_SETREDRAW, FALSE);
    list->DeleteAllRows();
    FillList(list, classes);
    list->SendMessage(WM_SETREDRAW, TRUE);
    list->Invalidate();
}

// Copies the ticks from the rows into the items and writes the family's settings. Any check value
// other than 2 is stored as unticked. The items must still be alive, since the rows point straight
// at them.
void CFileTypePage::SaveChecks(controls::CSkinTreeListCtrlGroup* list) {
    if (!list) return;
    for (const controls::TreeListRow& row : list->GetRows())
        if (FileTypeItem* item = static_cast<FileTypeItem*>(row.userData)) item->Unchecked = row.check == 2 ? 0 : 1;
    SaveClasses(list == m_rawList ? CFileTypeSetting::RawTypes : CFileTypeSetting::FileTypes);
}

bool CFileTypePage::SaveClasses(CFileTypeSetting::Family family) {
    bool raw = family == CFileTypeSetting::RawTypes;
    if (!(raw ? m_rawClassesLoaded : m_classesLoaded)) return false;
    return CFileTypeSetting(family).Save(raw ? m_rawClasses : m_classes);
}

// ---- buttons

void CFileTypePage::UpdateScanButtons() {
    if (!m_executor) return;
    bool any = false;
    if (controls::CSkinTreeListCtrlGroup* list = ActiveList())
        for (const controls::TreeListRow& row : list->GetRows()) any = any || row.check == 2;
    // Scanning and going on both need at least one ticked row in the shown list; the hidden list
    // has no say.
    m_executor->SetItemEnabled(L"BtnFileTypeScan", any ? 1 : 0, 0);
    m_executor->SetItemEnabled(L"BtnFileTypeNext", any ? 1 : 0, 0);
    UpdateItems(kScanButtons);
}

void CFileTypePage::UpdateScanAll() {
    if (!m_executor) return;
    bool anyUnchecked = false;
    if (controls::CSkinTreeListCtrlGroup* list = ActiveList())
        for (const controls::TreeListRow& row : list->GetRows()) anyUnchecked = anyUnchecked || row.check == 1;
    // One row with check 1 is enough to clear the button. A list without such a row, an empty one
    // included, shows it as checked, and GetCheckedTypes then reports that every type is wanted.
    SetScanAllState(anyUnchecked ? kUnchecked : kChecked);
}

void CFileTypePage::UpdateAddButton() {
    if (!m_executor) return;
    int row = SelectedRow(m_tree);
    // A row of 0 or more proves that m_tree is set, because SelectedRow gives -1 for null. Adding
    // wants a class row and removing an item row, so the two buttons are not enabled for the same
    // selection.
    bool classRow = row >= 0 && m_tree->GetRows()[static_cast<size_t>(row)].level == 0;
    m_executor->SetItemEnabled(L"BtnAddFileType", classRow ? 1 : 0, 0);
    UpdateItems(L"BtnAddFileType");
}

void CFileTypePage::UpdateRemoveButton() {
    if (!m_executor) return;
    int row = SelectedRow(m_tree);
    bool itemRow = row >= 0 && m_tree->GetRows()[static_cast<size_t>(row)].level > 0;
    m_executor->SetItemEnabled(L"BtnRemoveFileType", itemRow ? 1 : 0, 0);
    UpdateItems(L"BtnRemoveFileType");
}

void CFileTypePage::SetScanAllState(int state) {
    if (!m_executor) return;
    m_executor->SetItemState(L"BtnScanAll", state, 0);
    UpdateItems(L"BtnScanAll");
}

// ---- modes

void CFileTypePage::SetRawMode(int raw) {
    // Any nonzero value becomes 1 first, so that 2 after 1 counts as no change.
    raw = raw ? 1 : 0;
    if (raw == m_rawMode) return;
    m_rawMode = raw;
    ApplyMode();
}

void CFileTypePage::ApplyMode() {
    if (m_tree) m_tree->ShowView(m_rawMode ? SW_HIDE : SW_SHOW);
    if (m_rawList) m_rawList->ShowView(m_rawMode ? SW_SHOW : SW_HIDE);
    ShowControl(L"BtnAddFileType", m_rawMode ? FALSE : TRUE);
    ShowControl(L"BtnRemoveFileType", m_rawMode ? FALSE : TRUE);
    // Both updates read ActiveList, so a change of list makes the old button states wrong until
    // they are recomputed here.
    UpdateScanAll();
    UpdateScanButtons();
}

// ---- what the wizard and the results browser ask

int CFileTypePage::GetCheckedTypes(std::vector<std::wstring>* types) {
    if (m_executor && m_executor->GetItemValue(L"BtnScanAll", 0) == kChecked) return kChecked;
    controls::CSkinTreeListCtrlGroup* list = ActiveList();
    if (!list) return 0;
    // Class rows are skipped by level, so the caller gets types only, as stored in column 0, which
    // FillList leaves untranslated.
    for (const controls::TreeListRow& row : list->GetRows())
        if (row.level > 0 && row.check == 2 && !row.texts.empty() && types) types->push_back(row.texts[0]);
    return static_cast<int>(list->GetRows().size());
}

void CFileTypePage::GetClassTypes(const std::wstring& className, std::vector<std::wstring>* types) {
    if (!types) return;
    for (const FileTypeClass* c : m_classes) {
        // Compares the stored name, not the translation shown in the tree, so the result does not
        // depend on the language.
        if (!c || !SameText(c->Name, className)) continue;
        for (const FileTypeItem* item : c->Items)
            if (item) types->push_back(item->Type);
        return;
    }
}

void CFileTypePage::GetAllTypes(std::vector<std::wstring>* types) {
    if (!types) return;
    if (m_tree)
        for (const controls::TreeListRow& row : m_tree->GetRows())
            if (row.level > 0 && !row.texts.empty()) types->push_back(row.texts[0]);
    // Only raw types are tested against what the vector already holds, and with exact letter case.
    // Tree rows .jpg and .png followed by raw rows .jpg and .cr2 give .jpg, .png, .cr2, while a
    // raw .JPG would be added beside .jpg.
    if (m_rawList)
        for (const controls::TreeListRow& row : m_rawList->GetRows())
            if (row.level > 0 && !row.texts.empty() &&
                std::find(types->begin(), types->end(), row.texts[0]) == types->end())
                types->push_back(row.texts[0]);
}

void CFileTypePage::GetTypeImageMap(std::map<std::wstring, int>* images) {
    if (!images) return;
    for (const FileTypeClass* c : m_classes)
        if (c)
            for (const FileTypeItem* item : c->Items)
                if (item) (*images)[item->Type] = item->Image;
}

// ---- commands

void CFileTypePage::OnScanAll(const std::wstring&) {
    controls::CSkinTreeListCtrlGroup* list = ActiveList();
    if (!list || !m_executor) return;
    // Read before the rows change, since a CheckChanged event reaching OnEvent rewrites this very
    // state. The new state is set at the end as the opposite of the value read here.
    bool wasChecked = m_executor->GetItemValue(L"BtnScanAll", 0) == kChecked;
    list->SendMessage(WM_SETREDRAW, FALSE);
    list->CheckAll(wasChecked ? FALSE : TRUE);
    list->SendMessage(WM_SETREDRAW, TRUE);
    list->Invalidate();
    SetScanAllState(wasChecked ? kUnchecked : kChecked);
    UpdateScanButtons();
}

void CFileTypePage::Search(const std::wstring& text) {
    if (text.empty()) return;
    controls::CSkinTreeListCtrlGroup* list = ActiveList();
    if (!list || !list->IsWindow()) return;
    // Item -1 addresses all items, so the old match is deselected even when the new text finds
    // nothing. The add and remove buttons are then set for an empty selection.
    list->SetItemState(-1, 0, LVIS_SELECTED);
    if (!m_rawMode) {
        UpdateAddButton();
        UpdateRemoveButton();
    }
    // Types carry a leading dot, so "jpg" and ".jpg" both look for ".jpg". Class names are
    // compared with the text as typed.
    const std::wstring wanted = text[0] == L'.' ? text : L"." + text;
    auto select = [&](int rowIndex) {
        int item = list->FindItemByData(rowIndex);
        if (item < 0) return;
        list->SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list->EnsureVisible(item, FALSE);
    };
    // Expanding has to come before selecting, because a row inside a collapsed class has no list
    // item to select.
    auto expand = [&](int rowIndex) {
        if (!list->GetRows()[static_cast<size_t>(rowIndex)].collapsed) return;
        int item = list->FindItemByData(rowIndex);
        if (item >= 0) list->ExpandItem(item);
    };
    const size_t count = list->GetRows().size();
    // Goes through all rows without stopping at a hit. Each match has its class expanded, and in
    // these single-selection lists the last match keeps the selection. Item numbers are looked up
    // again for every call, as an expansion shifts the items below it.
    for (size_t r = 0; r < count; ++r) {
        const controls::TreeListRow& row = list->GetRows()[r];
        if (row.texts.empty() || row.texts[0].empty()) continue;
        if (row.level == 0 && SameText(row.texts[0], text)) {
            expand(static_cast<int>(r));
            select(static_cast<int>(r));
        } else if (row.parent >= 0 && SameText(row.texts[0], wanted)) {
            expand(row.parent);
            select(static_cast<int>(r));
        }
    }
}

void CFileTypePage::OnAddFileType(const std::wstring&) {
    if (!m_addDialog || !m_tree) return;
    int selected = SelectedRow(m_tree);
    const std::vector<controls::TreeListRow>& rows = m_tree->GetRows();
    if (selected < 0 || rows[static_cast<size_t>(selected)].level != 0) return;
    // The class is known by its first item: an empty class row has nothing to go by.
    size_t next = static_cast<size_t>(selected) + 1;
    if (next >= rows.size() || !rows[next].userData) return;
    FileTypeItem* first = static_cast<FileTypeItem*>(rows[next].userData);
    FileTypeClass* owner = nullptr;
    // The rows hold no pointer to their class, so the owner is found by searching the classes for
    // the item of the row below.
    for (FileTypeClass* c : m_classes)
        if (c && std::find(c->Items.begin(), c->Items.end(), first) != c->Items.end()) owner = c;
    if (!owner) return;

    m_addDialog->SetOwnerWindow(this);
    if (m_addDialog->DoModal() != IDOK) return;
    const std::wstring text = m_addDialog->EnteredText();
    // Nothing but the dot (or nothing at all) names no type.
    if (text.empty() || text == L".") return;
    // A type that is already in the tree, letter case aside, is shown to the user instead of being
    // added twice.
    for (const controls::TreeListRow& row : m_tree->GetRows())
        if (!row.texts.empty() && SameText(row.texts[0], text)) {
            Search(text);
            return;
        }

    FileTypeItem* item = new FileTypeItem();
    item->Type = text;
    // From here the class owns the item; OnRemoveFileType or FreeAll deletes it.
    owner->Items.push_back(item);
    // Has to come before the rows are deleted: FillList ticks the new rows from the items, so
    // ticks made since the last save would be lost. The new item has no row yet, keeps its default
    // tick and is written along with the others.
    SaveChecks(m_tree);
    m_tree->SendMessage(WM_SETREDRAW, FALSE);
    m_tree->DeleteAllRows();
    FillList(m_tree, m_classes);
    // Runs while redrawing is still off, so the rebuilt tree first appears with the new type
    // already selected.
    Search(text);
    m_tree->SendMessage(WM_SETREDRAW, TRUE);
    m_tree->Invalidate();
    UpdateScanButtons();
    UpdateScanAll();
    UpdateAddButton();
    UpdateRemoveButton();
}

void CFileTypePage::OnRemoveFileType(const std::wstring&) {
    if (!m_addDialog || !m_tree) return;
    int selected = SelectedRow(m_tree);
    if (selected < 0) return;
    const controls::TreeListRow& row = m_tree->GetRows()[static_cast<size_t>(selected)];
    FileTypeItem* item = static_cast<FileTypeItem*>(row.userData);
    if (row.level == 0 || !item) return;
    for (FileTypeClass* c : m_classes) {
        if (!c) continue;
        auto at = std::find(c->Items.begin(), c->Items.end(), item);
        if (at == c->Items.end()) continue;
        // The row still points at the deleted item until RefillList replaces it. SaveClasses reads
        // only the classes and may run in between; SaveChecks would follow the dead pointer.
        c->Items.erase(at);
        delete item;
        break;
    }
    SaveClasses(CFileTypeSetting::FileTypes);
    RefillList(m_tree, m_classes);
    UpdateScanButtons();
    UpdateScanAll();
    UpdateAddButton();
    UpdateRemoveButton();
}

// ---- events, keys, typing

HRESULT CFileTypePage::OnEvent(StrelEvent event) {
    if (m_filling) return 1;
    switch (event.code) {
    case StrelEvent::RightButton: {
        controls::CSkinTreeListCtrlGroup* list = ActiveList();
        if (list && list->IsWindow()) {
            LVHITTESTINFO hit = {};
            hit.pt = POINT{static_cast<LONG>(event.a), static_cast<LONG>(event.b)};
            int item = static_cast<int>(list->SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            // Only a click on the check box can have changed a tick, so the scan buttons are left
            // alone for a hit elsewhere.
            if (item >= 0 && (hit.flags & LVHT_ONITEMSTATEICON)) {
                UpdateScanButtons();
                UpdateScanAll();
            }
        }
        // Adding and removing concern the tree alone, and ApplyMode hides both buttons in raw
        // mode.
        if (!m_rawMode) {
            UpdateAddButton();
            UpdateRemoveButton();
        }
        break;
    }
    case StrelEvent::DoubleClick:
    case StrelEvent::Click:
        if (!m_rawMode) {
            UpdateAddButton();
            UpdateRemoveButton();
        }
        break;
    case StrelEvent::CheckChanged:
        UpdateScanAll();
        UpdateScanButtons();
        break;
    default:
        break;
    }
    return 1;
}

void CFileTypePage::OnEditChanged(const std::wstring& name, const std::wstring& text) {
    if (nsSkin::SameSkinName(name, L"EditSearchType")) {
        m_searchText = text;
        Search(text);
        return;
    }
    Base::OnEditChanged(name, text);
}

BOOL CFileTypePage::PreTranslateMessage(MSG* msg) {
    if (msg && msg->wParam == VK_RETURN && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) {
        nsSkin::CSkinEdit* edit = FindSkinEdit(L"EditSearchType");
        HWND focus = ::GetFocus();
        // The focus may sit on the edit itself or on a child window inside it.
        bool inSearch = edit && edit->IsWindow() && focus && (focus == edit->m_hWnd || ::IsChild(edit->m_hWnd, focus));
        if (msg->message == WM_KEYDOWN && inSearch) {
            m_searchText = edit->GetWindowText();
            Search(m_searchText);
            if (!m_rawMode) {
                UpdateAddButton();
                UpdateRemoveButton();
            }
            // Remembers that this key press was used up here, so its release is swallowed even if
            // the focus leaves the edit in between.
            m_searchEnterDown = true;
            return TRUE;
        }
        // The release of the Enter that searched must not press the focused wizard button.
        if (msg->message == WM_KEYUP && (inSearch || m_searchEnterDown)) {
            m_searchEnterDown = false;
            return TRUE;
        }
    }
    return Base::PreTranslateMessage(msg);
}

void CFileTypePage::ApplyLayout(const std::wstring& section) {
    if (m_tree) {
        // The refill fetches the translated names anew but takes the ticks from the items, so the
        // current ticks have to be stored first. Before OnInitDialog both pointers are null and
        // only the base call and nothing else happens.
        SaveChecks(m_tree);
        RefillList(m_tree, m_classes);
    }
    if (m_rawList) {
        SaveChecks(m_rawList);
        RefillList(m_rawList, m_rawClasses);
    }
    Base::ApplyLayout(section);
    if (m_tree || m_rawList) {
        UpdateScanAll();
        UpdateScanButtons();
    }
}

LRESULT CFileTypePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        // The saves follow userData into the items and therefore have to precede FreeAll. Each
        // list is saved, not just the shown one.
        if (m_tree) SaveChecks(m_tree);
        if (m_rawList) SaveChecks(m_rawList);
        // Reflects the list shown at the end, because the button follows ActiveList.
        bool all = m_executor && m_executor->GetItemValue(L"BtnScanAll", 0) == kChecked;
        FreeAll();
        if (m_settings) m_settings->SetInt(L"FileType", L"CheckAll", all ? 1 : 0, 1, 0);
        // The lists go with the page's embedded views; nothing may reach them after this.
        if (m_tree) m_tree->SetEventSink(nullptr);
        if (m_rawList) m_rawList->SetEventSink(nullptr);
        LRESULT result = Base::WindowProc(message, wParam, lParam);
        m_tree = nullptr;
        m_rawList = nullptr;
        m_addDialog = nullptr;
        return result;
    }
    return Base::WindowProc(message, wParam, lParam);
}
