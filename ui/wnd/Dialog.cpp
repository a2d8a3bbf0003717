/*
 * Creates dialogs from a template and runs them modeless or modal. Both ways go through Create;
 * DoModal then disables the owner and pumps messages until EndDialog clears m_modalRunning, the
 * window is gone or the pump stops. WindowProc turns the OK and Cancel commands into OnOK and
 * OnCancel, whose defaults call EndDialog, and the result travels back to DoModal's caller in
 * m_modalResult.
 */
#include "Dialog.h"

#include "App.h"
#include "MessageLoop.h"

namespace wnd {

namespace {

// WM_INITDIALOG and everything else this layer handles arrive through the
// subclassed window procedure; what reaches here is left to the dialog manager.
INT_PTR CALLBACK PassiveDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Climbs past WS_CHILD windows, since disabling a child would leave the rest of its top-level
// window usable. Null in gives null out.
HWND TopLevelOf(HWND hwnd) {
    while (hwnd && (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = ::GetParent(hwnd);
    return hwnd;
}

}  // namespace

const DLGTEMPLATE* CDialog::ResolveTemplate() const {
    // A template in memory wins over the resource id. Only its pointer is held, so it must stay
    // alive until the dialog is created.
    if (m_template) return m_template;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(m_templateId), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    if (!resource) return nullptr;
    HGLOBAL loaded = ::LoadResource(instance, resource);
    return loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
}

BOOL CDialog::Create(CWnd* parent) {
    if (m_hWnd) return FALSE;
    if (parent) m_parent = parent;
    const DLGTEMPLATE* dialogTemplate = ResolveTemplate();
    if (!dialogTemplate) return FALSE;
    HWND hwnd = CreateDialogWindow(dialogTemplate, HandleOf(m_parent), PassiveDialogProc);
    // Success also requires that this object holds the very window that was returned.
    return hwnd != nullptr && hwnd == m_hWnd;
}

INT_PTR CDialog::DoModal() {
    HWND owner = TopLevelOf(HandleOf(m_parent));
    if (!owner && CApplication::Current()) owner = HandleOf(CApplication::Current()->m_pMainWnd);
    // Creation comes before the owner is disabled, so this failure leaves the owner untouched.
    if (!Create(m_parent)) return -1;
    // An owner that was already disabled, for example by an outer modal dialog, must stay disabled
    // afterwards.
    bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
    m_modalResult = -1;
    m_modalRunning = true;
    if (m_hWnd) ShowWindow(SW_SHOW);
    MSG msg;
    while (m_modalRunning && m_hWnd) {
        // A WM_QUIT taken by this loop is posted again with its exit code, or the outer loop would
        // never see it.
        if (!PumpMessage(msg)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
    }
    m_modalRunning = false;
    // The owner comes back before the dialog goes, so activation returns to it.
    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    if (owner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
    if (m_hWnd) DestroyWindow();
    return m_modalResult;
}

// A modal dialog is only marked as finished here, and DoModal destroys the window after its loop.
// The posted WM_NULL wakes GetMessage, which could otherwise keep waiting while the flag is
// already cleared. Without a modal loop the window is destroyed at once.
void CDialog::EndDialog(INT_PTR result) {
    m_modalResult = result;
    if (m_modalRunning) {
        m_modalRunning = false;
        ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    } else {
        DestroyWindow();
    }
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // TRUE lets the dialog manager set the first focus; an override that sets the focus itself
        // returns FALSE.
        return OnInitDialog();
    case WM_COMMAND: {
        // A control's own handling comes before the dialog's buttons.
        LRESULT reflected = 0;
        if (ReflectToChild(message, wParam, lParam, &reflected)) return reflected;
        // Takes commands without a control, or from the dialog's own control of that id, but not
        // from a deeper window that happens to share the id. BN_CLICKED is 0, so a menu command
        // passes the tests below, while an accelerator, with 1 in the high word, goes to the base
        // class.
        if (lParam == 0 || reinterpret_cast<HWND>(lParam) == GetDlgItem(LOWORD(wParam))) {
            if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
                OnOK();
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
                OnCancel();
                return 0;
            }
        }
        break;
    }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Only keyboard messages are offered to the dialog manager. IsDialogMessageW dispatches what
    // it handles, so its TRUE must stop a second dispatch.
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
    return ::IsDialogMessageW(m_hWnd, msg);
}

}  // namespace wnd
