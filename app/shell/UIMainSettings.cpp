// The settings command of the main module.
#include "SettingDlg.h"
#include "UIMain.h"

CSettingDlg* CUIMain::SettingDialog() const { return ViewAs<CSettingDlg>(SettingDlg); }

int CUIMain::OnSetting(LPCWSTR, int, CommandArgs*) {
    CSettingDlg* dialog = SettingDialog();
    if (!dialog) return E_FAIL;
    if (BusyGuard()) return 0;
    // Already running: the one dialog object has one window.
    if (dialog->IsWindow()) return 1;
    dialog->DoModal();
    if (dialog->LanguageChanged() && m_mainDlg.IsWindow()) m_mainDlg.ApplyLayout(L"MainDlg");
    return 0;
}
