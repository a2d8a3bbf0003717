// The program's skinned dialog: services, creation, translation, views and the
// window procedure around the skin library's dialog.
#include "skin/SkinDialogEx.h"

#include <algorithm>

#include "SkinScrollBar.h"
#include "framework/ModuleDir.h"
#include "framework/Translate.h"
#include "skin/SkinIniFile.h"
#include "skin/SkinText.h"

namespace nsSkin {

namespace {
// The caption and titles of the skin are at most this long.
const size_t kCaptionCapacity = 128;

// Converts in two passes, the first only measuring. Characters the Mac code page lacks become
// spaces, and a failed measurement gives an empty string.
std::string ToMacText(const std::wstring& text) {
    int size = ::WideCharToMultiByte(CP_MACCP, 0, text.c_str(), -1, nullptr, 0, " ", nullptr);
    if (size <= 0) return std::string();
    std::string narrow(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_MACCP, 0, text.c_str(), -1, &narrow[0], size, " ", nullptr);
    // The length -1 makes the measured size include the terminator: "skin.ini" measures 9 and is
    // cut back to 8.
    narrow.resize(static_cast<size_t>(size) - 1);
    return narrow;
}
}  // namespace

// Services and skin name come through the setters and must be in place before the window is
// created, because OnInitDialog already loads the skin with them.
CSkinDialogEx::CSkinDialogEx(UINT templateId, wnd::CWnd* parent)
    : CSkinDialog(templateId, parent), m_programFolder(GetModuleDir(nullptr, true)) {}

CSkinDialogEx::CSkinDialogEx(const DLGTEMPLATE* dialogTemplate, wnd::CWnd* parent)
    : CSkinDialog(dialogTemplate, parent), m_programFolder(GetModuleDir(nullptr, true)) {}

// Repeats the WM_DESTROY cleanup for a dialog that never got that message. After a normal
// destruction the embedded list is already empty. Button records hang on the button windows, so
// they can be freed only while the window exists.
CSkinDialogEx::~CSkinDialogEx() {
    if (m_uiControl) m_uiControl->DetachView(this);
    ReleaseEmbeddedViews();
    if (IsWindow()) FreeButtonRecords();
}

BOOL CSkinDialogEx::CreateModeless(UINT) {
    m_parent = nullptr;
    return Create(nullptr);
}

// Creates the dialog inside `parent` and records its distances from the parent's edges, which
// OnViewNotify uses to follow later size changes.
BOOL CSkinDialogEx::CreateChild(const RECT& rect, wnd::CWnd* parent, void*, UINT) {
    if (!parent || !parent->IsWindow()) return FALSE;
    if (!Create(parent)) return FALSE;
    // A popup template has to become a child. The style changes before SetParent because Windows
    // does not adjust WS_CHILD itself.
    if (!(GetStyle() & WS_CHILD)) {
        ModifyStyle(WS_POPUP | WS_CAPTION, WS_CHILD);
        ::SetParent(m_hWnd, parent->m_hWnd);
    }
    MoveWindow(rect, TRUE);
    RECT outer = parent->GetWindowRect();
    m_anchorLeft = rect.left;
    m_anchorTop = rect.top;
    // Right and bottom are kept as gaps to the parent's whole window size, not its client area;
    // VIEW_REANCHOR must measure the same way.
    m_anchorRight = (outer.right - outer.left) - rect.right;
    m_anchorBottom = (outer.bottom - outer.top) - rect.bottom;
    m_reanchor = 1;
    return TRUE;
}

BOOL CSkinDialogEx::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    // The skin comes before the button and progress extras, which only add looks to controls that
    // already exist.
    LoadSkinEx(m_skinName);
    if (m_language) m_language->RegisterWindow(m_hWnd, m_skinName.c_str());
    LoadButtonsEx();
    LoadProgressInfoEx();
    return TRUE;
}

// A current skin file wins over the settings, so dialogs opened later share it; the path is
// resolved only when there is none.
std::wstring CSkinDialogEx::SkinFileForReading() const {
    return CurrentSkinFile().empty() ? ResolveSkinIniPath(m_settings, m_language, m_programFolder)
                                     : CurrentSkinFile();
}

