/*
 * Builds the two start pages and connects each one to the tile list embedded in it. During
 * initialisation a page runs the base setup, builds its tiles from a fixed table, looks the list
 * up by skin name and class, and passes the tiles on. If the lookup finds nothing, the page still
 * opens and its list pointer stays null. Commands go to the page's own table first and then to the
 * base class.
 */
#include "scantypes/ScanTypePages.h"

#include <commctrl.h>

#include "wnd/DialogTemplate.h"

namespace {

const DLGTEMPLATE* PageFrame() {
    // Static because callers keep only the pointer from Get(); both pages share this frame when
    // they are constructed without a template.
    static wnd::DialogTemplate frame(WS_CHILD | WS_CLIPCHILDREN, 0, 100, 100);
    return frame.Get();
}

struct TileRow {
    int kind;
    const wchar_t* name;
    const wchar_t* tip;
    const wchar_t* picture;
};

// Tiles keep the order of the rows, and disabled stays 0. Only the bare picture file name is
// turned into a full path here; name and tip remain untranslated keys.
std::vector<ScanTypeItem> MakeTiles(const TileRow* rows, size_t count) {
    std::vector<ScanTypeItem> tiles;
    for (size_t i = 0; i < count; ++i) {
        ScanTypeItem item;
        item.kind = rows[i].kind;
        item.name = rows[i].name;
        item.tip = rows[i].tip;
        item.picturePath = CScanTileList::DefaultSkinPicture(rows[i].picture);
        tiles.push_back(item);
    }
    return tiles;
}

// The embedded view of that name and class, or null.
template <class List>
List* FindList(const nsSkin::CSkinDialogEx& page, const wchar_t* name) {
    for (IStrelAppModuleView* view : page.EmbeddedViews()) {
        wchar_t viewName[128] = {};
        if (!view || FAILED(view->GetName(viewName, 128)) || !nsSkin::SameSkinName(viewName, name)) continue;
        // A view with the right name but another class does not end the search; the loop goes on
        // to the next view.
        if (List* list = dynamic_cast<List*>(view)) return list;
    }
    return nullptr;
}

}  // namespace

// ---- the scan-type page

const nsSkin::CommandTableEntry<CScanTypePage> CScanTypePage::CommandTable[] = {
    {L"BtnAddTypesOk", 0, nullptr, 0},
};
const size_t CScanTypePage::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CScanTypePage::CScanTypePage(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : PageFrame(), nullptr, 0) {
    SetSkinName(L"ScanTypeDialog");
}

std::vector<ScanTypeItem> CScanTypePage::BuildTiles() {
    // The kind is what a click sends to the main module, so a row may move to change the display
    // order but must keep its number.
    static const TileRow rows[] = {
        {0, L"UndeleteRecovery", L"BtnUndeleteRecoveryTip", L"remove-resume.png"},
        {1, L"FormatRecovery", L"BtnFormatRecoveryTip", L"format-recovery.png"},
        {2, L"RawRecovery", L"BtnRawRecoveryTip", L"raw-data-recovery.png"},
        {3, L"ContinueRecovery", L"BtnContinueRecoveryTip", L"continue-recover.png"},
    };
    return MakeTiles(rows, sizeof rows / sizeof rows[0]);
}

BOOL CScanTypePage::OnInitDialog() {
    Base::OnInitDialog();
    m_tiles = BuildTiles();
    // The search sees only views that already exist, so it must follow the base initialisation.
    m_list = FindList<CStdScanTypeList>(*this, L"StdScanTypeList");
    if (m_list) m_list->SetItems(m_tiles);
    // With a maximum width set, the tooltip control wraps longer tips over several lines, here at
    // 200 pixels.
    if (ToolTip().m_hWnd) ToolTip().SendMessage(TTM_SETMAXTIPWIDTH, 0, 200);
    return TRUE;
}

int CScanTypePage::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CScanTypePage>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

// Without a list, which includes the time before OnInitDialog, the base class's tab order handles
// the key.
int CScanTypePage::FocusNextTab() { return m_list ? m_list->FocusNextTile() : Base::FocusNextTab(); }

int CScanTypePage::PressTab() { return m_list ? m_list->PressTile() : Base::PressTab(); }

// ---- the simple-scan page

const nsSkin::CommandTableEntry<CSimpleScanPage> CSimpleScanPage::CommandTable[] = {
    {L"BtnImage1", 0, nullptr, 0},
};
const size_t CSimpleScanPage::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CSimpleScanPage::CSimpleScanPage(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : PageFrame(), nullptr, 1) {
    SetSkinName(L"SimpleScanDialog");
}

std::vector<ScanTypeItem> CSimpleScanPage::BuildTiles() {
    static const TileRow rows[] = {
        {0, L"Photo", L"Recovery of all specified disk partition image file.", L"photo.png"},
        {1, L"Music", L"Recovery of all specified disk partition music file.", L"mp3.png"},
        {2, L"Video", L"Recovery of all specified disk partition video file.", L"video.png"},
        {3, L"Email", L"Recovery of all specified disk partition email file.", L"email.png"},
        {4, L"Document", L"Recovery of all specified disk partition document file.", L"document.png"},
        {5, L"Removable Disk", L"Recovery Removable disk all the files.", L"removable-disk.png"},
    };
    return MakeTiles(rows, sizeof rows / sizeof rows[0]);
}

BOOL CSimpleScanPage::CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) {
    if (!Base::CreateChild(rect, parent, parameter, templateId)) return FALSE;
    // Applied after creation so that the page ends up at exactly the caller's rectangle, whatever
    // size the base left it.
    MoveWindow(rect, TRUE);
    return TRUE;
}

BOOL CSimpleScanPage::OnInitDialog() {
    Base::OnInitDialog();
    m_tiles = BuildTiles();
    // Same order as on the scan-type page: base first, then the lookup, with null tolerated.
    m_list = FindList<CSimpleScanList>(*this, L"SimpleScanList");
    if (m_list) m_list->SetItems(m_tiles);
    return TRUE;
}

int CSimpleScanPage::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CSimpleScanPage>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}
