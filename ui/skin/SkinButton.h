#pragma once
// A skinned button: its state looks (normal, hover, down, disabled: an image and
// the rectangle of each state in it) and the report of a left-button release
// inside it to its dialog.

#include "skin/SkinControl.h"

namespace nsSkin {

class CSkinButton : public CSkinControl {
public:
    enum State { Normal, Hover, Down, Disabled, StateCount };

    BOOL Create(const std::wstring& caption, DWORD style, const RECT& rect, CSkinDialog* dialog);
    // Each state from its own dialog image, at the button's skin rectangle.
    void SetStateImagesFromDialog(const RECT& rect, HBITMAP normal, HBITMAP hover, HBITMAP down, HBITMAP disabled);
    // Every state from one image, each at its own rectangle.
    void SetStateImages(HBITMAP image, const RECT& normal, const RECT& hover, const RECT& down, const RECT& disabled);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HBITMAP m_stateImages[StateCount] = {};  // not owned: the dialog's or the image list's
    RECT m_stateRects[StateCount] = {};
};

}  // namespace nsSkin
