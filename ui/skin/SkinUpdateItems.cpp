// UpdateItems: the controls of a dialog brought in line with the command items of
// its owner (enabled flag, state, text).
#include <string>
#include <vector>

#include "skin/SkinDialogEx.h"
#include "skin/SkinText.h"

namespace nsSkin {

namespace {

// Empty pieces are dropped, so "a, ,b" gives a and b. After the last piece start is one past the
// size, which ends the loop; the same happens after the single empty piece of an empty text.
std::vector<std::wstring> SplitNames(const std::wstring& names) {
    std::vector<std::wstring> list;
    size_t start = 0;
    while (start <= names.size()) {
        size_t comma = names.find(L',', start);
        if (comma == std::wstring::npos) comma = names.size();
        std::wstring name = TrimSkinText(names.substr(start, comma - start));
        if (!name.empty()) list.push_back(name);
        start = comma + 1;
    }
    return list;
}

// The item's text, or null when it has none.
const wchar_t* ItemText(ICommandExecutive* executor, const std::wstring& name) {
    LONG_PTR text = executor->GetItemValue(name.c_str(), 2);
    // Both 0 and -1 count as no text. Any other value is a pointer to the string, which is read
    // here but not freed.
    if (text == 0 || text == -1) return nullptr;
    return reinterpret_cast<const wchar_t*>(text);
}

void ShowTextIfDifferent(wnd::CWnd& control, const wchar_t* text) {
    // Setting the same text again would cost a repaint and, in an edit control, reset the caret
    // and the selection.
    if (!text || control.GetWindowText() == text) return;
    control.SetWindowText(text);
    control.Invalidate(FALSE);
}

}  // namespace

void CSkinDialogEx::EnableIfDifferent(wnd::CWnd& control, BOOL enable) {
    // Both sides are compared with FALSE, so that any non-zero BOOL counts as enabled.
    if (!control.IsWindow() || (control.IsWindowEnabled() != FALSE) == (enable != FALSE)) return;
    control.EnableWindow(enable);
}

// The enabled and the read-only state change together, without a look at the current state;
// UpdateAllItems compares before it calls this.
void CSkinDialogEx::EnableEdit(CSkinEdit& edit, BOOL enable) {
    if (!edit.IsWindow()) return;
    edit.EnableWindow(enable);
    edit.SendMessage(EM_SETREADONLY, enable ? FALSE : TRUE);
}

// A null or empty list means all items. The pointer can be handed to the window's thread as it is,
// because SendMessage does not return before the handler there has finished, and the names stay
// valid that long.
HRESULT CSkinDialogEx::UpdateItems(LPCWSTR names) {
    if (!m_executor || !IsWindow()) return S_OK;
    // Controls and the process-wide caches belong to the window's thread: a worker's
    // update runs there while the worker waits.
    if (::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId())
        return static_cast<HRESULT>(SendMessage(WM_SKINUPDATEITEMS, 0, reinterpret_cast<LPARAM>(names)));
    if (!names || !*names)
        UpdateAllItems(names);
    else
        UpdateNamedItems(names);
    return S_OK;
}

void CSkinDialogEx::UpdateAllItems(LPCWSTR names) {
    auto each = [&](auto& list) {
        // The executor is called inside the loop. Indexing reads the size again on each pass, so
        // there is no iterator that a change to the list could leave dangling.
        for (size_t i = 0; i < list.size(); ++i) {
            const std::wstring name = list[i]->m_name;
            EnableIfDifferent(*list[i], m_executor->GetItemEnabled(name.c_str()) != 0);
            UpdateOneItem(name);
        }
    };
    each(m_buttons);
    each(m_sliders);
    each(m_comboBoxes);
    each(m_progresses);
    each(m_labels);
    // Edits have a loop of their own because EnableEdit must also switch their read-only state.
    for (size_t i = 0; i < m_edits.size(); ++i) {
        CSkinEdit& edit = *m_edits[i];
        const std::wstring name = edit.m_name;
        BOOL enable = m_executor->GetItemEnabled(name.c_str()) != 0;
        if (edit.IsWindow() && (edit.IsWindowEnabled() != FALSE) != (enable != FALSE)) EnableEdit(edit, enable);
        UpdateOneItem(name);
    }
    // The loop runs over a copy, so a view that changes m_embeddedViews during its update does not
    // upset the iteration.
    for (IStrelAppModuleView* view : std::vector<IStrelAppModuleView*>(m_embeddedViews)) view->UpdateView(nullptr, names);
}

void CSkinDialogEx::UpdateNamedItems(LPCWSTR names) {
    for (const std::wstring& name : SplitNames(names)) {
        BOOL enable = m_executor->GetItemEnabled(name.c_str()) != 0;
        // The button and slider lookups give one control for a name, while the loops below reach
        // each combo box, progress bar, label and edit that bears it.
        if (CSkinButton* button = FindSkinButton(name)) EnableIfDifferent(*button, enable);
        if (CSkinSlider* slider = FindSkinSlider(name)) EnableIfDifferent(*slider, enable);
        for (auto& combo : m_comboBoxes)
            if (SameSkinName(combo->m_name, name) && combo->IsWindow()) combo->EnableWindow(enable);
        for (auto& progress : m_progresses)
            if (SameSkinName(progress->m_name, name) && progress->IsWindow()) progress->EnableWindow(enable);
        for (auto& label : m_labels)
            if (SameSkinName(label->m_name, name) && label->IsWindow()) label->EnableWindow(enable);
        for (auto& edit : m_edits)
            if (SameSkinName(edit->m_name, name)) EnableEdit(*edit, enable);
        UpdateOneItem(name);
        for (IStrelAppModuleView* view : std::vector<IStrelAppModuleView*>(m_embeddedViews))
            view->UpdateView(nullptr, names);
        // A name equal to the dialog's own skin name addresses the dialog itself. Value 0 of that
        // item is then the show command for ShowWindow, and only SW_SHOW also brings the window to
        // the front.
        if (!SameSkinName(name, m_skinName)) continue;
        int show = static_cast<int>(m_executor->GetItemValue(name.c_str(), 0));
        ShowWindow(show);
        EnableWindow(enable);
        if (show == SW_SHOW) ::SetForegroundWindow(m_hWnd);
        // Only the first attached view of that name is updated. Null views and those whose GetName
        // fails are passed over, and the copied list again shields the loop from changes.
        for (IStrelAppModuleView* view : std::vector<IStrelAppModuleView*>(m_attachedViews)) {
            wchar_t viewName[128] = {};
            if (!view || FAILED(view->GetName(viewName, 128)) || !SameSkinName(viewName, name)) continue;
            view->UpdateView(nullptr, nullptr);
            break;
        }
    }
}

// The order of the lookups decides which control gets the state. A button ends the search only
// when ApplyButtonState accepts the state; otherwise the other kinds are tried under the same
// name. A slider, combo box or progress bar ends it at once, whereas labels and edits are reached
// last and each match gets the text.
void CSkinDialogEx::UpdateOneItem(const std::wstring& name) {
    const int state = static_cast<int>(m_executor->GetItemValue(name.c_str(), 0));
    if (CSkinButton* button = FindSkinButton(name))
        if (ApplyButtonState(*button, state)) return;
    if (CSkinSlider* slider = FindSkinSlider(name)) {
        ApplySliderState(*slider, state);
        return;
    }
    if (CSkinComboBox* combo = FindSkinComboBox(name)) {
        ApplyComboState(*combo, state);
        return;
    }
    if (CSkinProgress* progress = FindSkinProgress(name)) {
        // A progress bar needs two values of its item: the state from index 0 and a further one
        // from index 1.
        ApplyProgressState(*progress, state, static_cast<int>(m_executor->GetItemValue(name.c_str(), 1)));
        return;
    }
    for (auto& label : m_labels) {
        if (!SameSkinName(label->m_name, name)) continue;
        const wchar_t* text = ItemText(m_executor, name);
        if (text && label->Text() != text) label->SetText(text);
    }
    for (auto& edit : m_edits)
        if (SameSkinName(edit->m_name, name)) ShowTextIfDifferent(*edit, ItemText(m_executor, name));
}

}  // namespace nsSkin
