#pragma once
// A window object bound to its HWND. Objects see every message of their window
// from WM_NCCREATE on (creation runs through a CBT hook that subclasses the new
// window at once), child notifications are reflected to the child's object, and
// PreTranslateMessage is walked from the target window up to its top-level window.

#include <windows.h>

#include <string>

namespace wnd {

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }

    static HWND HandleOf(const CWnd* w) { return w ? w->m_hWnd : nullptr; }
    // The object bound to a window, or null for a window without one.
    static CWnd* FromHandle(HWND hwnd);

    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, const RECT& rect, HWND parent,
                  UINT_PTR idOrMenu);
    // A child window of `parent`; WS_CHILD is always added.
    BOOL CreateChild(LPCWSTR className, LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                     DWORD exStyle = 0);
    // Takes over the window procedure of an existing window.
    BOOL SubclassWindow(HWND hwnd);
    HWND UnsubclassWindow();
    virtual BOOL DestroyWindow();

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }
    // A notification of this window reflected from its parent; true when handled.
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) { return false; }
    // Called after the window is gone and unbound; the object may delete itself here.
    virtual void PostNcDestroy() {}

    // The processing the window had before this object took it over.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled now.
    LRESULT Default();

    // Offers `msg` to PreTranslateMessage of its window and each parent up to the top-level window.
    static BOOL WalkPreTranslateTree(MSG* msg);

    // The window class for plain windows of this layer (DefWindowProc behaviour).
    static LPCWSTR PlainClassName();

    LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(m_hWnd, m, w, l); }
    BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessageW(m_hWnd, m, w, l); }
    BOOL ShowWindow(int cmd) const { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
    BOOL EnableWindow(BOOL enable) const { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL MoveWindow(const RECT& r, BOOL repaint = TRUE) const {
        return ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
    }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) const {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    RECT GetWindowRect() const { RECT r{}; ::GetWindowRect(m_hWnd, &r); return r; }
    RECT GetClientRect() const { RECT r{}; ::GetClientRect(m_hWnd, &r); return r; }
    BOOL Invalidate(BOOL erase = TRUE) const { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL InvalidateRect(const RECT* r, BOOL erase = TRUE) const { return ::InvalidateRect(m_hWnd, r, erase); }
    BOOL UpdateWindow() const { return ::UpdateWindow(m_hWnd); }
    BOOL SetWindowText(const std::wstring& text) const { return ::SetWindowTextW(m_hWnd, text.c_str()); }
    std::wstring GetWindowText() const;
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    void ModifyStyle(DWORD remove, DWORD add) const {
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (GetStyle() & ~remove) | add);
    }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
    void SetFont(HFONT font, BOOL redraw = TRUE) const {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    }
    int SetWindowRgn(HRGN rgn, BOOL redraw) const { return ::SetWindowRgn(m_hWnd, rgn, redraw); }
    UINT_PTR SetTimer(UINT_PTR id, UINT ms) const { return ::SetTimer(m_hWnd, id, ms, nullptr); }
    BOOL KillTimer(UINT_PTR id) const { return ::KillTimer(m_hWnd, id); }
    HWND SetCapture() const { return ::SetCapture(m_hWnd); }
    bool HasCapture() const { return ::GetCapture() == m_hWnd; }
    HWND SetFocus() const { return ::SetFocus(m_hWnd); }
    void ScreenToClient(POINT& p) const { ::ScreenToClient(m_hWnd, &p); }
    void ClientToScreen(POINT& p) const { ::ClientToScreen(m_hWnd, &p); }

protected:
    // A dialog window from a template, bound to this object like CreateEx binds.
    HWND CreateDialogWindow(const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC proc);

    // Offers a child notification to the child's object; true when it handled it.
    bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    WNDPROC m_superProc = nullptr;

private:
    friend struct WndBinding;
    static LRESULT CALLBACK StandardProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    template <class Make>
    HWND CreateHooked(Make&& make);
};

}  // namespace wnd
