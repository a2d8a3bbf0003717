/*
 * Runs a tree rebuild on a worker thread while a modal popup plays an animation. OnInitDialog
 * starts the worker, which posts WM_WORKERDONE at its end; the window procedure turns that into a
 * timer, and the timer joins the thread and ends the dialog. The target has to be set before the
 * dialog opens, because it is read once at initialisation. The timer, WM_DESTROY and the
 * destructor all wait for the worker, so it cannot outlive the object it writes to.
 */
#include "results/SearchWaitingDlg.h"

#include "framework/ModuleDir.h"
#include "skin/SkinText.h"
#include "wnd/DialogTemplate.h"
#include "wnd/Thread.h"
#include "results/ResultsDlg.h"

namespace {

const DLGTEMPLATE* PopupFrame() {
    static wnd::DialogTemplate frame(WS_POPUP | WS_CLIPCHILDREN, 0, 160, 90);
    return frame.Get();
}

}  // namespace

// An array needs at least one element, so the table holds an empty entry and its size is given as
// 0.
const nsSkin::CommandTableEntry<CSearchWaitingDlg> CSearchWaitingDlg::CommandTable[] = {{nullptr, 0, nullptr, 0}};
const size_t CSearchWaitingDlg::CommandTableSize = 0;

CSearchWaitingDlg::CSearchWaitingDlg(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : PopupFrame(), nullptr) {
    SetSkinName(L"SearchWaitingDialog");
}

CSearchWaitingDlg::~CSearchWaitingDlg() { JoinWorker(); }

void CSearchWaitingDlg::SetLayoutParam(const std::wstring& text) {
    std::wstring rest = text;
    m_animationRect = nsSkin::ParseSkinRect(rest);
    if (m_animation.IsWindow()) m_animation.MoveWindow(m_animationRect);
}

int CSearchWaitingDlg::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CSearchWaitingDlg>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

void CSearchWaitingDlg::JoinWorker() {
    if (!m_worker) return;
    ::WaitForSingleObject(m_worker, INFINITE);
    ::CloseHandle(m_worker);
    // With the handle cleared, later calls from WM_DESTROY and the destructor return at once.
    m_worker = nullptr;
}

BOOL CSearchWaitingDlg::OnInitDialog() {
    Base::OnInitDialog();
    if (!m_animation.IsWindow())
        m_animation.Create(L"", WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, m_animationRect, this, 0xFFFF);
    // A tool window: no taskbar button.
    LONG_PTR extended = ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (extended & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    m_animation.Load(GetModuleDir(nullptr, true) + L"Skins\\Default\\loading.gif");
    m_animation.Draw();
    m_ran = false;
    JoinWorker();
    CResultsDlg* target = m_target;
    HWND window = m_hWnd;
    m_worker = wnd::StartThread([this, target, window] {
        if (!target) {
            ::PostMessageW(window, WM_WORKERDONE, 0, 0);
            return;
        }
        target->ComputeTrees();
        // Set before the message is posted, and the thread is joined before the dialog ends, so
        // Ran() is settled once the modal call returns.
        m_ran = true;
        // The timer belongs to the window's own thread: ask it to set it.
        ::PostMessageW(window, WM_WORKERDONE, 1, 0);
    });
    // Without a thread the rebuild runs here and blocks the window, but the dialog still closes by
    // the same message.
    if (!m_worker) {
        if (target) {
            target->ComputeTrees();
            m_ran = true;
        }
        PostMessage(WM_WORKERDONE, 1, 0);
    }
    return TRUE;
}

LRESULT CSearchWaitingDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_WORKERDONE:
        SetTimer(kEndTimer, 1);
        return 0;
    case WM_TIMER:
        if (wParam == kEndTimer) {
            KillTimer(kEndTimer);
            JoinWorker();
            EndDialog(IDCANCEL);
            return 0;
        }
        break;
    case WM_DESTROY: {
        JoinWorker();
        const LRESULT result = Base::WindowProc(message, wParam, lParam);
        m_animation.Stop();
        m_animation.UnLoad();
        return result;
    }
    default:
        break;
    }
    return Base::WindowProc(message, wParam, lParam);
}
