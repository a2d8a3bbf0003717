/*
 * Runs the settings dialog, where the user picks the language, the scan scope and the file systems
 * to look for, and carries a language change through to the files on disk. OnInitDialog fills the
 * controls from the services. While the dialog is open, clicks change only the item states held by
 * the executor, which State and SetState read and write. OnOK turns those states into stored
 * settings, and OnCancel leaves the settings as they were. SwitchLanguage stands apart from the
 * dialog because the main window's language commands use it too.
 */
#include "SettingDlg.h"

#include <cwchar>

#include "UIMain.h"
#include "AppHelpers.h"
#include "model/Utilities.h"
#include "model/UITextConstants.h"
#include "skin/SkinComboBox.h"
#include "wnd/DialogTemplate.h"
#include "model/ScanJob.h"

namespace scanoptions {

const wchar_t* const kKeyScanAllFile = L"ScanAllFile";

// Each row pairs a settings key with its button, and loading and saving both walk this table. A
// new row also needs a larger array bound and an entry in CommandTable, or its button would not
// toggle.
const FileSystemOption kFileSystems[8] = {
    {L"FAT12", L"BtnFAT12"},   {L"FAT16", L"BtnFAT16"},     {L"FAT32", L"BtnFAT32"}, {L"nexFAT", L"BtnexFAT"},
    {L"NTFS", L"BtnNTFS"},     {L"HFSPLUS", L"BtnHFSPLUS"}, {L"EXTX", L"BtnEXTX"},   {L"ISO9660", L"BtnISO9660"},
};

bool DeletedFilesOnly(ISettingsService* settings) { return scanjob::FreeSpaceOnlyFromSettings(settings) != 0; }

// Only a stored 1 reads as off; any other value, and a null service or key, reads as on.
bool FileSystemOn(ISettingsService* settings, const wchar_t* key) {
    if (!settings || !key) return true;
    return settings->GetInt(ui_text::kSectionDovrane, key, 0, 1, 0) != 1;
}

}  // namespace scanoptions

namespace settingdlg {

namespace {

// The text must be longer than the suffix, so a file named just ".cfg" does not match.
bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix) {
    size_t length = wcslen(suffix);
    return text.size() > length && _wcsicmp(text.c_str() + text.size() - length, suffix) == 0;
}

bool IsRegularFile(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Writes the language id into every .cfg file directly in the folder, and the language file's name
// into Ombrisel.ini. The id is written in decimal: 1033 becomes the text "1033".
void WriteLanguageFiles(const std::wstring& installFolder, LANGID language, ILanguageService* service) {
    // Relative names would land in the current or the system's folder.
    if (installFolder.empty()) return;
    std::wstring folder = installFolder;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';

    wchar_t number[16] = {};
    swprintf(number, 16, L"%d", static_cast<int>(language));
    // The platform's pattern also matches short names ("x.cfgx"): the long name decides.
    WIN32_FIND_DATAW found = {};
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // In a do-while loop, continue goes to the condition, so the search still moves on to
            // the next file.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (!EndsWithNoCase(found.cFileName, L".cfg")) continue;
            ::WritePrivateProfileStringW(L"LanguageInfo", L"LCID", number, (folder + found.cFileName).c_str());
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }

    const std::wstring ini = folder + L"Ombrisel.ini";
    // The file must already exist, because WritePrivateProfileStringW would otherwise create it.
    if (service && IsRegularFile(ini)) {
        wchar_t file[MAX_PATH + 1] = {};
        service->GetLanguageFile(file, language);
        file[MAX_PATH] = L'\0';
        ::WritePrivateProfileStringW(L"Common", L"LanguageFile", file, ini.c_str());
    }
}

// The service changes language even when there are no settings; false then says that no files were
// written.
bool SwitchLanguage(ISettingsService* settings, ILanguageService* language, LANGID id) {
    if (language) language->SetLanguage(id);
    if (!settings) return false;
    // Starts out empty, so if the service writes no folder WriteLanguageFiles gets an empty name
    // and returns at once.
    wchar_t folder[MAX_PATH + 1] = {};
    settings->GetString(L"InstallDirectory", folder, MAX_PATH, 0);
    folder[MAX_PATH] = L'\0';
    WriteLanguageFiles(folder, id, language);
    return true;
}

}  // namespace settingdlg

namespace {

const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU, 0, 200, 150);
    return frame.Get();
}

