#pragma once
// The small modal dialog of the file-type page that asks for the extension to add.

#include <string>

#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"

class CAddTypesDialog : public nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>,
                        public nsSkin::CInternalCmdT<CAddTypesDialog> {
public:
    using Base = nsSkin::CSkinDialogInfo<nsSkin::CSkinDialogEx>;

    // Made on the dialog frame of `dialogTemplate` (a popup frame of its own when null).
    explicit CAddTypesDialog(const DLGTEMPLATE* dialogTemplate = nullptr);

    static const nsSkin::CommandTableEntry<CAddTypesDialog> CommandTable[];
    static const size_t CommandTableSize;

    // The window the dialog is centred on and disables while it runs.
    void SetOwnerWindow(wnd::CWnd* owner) { m_parent = owner; }
    // The text entered last ("." until the user confirms).
    const std::wstring& EnteredText() const { return m_text; }

    void OnOk(const std::wstring& name);
    void OnCancel(const std::wstring& name);

    int ExecuteCommand(const std::wstring& name) override;
    BOOL OnInitDialog() override;

private:
    std::wstring m_text;
};