void CSkinDialogEx::LoadSkinEx(const std::wstring& name) {
    // Without settings nothing below happens, not even the caption's translation.
    if (!m_settings) return;
    if (m_language && IsWindow()) {
        // The key is preferred because the window text may already be a translation from an
        // earlier load, which would not serve as a key again.
        std::wstring caption = m_captionKey.empty() ? GetWindowText() : m_captionKey;
        if (!caption.empty()) {
            wchar_t translated[kCaptionCapacity] = {};
            ::TranslateText(m_language, caption.c_str(), m_skinName.c_str(), translated, kCaptionCapacity);
            SetWindowText(translated);
        }
    }
    std::wstring file = SkinFileForReading();
    // Keeps the path at 259 characters, so that it fits a MAX_PATH buffer with its terminator.
    if (file.size() >= MAX_PATH) file.resize(MAX_PATH - 1);
    SetSkin(*this, file, name);
    SkinSB_LoadSkin(ToMacText(file).c_str(), "SCROLLBAR");
    LoadSkin();
    std::wstring initSize = CSkinIniFile(CurrentSkinFile()).ReadString(m_skinName, L"InitSize");
    if (!initSize.empty()) {
        // Only the size counts, since SWP_NOMOVE keeps the position: a rectangle from 10,10 to
        // 410,310 makes the window 400 by 300.
        m_initialSize = ParseSkinRect(initSize);
        if (IsWindow())
            SetWindowPos(nullptr, 0, 0, m_initialSize.right - m_initialSize.left,
                         m_initialSize.bottom - m_initialSize.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LoadAppViews();
}

void CSkinDialogEx::ApplyLayout(const std::wstring& section) {
    CSkinDialog::ApplyLayout(section);
    // The base layout has just been applied again, so the extra button looks are put back on top
    // of it.
    LoadButtonsEx();
    if (IsWindow() && !m_captionKey.empty()) {
        wchar_t translated[kCaptionCapacity] = {};
        ::TranslateText(m_language, m_captionKey.c_str(), m_skinName.c_str(), translated, kCaptionCapacity);
        SetWindowText(translated);
    }
    // Walks a copy, because a view may change the list while it is called. The code travels in the
    // pointer argument and is no string; UpdateView tests for it before reading text. A view that
    // is itself such a dialog passes the relayout on to its own views.
    for (IStrelAppModuleView* view : std::vector<IStrelAppModuleView*>(m_embeddedViews))
        view->UpdateView(this, reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(VIEW_RELAYOUT)));
    for (IStrelAppModuleView* view : std::vector<IStrelAppModuleView*>(m_attachedViews))
        if (view) view->UpdateView(this, reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(VIEW_RELAYOUT)));
}

// Works in place, so `buffer` must have room for the service's largest text. A null `section`
// means the dialog's own skin name; without a language service the text stays as it is.
wchar_t* CSkinDialogEx::TranslateBuffer(wchar_t* buffer, const wchar_t* section) {
    if (m_language && buffer) m_language->Translate(buffer, section ? section : m_skinName.c_str());
    return buffer;
}

void CSkinDialogEx::TranslateCaption(std::wstring& text, const wchar_t* section) {
    // The service writes up to its largest text into the buffer it is given.
    size_t room = std::max<size_t>(ILanguageService::kMaxText, text.size() + 1);
    text.resize(room, L'\0');
    TranslateBuffer(&text[0], section);
    // Cuts the string back to the translated text; the bound stops the scan at the end of the
    // buffer.
    text.resize(wcsnlen(text.c_str(), room));
}

// Returns an empty string when there is no language service, whereas TranslateCaption would leave
// the text unchanged.
std::wstring CSkinDialogEx::TranslateText(const std::wstring& key, const wchar_t* section) {
    if (!m_language || key.empty()) return std::wstring();
    std::wstring text = key;
    TranslateCaption(text, section);
    return text;
}

// Without a caption the title is the "AppName" setting, or empty when there are no settings. Both
// texts are translated in the same section. Null text shows nothing and returns 0.
int CSkinDialogEx::ShowMessage(const wchar_t* text, UINT type, const wchar_t* caption, const wchar_t* section) {
    if (!text) return 0;
    std::wstring title;
    if (caption) {
        title = caption;
    } else if (m_settings) {
        wchar_t name[MAX_PATH] = {};
        m_settings->GetString(L"AppName", name, MAX_PATH, 1);
        // Guarantees a terminator whatever the service wrote, as the assignment below reads up to
        // one.
        name[MAX_PATH - 1] = L'\0';
        title = name;
    }
    std::wstring body = text;
    const wchar_t* where = section ? section : m_skinName.c_str();
    TranslateCaption(body, where);
    TranslateCaption(title, where);
    return ::MessageBoxW(m_hWnd, body.c_str(), title.c_str(), type);
}