const wchar_t* const kLanguageBox = L"CBLanguage";
const wchar_t* const kScanAllFile = L"BtnScanAllFile";
const wchar_t* const kScanDeleteFile = L"BtnScanDeleteFile";

}  // namespace

// Several buttons share a handler, which tells them apart by the name it is given: the two scope
// buttons go to OnScanScope and the eight file systems to OnToggle.
const nsSkin::CommandTableEntry<CSettingDlg> CSettingDlg::CommandTable[] = {
    {L"BtnSettingCancel", 0, &CSettingDlg::OnCancel, 0}, {L"BtnSettingOK", 0, &CSettingDlg::OnOK, 0},
    {L"BtnSettingClose", 0, &CSettingDlg::OnCancel, 0},  {L"BtnScanAllFile", 0, &CSettingDlg::OnScanScope, 0},
    {L"BtnScanDeleteFile", 0, &CSettingDlg::OnScanScope, 0}, {L"BtnFAT12", 0, &CSettingDlg::OnToggle, 0},
    {L"BtnFAT16", 0, &CSettingDlg::OnToggle, 0},         {L"BtnFAT32", 0, &CSettingDlg::OnToggle, 0},
    {L"BtnexFAT", 0, &CSettingDlg::OnToggle, 0},         {L"BtnNTFS", 0, &CSettingDlg::OnToggle, 0},
    {L"BtnHFSPLUS", 0, &CSettingDlg::OnToggle, 0},       {L"BtnEXTX", 0, &CSettingDlg::OnToggle, 0},
    {L"BtnISO9660", 0, &CSettingDlg::OnToggle, 0},
};
const size_t CSettingDlg::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CSettingDlg::CSettingDlg(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : PopupFrame(), nullptr) {
    SetSkinName(L"SettingDlg");
}

CSettingDlg::~CSettingDlg() {
    if (m_icon) ::DestroyIcon(m_icon);
}

BOOL CSettingDlg::OnInitDialog() {
    Base::OnInitDialog();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    if (m_parent && m_parent->IsWindow()) CentreWindowOver(m_hWnd, m_parent->m_hWnd);
    // The dialog object can be run more than once, so an icon from an earlier run is used again.
    if (!m_icon) m_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    if (m_icon) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }

    m_languageNames[1033] = L"English";
    m_languageNames[2052] = L"\x7B80\x4F53\x4E2D\x6587";
    m_languageNames[1031] = L"Deutsch";
    // The literal is split because a hexadecimal escape takes every hex digit that follows: joined
    // up, the final e would become part of the character code.
    m_languageNames[1055] = L"T\x00FCrk\x00E7" L"e";
    // Has to come before FillLanguages, which returns at once without the box.
    m_languageBox = FindSkinComboBox(kLanguageBox);

    FillLanguages();
    LoadScanOptions();
    UpdateItems(L"");
    return TRUE;
}

// Names in CommandTable are handled here and end the command; all others go to the base class.
int CSettingDlg::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CSettingDlg>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

void CSettingDlg::OnComboSelChanged(const std::wstring& name, int selection, const std::wstring& text) {
    // The choice is the box's item state: bringing the controls in line keeps it.
    if (m_executor && selection >= 0) m_executor->SetItemState(name.c_str(), selection, 0);
    Base::OnComboSelChanged(name, selection, text);
}

int CSettingDlg::State(const wchar_t* name) const {
    return m_executor ? static_cast<int>(m_executor->GetItemValue(name, 0)) : -1;
}

void CSettingDlg::SetState(const wchar_t* name, int state) {
    if (!m_executor) return;
    m_executor->SetItemState(name, state, 0);
    // The state is kept even without a window; only bringing the control in line needs one.
    if (IsWindow()) UpdateItems(name);
}

