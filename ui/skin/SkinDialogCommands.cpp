// Control events of the program's skinned dialogs as named commands: the
// generic "target.verb" window commands here, then the owner's executor.
#include <string>

#include "skin/SkinDialogEx.h"
#include "skin/SkinText.h"

namespace nsSkin {

// Last step of the handlers below. `args` usually points at a struct on the caller's stack, so it
// is valid only until this call returns; with no executor the command is dropped.
void CSkinDialogEx::Execute(const std::wstring& name, int parameter, CommandArgs* args) {
    if (m_executor) m_executor->Execute(name.c_str(), parameter, args);
}

void CSkinDialogEx::OnButtonClicked(const std::wstring& name) {
    if (!m_executor) return;
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    CommandArgs args = {m_hWnd, cursor.x, cursor.y, 0, 0, 0};
    // Window commands get the first try. One that is handled here never reaches the executor under
    // its own name, only as the "ProcessWindowShowHide" that ExecuteCommand sends.
    if (ExecuteCommand(name)) return;
    Execute(name, 0, &args);
}

void CSkinDialogEx::OnSliderChanged(const std::wstring& name, int code, int position) {
    if (!m_executor) return;
    if (HandleSliderChanged(name, code, position)) return;
    CommandArgs args = {m_hWnd, 0, 0, position, 0, 0};
    // Sliders send 2, 3 or 4, values that neither the clicks (0) nor OnSkinCommand (0, 1 or 5)
    // use, so the executor can tell the cases apart.
    int parameter = code == 8 ? 4 : code == 4 ? 3 : 2;
    Execute(name, parameter, &args);
}

void CSkinDialogEx::OnProgressClicked(const std::wstring& name, int value) {
    if (!m_executor) return;
    CommandArgs args = {m_hWnd, 0, 0, value, 0, 0};
    Execute(name, 0, &args);
}

void CSkinDialogEx::OnComboSelChanged(const std::wstring& name, int selection, const std::wstring& text) {
    if (!m_executor) return;
    // The text pointer is borrowed from `text` and is good only during the call.
    CommandArgs args = {m_hWnd, 0, 0, selection, reinterpret_cast<LONG_PTR>(text.c_str()), 0};
    Execute(name, 0, &args);
}

void CSkinDialogEx::OnEditChanged(const std::wstring& name, const std::wstring& text) {
    if (!m_executor) return;
    // The text sits in the slot where the combo handler puts its selection, and the last field is
    // 13 where the other handlers leave 0.
    CommandArgs args = {m_hWnd, 0, 0, reinterpret_cast<LONG_PTR>(text.c_str()), 0, 13};
    Execute(name, 0, &args);
}

void CSkinDialogEx::OnBackgroundClick() {
    if (!m_executor) return;
    CommandArgs args = {m_hWnd, 0, 0, 0, 0, 0};
    Execute(m_skinName, 0, &args);
}

// Splits at the first dot only: "this.show" gives the verb "show", while "this.a.b" gives "a.b",
// which matches no verb. Returning 0 leaves the name to the caller, which then sends it to the
// executor.
int CSkinDialogEx::ExecuteCommand(const std::wstring& name) {
    size_t dot = name.find(L'.');
    if (dot == std::wstring::npos) return 0;
    const std::wstring target = name.substr(0, dot), verb = name.substr(dot + 1);
    if (!SameSkinName(target, L"this") && !SameSkinName(target, m_skinName)) return 0;
    int show;
    if (SameSkinName(verb, L"show")) {
        show = SW_SHOW;
    } else if (SameSkinName(verb, L"showhide")) {
        show = IsWindowVisible() ? SW_HIDE : SW_SHOW;
    } else if (SameSkinName(verb, L"Hide")) {
        show = SW_HIDE;
    } else if (SameSkinName(verb, L"Minimize")) {
        show = SW_MINIMIZE;
    } else {
        return 0;
    }
    ShowWindow(show);
    if (show == SW_SHOW) ::SetForegroundWindow(m_hWnd);
    CommandArgs args = {nullptr, 0, 0, show, reinterpret_cast<LONG_PTR>(m_skinName.c_str()), 0};
    // Tells the executor what was done: the show value, the skin name and a null window handle. It
    // follows ShowWindow, so the change has already been made.
    Execute(L"ProcessWindowShowHide", 0, &args);
    return 1;
}

LRESULT CSkinDialogEx::OnSkinCommand(WPARAM event, LPARAM name) {
    if (!m_executor) return E_FAIL;
    int parameter;
    switch (event) {
    case 6:
    case 514:
        parameter = 0;
        break;
    case 123:
        parameter = 1;
        break;
    case 0x87D1:
        parameter = 5;
        break;
    default:
        return 0;
    }
    const wchar_t* command = reinterpret_cast<const wchar_t*>(name);
    // Commands on this path carry no arguments, so an executor has to expect a null `args`.
    if (command) m_executor->Execute(command, parameter, nullptr);
    return 0;
}

}  // namespace nsSkin
