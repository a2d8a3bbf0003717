#pragma once
#include <commctrl.h>

#include <string>

#include "Wnd.h"

namespace wnd {

// A tooltip is a pop-up owned by `owner`, so Create adds no WS_CHILD.
class CToolTipCtrl : public CWnd {
public:
    BOOL Create(CWnd* owner, DWORD style) {
        RECT none = {};
        return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, none, HandleOf(owner), 0);
    }
    void Activate(BOOL activate) const { SendMessage(TTM_ACTIVATE, activate); }
    void SetDelayTime(DWORD kind, int ms) const { SendMessage(TTM_SETDELAYTIME, kind, MAKELPARAM(ms, 0)); }
    void RelayEvent(MSG* msg) const { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    HWND WindowFromPoint(POINT p) const {
        return reinterpret_cast<HWND>(SendMessage(TTM_WINDOWFROMPOINT, 0, reinterpret_cast<LPARAM>(&p)));
    }
    // A tool over `rect` of `tool`'s client area.
    BOOL AddTool(HWND tool, const std::wstring& text, const RECT& rect, UINT_PTR id) const {
        TTTOOLINFOW info = Info(tool, id, 0);
        info.rect = rect;
        info.lpszText = const_cast<LPWSTR>(text.c_str());
        return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    }
    // A tool over the whole of `tool`.
    BOOL AddWindowTool(HWND tool, const std::wstring& text) const {
        TTTOOLINFOW info = Info(tool, reinterpret_cast<UINT_PTR>(tool), TTF_IDISHWND | TTF_SUBCLASS);
        info.lpszText = const_cast<LPWSTR>(text.c_str());
        return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    }
    void DelWindowTool(HWND tool) const {
        TTTOOLINFOW info = Info(tool, reinterpret_cast<UINT_PTR>(tool), TTF_IDISHWND);
        SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }

private:
    TTTOOLINFOW Info(HWND tool, UINT_PTR id, UINT flags) const {
        TTTOOLINFOW info = {};
        // The pre-6 size keeps the structure valid for every common-controls version.
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        info.uFlags = flags;
        info.hwnd = (flags & TTF_IDISHWND) ? ::GetParent(tool) : tool;
        info.uId = id;
        return info;
    }
};

}  // namespace wnd
