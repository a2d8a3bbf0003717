#pragma once
// The settings dialog: whether scans look at all files or only at deleted ones,
// which file systems the deep scan rebuilds, and the language of the user
// interface. Nothing is written until "BtnSettingOK".

#include <windows.h>

#include <map>
#include <string>

#include "framework/OutsideServices.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"

namespace scanoptions {

// Section "Dovrane"; on-off integers are 2 (on) and 1 (off), anything else on.
extern const wchar_t* const kKeyScanAllFile;
struct FileSystemOption {
    const wchar_t* key;     // the settings key
    const wchar_t* button;  // the settings dialog's button
};
extern const FileSystemOption kFileSystems[8];

// Stored values.
enum { kOn = 2, kOff = 1 };

// The scan scope as the scan reads it: deleted files only (the engine's
// free-space-only flag) when "ScanAllFile" is neither 0 nor 1; all files for 1,
// 0, a missing key and without a settings service. "BtnScanDeleteFile" stores 2,
// "BtnScanAllFile" 1.
bool DeletedFilesOnly(ISettingsService* settings);
// A file system is rebuilt unless its key holds 1 (a missing key: on); on
// without a settings service.
bool FileSystemOn(ISettingsService* settings, const wchar_t* key);

}  // namespace scanoptions

namespace settingdlg {

// Writes `language` into the install folder's language files: "LCID" of
// [LanguageInfo] into every regular file named "*.cfg", and the language
// service's file of the language as "LanguageFile" of [Common] into
// "Ombrisel.ini" when that file exists. An empty folder writes nothing.
void WriteLanguageFiles(const std::wstring& installFolder, LANGID language, ILanguageService* service);
// The switch to `language` as a confirmed choice makes it: the language
// service, then the files of "InstallDirectory". False without a settings service
// (the files are then left alone); the language service is set before.
bool SwitchLanguage(ISettingsService* settings, ILanguageService* language, LANGID id);

}  // namespace settingdlg

class CSettingDlg : public nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>,
                    public nsSkin::CInternalCmdT<CSettingDlg> {
public:
    using Base = nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>;
    // Two-state button states.
    enum { kChecked = 5, kUnchecked = 4 };

    // Made on the dialog frame of `dialogTemplate` (a popup frame of its own when null).
    explicit CSettingDlg(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CSettingDlg() override;

    static const nsSkin::CommandTableEntry<CSettingDlg> CommandTable[];
    static const size_t CommandTableSize;

    // The window the dialog is centred on and disables while it runs.
    void SetOwnerWindow(wnd::CWnd* owner) { m_parent = owner; }
    // 1 once a language was confirmed in this run (also the same one again).
    int LanguageChanged() const { return m_languageChanged; }
    const std::map<LANGID, int>& LanguagePositions() const { return m_languagePositions; }
    const std::map<LANGID, std::wstring>& LanguageNames() const { return m_languageNames; }

    BOOL OnInitDialog() override;
    int ExecuteCommand(const std::wstring& name) override;
    void OnComboSelChanged(const std::wstring& name, int selection, const std::wstring& text) override;

    void OnOK(const std::wstring& name);
    void OnCancel(const std::wstring& name);
    void OnScanScope(const std::wstring& name);
    void OnToggle(const std::wstring& name);

    void FillLanguages();
    void LoadScanOptions();
    void SaveScanOptions();
    // 1 when a language was chosen and set.
    int SaveLanguage();

private:
    int State(const wchar_t* name) const;
    void SetState(const wchar_t* name, int state);

    HICON m_icon = nullptr;
    nsSkin::CSkinComboBox* m_languageBox = nullptr;
    int m_languageChanged = 0;
    std::map<LANGID, int> m_languagePositions;
    std::map<LANGID, std::wstring> m_languageNames;
    LANGID m_currentLanguage = 0;
};