// Adding a view twice has no effect. Null is not refused, which is why the loops over this list
// test each entry. Attached views are only notified; the dialog does not destroy them.
void CSkinDialogEx::AttachView(IStrelAppModuleView* view) {
    if (std::find(m_attachedViews.begin(), m_attachedViews.end(), view) == m_attachedViews.end())
        m_attachedViews.push_back(view);
}

void CSkinDialogEx::DetachView(IStrelAppModuleView* view) {
    m_attachedViews.erase(std::remove(m_attachedViews.begin(), m_attachedViews.end(), view), m_attachedViews.end());
}

void CSkinDialogEx::ReleaseEmbeddedViews() {
    // A view may reach back into this dialog while it goes.
    std::vector<IStrelAppModuleView*> views;
    // Emptying the member first means that messages arriving during destruction, or a second
    // release, find no half-destroyed views.
    views.swap(m_embeddedViews);
    if (m_uiControl)
        for (IStrelAppModuleView* view : views) m_uiControl->DestroyControl(view);
    m_attachedViews.clear();
}

// Names are expected to be unique across kinds: if a button and a label share one, the button is
// found. Null when nothing matches.
CSkinControl* CSkinDialogEx::FindControl(const std::wstring& name) const {
    if (CSkinControl* c = FindSkinButton(name)) return c;
    if (CSkinControl* c = FindSkinLabel(name)) return c;
    if (CSkinControl* c = FindSkinEdit(name)) return c;
    if (CSkinControl* c = FindSkinProgress(name)) return c;
    if (CSkinControl* c = FindSkinSlider(name)) return c;
    return FindSkinComboBox(name);
}

void CSkinDialogEx::ShowControl(const std::wstring& name, BOOL show) {
    CSkinControl* control = FindControl(name);
    if (!control) return;
    control->ShowWindow(show ? SW_SHOW : SW_HIDE);
    // Paints the control at once instead of waiting for the message queue.
    control->UpdateWindow();
}

// Negative coordinates count from the frame's right or bottom edge, zero and above from its left
// or top. In a frame of 0,0,400,300 the rectangle -110,10,-10,40 becomes 290,10,390,40.
RECT CSkinDialogEx::ResolveSkinRect(const RECT& rect, const RECT& frame) {
    RECT out;
    out.left = rect.left + (rect.left < 0 ? frame.right : frame.left);
    out.right = rect.right + (rect.right < 0 ? frame.right : frame.left);
    out.top = rect.top + (rect.top < 0 ? frame.bottom : frame.top);
    out.bottom = rect.bottom + (rect.bottom < 0 ? frame.bottom : frame.top);
    return out;
}

// Reads up to four pairs of hex digits, the first into the lowest byte, where COLORREF keeps red:
// "0xFF8000" gives 0x000080FF. It stops at the first character that is no hex digit, and null
// gives 0.
COLORREF CSkinDialogEx::ParseHexColor(const wchar_t* text) {
    if (!text) return 0;
    if (text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) text += 2;
    auto digit = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        // The terminator ends up here too, so the loop below never reads past the string.
        return -1;
    };
    DWORD value = 0;
    for (int byte = 0; byte < 4; ++byte) {
        int high = digit(text[0]);
        if (high < 0) break;
        int low = digit(text[1]);
        // A lone last digit is taken as the high half of its byte: "F" gives 0xF0.
        value |= static_cast<DWORD>((high << 4) | (low < 0 ? 0 : low)) << (8 * byte);
        if (low < 0) break;
        text += 2;
    }
    return value;
}

LRESULT CSkinDialogEx::OnViewNotify(HWND, UINT code, WPARAM, LPARAM lParam) {
    if (!IsWindow()) return 0;
    if (code == VIEW_REANCHOR) {
        HWND parent = GetParent();
        if (m_windowType != 1 && m_reanchor && parent) {
            RECT outer;
            ::GetWindowRect(parent, &outer);
            // Left and top stay fixed while the gaps to the right and bottom are kept, so the
            // dialog stretches with its parent: with a right gap of 20, a parent widened from 800
            // to 1000 moves the right edge from 780 to 980.
            RECT place = {m_anchorLeft, m_anchorTop, (outer.right - outer.left) - m_anchorRight,
                          (outer.bottom - outer.top) - m_anchorBottom};
            MoveWindow(place, TRUE);
        }
        return 0;
    }
    // TRUE comes back as 1, the one value the outer dialog's PreTranslateMessage takes as handled.
    if (code == VIEW_PRETRANSLATE) return PreTranslateMessage(reinterpret_cast<MSG*>(lParam));
    return 0;
}

