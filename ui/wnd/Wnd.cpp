/*
 * Binds C++ objects to window handles and routes messages to them. Creation installs a CBT hook on
 * the calling thread that subclasses the new window, so the handle map entry and the replaced
 * procedure are in place before WM_NCCREATE. From then on StandardProc looks up the object and
 * calls its WindowProc, which offers notifications to the child's object before falling back to
 * the previous procedure. WM_NCDESTROY ends the binding and then calls PostNcDestroy.
 */
#include "Wnd.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "Guard.h"

namespace wnd {

namespace {
StoppedExceptionHandler g_stoppedHandler = nullptr;
}

void SetStoppedExceptionHandler(StoppedExceptionHandler handler) { g_stoppedHandler = handler; }

void ReportEscapedException(const char* where, const char* what) {
    char line[512];
    // Long text is cut to the buffer and still terminated; the handler below gets the full
    // strings.
    std::snprintf(line, sizeof line, "exception stopped at %s: %s\n", where, what);
    OutputDebugStringA(line);
    if (g_stoppedHandler) g_stoppedHandler(where, what);
}

// The handle map. Worker threads may look windows up, so it is locked.
struct WndBinding {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> objects;

    static WndBinding& Instance() {
        static WndBinding binding;
        return binding;
    }
    void Bind(HWND hwnd, CWnd* object) {
        std::lock_guard<std::mutex> guard(lock);
        objects[hwnd] = object;
        object->m_hWnd = hwnd;
    }
    // The erase uses m_hWnd as its key, so it has to come before the reset to null.
    void Unbind(CWnd* object) {
        std::lock_guard<std::mutex> guard(lock);
        objects.erase(object->m_hWnd);
        object->m_hWnd = nullptr;
    }
    CWnd* Find(HWND hwnd) {
        std::lock_guard<std::mutex> guard(lock);
        auto it = objects.find(hwnd);
        return it == objects.end() ? nullptr : it->second;
    }
};

namespace {

const wchar_t kSuperProcProperty[] = L"VarnisSuperProc";

// The object whose window CreateEx is making on this thread, until the hook binds it.
thread_local CWnd* t_creating = nullptr;
thread_local HHOOK t_hook = nullptr;
// The message each nesting level of StandardProc is handling, for Default().
thread_local MSG t_current = {};

LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_creating) {
        CWnd* object = t_creating;
        // Cleared before subclassing so that only the first window made is bound. The controls a
        // dialog template creates afterwards find null here and stay without an object.
        t_creating = nullptr;
        Guarded("creation hook", FALSE, [&] { return object->SubclassWindow(reinterpret_cast<HWND>(wParam)); });
    }
    return CallNextHookEx(t_hook, code, wParam, lParam);
}

}  // namespace

CWnd::~CWnd() {
    if (m_hWnd) {
        HWND hwnd = m_hWnd;
        // Unbinding first keeps the messages of the destruction away from this object, whose
        // derived parts are already gone.
        UnsubclassWindow();
        ::DestroyWindow(hwnd);
    }
}

CWnd* CWnd::FromHandle(HWND hwnd) { return hwnd ? WndBinding::Instance().Find(hwnd) : nullptr; }

LPCWSTR CWnd::PlainClassName() {
    // A function-local static runs its initializer once even when threads race, so the class is
    // registered on first use only.
    static const bool registered = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"VarnisWnd";
        return ::RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return L"VarnisWnd";
}

template <class Make>
HWND CWnd::CreateHooked(Make&& make) {
    if (m_hWnd) return nullptr;
    // Creations nest: a WM_CREATE handler that creates another object's window re-enters here. The
    // outer object and hook are saved so that they can be put back once the inner window is made.
    CWnd* outer = t_creating;
    HHOOK outerHook = t_hook;
    t_creating = this;
    t_hook = ::SetWindowsHookExW(WH_CBT, CreationHook, nullptr, ::GetCurrentThreadId());
    HWND hwnd = make();
    ::UnhookWindowsHookEx(t_hook);
    t_creating = outer;
    t_hook = outerHook;
    // Both must hold: a window came back, and it is the one the hook bound to this object.
    return hwnd != nullptr && m_hWnd == hwnd ? hwnd : nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, const RECT& rect, HWND parent,
                    UINT_PTR idOrMenu) {
    // The rectangle holds corners while Windows wants a size: left 10 and right 110 give a width
    // of 100.
    return CreateHooked([&] {
        return ::CreateWindowExW(exStyle, className, text ? text : L"", style, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent,
                                 reinterpret_cast<HMENU>(idOrMenu), ::GetModuleHandleW(nullptr), nullptr);
    }) != nullptr;
}

HWND CWnd::CreateDialogWindow(const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC proc) {
    return CreateHooked(
        [&] { return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), dialogTemplate, owner, proc, 0); });
}