void CSettingDlg::FillLanguages() {
    if (!m_languageBox || !m_language) return;
    m_languageChanged = 0;
    m_languagePositions.clear();
    LANGID languages[ILanguageService::kMaxLanguages] = {};
    // Goes in as the array's capacity and comes back as the number of languages found. It is then
    // held between 0 and that capacity, since it bounds the reads from the array.
    int count = ILanguageService::kMaxLanguages;
    if (FAILED(m_language->EnumLanguages(languages, &count))) count = 0;
    if (count < 0) count = 0;
    if (count > ILanguageService::kMaxLanguages) count = ILanguageService::kMaxLanguages;
    for (int i = 0; i < count; ++i) {
        const LANGID id = languages[i];
        // Indexing the map adds an empty name for an unknown id. The reference then stores the
        // system's name for it, so the lookup is made once per language.
        std::wstring& name = m_languageNames[id];
        if (name.empty()) {
            wchar_t system[512] = {};
            ::GetLocaleInfoW(MAKELCID(id, SORT_DEFAULT), LOCALE_SLANGUAGE, system, 512);
            system[511] = L'\0';
            name = system;
        }
        m_languageBox->AddString(name);
        // Read after the add, so it is the index of the last entry; SaveLanguage uses this map
        // backwards, from position to language.
        m_languagePositions[id] = m_languageBox->GetCount() - 1;
    }
    LANGID current = 0;
    // If the call fails, the language known from before stays the current one.
    if (SUCCEEDED(m_language->GetLanguage(&current, 0))) m_currentLanguage = current;
    // A language the service does not list leaves no choice from an earlier run.
    auto found = m_languagePositions.find(m_currentLanguage);
    SetState(kLanguageBox, found != m_languagePositions.end() ? found->second : -1);
}

void CSettingDlg::LoadScanOptions() {
    if (!m_settings) return;
    // The stored value is what the scan gives the engine: the button shows that.
    const bool deletedOnly = scanoptions::DeletedFilesOnly(m_settings);
    // The two scope buttons are always set as opposites; OnScanScope keeps them so afterwards.
    SetState(kScanAllFile, deletedOnly ? kUnchecked : kChecked);
    SetState(kScanDeleteFile, deletedOnly ? kChecked : kUnchecked);
    for (const scanoptions::FileSystemOption& option : scanoptions::kFileSystems)
        SetState(option.button, scanoptions::FileSystemOn(m_settings, option.key) ? kChecked : kUnchecked);
}

void CSettingDlg::SaveScanOptions() {
    if (!m_settings) return;
    // The value follows the deleted-files button: this key gets kOn when that button is checked
    // and kOff when it is not.
    m_settings->SetInt(ui_text::kSectionDovrane, scanoptions::kKeyScanAllFile,
                       State(kScanDeleteFile) == kChecked ? scanoptions::kOn : scanoptions::kOff, 0, 0);
    for (const scanoptions::FileSystemOption& option : scanoptions::kFileSystems)
        m_settings->SetInt(ui_text::kSectionDovrane, option.key,
                           State(option.button) == kChecked ? scanoptions::kOn : scanoptions::kOff, 0, 0);
}

// Returns 1 only when a listed language was chosen and the switch went through. A position that
// belongs to no language, such as -1 for no choice, changes nothing.
int CSettingDlg::SaveLanguage() {
    if (!m_languageBox || !m_language) return 0;
    // The executor's item state holds the choice; the box itself is asked only when there is no
    // executor.
    int position = m_executor ? State(kLanguageBox) : m_languageBox->GetCurSel();
    LANGID chosen = 0;
    bool known = false;
    for (const auto& entry : m_languagePositions) {
        if (entry.second == position) {
            chosen = entry.first;
            known = true;
            break;
        }
    }
    if (!known) return 0;
    if (!settingdlg::SwitchLanguage(m_settings, m_language, chosen)) return 0;
    m_currentLanguage = chosen;
    m_languageChanged = 1;
    return 1;
}

// The result of SaveLanguage is not needed: with no language chosen the scan options are still
// saved. IDOK is what makes the main window apply its layout again.
void CSettingDlg::OnOK(const std::wstring&) {
    SaveLanguage();
    SaveScanOptions();
    EndDialog(IDOK);
}

// Needs no undoing: the next opening sets the item states from the services again.
void CSettingDlg::OnCancel(const std::wstring&) { EndDialog(IDCANCEL); }

void CSettingDlg::OnScanScope(const std::wstring& name) {
    const bool all = nsSkin::SameSkinName(name, kScanAllFile);
    const wchar_t* clicked = all ? kScanAllFile : kScanDeleteFile;
    const wchar_t* other = all ? kScanDeleteFile : kScanAllFile;
    // A click on the checked button is ignored, so one of the pair stays checked and a click can
    // never clear both.
    if (State(clicked) == kChecked) return;
    SetState(other, kUnchecked);
    SetState(clicked, kChecked);
}

// Anything but kChecked turns into kChecked, so a state that was never set becomes checked on the
// first click.
void CSettingDlg::OnToggle(const std::wstring& name) {
    SetState(name.c_str(), State(name.c_str()) == kChecked ? kUnchecked : kChecked);
}
