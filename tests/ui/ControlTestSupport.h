#pragma once
// Custom-control tests: a parent window that records what its children send it,
// a window's client area as it paints itself, and screenshots for people to look at.

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "wnd/Dc.h"
#include "wnd/GdiObject.h"
#include "wnd/Image.h"
#include "wnd/MessageLoop.h"
#include "wnd/Wnd.h"
#include "UiTestSupport.h"

namespace controltest {

struct Notice {
    UINT message;
    UINT code;
    HWND from;
    UINT_PTR id;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingParent : public wnd::CWnd {
public:
    std::vector<Notice> notices;
    BOOL Create(int width, int height) {
        return CreateEx(WS_EX_TOPMOST, PlainClassName(), L"controls", WS_POPUP | WS_VISIBLE,
                        RECT{20, 20, 20 + width, 20 + height}, nullptr, 0);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY) {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            notices.push_back({message, header->code, header->hwndFrom, header->idFrom, wParam, lParam});
        } else if (message >= WM_USER && message < 0x8000) {
            notices.push_back({message, 0, nullptr, 0, wParam, lParam});
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    const Notice* Find(UINT message, UINT code = 0) const {
        for (const Notice& n : notices)
            if (n.message == message && n.code == code) return &n;
        return nullptr;
    }
};

using uitest::Pump;

// The window's client area as it paints itself into a DC (PrintWindow), so that
// windows of tests running beside this one cannot cover it.
class ClientCapture {
public:
    explicit ClientCapture(HWND hwnd) : m_dc(nullptr) {
        RECT client;
        GetClientRect(hwnd, &client);
        m_width = client.right;
        m_height = client.bottom;
        HDC screen = GetDC(nullptr);
        m_bitmap.Reset(CreateCompatibleBitmap(screen, m_width, m_height));
        ReleaseDC(nullptr, screen);
        m_previous = SelectObject(m_dc, m_bitmap);
        PrintWindow(hwnd, m_dc, PW_CLIENTONLY);
    }
    ~ClientCapture() { SelectObject(m_dc, m_previous); }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    // Pixels in the rectangle that are darker than mid grey (text drawn in a dark colour).
    int DarkPixels(const RECT& r) const {
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF c = At(x, y);
                if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 100) ++count;
            }
        return count;
    }
    void Save(const wchar_t* name) const {
        std::string narrow = VARNIS_SCREENSHOTS;
        std::wstring folder(narrow.begin(), narrow.end());
        CreateDirectoryW(folder.c_str(), nullptr);
        SelectObject(m_dc, m_previous);
        wnd::SavePng(m_bitmap, folder + L"\\" + name);
        SelectObject(m_dc, m_bitmap);
    }

private:
    wnd::CMemoryDC m_dc;
    wnd::CBitmap m_bitmap;
    HGDIOBJ m_previous = nullptr;
    int m_width = 0, m_height = 0;
};

// Paints now and lets the screen catch up.
inline void Settle(HWND hwnd) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(60);
}

}  // namespace controltest
