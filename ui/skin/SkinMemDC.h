#pragma once
// A flicker-free drawing surface: drawing goes to a memory bitmap of the
// rectangle, copied to the target in one step when the surface goes away.
// Printing DCs are drawn on directly.

#include <windows.h>

namespace nsSkin {

class CMemDC {
public:
    CMemDC(HDC target, const RECT* rectangle);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    operator HDC() const { return m_dc; }
    const RECT& Rect() const { return m_rect; }

private:
    HDC m_target;
    HDC m_dc;
    RECT m_rect;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    bool m_memory = false;
};

}  // namespace nsSkin
