#pragma once
// Device contexts released or deleted with their owner, and a selection that is undone.

#include <windows.h>

namespace wnd {

class CPaintDC {
public:
    explicit CPaintDC(HWND hwnd) : m_hwnd(hwnd) { m_dc = ::BeginPaint(hwnd, &m_paint); }
    ~CPaintDC() { ::EndPaint(m_hwnd, &m_paint); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    operator HDC() const { return m_dc; }
    const PAINTSTRUCT& Paint() const { return m_paint; }

private:
    HWND m_hwnd;
    HDC m_dc;
    PAINTSTRUCT m_paint = {};
};

// A DC of a window that the platform lends (GetDC, GetWindowDC) and takes back.
template <HDC(WINAPI* Acquire)(HWND)>
class CLentDC {
public:
    explicit CLentDC(HWND hwnd) : m_hwnd(hwnd), m_dc(Acquire(hwnd)) {}
    ~CLentDC() {
        if (m_dc) ::ReleaseDC(m_hwnd, m_dc);
    }
    CLentDC(const CLentDC&) = delete;
    CLentDC& operator=(const CLentDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HWND m_hwnd;
    HDC m_dc;
};

using CClientDC = CLentDC<::GetDC>;
using CWindowDC = CLentDC<::GetWindowDC>;

// A memory DC compatible with `reference` (the screen when null).
class CMemoryDC {
public:
    explicit CMemoryDC(HDC reference = nullptr) : m_dc(::CreateCompatibleDC(reference)) {}
    ~CMemoryDC() {
        if (m_dc) ::DeleteDC(m_dc);
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
};

// Selects an object into a DC for the lifetime of the guard.
class CSelectObject {
public:
    CSelectObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(object ? ::SelectObject(dc, object) : nullptr) {}
    ~CSelectObject() {
        if (m_previous) ::SelectObject(m_dc, m_previous);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

}  // namespace wnd
