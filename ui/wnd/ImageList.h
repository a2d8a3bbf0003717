/*
 * Owns at most one common-controls image list and destroys it with the object. Ownership can be
 * moved but not copied, so two objects never destroy the same list through a copy. Create has to
 * succeed before pictures are added or drawn.
 */
#pragma once
#include <commctrl.h>

#include <utility>

namespace wnd {

class CImageList {
public:
    CImageList() = default;
    ~CImageList() { Reset(); }
    CImageList(CImageList&& other) noexcept : m_list(std::exchange(other.m_list, nullptr)) {}
    // Without the self-check, Reset would destroy the very list that is to be kept.
    CImageList& operator=(CImageList&& other) noexcept {
        if (this != &other) {
            Reset();
            m_list = std::exchange(other.m_list, nullptr);
        }
        return *this;
    }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Any earlier list is destroyed first, even when making the new one then fails.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
        Reset();
        m_list = ImageList_Create(cx, cy, flags, initial, grow);
        return m_list != nullptr;
    }
    // Clearing the handle makes a second Reset, or the destructor after it, do nothing.
    void Reset() {
        if (m_list) ImageList_Destroy(m_list);
        m_list = nullptr;
    }
    // Lends the handle; the object still destroys the list.
    operator HIMAGELIST() const { return m_list; }
    int Add(HBITMAP image, HBITMAP mask = nullptr) const { return ImageList_Add(m_list, image, mask); }
    // Pixels of maskColour become transparent.
    int Add(HBITMAP image, COLORREF maskColour) const { return ImageList_AddMasked(m_list, image, maskColour); }
    // Index -1 appends the icon instead of replacing a picture.
    int AddIcon(HICON icon) const { return ImageList_ReplaceIcon(m_list, -1, icon); }
    int GetImageCount() const { return ImageList_GetImageCount(m_list); }
    BOOL Draw(int index, HDC dc, int x, int y, UINT style) const { return ImageList_Draw(m_list, index, dc, x, y, style); }

private:
    HIMAGELIST m_list = nullptr;
};

}  // namespace wnd
