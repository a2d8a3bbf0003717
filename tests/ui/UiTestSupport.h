#pragma once
// Window tests: fixture paths as wide strings, pixels read back from a window,
// real input through SendInput, and screenshots for people to look at.

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "wnd/Dc.h"
#include "wnd/GdiObject.h"
#include "wnd/Image.h"
#include "wnd/MessageLoop.h"

namespace uitest {

inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
inline std::wstring SkinFile() { return Wide(testsupport::FixturePath("skin/skin.ini")); }
inline std::wstring SkinFixture(const char* name) { return Wide(testsupport::FixturePath(std::string("skin/") + name)); }

// Deletes a folder and everything in it (read-only files too).
inline void RemoveScratchTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveScratchTree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

// A folder of this test process's own (made empty on first use) for files that the
// controls otherwise keep beside the program, such as the combo boxes' history:
// shards and test programs run at the same time. Process ids come round again, so
// what an ended process of the same id left there goes first.
inline const std::wstring& ProcessScratchFolder() {
    static const std::wstring folder = [] {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        std::wstring path = std::wstring(temp) + L"varnis-test-" + std::to_wstring(GetCurrentProcessId());
        RemoveScratchTree(path);
        CreateDirectoryW(path.c_str(), nullptr);
        return path + L"\\";
    }();
    return folder;
}

// Dispatches messages for a while, so input and painting have happened.
// The whole file's bytes; empty when it cannot be read.
inline std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    if (FILE* f = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        fclose(f);
    }
    return bytes;
}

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

