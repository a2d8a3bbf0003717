#pragma once
// The two splitter windows of the results browser: the tree splitter between
// the tree pane and the right-hand pane, the view splitter between the preview
// pane and the list below it. A drag with the left button moves the windows on
// both sides in one batch, keeping each pane above its minimum size.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

#include "wnd/Wnd.h"

class CSplitterWndBase : public wnd::CWnd {
public:
    ~CSplitterWndBase() override;
    // Registers the class (an existing one is fine) and creates the child window.
    BOOL Create(const std::wstring& className, wnd::CWnd* parent, const RECT& rect);
    // The image of that name in "Skins\Default\" under `programFolder` replaces the previous one.
    void SetImage(const std::wstring& fileName, const std::wstring& programFolder);
    bool HasImage() const { return m_image != nullptr; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual LPCWSTR DefaultClassName() const = 0;
    virtual LPCWSTR CursorName() const = 0;
    // The pointer's signed position relative to the splitter while dragging.
    virtual void Drag(int x, int y) = 0;
    // A window's rectangle in the coordinates of the splitter's parent.
    RECT RectInParent(HWND window) const;

private:
    void FreeImage();
    Gdiplus::Bitmap* m_image = nullptr;
};

class CTreeSplitterWnd : public CSplitterWndBase {
public:
    HWND m_trees[3] = {};  // path, type and deleted trees
    HWND m_thumbnails = nullptr, m_list = nullptr, m_viewPage = nullptr, m_viewSplitter = nullptr;
    HWND m_hexView = nullptr, m_checkButton = nullptr, m_checkText = nullptr;
    int m_minLeft = 180, m_minRight = 300;

protected:
    LPCWSTR DefaultClassName() const override { return L"TreeSplitterWnd"; }
    LPCWSTR CursorName() const override { return IDC_SIZEWE; }
    void Drag(int x, int y) override;
};

class CViewSplitterWnd : public CSplitterWndBase {
public:
    HWND m_viewPage = nullptr, m_hexView = nullptr;  // above
    HWND m_list = nullptr;                           // below
    int m_minTop = 150, m_minBottom = 150;

protected:
    LPCWSTR DefaultClassName() const override { return L"ViewSplitterWnd"; }
    LPCWSTR CursorName() const override { return IDC_SIZENS; }
    void Drag(int x, int y) override;
};
