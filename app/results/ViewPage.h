#pragma once
// The results browser's preview pane: the picture of the selected found file,
// decoded by GDI+ from at most 5 MiB read through the engine, or a text when
// there is no picture.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "skin/CommandTable.h"
#include "skin/SkinDialogTemplates.h"

// On the program's skinned dialog base directly until the main module offers the
// command items the child-page templates ask of their owner.
class CViewPage : public nsSkin::CSkinDialogEx, public nsSkin::CInternalCmdT<CViewPage> {
public:
    using Base = nsSkin::CSkinDialogEx;
    static const UINT kTemplateId = 129;

    // Made on the dialog frame of `dialogTemplate` (a child frame of the page's own when null).
    explicit CViewPage(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CViewPage() override;

    static const nsSkin::CommandTableEntry<CViewPage> CommandTable[];
    static const size_t CommandTableSize;

    // `parameter` is the layout text: font face, point size, weight, underline,
    // italic, the text colour and the background colour.
    BOOL CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) override;
    void SetLayoutParam(const std::wstring& text);
    int ExecuteCommand(const std::wstring& name) override;

    // The engine the pane reads through, given once the pane is made.
    void SetEngine(IRecover* engine) { m_engine = engine; }
    IRecover* Engine() const { return m_engine; }

    // A null node clears the pane.
    void ShowFile(FileNode* node, bool redraw);
    Gdiplus::Image* LoadPicture(FileNode* node);

    bool HasPicture() const { return m_picture != nullptr; }
    bool NoPreview() const { return m_noPreview != 0; }
    // Where the picture is drawn in the client area now.
    RECT PictureRect() const;
    // The text the pane shows without a picture.
    std::wstring PlaceholderText();

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The colours of the layout text: the hex view in the same pane takes them too.
    COLORREF TextColour() const { return m_textColour; }
    COLORREF BackgroundColour() const { return m_background; }

private:
    IRecover* m_engine = nullptr;

    void FreePicture();
    void Paint(HDC dc);

    Gdiplus::Image* m_picture = nullptr;
    HGLOBAL m_pictureMemory = nullptr;
    std::vector<uint8_t> m_buffer;
    int m_clientWidth = 0, m_clientHeight = 0;
    int m_noPreview = 0;
    COLORREF m_textColour = RGB(0, 0, 0);
    HFONT m_font = nullptr;  // in the skin's font cache
    COLORREF m_background = RGB(243, 243, 243);
};
