// Control events and control access by name.
#include "skin/SkinDialog.h"
#include "skin/SkinEnumManager.h"
#include "skin/SkinImageListManager.h"
#include "skin/SkinText.h"

namespace nsSkin {

namespace {

// A position that is not in the list names no control: the event goes nowhere.
template <class T>
T* At(const std::vector<std::unique_ptr<T>>& list, int position) {
    // The size is cast to int so that the comparison stays signed. A list of three accepts 0 to 2;
    // -1 fails the first test.
    return position >= 0 && position < static_cast<int>(list.size()) ? list[position].get() : nullptr;
}

// Linear search in list order: with duplicate names the first control wins, and no match gives
// null. The list keeps ownership of the control returned.
template <class T>
T* Named(const std::vector<std::unique_ptr<T>>& list, const std::wstring& name) {
    for (const auto& control : list)
        if (SameSkinName(control->m_name, name)) return control.get();
    return nullptr;
}

}  // namespace

// The Notify methods turn a control's position into its skin name and pass that to the virtual
// handler, so derived dialogs work with names and never depend on list order.
void CSkinDialog::NotifyButtonClicked(int position) {
    if (CSkinButton* button = At(m_buttons, position)) OnButtonClicked(button->m_name);
}

void CSkinDialog::NotifySliderChanged(int position, int code, int sliderPosition) {
    if (CSkinSlider* slider = At(m_sliders, position)) OnSliderChanged(slider->m_name, code, sliderPosition);
}

void CSkinDialog::NotifyLabelClicked(int position) {
    if (CSkinLabel* label = At(m_labels, position)) OnLabelClicked(label->m_name);
}

void CSkinDialog::NotifyComboSelChanged(int position) {
    CSkinComboBox* combo = At(m_comboBoxes, position);
    if (!combo) return;
    // Index and text are both read from the control during the notification, so the handler gets a
    // matching pair.
    int selection = combo->GetCurSel();
    OnComboSelChanged(combo->m_name, selection, combo->GetItemText(selection));
}

void CSkinDialog::NotifyProgressClicked(int position, int value) {
    if (CSkinProgress* progress = At(m_progresses, position)) OnProgressClicked(progress->m_name, value);
}

void CSkinDialog::SetButtonEnabled(const std::wstring& name, BOOL enable) {
    CSkinButton* button = Named(m_buttons, name);
    // The negations reduce both values to 0 or 1 before comparing, since any nonzero BOOL means
    // true: `enable` 5 on an enabled button counts as equal, and EnableWindow is not called.
    if (button && !button->IsWindowEnabled() != !enable) button->EnableWindow(enable);
}

void CSkinDialog::SetSliderEnabled(const std::wstring& name, BOOL enable) {
    CSkinSlider* slider = Named(m_sliders, name);
    if (slider && !slider->IsWindowEnabled() != !enable) slider->EnableWindow(enable);
}

// An empty `normal` puts the button back on the dialog's own images; otherwise the names are
// looked up in the image list. An unknown button name changes nothing.
void CSkinDialog::SetButtonImages(const std::wstring& name, const std::wstring& normal, const std::wstring& disabled,
                                  const std::wstring& hover, const std::wstring& down) {
    CSkinButton* button = Named(m_buttons, name);
    if (!button) return;
    if (normal.empty()) {
        // A state without an image of its own falls back to the main image, cut at the button's
        // own rectangle.
        button->SetStateImagesFromDialog(button->m_skinRect, m_mainImage, m_overImage ? m_overImage : m_mainImage,
                                         m_downImage ? m_downImage : m_mainImage,
                                         m_disabledImage ? m_disabledImage : m_mainImage);
    } else {
        RECT normalRect, disabledRect, hoverRect, downRect;
        // Only this bitmap is kept. The lookups below add just rectangles, so the images of all
        // four states have to lie on the bitmap that `normal` names.
        HBITMAP image = ImageListManager().GetImageRect(normal, normalRect);
        // The other three names count only as a set: if even one is empty, the two that were given
        // are ignored and every state shows `normal`.
        if (!disabled.empty() && !hover.empty() && !down.empty()) {
            ImageListManager().GetImageRect(disabled, disabledRect);
            ImageListManager().GetImageRect(hover, hoverRect);
            ImageListManager().GetImageRect(down, downRect);
        } else {
            disabledRect = hoverRect = downRect = normalRect;
        }
        button->SetStateImages(image, normalRect, hoverRect, downRect, disabledRect);
    }
    // Setting images does not rely on a later event to show them; FALSE asks for the repaint
    // without erasing the background.
    button->InvalidateRect(nullptr, FALSE);
}

void CSkinDialog::GetEnumText(std::wstring& text, const std::wstring& table, int value) const {
    text = EnumManager().GetEnumText(table, value);
}

}  // namespace nsSkin
