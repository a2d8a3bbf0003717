// How a command item's state and the program's extra skin sections reach each
// kind of skinned control.
#include "skin/SkinDialogEx.h"
#include "skin/SkinImageListManager.h"

namespace nsSkin {

// Each flag guards one setting, so whatever the entry does not give stays as the button has it; a
// font height of zero counts as not given.
void CSkinDialogEx::ApplyButtonExLooks(CSkinButton& button, const ButtonExEntry& entry) {
    if (entry.fontHeight) button.SetFontSize(entry.fontHeight, L"");
    if (entry.hasFormat) button.SetTextFormat(entry.format);
    if (entry.hasMargins) button.SetTextMargins(entry.margins);
    if (entry.hasColors)
        button.SetTextColors(entry.colors[0], entry.colors[1], entry.colors[2], entry.colors[3], entry.colors[4]);
}

void CSkinDialogEx::ApplyButtonStripImage(CSkinButton& button, const ButtonImageRecord& record, int part) {
    if (part >= 0)
        button.SetStripImagePart(record.imagePath, part);
    else
        button.SetStripImage(record.imagePath);
}

void CSkinDialogEx::ApplyExtraImage(CSkinControl& control, const std::wstring& path) {
    if (auto* progress = dynamic_cast<CSkinProgress*>(&control)) progress->SetBarImage(path);
}

// A state stands for four consecutive enum entries, one per button image: state 4 reads entries 4
// to 7. An empty first name alone decides for the dialog's own images, cut at the button's skin
// rectangle.
void CSkinDialogEx::ApplyButtonImages(CSkinButton& button, int state) {
    std::wstring names[4];
    for (int i = 0; i < 4; ++i) GetEnumText(names[i], button.m_imageList, state + i);
    if (names[0].empty()) {
        button.SetStateImagesFromDialog(button.m_skinRect, StateImage(0), StateImage(1), StateImage(2), StateImage(3));
    } else {
        RECT rects[4] = {};
        HBITMAP image = nullptr;
        for (int i = 0; i < 4; ++i) {
            // An ungrouped button looks up its first name four times. All four rectangles are
            // applied to the first bitmap found, so the names of a group have to lie in one image.
            HBITMAP found = ImageListManager().GetImageRect(button.m_group ? names[i] : names[0], rects[i]);
            if (i == 0) image = found;
        }
        if (image) button.SetStateImages(image, rects[0], rects[1], rects[2], rects[3]);
    }
    button.Invalidate(FALSE);
}

// Returns false, touching nothing, when this state was the last one applied. An image list wins
// over a strip record; with neither, state 1 checks the button. In frame mode state 6 selects
// strip part 6 % 4 = 2, while states up to 3 pass no part.
bool CSkinDialogEx::ApplyButtonState(CSkinButton& button, int state) {
    if (button.m_lastItemValue == state) return false;
    const ButtonImageRecord* record = ButtonImageRecordOf(button.m_hWnd);
    if (!button.m_imageList.empty())
        ApplyButtonImages(button, state);
    else if (!record)
        button.SetCheck(state == 1);
    else if (record->frameMode && state > 3)
        ApplyButtonStripImage(button, *record, state % 4);
    else
        ApplyButtonStripImage(button, *record, -1);
    std::wstring text;
    // The comma fills `text` before it is tested; an empty result keeps the old tooltip.
    if (!button.m_tooltipList.empty() && (GetEnumText(text, button.m_tooltipList, state), !text.empty())) {
        TranslateCaption(text, nullptr);
        ReplaceToolTip(button, text + GetToolTipSuffix(button.m_name));
    }
    if (!button.m_captionList.empty() && (GetEnumText(text, button.m_captionList, state), !text.empty())) {
        TranslateCaption(text, nullptr);
        button.SetWindowText(text);
        button.Invalidate(FALSE);
    }
    button.m_lastItemValue = state;
    return true;
}

void CSkinDialogEx::ApplySliderState(CSkinSlider& slider, int state) {
    if (slider.GetPos() == state) return;
    slider.SetValue(state);
    slider.Invalidate(FALSE);
}

void CSkinDialogEx::ApplyComboState(CSkinComboBox& combo, int state) {
    if (combo.GetCurSel() == state) return;
    combo.SetCurSel(state);
    combo.Invalidate(FALSE);
}

// `state` packs the maximum above the position: 0x00640019 gives maximum 100 and position 25. A
// high half of zero keeps the earlier maximum.
void CSkinDialogEx::ApplyProgressState(CSkinProgress& progress, int state, int limit) {
    // The high half is signed: a negative maximum is still "not zero".
    const int maximum = state >> 16;
    if (maximum != 0) progress.m_maximum = static_cast<unsigned>(maximum);
    progress.SetLimit(static_cast<unsigned>(limit));
    progress.SetPos(static_cast<unsigned>(state & 0xFFFF));
    progress.Invalidate(FALSE);
}

}  // namespace nsSkin
