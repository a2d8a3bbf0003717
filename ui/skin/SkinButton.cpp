#include "skin/SkinButton.h"

#include <windowsx.h>

#include "skin/SkinDialog.h"

namespace nsSkin {

BOOL CSkinButton::Create(const std::wstring& caption, DWORD style, const RECT& rect, CSkinDialog* dialog) {
    m_dialog = dialog;
    m_skinRect = rect;
    return CreateChild(L"BUTTON", caption.c_str(), style, rect, dialog, 0);
}

void CSkinButton::SetStateImagesFromDialog(const RECT& rect, HBITMAP normal, HBITMAP hover, HBITMAP down,
                                           HBITMAP disabled) {
    HBITMAP images[StateCount] = {normal, hover, down, disabled};
    for (int state = 0; state < StateCount; ++state) {
        m_stateImages[state] = images[state];
        m_stateRects[state] = rect;
    }
}

void CSkinButton::SetStateImages(HBITMAP image, const RECT& normal, const RECT& hover, const RECT& down,
                                 const RECT& disabled) {
    const RECT rects[StateCount] = {normal, hover, down, disabled};
    for (int state = 0; state < StateCount; ++state) {
        m_stateImages[state] = image;
        m_stateRects[state] = rects[state];
    }
}

LRESULT CSkinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture();
        return 0;
    case WM_LBUTTONUP: {
        bool captured = HasCapture();
        if (captured) ::ReleaseCapture();
        RECT client = GetClientRect();
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (captured && ::PtInRect(&client, at) && m_dialog) m_dialog->NotifyButtonClicked(m_position);
        return 0;
    }
    }
    return CSkinControl::WindowProc(message, wParam, lParam);
}

}  // namespace nsSkin