HRESULT CSkinDialogEx::UpdateView(IStrelAppModuleView*, LPCWSTR nameOrCode) {
    // The argument is either a code or a pointer to names, so it is compared as a number before
    // anything reads it as text.
    if (reinterpret_cast<UINT_PTR>(nameOrCode) == VIEW_RELAYOUT) {
        ApplyLayout(m_skinName);
        return S_OK;
    }
    return UpdateItems(nameOrCode);
}

// `length` counts the terminator: with 5, "Player" is cut to "Play". A cut name still returns
// S_OK, and a length of 0 or less writes nothing.
HRESULT CSkinDialogEx::GetName(LPWSTR buffer, int length) {
    if (!buffer) return E_POINTER;
    if (length <= 0) return S_OK;
    size_t count = std::min(m_skinName.size(), static_cast<size_t>(length) - 1);
    std::copy(m_skinName.begin(), m_skinName.begin() + count, buffer);
    buffer[count] = L'\0';
    return S_OK;
}

// The window goes first, so that WM_DESTROY still finds the whole object. The dialog must have
// been made with new, and the caller may not use the pointer afterwards.
HRESULT CSkinDialogEx::DestroyView() {
    if (IsWindow()) DestroyWindow();
    delete this;
    return 0;
}

// Attached views see the message before the dialog does, and the first to answer 1 keeps it from
// the rest.
BOOL CSkinDialogEx::PreTranslateMessage(MSG* msg) {
    for (IStrelAppModuleView* view : std::vector<IStrelAppModuleView*>(m_attachedViews))
        if (view && view->OnViewNotify(m_hWnd, VIEW_PRETRANSLATE, 0, reinterpret_cast<LPARAM>(msg)) == 1) return TRUE;
    return CSkinDialog::PreTranslateMessage(msg);
}

// Every message goes to the embedded views, then to the attached ones, before the dialog acts on
// it. Their results are ignored, so a view can watch a message here but not stop it.
LRESULT CSkinDialogEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    for (IStrelAppModuleView* view : std::vector<IStrelAppModuleView*>(m_embeddedViews))
        view->OnViewNotify(m_hWnd, message, wParam, lParam);
    for (IStrelAppModuleView* view : std::vector<IStrelAppModuleView*>(m_attachedViews))
        if (view) view->OnViewNotify(m_hWnd, message, wParam, lParam);
    switch (message) {
    case WM_NOTIFY:
        if (LRESULT result = SkinSB_ParentWndProc(m_hWnd, message, wParam, lParam)) return result;
        break;
    case WM_GETMINMAXINFO:
        if (m_windowType == 0) {
            const SkinFrameMetrics& m = m_frame.Metrics();
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // Each minimum is the larger of two sums of frame metrics, so that both fit: sums of
            // 120 and 90 give 120.
            info->ptMinTrackSize.x = std::max(m.a1 + m.TM + m.TR, m.c1 + m.BM + m.BR);
            info->ptMinTrackSize.y = std::max(m.LF + m.b2 + m.b4 + m.LB, m.RF + m.d2 + m.d4 + m.RB) + m.T + m.B;
        }
        return Default();
    case WM_LBUTTONUP:
        // The break lets the base dialog handle the same click as well.
        OnBackgroundClick();
        break;
    case WM_SKINCOMMAND:
        return OnSkinCommand(wParam, lParam);
    case WM_SKINUPDATEITEMS:
        // Runs on the window's own thread. The names still belong to the caller, which waits for
        // the result.
        return UpdateItems(reinterpret_cast<LPCWSTR>(lParam));
    case WM_ACTIVATE:
        return Default();
    case WM_DESTROY: {
        // The order matters: the button windows still exist at this point, so their records can be
        // freed. Embedded views go last, after the base has handled the message.
        if (m_uiControl) m_uiControl->DetachView(this);
        FreeButtonRecords();
        LRESULT result = CSkinDialog::WindowProc(message, wParam, lParam);
        ReleaseEmbeddedViews();
        return result;
    }
    case WM_SIZE: {
        // The base handles the new size first; the redraw then paints the window and its children
        // at once in their final places.
        LRESULT result = CSkinDialog::WindowProc(message, wParam, lParam);
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return result;
    }
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

}  // namespace nsSkin
