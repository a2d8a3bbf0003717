#pragma once
// The results browser's grid of picture thumbnails: cells with a thumbnail (or
// a placeholder), a check box and the file name. One loader thread decodes the
// thumbnails of the visible cells and of up to 250 cells beyond them into a ring
// of 500 slots that slides with the scroll position.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "varnis/IRecover.h"
#include "wnd/GdiObject.h"
#include "skin/SkinDialogEx.h"

struct ThumbnailSlot {
    Gdiplus::Image* picture = nullptr;  // owned; null when the file gave no thumbnail
    int xOffset = 0, yOffset = 0;
    int reserved = 0;
};

class CThumbnailsList : public nsSkin::CSkinDialogEx {
public:
    static const UINT kTemplateId = 130;
    static constexpr int kRingSize = 500;
    static constexpr int kLookAhead = 250;
    enum { kRestartTimer = 1, kRepaintTimer = 2 };

    struct Layout {
        int cellWidth = 110, cellHeight = 130;
        int horizontalGap = 10, verticalGap = 10;
        int thumbnailWidth = 106, thumbnailHeight = 88;
        int border = 2;
    };

    // Made on the dialog frame of `dialogTemplate` (a child frame of the grid's own when null).
    explicit CThumbnailsList(const DLGTEMPLATE* dialogTemplate = nullptr);
    ~CThumbnailsList() override;

    BOOL Create(wnd::CWnd* parent, const RECT& rect) { return CreateChild(rect, parent, nullptr, kTemplateId); }
    // `parameter` is the layout text (SetLayoutParam, images under the program folder).
    BOOL CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) override;
    BOOL OnInitDialog() override;
    // The layout parameter text: seven numbers, two groups of a font (face, point
    // size, weight, underline, italic) and a colour, then the checked, unchecked
    // and no-picture image names under "Skins\Default\" in `imageFolder`.
    void SetLayoutParam(const std::wstring& text, const std::wstring& imageFolder);
    void SetLayout(const Layout& layout) { m_layout = layout; }

    // The engine the grid reads through, given once the grid is made.
    void SetEngine(IRecover* engine) { m_engine = engine; }
    IRecover* Engine() const { return m_engine; }
    // Told after a click changed a file's check.
    std::function<void(FileNode*)> m_onCheckChanged;

    void SetItems(const std::vector<FileNode*>& items);
    void StartLoading();
    void Clear();

    // Geometry of the current client size and scroll position.
    int Columns() const;
    int ScrollMax() const;
    int LastVisibleItem() const;
    RECT CellRect(int item) const;
    int ItemAt(POINT p) const;
    int ScrollPosition() const { return m_scrollPos; }
    static int ColumnsFor(int clientWidth, const Layout& layout);

    // The check state of an item (every file starts checked).
    bool IsChecked(int item) const;

    // What the ring holds, for the window's painting and for tests.
    int FirstLoaded() const;
    int LastLoaded() const;
    int SlotCount() const;
    // The thumbnail of a loaded item: true with its size (0 x 0 for no picture).
    bool LoadedThumbnail(int item, SIZE* size, POINT* offset) const;
    // Waits until no loader runs (tests; painting never waits).
    void WaitForLoader();
    bool LoaderRunning() const { return m_loaderRunning.load(); }
    int Passes() const { return m_passes.load(); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    IRecover* m_engine = nullptr;

    void LoaderPass();
    ThumbnailSlot* DecodeThumbnail(int item);
    void AppendNewest(int item, ThumbnailSlot* slot);
    void ReplaceNewestBackward(int item, ThumbnailSlot* slot);
    void StopLoader();
    void FreeRing();
    void ResetScrollRange();
    void Scroll(int position);
    void Paint(HDC dc);
    void PaintCell(HDC dc, Gdiplus::Graphics& graphics, int item);
    int TargetItem() const;

    Layout m_layout;
    RECT m_checkRect = {5, 95, 18, 108};
    std::vector<FileNode*> m_items;
    std::vector<uint8_t> m_buffer;

    mutable std::mutex m_ringLock;  // the ring, its positions and the loaded indexes
    ThumbnailSlot* m_ring[kRingSize] = {};
    int m_oldest = -1, m_newest = -1, m_slotCount = 0;
    int m_firstLoaded = -1, m_lastLoaded = -1;
    int m_loadTarget = -1;

    std::mutex m_loaderLock;  // whether a loader runs, and the restart hand-over
    HANDLE m_loader = nullptr;
    std::atomic<bool> m_loaderRunning{false};
    std::atomic<int> m_stopRequest{0};
    std::atomic<int> m_passes{0};

    int m_clientWidth = 0, m_clientHeight = 0;
    int m_scrollPos = 0;
    bool m_tracking = false;

    Gdiplus::Bitmap* m_checkedImage = nullptr;
    Gdiplus::Bitmap* m_uncheckedImage = nullptr;
    Gdiplus::Bitmap* m_noPictureImage = nullptr;
    HFONT m_placeholderFont = nullptr, m_nameFont = nullptr;  // in the skin's font cache
    COLORREF m_placeholderColour = RGB(0, 0, 0), m_nameColour = RGB(0, 0, 0);  // of the layout text
    std::vector<uint8_t> m_ownChecks;  // for files without a browser record
    DWORD m_uiThread = 0;
};
