/*
 * Shows pictures as a scrolling grid of checkable cells, with the thumbnails decoded on a
 * background thread. New items, a resize or a scroll call StartLoading, which runs one loader pass
 * towards the last visible item plus a look-ahead. The pass fills a fixed ring of slots covering
 * one unbroken run of items and posts a message, on which the window repaints and, if asked, loads
 * again. Painting draws what the ring holds and a text for the rest. m_ringLock guards the ring
 * and m_loaderLock the thread's state; m_items has no lock, so the loader must be stopped before
 * it changes.
 */
#include "results/ThumbnailsList.h"

#include <windowsx.h>

#include <algorithm>
#include <new>

#include "model/Utilities.h"
#include "skin/SkinCache.h"
#include "skin/SkinText.h"
#include "framework/ModuleDir.h"
#include "wnd/Dc.h"
#include "wnd/DialogTemplate.h"
#include "model/NodeUIData.h"
#include "wnd/Image.h"
#include "wnd/Thread.h"
#include "results/FoundPicture.h"

namespace {

// Posted by the loader at the end of a pass; wParam 1 when a restart was asked for.
const UINT kLoaderDone = WM_APP + 0x29;

const COLORREF kFrameColour = RGB(177, 217, 251);
const COLORREF kBoxColour = RGB(231, 242, 250);

// The slot owns its picture. Null is accepted because ring entries are null after FreeRing or when
// a slot could not be allocated.
void FreeSlot(ThumbnailSlot* slot) {
    if (!slot) return;
    delete slot->picture;
    delete slot;
}

Gdiplus::Bitmap* LoadSkinImage(const std::wstring& path) {
    if (path.empty() || !wnd::EnsureGdiplus()) return nullptr;
    Gdiplus::Bitmap* image = Gdiplus::Bitmap::FromFile(path.c_str(), FALSE);
    // FromFile hands back an object even when the file cannot be read; only its status tells.
    if (image && image->GetLastStatus() != Gdiplus::Ok) {
        delete image;
        image = nullptr;
    }
    return image;
}

// Takes five tokens off the front of rest. Each is read in a statement of its own, because the
// order in which function arguments are evaluated is not fixed. The font comes from a cache, and
// this class does not delete it.
HFONT ReadSkinFont(std::wstring& rest) {
    std::wstring face = nsSkin::NextSkinToken(rest);
    int size = nsSkin::SkinDecimal(nsSkin::NextSkinToken(rest));
    int weight = nsSkin::SkinDecimal(nsSkin::NextSkinToken(rest));
    bool underline = nsSkin::SkinDecimal(nsSkin::NextSkinToken(rest)) != 0;
    bool italic = nsSkin::SkinDecimal(nsSkin::NextSkinToken(rest)) != 0;
    return nsSkin::GetCachedFont(nsSkin::SkinFontKey(weight, underline, italic, size, face));
}

}  // namespace

namespace {

const DLGTEMPLATE* GridFrame() {
    static wnd::DialogTemplate frame(WS_CHILD | WS_VSCROLL | WS_CLIPCHILDREN, 0, 100, 100);
    return frame.Get();
}

}  // namespace

CThumbnailsList::CThumbnailsList(const DLGTEMPLATE* dialogTemplate)
    : CSkinDialogEx(dialogTemplate ? dialogTemplate : GridFrame(), nullptr), m_uiThread(::GetCurrentThreadId()) {
    SetSkinName(L"ThumbnailsList");
}

CThumbnailsList::~CThumbnailsList() {
    // The loader uses the items, the ring and the read buffer, so it has to end before anything is
    // freed.
    StopLoader();
    FreeRing();
    delete m_checkedImage;
    delete m_uncheckedImage;
    delete m_noPictureImage;
}

