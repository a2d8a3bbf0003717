/*
 * Collects the drawing for one rectangle in a memory bitmap and copies it to the target in the
 * destructor, so the target must outlive the object.
 */
#include "SkinMemDC.h"

#include "wnd/GdiObject.h"

namespace nsSkin {

CMemDC::CMemDC(HDC target, const RECT* rectangle) : m_target(target), m_dc(target) {
    if (rectangle) m_rect = *rectangle;
    else ::GetClipBox(target, &m_rect);
    // On a raster printer m_dc stays the target itself and the destructor has nothing to copy.
    m_memory = ::GetDeviceCaps(target, TECHNOLOGY) != DT_RASPRINTER;
    if (m_memory) {
        m_dc = ::CreateCompatibleDC(target);
        // The rectangle is in logical units, but a bitmap is sized in device pixels.
        POINT size[2] = {{m_rect.left, m_rect.top}, {m_rect.right, m_rect.bottom}};
        ::LPtoDP(target, size, 2);
        m_bitmap = ::CreateCompatibleBitmap(target, size[1].x - size[0].x, size[1].y - size[0].y);
        if (!m_dc || !m_bitmap) {
            // Without a memory surface the target is drawn on directly.
            if (m_dc) ::DeleteDC(m_dc);
            if (m_bitmap) ::DeleteObject(m_bitmap);
            m_dc = target;
            m_bitmap = nullptr;
            m_memory = false;
        } else {
            // The old bitmap is kept for the destructor to select back before deleting ours. The
            // shifted origin lets callers draw in the target's coordinates.
            m_oldBitmap = ::SelectObject(m_dc, m_bitmap);
            ::SetMapMode(m_dc, ::GetMapMode(target));
            ::SetWindowOrgEx(m_dc, m_rect.left, m_rect.top, nullptr);
        }
    }
    wnd::CBrush back(::CreateSolidBrush(::GetBkColor(target)));
    ::FillRect(m_dc, &m_rect, back);
}

CMemDC::~CMemDC() {
    if (!m_memory) return;
    ::BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_dc,
             m_rect.left, m_rect.top, SRCCOPY);
    ::SelectObject(m_dc, m_oldBitmap);
    ::DeleteObject(m_bitmap);
    ::DeleteDC(m_dc);
}

}  // namespace nsSkin