BOOL CWnd::CreateChild(LPCWSTR className, LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       DWORD exStyle) {
    return CreateEx(exStyle, className, text, style | WS_CHILD, rect, HandleOf(parent), id);
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    // Keeps the map one to one: an object that already has a window, a null handle and a handle
    // bound to an object are all refused.
    if (m_hWnd || !hwnd || FromHandle(hwnd)) return FALSE;
    WndBinding::Instance().Bind(hwnd, this);
    m_superProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StandardProc)));
    // Kept with the window too: when another subclass sits above ours, the window
    // procedure cannot be given back and must keep forwarding after the object is gone.
    ::SetPropW(hwnd, kSuperProcProperty, reinterpret_cast<HANDLE>(m_superProc));
    return TRUE;
}

HWND CWnd::UnsubclassWindow() {
    HWND hwnd = m_hWnd;
    if (!hwnd) return nullptr;
    // The old procedure goes back only while ours is still on top. Otherwise writing it would cut
    // a later subclass out of the chain, so StandardProc stays and forwards through the window
    // property.
    if (m_superProc &&
        ::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::StandardProc)) {
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
        ::RemovePropW(hwnd, kSuperProcProperty);
    }
    m_superProc = nullptr;
    WndBinding::Instance().Unbind(this);
    return hwnd;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

std::wstring CWnd::GetWindowText() const {
    int length = ::GetWindowTextLengthW(m_hWnd);
    // One extra character for the terminator: a length of 5 gives a buffer of 6, 5 are copied, and
    // the resize drops the null.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = ::GetWindowTextW(m_hWnd, &text[0], length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_superProc) return ::CallWindowProcW(m_superProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Uses the parameters StandardProc recorded, so changes a handler made to its own copies are not
// seen.
LRESULT CWnd::Default() { return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam); }

bool CWnd::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HWND child = nullptr;
    switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // These messages carry the control's handle in lParam. It is null for menu and accelerator
        // commands and for the window's own scroll bars, so the lookup below finds nothing and
        // default processing follows.
        child = reinterpret_cast<HWND>(lParam);
        break;
    case WM_NOTIFY:
        if (lParam) child = reinterpret_cast<NMHDR*>(lParam)->hwndFrom;
        break;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (item && item->CtlType != ODT_MENU) child = item->hwndItem;
        break;
    }
    case WM_MEASUREITEM: {
        // The only message of the set that names its control by id.
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item && item->CtlType != ODT_MENU && item->CtlID != 0) child = ::GetDlgItem(m_hWnd, item->CtlID);
        break;
    }
    default:
        return false;
    }
    CWnd* object = FromHandle(child);
    if (!object || object == this) return false;
    return object->OnChildNotify(message, wParam, lParam, result);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (ReflectToChild(message, wParam, lParam, &result)) return result;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CALLBACK CWnd::StandardProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* self = FromHandle(hwnd);
    // The object is gone but StandardProc is still in the chain, so the procedure kept in the
    // property takes the message. It is read before WM_NCDESTROY, the window's last message,
    // removes it.
    if (!self) {
        auto super = reinterpret_cast<WNDPROC>(::GetPropW(hwnd, kSuperProcProperty));
        if (message == WM_NCDESTROY) ::RemovePropW(hwnd, kSuperProcProperty);
        return super ? ::CallWindowProcW(super, hwnd, message, wParam, lParam)
                     : ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // A handler can send further messages and re-enter this procedure. Restoring the outer message
    // afterwards lets its Default() still act on the right one.
    MSG outer = t_current;
    t_current.hwnd = hwnd;
    t_current.message = message;
    t_current.wParam = wParam;
    t_current.lParam = lParam;
    LRESULT result = Guarded("window procedure", LRESULT(0), [&] { return self->WindowProc(message, wParam, lParam); });
    t_current = outer;
    // Done after WindowProc, so the object is still bound while it handles WM_NCDESTROY itself.
    // The property is removed separately because UnsubclassWindow leaves it when another subclass
    // sits on top.
    if (message == WM_NCDESTROY && self->m_hWnd == hwnd) {
        self->UnsubclassWindow();
        ::RemovePropW(hwnd, kSuperProcProperty);
        // Comes last because the object may delete itself here; nothing below touches it, and the
        // result is a local.
        Guarded("PostNcDestroy", 0, [&] {
            self->PostNcDestroy();
            return 0;
        });
    }
    return result;
}

// For a key pressed in an edit on a child panel of a dialog, the order is edit, panel, dialog. The
// walk stops at the first window without WS_CHILD, since GetParent would go on from a pop-up to
// its owner.
BOOL CWnd::WalkPreTranslateTree(MSG* msg) {
    for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
        CWnd* object = FromHandle(hwnd);
        if (object && object->PreTranslateMessage(msg)) return TRUE;
        if (!(::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) break;
    }
    return FALSE;
}

}  // namespace wnd
