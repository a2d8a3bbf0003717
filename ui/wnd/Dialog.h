#pragma once
// Dialogs from templates (a resource id or a template in memory), modeless through
// Create and modal through DoModal, whose loop of its own keeps pre-translation.

#include "Wnd.h"

namespace wnd {

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr) : m_parent(parent), m_templateId(templateId) {}
    CDialog(const DLGTEMPLATE* dialogTemplate, CWnd* parent) : m_parent(parent), m_template(dialogTemplate) {}

    // Modeless.
    BOOL Create(CWnd* parent = nullptr);
    // Runs the dialog with its owner disabled; the result EndDialog gave, or -1 when it could not be made.
    INT_PTR DoModal();
    void EndDialog(INT_PTR result);
    bool IsModal() const { return m_modalRunning; }

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Dialog keyboard handling (tab, arrows, Enter, Escape).
    BOOL PreTranslateMessage(MSG* msg) override;

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void SetDefID(UINT id) const { SendMessage(DM_SETDEFID, id); }

protected:
    CWnd* m_parent = nullptr;

private:
    const DLGTEMPLATE* ResolveTemplate() const;
    UINT m_templateId = 0;
    const DLGTEMPLATE* m_template = nullptr;
    bool m_modalRunning = false;
    INT_PTR m_modalResult = -1;
};

}  // namespace wnd