BOOL CThumbnailsList::CreateChild(const RECT& rect, wnd::CWnd* parent, void* parameter, UINT templateId) {
    // Parsed before the window exists, so that sizes, fonts and images are in place when creation
    // brings on the first messages and the first loading.
    if (parameter) SetLayoutParam(static_cast<const wchar_t*>(parameter), GetModuleDir(nullptr, true));
    if (!CSkinDialogEx::CreateChild(rect, parent, parameter, templateId)) return FALSE;
    MoveWindow(rect, TRUE);
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CThumbnailsList::OnInitDialog() {
    CSkinDialogEx::OnInitDialog();
    FreeRing();
    StartLoading();
    return TRUE;
}

void CThumbnailsList::SetLayoutParam(const std::wstring& text, const std::wstring& imageFolder) {
    std::wstring rest = text;
    int* numbers[] = {&m_layout.cellWidth,      &m_layout.cellHeight,      &m_layout.horizontalGap,
                      &m_layout.verticalGap,    &m_layout.thumbnailWidth,  &m_layout.thumbnailHeight,
                      &m_layout.border};
    // Negative sizes become 0, so the sums of cell and gap used as pitches cannot go below 0.
    for (int* n : numbers) *n = std::max(0, nsSkin::SkinDecimal(nsSkin::NextSkinToken(rest)));
    m_placeholderFont = ReadSkinFont(rest);
    m_placeholderColour = nsSkin::ParseSkinColor(rest);
    m_nameFont = ReadSkinFont(rest);
    m_nameColour = nsSkin::ParseSkinColor(rest);
    Gdiplus::Bitmap** images[] = {&m_checkedImage, &m_uncheckedImage, &m_noPictureImage};
    for (Gdiplus::Bitmap** image : images) {
        // An empty name or a file that fails to load leaves the pointer null. Painting then draws
        // a standard check box, or no picture at all for the third image. The previous image is
        // deleted first, so the layout can be set again.
        std::wstring name = nsSkin::NextSkinToken(rest);
        delete *image;
        *image = name.empty() ? nullptr : LoadSkinImage(imageFolder + L"Skins\\Default\\" + name);
    }
}

int CThumbnailsList::ColumnsFor(int clientWidth, const Layout& layout) {
    const int pitch = layout.cellWidth + layout.horizontalGap;
    // Without a layout, or before the first WM_SIZE, the answer is 1 and not 0, because callers
    // divide by it.
    if (pitch <= 0 || clientWidth <= 0) return 1;
    int columns = clientWidth / pitch;
    if ((clientWidth + layout.horizontalGap) % pitch == 0) ++columns;
    // A client narrower than one cell still shows one column.
    return std::max(columns, 1);
}

int CThumbnailsList::Columns() const { return ColumnsFor(m_clientWidth, m_layout); }

int CThumbnailsList::ScrollMax() const {
    if (m_items.empty()) return 0;
    const int columns = Columns();
    // Rows are rounded up, and the last one has no gap below it: 10 items in 3 columns make 4
    // rows, and with cells 100 high and gaps of 10 the result is 4 * 110 - 10 = 430.
    const int rows = static_cast<int>((m_items.size() + columns - 1) / columns);
    const int pitch = m_layout.cellHeight + m_layout.verticalGap;
    return std::max(0, rows * pitch - m_layout.verticalGap);
}

int CThumbnailsList::LastVisibleItem() const {
    if (m_items.empty()) return -1;
    const int pitch = std::max(1, m_layout.cellHeight + m_layout.verticalGap);
    // The row at the client's bottom edge counts in full. With a pitch of 110, a scroll position
    // of 50 and a height of 300 it is 350 / 110 = 3, so in 3 columns the last item is 4 * 3 - 1 =
    // 11, cut to the end of the list. The product is 64 bits wide so that it cannot overflow.
    const int row = std::max(0, m_scrollPos + m_clientHeight) / pitch;
    const int64_t last = static_cast<int64_t>(row + 1) * Columns() - 1;
    return static_cast<int>(std::min<int64_t>(last, static_cast<int64_t>(m_items.size()) - 1));
}

// The result is in client coordinates, so top is negative for a row scrolled partly out: item 4 in
// 3 columns is in row 1, and with a pitch of 110 and a scroll position of 150 its top is -40.
RECT CThumbnailsList::CellRect(int item) const {
    const int columns = Columns();
    const int left = (item % columns) * (m_layout.cellWidth + m_layout.horizontalGap);
    const int top = (item / columns) * (m_layout.cellHeight + m_layout.verticalGap) - m_scrollPos;
    return RECT{left, top, left + m_layout.cellWidth, top + m_layout.cellHeight};
}

int CThumbnailsList::ItemAt(POINT p) const {
    const int columns = Columns();
    const int hPitch = m_layout.cellWidth + m_layout.horizontalGap;
    const int vPitch = m_layout.cellHeight + m_layout.verticalGap;
    // Negative positions are turned away before the division, which rounds towards zero and would
    // put -5 in column 0.
    if (p.x < 0 || hPitch <= 0 || vPitch <= 0) return -1;
    const int y = p.y + m_scrollPos;
    if (y < 0) return -1;
    const int column = p.x / hPitch, row = y / vPitch;
    // A point in a gap belongs to no item. With cells 100 wide and gaps of 10, x = 105 leaves a
    // remainder of 105 and misses, while x = 115 is 5 pixels into column 1.
    if (column >= columns || p.x % hPitch >= m_layout.cellWidth || y % vPitch >= m_layout.cellHeight) return -1;
    const int64_t item = static_cast<int64_t>(row) * columns + column;
    return item < static_cast<int64_t>(m_items.size()) ? static_cast<int>(item) : -1;
}

bool CThumbnailsList::IsChecked(int item) const {
    if (item < 0 || static_cast<size_t>(item) >= m_items.size()) return false;
    // A file's check is the browser's record when it has one.
    if (const NodeUIData* record = NodeUIDataOf(m_items[item])) return record->checked != 0;
    // Items without a record use the grid's own flags, which SetItems starts as checked.
    return static_cast<size_t>(item) < m_ownChecks.size() && m_ownChecks[item] != 0;
}

int CThumbnailsList::FirstLoaded() const {
    std::lock_guard<std::mutex> hold(m_ringLock);
    return m_firstLoaded;
}

int CThumbnailsList::LastLoaded() const {
    std::lock_guard<std::mutex> hold(m_ringLock);
    return m_lastLoaded;
}

int CThumbnailsList::SlotCount() const {
    std::lock_guard<std::mutex> hold(m_ringLock);
    return m_slotCount;
}

bool CThumbnailsList::LoadedThumbnail(int item, SIZE* size, POINT* offset) const {
    std::lock_guard<std::mutex> hold(m_ringLock);
    if (m_slotCount == 0 || item < m_firstLoaded || item > m_lastLoaded) return false;
    // An item's slot is its distance from the first loaded item, counted from the oldest slot and
    // wrapped at the ring's size: with item 20 in slot 3, item 22 is two slots on. A size of 0 by
    // 0 tells the caller that the item was handled but gave no picture.
    const ThumbnailSlot* slot = m_ring[(item - m_firstLoaded + m_oldest) % kRingSize];
    if (!slot) return false;
    *size = slot->picture ? SIZE{static_cast<LONG>(slot->picture->GetWidth()),
                                 static_cast<LONG>(slot->picture->GetHeight())}
                          : SIZE{0, 0};
    *offset = POINT{slot->xOffset, slot->yOffset};
    return true;
}

void CThumbnailsList::SetItems(const std::vector<FileNode*>& items) {
    StopLoader();
    // The ring has to go with the old list, because its item numbers mean positions in that list.
    Clear();
    m_items = items;
    m_ownChecks.assign(m_items.size(), 1);
    ResetScrollRange();
    if (!m_items.empty()) StartLoading();
}

void CThumbnailsList::Clear() {
    StopLoader();
    FreeRing();
    m_items.clear();
    m_ownChecks.clear();
    ResetScrollRange();
}

int CThumbnailsList::TargetItem() const {
    return std::min(LastVisibleItem() + kLookAhead, static_cast<int>(m_items.size()) - 1);
}

void CThumbnailsList::StartLoading() {
    if (m_items.empty()) return;
    const int target = TargetItem();
    // The loaded run has no holes, so comparing its last item with the target is enough to see
    // that nothing is left to do.
    if (target == LastLoaded()) return;
    std::lock_guard<std::mutex> hold(m_loaderLock);
    if (m_loaderRunning) {
        // The running pass ends at its next item and asks for a restart from there.
        m_stopRequest = 1;
        return;
    }
    // A finished pass leaves its handle open for StopLoader and WaitForLoader, so it is closed
    // here before the next one replaces it.
    if (m_loader) ::CloseHandle(m_loader);
    m_loadTarget = target;
    m_loaderRunning = true;
    m_loader = wnd::StartThread([this] { LoaderPass(); });
    // A thread that never started cannot clear the flag itself, and while it is set no later call
    // would start a loader.
    if (!m_loader) m_loaderRunning = false;
}

void CThumbnailsList::StopLoader() {
    // The handle is taken under the lock but waited for outside it. The pass needs m_loaderLock to
    // finish, so waiting with the lock held would hang both threads.
    HANDLE loader;
    {
        std::lock_guard<std::mutex> hold(m_loaderLock);
        loader = m_loader;
        m_loader = nullptr;
        if (m_loaderRunning) m_stopRequest = 1;
    }
    if (!loader) return;
    // The loader polls the request per item and never waits on this thread.
    ::WaitForSingleObject(loader, INFINITE);
    ::CloseHandle(loader);
    // Leaves no request behind that would end the next pass before its first item.
    m_stopRequest = 0;
}

void CThumbnailsList::WaitForLoader() {
    HANDLE loader;
    {
        std::lock_guard<std::mutex> hold(m_loaderLock);
        // The handle stays in m_loader, so StopLoader still has it to close.
        loader = m_loader;
    }
    if (loader) ::WaitForSingleObject(loader, INFINITE);
}

void CThumbnailsList::FreeRing() {
    std::lock_guard<std::mutex> hold(m_ringLock);
    for (ThumbnailSlot*& slot : m_ring) {
        FreeSlot(slot);
        slot = nullptr;
    }
    m_oldest = m_newest = -1;
    // With -1 as the last loaded item, the next pass begins at item 0.
    m_firstLoaded = m_lastLoaded = -1;
    m_slotCount = 0;
}

ThumbnailSlot* CThumbnailsList::DecodeThumbnail(int item) {
    // Runs on the loader thread. An item that cannot be read or decoded still gets a slot, only
    // without a picture, so it counts as loaded and is not tried again while it stays in the ring.
    // Null comes back only when the slot itself cannot be allocated.
    ThumbnailSlot* slot = new (std::nothrow) ThumbnailSlot;
    if (!slot) return nullptr;
    FileNode* node = m_items[item];
    if (!foundpicture::ReadPictureBytes(m_engine, node, m_buffer)) return slot;
    HGLOBAL memory = nullptr;
    Gdiplus::Image* full =
        foundpicture::LoadPictureMemory(m_buffer.data(), static_cast<size_t>(node->size), &memory);
    if (!full) return slot;
    SIZE fit = foundpicture::FitThumbnail(static_cast<int>(full->GetWidth()), static_cast<int>(full->GetHeight()),
                                          m_layout.thumbnailWidth, m_layout.thumbnailHeight);
    Gdiplus::Image* thumbnail = full->GetThumbnailImage(fit.cx, fit.cy, nullptr, nullptr);
    // The image may still read from its memory block while it lives, so it is deleted before the
    // block is freed.
    delete full;
    ::GlobalFree(memory);
    if (thumbnail && thumbnail->GetLastStatus() != Gdiplus::Ok) {
        delete thumbnail;
        thumbnail = nullptr;
    }
    slot->picture = thumbnail;
    // The picture is centred along the side it does not fill. In a box of 160 by 120, one of 160
    // by 90 moves down by 15, and one of 90 by 120 moves right by 35.
    if (fit.cx == m_layout.thumbnailWidth)
        slot->yOffset = (m_layout.thumbnailHeight - fit.cy) / 2;
    else
        slot->xOffset = (m_layout.thumbnailWidth - fit.cx) / 2;
    return slot;
}

// Adds the item just after the loaded run and takes ownership of its slot. Items must arrive one
// by one in rising order, since a slot is found only by its distance from the first loaded item.
void CThumbnailsList::AppendNewest(int item, ThumbnailSlot* slot) {
    std::lock_guard<std::mutex> hold(m_ringLock);
    if (m_slotCount < kRingSize) {
        m_newest = m_slotCount == 0 ? 0 : (m_newest + 1) % kRingSize;
        if (m_slotCount == 0) {
            m_oldest = 0;
            m_firstLoaded = item;
        }
        ++m_slotCount;
    } else {
        // A full ring gives up its oldest slot. If it held ten slots with items 0 to 9, adding
        // item 10 would free item 0 and leave the run at 1 to 10.
        m_newest = m_oldest;
        FreeSlot(m_ring[m_oldest]);
        m_oldest = (m_oldest + 1) % kRingSize;
        ++m_firstLoaded;
    }
    m_ring[m_newest] = slot;
    m_lastLoaded = item;
}

// The mirror of AppendNewest: the item just before the run takes the newest slot, which becomes
// the oldest. This needs a full ring, because only then does the newest slot lie directly before
// the oldest. In a ring of ten with the oldest at 3 and the newest at 2, the item goes into slot
// 2, and slot 1 is then the newest.
void CThumbnailsList::ReplaceNewestBackward(int item, ThumbnailSlot* slot) {
    std::lock_guard<std::mutex> hold(m_ringLock);
    FreeSlot(m_ring[m_newest]);
    m_ring[m_newest] = slot;
    m_oldest = m_newest;
    // Adding the ring's size first keeps the index from going negative when the newest slot is 0.
    m_newest = (m_newest + kRingSize - 1) % kRingSize;
    --m_lastLoaded;
    m_firstLoaded = item;
}

void CThumbnailsList::LoaderPass() {
    const int target = m_loadTarget;
    int first, last, count;
    {
        // The bounds are copied and the lock let go, so painting can use the ring while pictures
        // are being decoded.
        std::lock_guard<std::mutex> hold(m_ringLock);
        first = m_firstLoaded;
        last = m_lastLoaded;
        count = m_slotCount;
    }
    // Going forward, a far jump also decodes the items in between, which keeps the run unbroken.
    // Going back matters only once the ring is full, because until then the run still begins at
    // item 0.
    if (target >= last) {
        for (int i = last + 1; i <= target && !m_stopRequest; ++i) AppendNewest(i, DecodeThumbnail(i));
    } else if (count == kRingSize) {
        // Never below the first item, however far back the view went.
        const int lowest = std::max(0, first - (last - target));
        // The run moves back by as many items as the target lies before its end. With items 40 to
        // 79 loaded and a target of 70, lowest is 40 - 9 = 31, and the pass leaves items 31 to 70.
        for (int i = first - 1; i >= lowest && !m_stopRequest; --i) {
            ThumbnailSlot* slot = DecodeThumbnail(i);
            // A stop that came during the decoding drops the slot here, since the ring does not
            // own it yet.
            if (m_stopRequest) {
                FreeSlot(slot);
                break;
            }
            ReplaceNewestBackward(i, slot);
        }
    }
    ++m_passes;
    bool restart;
    {
        std::lock_guard<std::mutex> hold(m_loaderLock);
        // The request is fetched and the running flag cleared under one lock. A StartLoading call
        // thus either gets its request into this pass or finds no pass running and starts its own.
        restart = m_stopRequest.exchange(0) != 0;
        m_loaderRunning = false;
    }
    // Timers belong to the window's own thread: the window sets them when this arrives.
    if (m_hWnd) ::PostMessageW(m_hWnd, kLoaderDone, restart ? 1 : 0, 0);
}

void CThumbnailsList::ResetScrollRange() {
    m_scrollPos = std::min(m_scrollPos, ScrollMax());
    if (m_items.empty()) m_scrollPos = 0;
    // The position is corrected even without a window, because cell rectangles and hit tests use
    // it; only the scroll bar needs the handle.
    if (!m_hWnd) return;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = ScrollMax();
    info.nPage = static_cast<UINT>(std::max(0, m_clientHeight));
    info.nPos = m_scrollPos;
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CThumbnailsList::Scroll(int position) {
    m_scrollPos = std::max(0, std::min(position, ScrollMax()));
    if (m_hWnd) {
        ::SetScrollPos(m_hWnd, SB_VERT, m_scrollPos, TRUE);
        Invalidate(FALSE);
    }
    // A new position moves the target, so the loader may have to start or be asked to restart.
    StartLoading();
}

void CThumbnailsList::PaintCell(HDC dc, Gdiplus::Graphics& graphics, int item) {
    const RECT cell = CellRect(item);
    const int border = m_layout.border;
    const RECT box = {cell.left + border, cell.top + border, cell.left + border + m_layout.thumbnailWidth,
                      cell.top + border + m_layout.thumbnailHeight};
    {
        wnd::CGdiObject<HPEN> pen(::CreatePen(PS_SOLID, std::max(border, 1), kFrameColour));
        HGDIOBJ oldPen = ::SelectObject(dc, pen);
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(dc, cell.left, cell.top, cell.right, cell.top + m_layout.thumbnailHeight + border);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        wnd::CBrush fill(::CreateSolidBrush(kBoxColour));
        ::FillRect(dc, &box, fill);
    }
    bool loaded = false;
    {
        // The lock is held while the picture is drawn, because the loader may free this slot as
        // soon as it can take the lock.
        std::lock_guard<std::mutex> hold(m_ringLock);
        if (m_slotCount > 0 && item >= m_firstLoaded && item <= m_lastLoaded) {
            const ThumbnailSlot* slot = m_ring[(item - m_firstLoaded + m_oldest) % kRingSize];
            if (slot) {
                loaded = true;
                // A slot without a picture is a failed item and gets the substitute image. An item
                // with no slot is still to come and gets the loading text below.
                Gdiplus::Image* picture = slot->picture ? slot->picture : m_noPictureImage;
                if (picture)
                    graphics.DrawImage(picture, static_cast<INT>(box.left + slot->xOffset),
                                       static_cast<INT>(box.top + slot->yOffset), static_cast<INT>(picture->GetWidth()),
                                       static_cast<INT>(picture->GetHeight()));
            }
        }
    }
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_placeholderColour);
    if (!loaded) {
        HGDIOBJ oldFont = m_placeholderFont ? ::SelectObject(dc, m_placeholderFont) : nullptr;
        TEXTMETRICW metrics = {};
        ::GetTextMetricsW(dc, &metrics);
        RECT text = {box.left, (box.top + box.bottom) / 2 - metrics.tmHeight, box.right, box.bottom};
        ::DrawTextW(dc, L"Loading", -1, &text, DT_CENTER | DT_WORDBREAK);
        if (oldFont) ::SelectObject(dc, oldFont);
    }
    Gdiplus::Bitmap* check = IsChecked(item) ? m_checkedImage : m_uncheckedImage;
    // This width also sets where the name starts, 10 pixels to the right of the box; the skin's
    // image replaces it with its own width.
    int checkWidth = m_checkRect.right - m_checkRect.left;
    if (check) {
        checkWidth = static_cast<int>(check->GetWidth());
        graphics.DrawImage(check, static_cast<INT>(cell.left + m_checkRect.left),
                           static_cast<INT>(cell.top + m_checkRect.top), checkWidth,
                           static_cast<INT>(check->GetHeight()));
    } else {
        RECT r = {cell.left + m_checkRect.left, cell.top + m_checkRect.top, cell.left + m_checkRect.right,
                  cell.top + m_checkRect.bottom};
        ::DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | (IsChecked(item) ? DFCS_CHECKED : 0));
    }
    HGDIOBJ oldFont = m_nameFont ? ::SelectObject(dc, m_nameFont) : nullptr;
    ::SetTextColor(dc, m_nameColour);
    RECT name = {cell.left + checkWidth + 10, cell.top + m_layout.thumbnailHeight + 2 * border, cell.right,
                 cell.bottom};
    std::wstring text = GetNodeNameText(m_items[item]);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &name,
                DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS | DT_NOPREFIX);
    if (oldFont) ::SelectObject(dc, oldFont);
}

