/*
 * Links a dialog to its owner's command items and adds page behaviour in layers, each template
 * deriving from its parameter. A text or state change goes to the owner found behind the executor,
 * and UpdateItems then brings it back to the controls. Initialisation and layout feed the label
 * texts into that path, and the button focus uses it too, so the focus look is an item state and
 * not the Windows keyboard focus. Without an owner these calls do nothing and return 0.
 */
#pragma once
// The class templates every concrete dialog and page of the program derives
// from: the owner's command items through the dialog (CDialogCmdExecT), label
// texts as command items (CSkinDialogInfo), child pages (CSkinDialogChildT) and
// the keyboard focus look among a page's buttons (CTabExecute).

#include <algorithm>
#include <string>
#include <vector>

#include "skin/DialogOwner.h"
#include "skin/SkinDialogEx.h"
#include "skin/SkinText.h"

namespace nsSkin {

// The owner is the module behind the dialog's executor; a dialog whose executor
// is no IDialogOwner sets no items and reaches no modules.
template <class Dialog>
class CDialogCmdExecT {
public:
    // Takes the address of the executor pointer, not its value, so the executor may be set after
    // construction. The pointed-to variable must outlive this object.
    explicit CDialogCmdExecT(ICommandExecutive* const* executor) : m_executorSlot(executor) {}

    // The owner gets the new state before UpdateItems runs, so the refresh can already show it.
    // Returns the owner's result, or 0 if there is no owner.
    int SetItemState(const wchar_t* name, int value, BOOL refresh, int notify) {
        IDialogOwner* owner = FindOwner();
        if (!owner) return 0;
        int result = owner->SetItemState(name, value, notify);
        if (refresh) static_cast<Dialog*>(this)->UpdateItems(name);
        return result;
    }
    int SetItemText(const wchar_t* name, const wchar_t* text, BOOL refresh, int notify) {
        IDialogOwner* owner = FindOwner();
        if (!owner) return 0;
        int result = owner->SetItemText(name, text, notify);
        if (refresh) static_cast<Dialog*>(this)->UpdateItems(name);
        return result;
    }
    // Goes from owner to bus to module and asks the module for the interface. A missing owner, bus
    // or module gives E_POINTER, and a failed lookup returns its own code; in those cases out is
    // not written.
    HRESULT QueryModuleInterface(REFGUID moduleId, REFGUID interfaceId, void** out) {
        IDialogOwner* owner = FindOwner();
        if (!owner || !owner->GetBus()) return E_POINTER;
        IStrelAppModule* module = nullptr;
        HRESULT result = owner->GetBus()->QueryModule(moduleId, &module);
        if (FAILED(result)) return result;
        if (!module) return E_POINTER;
        return module->QueryInterface(interfaceId, out);
    }

protected:
    IDialogOwner* FindOwner() {
        // The lookup is repeated on each call until it succeeds; after that the owner is cached,
        // and a later change of the executor is not noticed.
        if (!m_owner && m_executorSlot && *m_executorSlot) m_owner = dynamic_cast<IDialogOwner*>(*m_executorSlot);
        return m_owner;
    }

private:
    ICommandExecutive* const* m_executorSlot;
    IDialogOwner* m_owner = nullptr;
};

template <class Base>
class CSkinDialogInfo : public Base, public CDialogCmdExecT<CSkinDialogInfo<Base>> {
    using Exec = CDialogCmdExecT<CSkinDialogInfo<Base>>;

public:
    // Base is constructed before Exec, so the executor member already exists when its address is
    // taken.
    CSkinDialogInfo(UINT templateId, wnd::CWnd* parent) : Base(templateId, parent), Exec(&this->m_executor) {}
    CSkinDialogInfo(const DLGTEMPLATE* dialogTemplate, wnd::CWnd* parent)
        : Base(dialogTemplate, parent), Exec(&this->m_executor) {}

    // Every label's skin text becomes its command item's text.
    BOOL OnInitDialog() override {
        Base::OnInitDialog();
        Exec::FindOwner();
        for (size_t i = 0; i < this->m_labels.size(); ++i) {
            // Name and text are copied before the first SetItemText, because its refresh runs
            // UpdateItems, which may alter the label before the second call needs its text.
            const std::wstring name = this->m_labels[i]->m_name;
            const std::wstring text = this->m_labels[i]->Text();
            Exec::SetItemText(name.c_str(), L"", TRUE, 0);
            Exec::SetItemText(name.c_str(), text.c_str(), TRUE, 0);
        }
        return TRUE;
    }
    void ApplyLayout(const std::wstring& section) override {
        Base::ApplyLayout(section);
        for (size_t i = 0; i < this->m_labels.size(); ++i) {
            const std::wstring name = this->m_labels[i]->m_name;
            // Items are set without a refresh here; one UpdateItems call after the loop replaces a
            // refresh per label.
            Exec::SetItemText(name.c_str(), this->m_labels[i]->Text().c_str(), FALSE, 0);
        }
        this->UpdateItems(L"");
    }
};

// Pages created as children are not dragged by their background.
template <class Base>
class CSkinDialogChildT : public CSkinDialogInfo<Base> {
public:
    using CSkinDialogInfo<Base>::CSkinDialogInfo;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Goes straight to the default procedure, so none of the base classes' window procedures
        // sees the press.
        if (message == WM_LBUTTONDOWN) return this->DefWindowProc(message, wParam, lParam);
        return CSkinDialogInfo<Base>::WindowProc(message, wParam, lParam);
    }
};

