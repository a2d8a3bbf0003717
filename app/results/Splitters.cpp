/*
 * Implements child windows that turn a left-button drag into a resize of the panes on their two
 * sides. The base class registers the window class, paints an optional stretched picture, captures
 * the mouse and hands each move to Drag. Drag first limits the step so that panes keep their
 * minimum size, then works out the new rectangles in the parent's coordinates and applies them in
 * one batch. The splitter moves with them, so the next pointer position is again a step measured
 * from its new place.
 */
#include "results/Splitters.h"

#include <windowsx.h>

#include <vector>

#include "wnd/Dc.h"
#include "wnd/Image.h"

namespace {

// Moves windows in one deferred batch; windows that are not there are left out.
class WindowBatch {
public:
    void Move(HWND window, const RECT& r) {
        if (window && ::IsWindow(window)) m_moves.push_back({window, r});
    }
    void Apply() {
        if (m_moves.empty()) return;
        HDWP batch = ::BeginDeferWindowPos(static_cast<int>(m_moves.size()));
        for (const auto& move : m_moves) {
            // DeferWindowPos returns null on failure, and the batch is then gone: it may be
            // neither extended nor ended.
            if (!batch) break;
            batch = ::DeferWindowPos(batch, move.first, nullptr, move.second.left, move.second.top,
                                     move.second.right - move.second.left, move.second.bottom - move.second.top,
                                     SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (batch) ::EndDeferWindowPos(batch);
    }

private:
    std::vector<std::pair<HWND, RECT>> m_moves;
};

}  // namespace

CSplitterWndBase::~CSplitterWndBase() { FreeImage(); }

void CSplitterWndBase::FreeImage() {
    delete m_image;
    m_image = nullptr;
}

BOOL CSplitterWndBase::Create(const std::wstring& className, wnd::CWnd* parent, const RECT& rect) {
    LPCWSTR name = className.empty() ? DefaultClassName() : className.c_str();
    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    // The cursor belongs to the registered class, so the first registration under a name decides
    // it for later windows of that name.
    windowClass.hCursor = ::LoadCursorW(nullptr, CursorName());
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    ::RegisterClassW(&windowClass);  // fails harmlessly when the class exists
    return CreateChild(name, L"", WS_VISIBLE, rect, parent, 0);
}

void CSplitterWndBase::SetImage(const std::wstring& fileName, const std::wstring& programFolder) {
    // The old picture goes first, so a file that fails to load leaves the splitter with none. The
    // folder is joined without a separator and has to end in a backslash.
    FreeImage();
    if (!fileName.empty() && wnd::EnsureGdiplus()) {
        std::wstring path = programFolder + L"Skins\\Default\\" + fileName;
        m_image = Gdiplus::Bitmap::FromFile(path.c_str(), FALSE);
        if (m_image && m_image->GetLastStatus() != Gdiplus::Ok) FreeImage();
    }
    if (m_hWnd) Invalidate(FALSE);
}

RECT CSplitterWndBase::RectInParent(HWND window) const {
    RECT r = {};
    ::GetWindowRect(window, &r);
    ::MapWindowPoints(nullptr, GetParent(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LRESULT CSplitterWndBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Claims the background as erased, so it is not painted just before the picture, which
        // would flicker.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        if (!m_image) break;
        RECT client = GetClientRect();
        auto draw = [&](HDC dc) {
            // GetHBITMAP makes a new GDI bitmap on each call. It is taken out of the memory DC
            // before it is deleted, because GDI does not delete a selected bitmap.
            HBITMAP picture = nullptr;
            if (m_image->GetHBITMAP(Gdiplus::Color(255, 255, 255), &picture) != Gdiplus::Ok || !picture) return;
            wnd::CMemoryDC source(dc);
            HGDIOBJ old = ::SelectObject(source, picture);
            ::SetStretchBltMode(dc, COLORONCOLOR);
            ::StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0,
                         static_cast<int>(m_image->GetWidth()), static_cast<int>(m_image->GetHeight()), SRCCOPY);
            ::SelectObject(source, old);
            ::DeleteObject(picture);
        };
        if (message == WM_PRINTCLIENT) {
            draw(reinterpret_cast<HDC>(wParam));
        } else {
            wnd::CPaintDC dc(m_hWnd);
            draw(dc);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetCapture();
        return 0;
    case WM_LBUTTONUP:
        if (HasCapture()) ::ReleaseCapture();
        return 0;
    case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) && HasCapture()) Drag(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_DESTROY:
        FreeImage();
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CTreeSplitterWnd::Drag(int x, int y) {
    // x is the pointer's position in the splitter's client area and so also the step to take; 0
    // means the left edge is already under the pointer.
    if (x == 0) return;
    const RECT splitter = RectInParent(m_hWnd);
    // The tree pane's width is measured from here. With treeLeft 0, the splitter at 200 and a
    // minimum of 180, a step of -50 is cut to -20; a pane already below its minimum gives 0 and is
    // not widened by force.
    int treeLeft = splitter.left;
    for (HWND tree : m_trees)
        if (tree) treeLeft = RectInParent(tree).left;
    // A fast drag arrives in one large step: the step stops where a pane reaches its
    // minimum, so the splitter never leaves the window with a pane behind it.
    if (x < 0) x = std::max(x, std::min(0, m_minLeft - static_cast<int>(splitter.left - treeLeft)));
    HWND rightPane = m_thumbnails ? m_thumbnails : m_list;
    if (x > 0 && rightPane) {
        const RECT pane = RectInParent(rightPane);
        // A pane 320 wide with a minimum of 300 lets x reach 20, and one already narrower stops
        // the drag at 0.
        x = std::min(x, std::max(0, static_cast<int>(pane.right - pane.left) - m_minRight));
    }
    if (x == 0) return;
    WindowBatch batch;
    if (m_thumbnails) {
        RECT grid = RectInParent(m_thumbnails);
        // The right edge stays where it is, so the pane takes up or gives away the width.
        grid.left += x;
        batch.Move(m_thumbnails, grid);
    }
    // The trees end at the splitter's new edge, so no gap opens between them.
    for (HWND tree : m_trees) {
        if (!tree) continue;
        RECT r = RectInParent(tree);
        r.right = splitter.left + x;
        batch.Move(tree, r);
    }
    RECT moved = splitter;
    ::OffsetRect(&moved, x, 0);
    batch.Move(m_hWnd, moved);
    for (HWND window : {m_viewSplitter, m_list, m_viewPage}) {
        if (!window) continue;
        RECT r = RectInParent(window);
        r.left += x;
        batch.Move(window, r);
    }
    if (m_viewPage) {
        // The hex view shares the preview page's place, so its rectangle comes from the page and
        // not from its own. Nothing has moved before Apply, so the page is still read at its old
        // place and x is added again.
        RECT page = RectInParent(m_viewPage);
        page.left += x;
        batch.Move(m_hexView, page);
        for (HWND label : {m_checkButton, m_checkText}) {
            if (!label) continue;
            RECT r = RectInParent(label);
            // Both labels keep their size and follow the page's new left edge, the text 18 pixels
            // further in.
            const int left = page.left + (label == m_checkText ? 18 : 0);
            ::OffsetRect(&r, left - r.left, 0);
            batch.Move(label, r);
        }
    }
    batch.Apply();
}

void CViewSplitterWnd::Drag(int x, int y) {
    if (y == 0) return;
    const RECT splitter = RectInParent(m_hWnd);
    // With no preview page the height above counts as 0, which at the default minimum stops an
    // upward drag; a missing list stops a downward one in the same way.
    int upperTop = splitter.top;
    if (m_viewPage) upperTop = RectInParent(m_viewPage).top;
    int listBottom = splitter.bottom;
    if (m_list) listBottom = RectInParent(m_list).bottom;
    // As the tree splitter: a large step stops at the pane's minimum.
    if (y < 0) y = std::max(y, std::min(0, m_minTop - static_cast<int>(splitter.top - upperTop)));
    // A list 400 high with a minimum of 150 lets y reach 250.
    if (y > 0) y = std::min(y, std::max(0, static_cast<int>(listBottom - splitter.bottom) - m_minBottom));
    if (y == 0) return;
    WindowBatch batch;
    RECT moved = splitter;
    ::OffsetRect(&moved, 0, y);
    batch.Move(m_hWnd, moved);
    // Both sides meet the splitter where it is now, so nothing overlaps it.
    for (HWND upper : {m_viewPage, m_hexView}) {
        if (!upper) continue;
        RECT r = RectInParent(upper);
        r.bottom = moved.top;
        batch.Move(upper, r);
    }
    if (m_list) {
        RECT r = RectInParent(m_list);
        r.top = moved.bottom;
        batch.Move(m_list, r);
    }
    batch.Apply();
}