void CThumbnailsList::Paint(HDC dc) {
    const int width = std::max(1, m_clientWidth), height = std::max(1, m_clientHeight);
    RECT all = {0, 0, width, height};
    // The grid stands on the skin's background for it (white when the skin gives none).
    wnd::CBrush background(::CreateSolidBrush(SkinBackground(RGB(255, 255, 255))));
    ::FillRect(dc, &all, background);
    if (!m_items.empty() && wnd::EnsureGdiplus()) {
        Gdiplus::Graphics graphics(dc);
        const int columns = Columns();
        const int pitch = std::max(1, m_layout.cellHeight + m_layout.verticalGap);
        // Cells above the view are skipped: a scroll position of 250 with a pitch of 110 starts at
        // row 2, which in 3 columns is item 6.
        const int firstRow = m_scrollPos / pitch;
        const int last = LastVisibleItem();
        for (int item = firstRow * columns; item <= last; ++item) PaintCell(dc, graphics, item);
    }
}

LRESULT CThumbnailsList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Paint messages go to the buffering helper first. When it takes one, an erase is answered
    // with 1, so the system does not fill the background itself.
    if (foundpicture::BufferedPaintMessage(m_hWnd, message, wParam, m_clientWidth, m_clientHeight,
                                           [this](HDC dc) { Paint(dc); }))
        return message == WM_ERASEBKGND ? 1 : 0;
    switch (message) {
    case WM_SIZE:
        // The new size is stored first, because the column count, the scroll range and the
        // loader's target are all worked out from it.
        m_clientWidth = LOWORD(lParam);
        m_clientHeight = HIWORD(lParam);
        ResetScrollRange();
        Invalidate(FALSE);
        StartLoading();
        return 0;
    case WM_VSCROLL: {
        int position = m_scrollPos;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: position -= 1; break;
        case SB_LINEDOWN: position += 1; break;
        case SB_PAGEUP: position -= m_clientHeight; break;
        case SB_PAGEDOWN: position += m_clientHeight; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The message carries only 16 bits of the thumb's position, so the bar is asked for
            // the full value, which a long list needs.
            SCROLLINFO info = {};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            ::GetScrollInfo(m_hWnd, SB_VERT, &info);
            position = info.nTrackPos;
            break;
        }
        case SB_TOP: position = 0; break;
        case SB_BOTTOM: position = ScrollMax(); break;
        // Other codes, such as the one sent at the end of a scroll, leave the position alone.
        default: return 0;
        }
        Scroll(position);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Only the sign of the wheel's delta counts: each message moves one page through the
        // WM_VSCROLL branch, which also does the clamping and loading.
        SendMessage(WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
        return 0;
    case WM_LBUTTONDOWN: {
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int item = ItemAt(p);
        if (item >= 0) {
            const RECT cell = CellRect(item);
            // The check rectangle is relative to a cell, so it is moved to the clicked cell's
            // corner before the test. A click elsewhere in the cell does nothing.
            RECT check = m_checkRect;
            ::OffsetRect(&check, cell.left, cell.top);
            if (::PtInRect(&check, p)) {
                // The same order of choice as in IsChecked: the record when there is one, else the
                // grid's own flag. The callback runs after the change and so finds the new state.
                if (NodeUIData* record = NodeUIDataOf(m_items[item]))
                    record->checked = record->checked ? 0 : 1;
                else if (static_cast<size_t>(item) < m_ownChecks.size())
                    m_ownChecks[item] = !m_ownChecks[item];
                Invalidate(FALSE);
                if (m_onCheckChanged) m_onCheckChanged(m_items[item]);
            }
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        // The first move after the pointer enters takes the focus and asks for a leave message.
        // That request serves only once, so WM_MOUSELEAVE clears the flag and the next entry asks
        // again.
        if (!m_tracking) {
            SetFocus();
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
            m_tracking = ::TrackMouseEvent(&track) != FALSE;
        }
        return 0;
    case WM_MOUSELEAVE:
        m_tracking = false;
        if (HWND parent = GetParent()) ::SetFocus(parent);
        return 0;
    case kLoaderDone:
        SetTimer(kRepaintTimer, 1);
        if (wParam) SetTimer(kRestartTimer, 1);
        return 0;
    case WM_TIMER:
        if (wParam == kRepaintTimer || wParam == kRestartTimer) {
            // A window timer repeats until it is killed, and each of these is meant to fire once.
            KillTimer(wParam);
            if (wParam == kRepaintTimer) Invalidate(FALSE);
            else StartLoading();
            return 0;
        }
        break;
    case WM_DESTROY:
        // The loader posts to this window: it ends before the window does.
        Clear();
        break;
    }
    return CSkinDialogEx::WindowProc(message, wParam, lParam);
}