// What the screen shows of the window (its shape and child windows included).
inline void SaveScreenshot(HWND hwnd, const wchar_t* name) {
    std::wstring folder = Wide(VARNIS_SCREENSHOTS);
    CreateDirectoryW(folder.c_str(), nullptr);
    RECT r;
    GetWindowRect(hwnd, &r);
    HDC screen = GetDC(nullptr);
    wnd::CBitmap picture(CreateCompatibleBitmap(screen, r.right - r.left, r.bottom - r.top));
    {
        wnd::CMemoryDC dc(screen);
        wnd::CSelectObject select(dc, picture);
        BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    }
    ReleaseDC(nullptr, screen);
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

// Moves the pointer to `at` (no button) and dispatches until `arrived` holds, at most
// `ms`. Under load Wine's display side now and then loses a move, or puts the pointer
// back where an earlier move left it: the move is sent again every 400 ms. Only for
// plain moves: a press or release is sent once.
template <class Condition>
bool MoveUntil(POINT at, Condition arrived, DWORD ms = 5000) {
    DWORD start = GetTickCount(), sent = 0;
    for (bool first = true;; first = false) {
        if (first || GetTickCount() - sent >= 400) {
            INPUT move = MouseInput(at, 0);
            SendInput(1, &move, sizeof(INPUT));
            sent = GetTickCount();
        }
        Pump(20);
        if (arrived()) return true;
        if (GetTickCount() - start > ms) return false;
    }
}

// Presses at `from`, moves to `to` in a few steps and releases there, in real time
// from another thread, while this thread dispatches (a system move loop reads the
// cursor where it is when the loop starts, so input sent all at once moves nothing).
// `held`, when given, runs on that thread before the release, the button still down.
inline void Drag(POINT from, POINT to, const std::function<void()>& held = nullptr) {
    std::atomic<bool> done(false);
    std::thread user([&] {
        INPUT at = MouseInput(from, 0), down = MouseInput(from, MOUSEEVENTF_LEFTDOWN);
        SendInput(1, &at, sizeof(INPUT));
        Sleep(60);
        SendInput(1, &down, sizeof(INPUT));
        Sleep(120);
        for (int step = 1; step <= 4; ++step) {
            INPUT move = MouseInput(POINT{from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4}, 0);
            SendInput(1, &move, sizeof(INPUT));
            Sleep(60);
        }
        if (held) held();
        INPUT up = MouseInput(to, MOUSEEVENTF_LEFTUP);
        SendInput(1, &up, sizeof(INPUT));
        Sleep(60);
        done = true;
    });
    while (!done) {
        wnd::PumpWaitingMessages();
        Sleep(5);
    }
    user.join();
    Pump(100);
}

inline void Click(POINT at) { Drag(at, at); }

// A skin file of the test's own with the scroll bars' colours (track 10,200,10, thumb
// 200,10,10, buttons 10,10,200, arrows 250,250,0), or without the section, in the
// temporary folder.
inline std::string WriteScrollBarSkin(bool withSection) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + "varnis_scrollbar_" + std::to_string(GetCurrentProcessId()) +
                       (withSection ? "_skin.ini" : "_plain.ini");
    std::string text = withSection ? "[SCROLLBAR]\r\nTrack=10,200,10\r\nThumb=200,10,10\r\nButton=10,10,200\r\n"
                                     "Arrow=250,250,0\r\n"
                                   : "[SKININFO]\r\n";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

// A key pressed and released, as from the keyboard.
inline void SendKey(WORD key) {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = key;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    Pump(150);
}

// What the screen shows of a window's client area, row by row, read in one copy.
inline std::vector<COLORREF> ScreenPixels(HWND window, int* width) {
    RECT client = {};
    ::GetClientRect(window, &client);
    POINT origin = {0, 0};
    ::ClientToScreen(window, &origin);
    const int w = client.right, h = client.bottom;
    *width = w;
    std::vector<COLORREF> pixels;
    if (w <= 0 || h <= 0) return pixels;
    BITMAPINFO info = wnd::TopDownBitmapInfo(w, h);
    std::vector<DWORD> bits(static_cast<size_t>(w) * h);
    HDC screen = ::GetDC(nullptr);
    {
        wnd::CBitmap copy(::CreateCompatibleBitmap(screen, w, h));
        wnd::CMemoryDC dc(screen);
        {
            wnd::CSelectObject select(dc, copy);
            ::BitBlt(dc, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
        }
        ::GetDIBits(dc, copy, 0, h, bits.data(), &info, DIB_RGB_COLORS);
    }
    ::ReleaseDC(nullptr, screen);
    pixels.reserve(bits.size());
    for (DWORD p : bits) pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    return pixels;
}

// The share of a window's client area (every third pixel) that the screen shows in
// `colour`; with `step` 1 every pixel counts.
inline double ScreenColourShare(HWND window, COLORREF colour, int step = 3) {
    int width = 0;
    const std::vector<COLORREF> pixels = ScreenPixels(window, &width);
    const int height = width ? static_cast<int>(pixels.size()) / width : 0;
    int all = 0, plain = 0;
    for (int y = step == 1 ? 0 : 1; y < height; y += step)
        for (int x = step == 1 ? 0 : 1; x < width; x += step) {
            ++all;
            if (pixels[static_cast<size_t>(y) * width + x] == colour) ++plain;
        }
    return all ? static_cast<double>(plain) / all : 0;
}

// How many pixels along the middle of a window's scroll bar (OBJID_VSCROLL,
// OBJID_HSCROLL, or OBJID_CLIENT for a scroll-bar control) the screen shows in one of
// `colours`; -1 when the bar is not shown.
inline int BarPixelsIn(HWND window, LONG object, const std::vector<COLORREF>& colours) {
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    if (!::GetScrollBarInfo(window, object, &info) || (info.rgstate[0] & STATE_SYSTEM_INVISIBLE) ||
        info.rcScrollBar.right <= info.rcScrollBar.left || info.rcScrollBar.bottom <= info.rcScrollBar.top)
        return -1;
    const RECT& r = info.rcScrollBar;
    const bool vertical = r.bottom - r.top > r.right - r.left;
    HDC screen = ::GetDC(nullptr);
    int found = 0;
    for (int i = vertical ? r.top : r.left; i < (vertical ? r.bottom : r.right); ++i) {
        const COLORREF at = vertical ? ::GetPixel(screen, (r.left + r.right) / 2, i) : ::GetPixel(screen, i, (r.top + r.bottom) / 2);
        for (COLORREF c : colours)
            if (at == c) ++found;
    }
    ::ReleaseDC(nullptr, screen);
    return found;
}

// The screen point in the middle of the pixels along a bar's middle that the screen
// shows in `colour` (the library's thumb, wherever it drew it); {-1,-1} when none.
inline POINT BarPointIn(HWND window, LONG object, COLORREF colour) {
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    if (!::GetScrollBarInfo(window, object, &info)) return POINT{-1, -1};
    const RECT& r = info.rcScrollBar;
    const bool vertical = r.bottom - r.top > r.right - r.left;
    const int across = vertical ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
    HDC screen = ::GetDC(nullptr);
    int first = -1, last = -1;
    for (int i = vertical ? r.top : r.left; i < (vertical ? r.bottom : r.right); ++i)
        if ((vertical ? ::GetPixel(screen, across, i) : ::GetPixel(screen, i, across)) == colour) {
            if (first < 0) first = i;
            last = i;
        }
    ::ReleaseDC(nullptr, screen);
    if (first < 0) return POINT{-1, -1};
    return vertical ? POINT{across, (first + last) / 2} : POINT{(first + last) / 2, across};
}

// The screen point in the middle of a bar's last arrow button (down or right), whose
// side is the bar's thickness.
inline POINT LastArrowPoint(HWND window, LONG object) {
    SCROLLBARINFO info = {};
    info.cbSize = sizeof info;
    ::GetScrollBarInfo(window, object, &info);
    const RECT& r = info.rcScrollBar;
    if (r.bottom - r.top > r.right - r.left) return POINT{(r.left + r.right) / 2, r.bottom - (r.right - r.left) / 2};
    return POINT{r.right - (r.bottom - r.top) / 2, (r.top + r.bottom) / 2};
}

// How many pixels of the square of side `side` round `centre` the screen shows in `colour`.
inline int SquarePixelsIn(POINT centre, int side, COLORREF colour) {
    HDC screen = ::GetDC(nullptr);
    int found = 0;
    for (int y = centre.y - side / 2 + 1; y < centre.y + side / 2; ++y)
        for (int x = centre.x - side / 2 + 1; x < centre.x + side / 2; ++x)
            if (::GetPixel(screen, x, y) == colour) ++found;
    ::ReleaseDC(nullptr, screen);
    return found;
}

// The platform's own colours of a scroll bar.
inline std::vector<COLORREF> PlatformBarColours() {
    return {::GetSysColor(COLOR_SCROLLBAR), ::GetSysColor(COLOR_BTNFACE),   ::GetSysColor(COLOR_3DSHADOW),
            ::GetSysColor(COLOR_3DLIGHT),   ::GetSysColor(COLOR_3DHILIGHT), ::GetSysColor(COLOR_3DDKSHADOW)};
}

// The share in the system's window colour (the platform's white): a control that
// does not take the skin's colours.
inline double SystemWhiteShare(HWND window) { return ScreenColourShare(window, ::GetSysColor(COLOR_WINDOW)); }

}  // namespace uitest
