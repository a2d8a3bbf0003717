/*
 * Asks for a file extension in a small popup and keeps the answer for the caller. OnInitDialog
 * resets the text to a single dot and puts it in the edit field, the OK command copies the field
 * back, and both commands end the dialog with a result code that tells confirmation from
 * cancelling.
 */
#include "scantypes/AddTypesDialog.h"

#include "AppHelpers.h"
#include "model/Utilities.h"
#include "wnd/DialogTemplate.h"

namespace {

const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU, 0, 160, 60);
    return frame.Get();
}

}  // namespace

const nsSkin::CommandTableEntry<CAddTypesDialog> CAddTypesDialog::CommandTable[] = {
    {L"BtnAddTypesOk", 0, &CAddTypesDialog::OnOk, 0},
    {L"BtnAddTypesCancel", 0, &CAddTypesDialog::OnCancel, 0},
    {L"BtnAddTypesClose", 0, &CAddTypesDialog::OnCancel, 0},
};
const size_t CAddTypesDialog::CommandTableSize = sizeof CommandTable / sizeof CommandTable[0];

CAddTypesDialog::CAddTypesDialog(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : PopupFrame(), nullptr) {
    SetSkinName(L"AddTypesDialog");
}

int CAddTypesDialog::ExecuteCommand(const std::wstring& name) {
    // The dialog's own table is tried first; names it doesn't handle go on to the base.
    if (nsSkin::CInternalCmdT<CAddTypesDialog>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

void CAddTypesDialog::OnOk(const std::wstring&) {
    // The field is read before EndDialog, while its window still exists. Without a live edit
    // window the text stays as it was.
    if (nsSkin::CSkinEdit* edit = FindSkinEdit(L"EditTypes"))
        if (edit->IsWindow()) m_text = edit->GetWindowText();
    EndDialog(IDOK);
}

// Leaves the stored text alone, so after a cancel it is still the dot set at the start.
void CAddTypesDialog::OnCancel(const std::wstring&) { EndDialog(IDCANCEL); }

BOOL CAddTypesDialog::OnInitDialog() {
    Base::OnInitDialog();
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    if (m_parent && m_parent->IsWindow()) CentreWindowOver(m_hWnd, m_parent->m_hWnd);
    if (HICON icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128))) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    // Set at each start, so a reused dialog doesn't show the previous entry.
    m_text = L".";
    if (m_executor) {
        m_executor->SetItemText(L"EditTypes", m_text.c_str(), 0);
        UpdateItems(L"EditTypes");
    }
    if (nsSkin::CSkinEdit* edit = FindSkinEdit(L"EditTypes")) {
        if (edit->IsWindow()) {
            // Written only if the skin item's text has not already reached the edit window.
            if (edit->GetWindowText() != m_text) edit->SetWindowText(m_text.c_str());
            edit->SetFocus();
            // An empty selection at position 1 puts the caret behind the dot, so typing "jpg"
            // gives ".jpg".
            edit->SendMessage(EM_SETSEL, 1, 1);
        }
    }
    // The focus was given here.
    return FALSE;
}
