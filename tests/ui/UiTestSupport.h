#pragma once
// Window tests: fixture paths as wide strings, pixels read back from a window,
// real input through SendInput, and screenshots for people to look at.

#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "wnd/Dc.h"
#include "wnd/GdiObject.h"
#include "wnd/Image.h"
#include "wnd/MessageLoop.h"

namespace uitest {

inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
inline std::wstring SkinFile() { return Wide(testsupport::FixturePath("skin/skin.ini")); }
inline std::wstring SkinFixture(const char* name) { return Wide(testsupport::FixturePath(std::string("skin/") + name)); }

// Dispatches messages for a while, so input and painting have happened.
inline void Pump(DWORD ms = 100) {
    DWORD start = GetTickCount();
    do {
        wnd::PumpWaitingMessages();
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

// The window as it paints itself, whole (non-client area included).
inline HBITMAP CaptureWindow(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    HDC screen = GetDC(nullptr);
    HBITMAP picture = CreateCompatibleBitmap(screen, r.right - r.left, r.bottom - r.top);
    ReleaseDC(nullptr, screen);
    wnd::CMemoryDC dc(nullptr);
    wnd::CSelectObject select(dc, picture);
    PrintWindow(hwnd, dc, 0);
    return picture;
}

class Capture {
public:
    explicit Capture(HWND hwnd) : m_bitmap(CaptureWindow(hwnd)), m_dc(nullptr), m_select(m_dc, m_bitmap) {}
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    HBITMAP Bitmap() const { return m_bitmap; }

private:
    wnd::CBitmap m_bitmap;
    wnd::CMemoryDC m_dc;
    wnd::CSelectObject m_select;
};

inline void SaveScreenshot(HWND hwnd, const wchar_t* name) {
    std::wstring folder = Wide(VARNIS_SCREENSHOTS);
    CreateDirectoryW(folder.c_str(), nullptr);
    wnd::CBitmap picture(CaptureWindow(hwnd));
    wnd::SavePng(picture, folder + L"\\" + name);
}

inline INPUT MouseInput(POINT screen, DWORD flags) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    input.mi.dx = MulDiv(screen.x, 65535, w - 1);
    input.mi.dy = MulDiv(screen.y, 65535, h - 1);
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    return input;
}

// Presses at `from`, moves to `to` in a few steps and releases there.
inline void Drag(POINT from, POINT to) {
    INPUT inputs[8];
    int n = 0;
    inputs[n++] = MouseInput(from, 0);
    inputs[n++] = MouseInput(from, MOUSEEVENTF_LEFTDOWN);
    for (int step = 1; step <= 4; ++step)
        inputs[n++] = MouseInput(POINT{from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4}, 0);
    inputs[n++] = MouseInput(to, MOUSEEVENTF_LEFTUP);
    SendInput(n, inputs, sizeof(INPUT));
    Pump(300);
}

inline void Click(POINT at) { Drag(at, at); }

}  // namespace uitest
