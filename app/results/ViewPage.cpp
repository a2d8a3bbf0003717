/*
 * Shows one found file at a time in a child pane, either as a picture fitted to the client area or
 * as a centred text. ShowFile drops the old picture, has LoadPicture read and decode the new one
 * through the engine, and can ask for a repaint; Paint later draws from the stored members alone.
 * The client size that the drawing relies on is taken from WM_SIZE.
 */
#include "results/ViewPage.h"

#include <algorithm>

#include "skin/SkinCache.h"
#include "skin/SkinText.h"
#include "wnd/Dc.h"
#include "wnd/DialogTemplate.h"
#include "wnd/GdiObject.h"
#include "results/FoundPicture.h"

namespace {

const DLGTEMPLATE* ChildFrame() {
    // Static, so the returned template pointer stays valid after the function ends.
    static wnd::DialogTemplate frame(WS_CHILD | WS_CLIPCHILDREN, 0, 100, 100);
    return frame.Get();
}

}  // namespace

// A C++ array cannot have zero elements, so one null entry fills it and the separate size of 0
// says that the page has no commands.
const nsSkin::CommandTableEntry<CViewPage> CViewPage::CommandTable[] = {{nullptr, 0, nullptr, 0}};
const size_t CViewPage::CommandTableSize = 0;

CViewPage::CViewPage(const DLGTEMPLATE* dialogTemplate)
    : Base(dialogTemplate ? dialogTemplate : ChildFrame(), nullptr) {
    SetSkinName(L"ViewDialog");
}

CViewPage::~CViewPage() { FreePicture(); }

int CViewPage::ExecuteCommand(const std::wstring& name) {
    if (nsSkin::CInternalCmdT<CViewPage>::Execute(name)) return 1;
    return Base::ExecuteCommand(name);
}

BOOL CViewPage::CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) {
    // The layout is applied first, so the font and colours are set before the window exists.
    if (parameter) SetLayoutParam(static_cast<const wchar_t*>(parameter));
    if (!Base::CreateChild(rect, parent, parameter, templateId)) return FALSE;
    MoveWindow(rect, TRUE);
    return TRUE;
}

void CViewPage::SetLayoutParam(const std::wstring& text) {
    std::wstring rest = text;
    std::wstring face = nsSkin::NextSkinToken(rest);
    int size = nsSkin::SkinDecimal(nsSkin::NextSkinToken(rest));
    int weight = nsSkin::SkinDecimal(nsSkin::NextSkinToken(rest));
    bool underline = nsSkin::SkinDecimal(nsSkin::NextSkinToken(rest)) != 0;
    bool italic = nsSkin::SkinDecimal(nsSkin::NextSkinToken(rest)) != 0;
    m_font = nsSkin::GetCachedFont(nsSkin::SkinFontKey(weight, underline, italic, size, face));
    // A text that ends after the italic flag leaves the colours as they were, at first black on
    // light grey.
    if (!rest.empty()) m_textColour = nsSkin::ParseSkinColor(rest);
    if (!rest.empty()) m_background = nsSkin::ParseSkinColor(rest);
}

// The picture goes before its memory block, because a GDI+ image may still read its source data
// until it is deleted. Both pointers are nulled, so a second call, as in the destructor after
// WM_DESTROY, does nothing.
void CViewPage::FreePicture() {
    delete m_picture;
    m_picture = nullptr;
    if (m_pictureMemory) ::GlobalFree(m_pictureMemory);
    m_pictureMemory = nullptr;
}

Gdiplus::Image* CViewPage::LoadPicture(FileNode* node) {
    if (!foundpicture::ReadPictureBytes(m_engine, node, m_buffer)) return nullptr;
    HGLOBAL memory = nullptr;
    Gdiplus::Image* picture =
        foundpicture::LoadPictureMemory(m_buffer.data(), static_cast<size_t>(node->size), &memory);
    // The block is kept only along with a picture, and FreePicture releases the two together.
    if (picture) m_pictureMemory = memory;
    return picture;
}

void CViewPage::ShowFile(FileNode* node, bool redraw) {
    FreePicture();
    if (node) m_picture = LoadPicture(node);
    // Set only when a file was given but yielded no picture. A null node leaves it 0, so the pane
    // asks for a selection instead of reporting a missing preview.
    m_noPreview = node && !m_picture ? 1 : 0;
    if (redraw && m_hWnd) Invalidate(FALSE);
}

RECT CViewPage::PictureRect() const {
    if (!m_picture) return RECT{0, 0, 0, 0};
    return foundpicture::FitPreview(static_cast<int>(m_picture->GetWidth()), static_cast<int>(m_picture->GetHeight()),
                                    m_clientWidth, m_clientHeight);
}

std::wstring CViewPage::PlaceholderText() {
    std::wstring key = m_noPreview ? L"No preview available." : L"Select a item from the list below to preview.";
    std::wstring text = TranslateText(key, m_skinName.c_str());
    // The English key doubles as the fallback when the translation comes back empty.
    return text.empty() ? key : text;
}

BOOL CViewPage::OnInitDialog() {
    Base::OnInitDialog();
    m_noPreview = 0;
    return TRUE;
}

void CViewPage::Paint(HDC dc) {
    const int width = std::max(1, m_clientWidth), height = std::max(1, m_clientHeight);
    RECT all = {0, 0, width, height};
    wnd::CBrush background(::CreateSolidBrush(m_background));
    ::FillRect(dc, &all, background);
    if (m_picture) {
        RECT at = PictureRect();
        Gdiplus::Graphics graphics(dc);
        graphics.DrawImage(m_picture, static_cast<INT>(at.left), static_cast<INT>(at.top),
                           static_cast<INT>(at.right - at.left), static_cast<INT>(at.bottom - at.top));
    } else {
        HGDIOBJ oldFont = m_font ? ::SelectObject(dc, m_font) : nullptr;
        TEXTMETRICW metrics = {};
        ::GetTextMetricsW(dc, &metrics);
        // The text starts one line height above the middle: with a height of 400 and a line of 16
        // it starts at 184. In a very low pane the top is held at 0.
        RECT text = {0, std::max<LONG>(0, height / 2 - metrics.tmHeight), width, height};
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, m_textColour);
        std::wstring shown = PlaceholderText();
        ::DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        if (oldFont) ::SelectObject(dc, oldFont);
    }
}

LRESULT CViewPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Painting is handled before all other messages; returning 1 for WM_ERASEBKGND tells Windows
    // that the background needs no further erasing.
    if (foundpicture::BufferedPaintMessage(m_hWnd, message, wParam, m_clientWidth, m_clientHeight,
                                           [this](HDC dc) { Paint(dc); }))
        return message == WM_ERASEBKGND ? 1 : 0;
    switch (message) {
    case WM_SIZE:
        // A size with a zero side is ignored, so the last usable client size is kept.
        if (LOWORD(lParam) > 0 && HIWORD(lParam) > 0) {
            m_clientWidth = LOWORD(lParam);
            m_clientHeight = HIWORD(lParam);
        }
        break;
    case WM_LBUTTONDOWN:
        // A child page is not dragged by its background.
        return DefWindowProc(message, wParam, lParam);
    case WM_DESTROY:
        FreePicture();
        m_buffer.clear();
        // Clearing alone would keep the vector's capacity; this asks for the memory to be given
        // back too.
        m_buffer.shrink_to_fit();
        break;
    }
    return Base::WindowProc(message, wParam, lParam);
}