// The keyboard focus among a page's buttons, shown as command state 6: Tab moves
// it along the tab order, Enter presses the focused button.
template <class PageBase>
class CTabExecute : public PageBase {
public:
    enum { FocusState = 6 };

    CTabExecute(UINT templateId, wnd::CWnd* parent, int resetFlag) : PageBase(templateId, parent), m_reset(resetFlag) {}
    CTabExecute(const DLGTEMPLATE* dialogTemplate, wnd::CWnd* parent, int resetFlag)
        : PageBase(dialogTemplate, parent), m_reset(resetFlag) {}

    // Moves on from the current button and wraps at the end: with A, B, C and C current, the next
    // is A. A disabled button still becomes current but gets no look, so the following Tab
    // continues from it.
    virtual int FocusNextTab() {
        if (!m_current.empty()) {
            SetFocusLook(m_current, 0);
            auto at = FindInOrder(m_current);
            // A current name that is not in the order stays as it is. Finding it proves the list
            // is not empty, so front() is valid.
            if (at != m_tabOrder.end()) m_current = (++at == m_tabOrder.end()) ? m_tabOrder.front() : *at;
        } else if (!m_tabOrder.empty()) {
            m_current = m_tabOrder.front();
        }
        if (CurrentEnabled()) SetFocusLook(m_current, FocusState);
        return 1;
    }
    virtual int PressTab() {
        // CurrentEnabled has checked that the control exists, so the result needs no test. The
        // message is posted, so the button reacts only after this call has returned.
        if (CurrentEnabled()) this->FindControl(m_current)->PostMessage(WM_LBUTTONUP, 0, 0);
        return 1;
    }
    void ResetTabFocus() {
        this->SetFocus();
        // With a zero reset flag the current button survives and its look is not touched;
        // otherwise the focus starts again at the first entry.
        if (m_reset && !m_current.empty()) {
            SetFocusLook(m_current, 0);
            m_current.clear();
        }
        if (m_current.empty() && !m_tabOrder.empty()) {
            m_current = m_tabOrder.front();
            SetFocusLook(m_current, FocusState);
        }
    }

    BOOL PreTranslateMessage(MSG* msg) override {
        // Acts on key release, so a held key counts once. The message is still passed to the base
        // afterwards.
        if (msg->message == WM_KEYUP && msg->wParam == VK_RETURN) PressTab();
        if (msg->message == WM_KEYUP && msg->wParam == VK_TAB) FocusNextTab();
        return PageBase::PreTranslateMessage(msg);
    }
    void OnButtonClicked(const std::wstring& name) override {
        // A click moves the focus only to buttons in the tab order. This comes before the base
        // handles the click, so its handler already finds the clicked name in CurrentTabName.
        if (FindInOrder(name) != m_tabOrder.end() && !SameSkinName(name, m_current)) {
            if (!m_current.empty()) SetFocusLook(m_current, 0);
            m_current = name;
            if (CurrentEnabled()) SetFocusLook(m_current, FocusState);
        }
        PageBase::OnButtonClicked(name);
    }

    const std::wstring& CurrentTabName() const { return m_current; }

protected:
    // Button names in Tab sequence, compared with SameSkinName. Nothing in this class fills it;
    // while it is empty, Tab finds no first button.
    std::vector<std::wstring> m_tabOrder;
    // Empty until a first button is chosen; otherwise the name of the button that Enter presses.
    std::wstring m_current;
    int m_reset;

private:
    typename std::vector<std::wstring>::iterator FindInOrder(const std::wstring& name) {
        return std::find_if(m_tabOrder.begin(), m_tabOrder.end(),
                            [&](const std::wstring& entry) { return SameSkinName(entry, name); });
    }
    bool CurrentEnabled() const {
        if (m_current.empty()) return false;
        CSkinControl* control = this->FindControl(m_current);
        return control && control->IsWindow() && control->IsWindowEnabled();
    }
    void SetFocusLook(const std::wstring& name, int state) { this->SetItemState(name.c_str(), state, TRUE, 0); }
};

}  // namespace nsSkin
