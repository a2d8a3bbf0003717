// How a command item's state and the program's extra skin sections reach each
// kind of skinned control.
#include <algorithm>

#include "skin/SkinCache.h"
#include "skin/SkinDialogEx.h"

namespace nsSkin {

namespace {

// The four equal bands of a strip image: stacked from top to bottom when the
// image is exactly as wide as the button, side by side otherwise.
RECT StripBand(const BITMAP& image, int buttonWidth, int band) {
    if (image.bmWidth == buttonWidth) {
        int height = image.bmHeight / 4;
        return RECT{0, band * height, image.bmWidth, (band + 1) * height};
    }
    int width = image.bmWidth / 4;
    return RECT{band * width, 0, (band + 1) * width, image.bmHeight};
}

}  // namespace

void CSkinDialogEx::ApplyButtonExLooks(CSkinButton&, const ButtonExEntry&) {}

void CSkinDialogEx::ApplyButtonStripImage(CSkinButton& button, const ButtonImageRecord& record, int part) {
    HBITMAP image = GetCachedBitmap(record.imagePath);
    BITMAP info = {};
    if (!image || !::GetObjectW(image, sizeof info, &info)) return;
    RECT client = button.GetClientRect();
    int width = client.right - client.left;
    if (part >= 0) {
        RECT band = StripBand(info, width, part);
        button.SetStateImages(image, band, band, band, band);
    } else {
        button.SetStateImages(image, StripBand(info, width, 0), StripBand(info, width, 1), StripBand(info, width, 2),
                              StripBand(info, width, 3));
    }
    button.Invalidate(FALSE);
}

void CSkinDialogEx::ApplyExtraImage(CSkinControl& control, const std::wstring& path) {
    for (auto& entry : m_extraImages)
        if (entry.first == &control) {
            entry.second = path;
            return;
        }
    m_extraImages.emplace_back(&control, path);
}

bool CSkinDialogEx::ApplyButtonState(CSkinButton& button, int state) {
    auto last = std::find_if(m_lastButtonStates.begin(), m_lastButtonStates.end(),
                             [&](const std::pair<const CSkinControl*, int>& entry) { return entry.first == &button; });
    if (last != m_lastButtonStates.end() && last->second == state) return false;
    const ButtonImageRecord* record = ButtonImageRecordOf(button.m_hWnd);
    if (!record) {
        button.SendMessage(BM_SETCHECK, state == 1 ? BST_CHECKED : BST_UNCHECKED);
    } else if (record->frameMode && state > 3) {
        ApplyButtonStripImage(button, *record, state % 4);
    } else {
        ApplyButtonStripImage(button, *record, -1);
    }
    if (last != m_lastButtonStates.end())
        last->second = state;
    else
        m_lastButtonStates.emplace_back(&button, state);
    return true;
}

void CSkinDialogEx::ApplySliderState(CSkinSlider& slider, int state) {
    if (static_cast<int>(slider.SendMessage(TBM_GETPOS)) == state) return;
    slider.SendMessage(TBM_SETPOS, TRUE, state);
    slider.Invalidate(FALSE);
}

void CSkinDialogEx::ApplyComboState(CSkinComboBox& combo, int state) {
    if (combo.GetCurSel() == state) return;
    combo.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(state));
    combo.Invalidate(FALSE);
}

void CSkinDialogEx::ApplyProgressState(CSkinProgress& progress, int state, int limit) {
    (void)limit;
    int maximum = state >> 16;
    if (maximum != 0) progress.SendMessage(PBM_SETRANGE32, 0, maximum);
    progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(state & 0xFFFF));
    progress.Invalidate(FALSE);
}

}  // namespace nsSkin
