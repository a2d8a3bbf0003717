/*
 * Loads a picture from a file or a global block and draws it into a memory picture, which painting
 * copies to the window. A still picture is one IPicture drawn once; a GIF of several frames
 * becomes a list of pictures that a thread shows, disposes of and advances in turn. Thread and
 * control share a Canvas, whose lock covers drawing and copying and whose stop event is a second
 * handle to the control's own. Draw needs a successful load first, and a load begins with UnLoad,
 * which stops the thread and puts a fresh canvas in place.
 */
#include "PictureEx.h"

#include <algorithm>

#include "GifFrames.h"
#include "wnd/Dc.h"
#include "wnd/Thread.h"

namespace controls {

namespace {

// A picture decoded by the OLE picture service from a stream over the block; null on failure.
IPicture* DecodePicture(HGLOBAL block, DWORD size, bool streamOwnsBlock) {
    // With streamOwnsBlock the block is gone on return, whatever the outcome: the stream frees it
    // on its last release, or it is freed here when no stream could be made. Otherwise it stays
    // the caller's.
    IStream* stream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(block, streamOwnsBlock ? TRUE : FALSE, &stream)) || !stream) {
        if (streamOwnsBlock) ::GlobalFree(block);
        return nullptr;
    }
    IPicture* picture = nullptr;
    HRESULT result = ::OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                      reinterpret_cast<void**>(&picture));
    stream->Release();
    return SUCCEEDED(result) ? picture : nullptr;
}

// Renders the whole picture upright into the rectangle.
bool RenderPicture(IPicture* picture, HDC dc, int left, int top, int width, int height) {
    // HIMETRIC heights run upwards from the bottom, so the source starts at hmHeight and has the
    // height -hmHeight; with a positive height the picture would come out upside down.
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    if (!picture || FAILED(picture->get_Width(&hmWidth)) || FAILED(picture->get_Height(&hmHeight))) return false;
    return SUCCEEDED(picture->Render(dc, left, top, width, height, 0, hmHeight, hmWidth, -hmHeight, nullptr));
}

// Both handles name the same event, so setting or resetting it through one is seen through the
// other, and each owner closes its own. Null if the duplication fails.
HANDLE DuplicateEvent(HANDLE event) {
    HANDLE copy = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), event, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}

}  // namespace

// ---- the canvas the animation thread shares ----

CPictureEx::Canvas::~Canvas() {
    // Runs when the last owner lets go, which after a timed-out stop can be the animation thread.
    // Each DC gets its old bitmap back and is deleted before the bitmap made for it, since a
    // bitmap still selected into a DC can't be deleted.
    for (FrameInfo& frame : frames)
        if (frame.picture) frame.picture->Release();
    if (savedDC) {
        ::SelectObject(savedDC, savedOld);
        ::DeleteDC(savedDC);
    }
    if (savedBitmap) ::DeleteObject(savedBitmap);
    if (memoryDC) {
        ::SelectObject(memoryDC, oldBitmap);
        ::DeleteDC(memoryDC);
    }
    if (bitmap) ::DeleteObject(bitmap);
    if (stopEvent) ::CloseHandle(stopEvent);
}

// Takes no lock itself: the callers already hold it, and the mutex is not recursive.
void CPictureEx::Canvas::Fill(const RECT& area) {
    if (!memoryDC) return;
    HBRUSH brush = ::CreateSolidBrush(background);
    ::FillRect(memoryDC, &area, brush);
    ::DeleteObject(brush);
}

// Puts back what Show saved from under the current frame, so it has to run before Advance changes
// current. Clearing the three members lets the next frame with disposal 3 save afresh.
void CPictureEx::Canvas::RestoreSaved() {
    if (!savedDC) return;
    const FrameInfo& frame = frames[current];
    ::BitBlt(memoryDC, frame.left, frame.top, frame.width, frame.height, savedDC, 0, 0, SRCCOPY);
    ::SelectObject(savedDC, savedOld);
    ::DeleteDC(savedDC);
    ::DeleteObject(savedBitmap);
    savedDC = nullptr;
    savedBitmap = nullptr;
    savedOld = nullptr;
}

void CPictureEx::Canvas::Show() {
    bool drawn = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (frames.empty() || !memoryDC) return;
        const FrameInfo& frame = frames[current];
        // The area is saved before the frame is drawn over it. A copy already held is kept: when
        // the same frame is shown twice, a second copy would contain the frame itself.
        if (frame.disposal == 3 && !savedDC && frame.width > 0 && frame.height > 0) {
            savedDC = ::CreateCompatibleDC(memoryDC);
            // memoryDC has the colour bitmap selected by now, so a bitmap compatible with it is in
            // colour too.
            savedBitmap = ::CreateCompatibleBitmap(memoryDC, frame.width, frame.height);
            if (savedDC && savedBitmap) {
                savedOld = ::SelectObject(savedDC, savedBitmap);
                ::BitBlt(savedDC, 0, 0, frame.width, frame.height, memoryDC, frame.left, frame.top, SRCCOPY);
            } else {
                // Half a pair is of no use: with both cleared, RestoreSaved does nothing and the
                // frame simply stays on the picture.
                if (savedDC) ::DeleteDC(savedDC);
                if (savedBitmap) ::DeleteObject(savedBitmap);
                savedDC = nullptr;
                savedBitmap = nullptr;
            }
        }
        drawn = RenderPicture(frame.picture, memoryDC, frame.left, frame.top, frame.width, frame.height);
    }
    // Done after the lock is released. No erase is asked for, because painting copies the whole
    // memory picture over the window.
    if (drawn && window) ::InvalidateRect(window, nullptr, FALSE);
}

// Disposal 2 fills the frame's rectangle with the background, 3 brings back the saved area, and
// other values leave the frame in place for the next to be drawn over. A frame at 10,5 of 20 by 30
// pixels clears 10,5 to 30,35.
void CPictureEx::Canvas::Dispose() {
    std::lock_guard<std::mutex> guard(lock);
    if (frames.empty()) return;
    const FrameInfo& frame = frames[current];
    if (frame.disposal == 2)
        Fill(RECT{frame.left, frame.top, frame.left + frame.width, frame.top + frame.height});
    else if (frame.disposal == 3)
        RestoreSaved();
}

// After the last frame the animation starts again on a cleared picture: with three frames, current
// 2 gives next 3, which becomes 0, and the whole area is filled.
void CPictureEx::Canvas::Advance() {
    std::lock_guard<std::mutex> guard(lock);
    if (frames.empty()) return;
    unsigned next = current + 1;
    if (next >= frames.size()) {
        next = 0;
        Fill(RECT{0, 0, width, height});
    }
    current = next;
}

// A stop leaves the loop before Dispose, so the last frame stays visible. A later start therefore
// disposes of that frame first, before showing it again.
void CPictureEx::Canvas::Run() {
    Dispose();
    while (!exitRequest) {
        Show();
        if (exitRequest) break;
        ::WaitForSingleObject(stopEvent, FrameWait(frames[current].delay));
        // The wait ends by the frame's delay or by the stop event; the flag tells which. A delay
        // of 5 waits 50 ms, one of 4 or less 100 ms.
        if (exitRequest) break;
        Dispose();
        Advance();
    }
}

// ---- the control ----

CPictureEx::CPictureEx() {
    // A manual-reset event stays signalled until Stop resets it, so a stop requested while the
    // thread is drawing still ends its next wait at once.
    m_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_canvas = std::make_shared<Canvas>(DuplicateEvent(m_stopEvent));
}

// UnLoad still uses the stop event, so the handle is closed after it.
CPictureEx::~CPictureEx() {
    UnLoad();
    if (m_stopEvent) ::CloseHandle(m_stopEvent);
}

BOOL CPictureEx::Load(const std::wstring& path) {
    UnLoad();
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    DWORD high = 0;
    DWORD size = ::GetFileSize(file, &high);
    BOOL loaded = FALSE;
    // Empty files and files of 4 GB or more are refused, as the size has to fit a DWORD.
    if (size != INVALID_FILE_SIZE && high == 0 && size > 0) {
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
        void* bytes = block ? ::GlobalLock(block) : nullptr;
        DWORD read = 0;
        bool complete = bytes && ::ReadFile(file, bytes, size, &read, nullptr) && read == size;
        if (bytes) ::GlobalUnlock(block);
        if (complete) loaded = LoadFromMemory(block, size);
        // LoadFromMemory does not take the block over, so it is freed here whether or not the load
        // succeeded.
        if (block) ::GlobalFree(block);
    }
    ::CloseHandle(file);
    return loaded;
}

BOOL CPictureEx::LoadFromMemory(HGLOBAL data, DWORD size) {
    UnLoad();
    if (!data || size == 0) return FALSE;
    // Never read past the block, whatever size the caller names.
    size_t available = std::min<size_t>(size, ::GlobalSize(data));
    auto* bytes = static_cast<const uint8_t*>(::GlobalLock(data));
    if (!bytes) return FALSE;
    BOOL loaded = FALSE;
    if (gif::HasSignature(bytes, available)) {
        loaded = LoadGif(bytes, available);
        // LoadGif succeeds without frames when the GIF has just one; the file is then decoded
        // whole and treated like any other still picture, but keeps the pixel size from the GIF's
        // screen.
        if (loaded && m_canvas->frames.empty()) {
            m_still = DecodePicture(data, static_cast<DWORD>(available), false);
            loaded = m_still != nullptr;
        }
    } else {
        m_still = DecodePicture(data, static_cast<DWORD>(available), false);
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        if (m_still && SUCCEEDED(m_still->get_Width(&hmWidth)) && SUCCEEDED(m_still->get_Height(&hmHeight))) {
            wnd::CClientDC dc(m_hWnd);
            // 2540 HIMETRIC units make an inch, so a width of 5080 at 96 dots per inch gives 192
            // pixels.
            m_width = ::MulDiv(hmWidth, ::GetDeviceCaps(dc, LOGPIXELSX), 2540);
            m_height = ::MulDiv(hmHeight, ::GetDeviceCaps(dc, LOGPIXELSY), 2540);
            loaded = TRUE;
        }
    }
    ::GlobalUnlock(data);
    // The frames or the still, and the size, must be in place before the memory picture is made. A
    // failure at any step ends in UnLoad, so nothing half loaded remains.
    loaded = loaded && PrepareMemoryPicture();
    if (!loaded) UnLoad();
    return loaded;
}

BOOL CPictureEx::LoadGif(const uint8_t* data, size_t size) {
    gif::Screen screen;
    if (!gif::ReadScreen(data, size, screen)) return FALSE;
    m_isGif = TRUE;
    m_width = screen.width;
    m_height = screen.height;
    size_t count = gif::CountFrames(data, size, screen);
    if (count == 0) return FALSE;
    if (count == 1) return TRUE;  // shown still, decoded whole by the caller

    std::vector<FrameInfo> frames;
    size_t position = screen.firstBlock;
    gif::Frame frame;
    while (gif::NextFrame(data, size, position, &frame)) {
        std::vector<uint8_t> file = gif::FrameFile(data, screen, frame);
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, file.size());
        void* bytes = block ? ::GlobalLock(block) : nullptr;
        if (!bytes) {
            if (block) ::GlobalFree(block);
            // A frame without memory, or one that can't be decoded below, is left out and the
            // others are kept.
            continue;
        }
        std::copy(file.begin(), file.end(), static_cast<uint8_t*>(bytes));
        ::GlobalUnlock(block);
        // The stream takes the block over here, so the loop must not free it again.
        IPicture* picture = DecodePicture(block, static_cast<DWORD>(file.size()), true);
        if (!picture) continue;
        FrameInfo info;
        info.picture = picture;
        info.width = frame.width;
        info.height = frame.height;
        info.left = frame.left;
        info.top = frame.top;
        info.delay = frame.delay;
        info.disposal = frame.disposal;
        frames.push_back(info);
    }
    if (frames.empty()) return FALSE;
    // No lock is needed: UnLoad has just replaced the canvas, and no thread knows the new one yet.
    m_canvas->frames = std::move(frames);
    return TRUE;
}

// Expects the fresh canvas UnLoad leaves, because its handles are overwritten without being freed.
// On failure the caller's UnLoad releases what was made.
BOOL CPictureEx::PrepareMemoryPicture() {
    if (m_hWnd) SetWindowPos(nullptr, 0, 0, m_width, m_height, SWP_NOZORDER | SWP_NOMOVE);
    if (m_width <= 0 || m_height <= 0) return FALSE;
    Canvas& canvas = *m_canvas;
    std::lock_guard<std::mutex> guard(canvas.lock);
    HDC screen = ::GetDC(m_hWnd);
    canvas.memoryDC = ::CreateCompatibleDC(screen);
    // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with it would be monochrome too.
    canvas.bitmap = ::CreateCompatibleBitmap(screen, m_width, m_height);
    ::ReleaseDC(m_hWnd, screen);
    if (!canvas.memoryDC || !canvas.bitmap) return FALSE;
    canvas.oldBitmap = ::SelectObject(canvas.memoryDC, canvas.bitmap);
    canvas.window = m_hWnd;
    canvas.width = m_width;
    canvas.height = m_height;
    canvas.background = ::GetSysColor(COLOR_MENU);
    canvas.Fill(RECT{0, 0, m_width, m_height});
    // The first fill uses the menu colour; from here on, Dispose and Advance clear with the button
    // face colour.
    canvas.background = ::GetSysColor(COLOR_BTNFACE);
    m_memoryReady = TRUE;
    return TRUE;
}

// TRUE means a still picture was drawn. For an animation the result is FALSE even when the thread
// has started, so IsAnimating is what tells; a second call while it runs changes nothing.
BOOL CPictureEx::Draw() {
    if (!m_memoryReady) return FALSE;
    if (m_canvas->frames.size() > 1) {
        if (m_thread) return FALSE;
        m_playing = TRUE;
        // The thread's function holds its own share of the canvas, which stays alive even if the
        // control replaces m_canvas.
        std::shared_ptr<Canvas> canvas = m_canvas;
        m_thread = wnd::StartThread([canvas] { canvas->Run(); }, true);
        if (m_thread) ::ResumeThread(m_thread);
        return FALSE;
    }
    bool drawn;
    {
        std::lock_guard<std::mutex> guard(m_canvas->lock);
        drawn = RenderPicture(m_still, m_canvas->memoryDC, 0, 0, m_width, m_height);
    }
    if (m_hWnd) Invalidate(FALSE);
    return drawn ? TRUE : FALSE;
}

void CPictureEx::Stop() {
    m_playing = FALSE;
    // The flag is set before the event, so a thread woken by the event finds it set.
    m_canvas->exitRequest = true;
    ::SetEvent(m_stopEvent);
    ::SetEvent(m_canvas->stopEvent);
    if (m_thread) {
        DWORD waited = ::WaitForSingleObject(m_thread, kStopTimeout);
        ::CloseHandle(m_thread);
        m_thread = nullptr;
        if (waited != WAIT_OBJECT_0) {
            // The thread keeps its canvas, with its exit request, until it returns;
            // the control lets go of everything it shared with it.
            m_canvas = std::make_shared<Canvas>(DuplicateEvent(m_stopEvent));
            // m_thread is null by now, so the Stop inside UnLoad waits for nothing. It resets the
            // shared event, but the old canvas keeps its flag, which ends the old thread at its
            // next check.
            UnLoad();
            return;
        }
    }
    ::ResetEvent(m_stopEvent);
    ::ResetEvent(m_canvas->stopEvent);
    // With the thread ended, flag and event are cleared so that Draw can resume from the current
    // frame.
    m_canvas->exitRequest = false;
}

void CPictureEx::UnLoad() {
    Stop();
    if (m_still) m_still->Release();
    m_still = nullptr;
    m_canvas = std::make_shared<Canvas>(DuplicateEvent(m_stopEvent));
    m_width = m_height = 0;
    m_isGif = FALSE;
    m_playing = FALSE;
    m_memoryReady = FALSE;
}

void CPictureEx::ShowFrame() { m_canvas->Show(); }
void CPictureEx::DisposeFrame() { m_canvas->Dispose(); }
void CPictureEx::NextFrame() { m_canvas->Advance(); }

size_t CPictureEx::FrameCount() const { return m_canvas->frames.size(); }

// The picture in the returned copy has no reference of its own: it lasts only as long as the
// canvas holds it. An index past the end gives an empty FrameInfo.
CPictureEx::FrameInfo CPictureEx::Frame(size_t index) const {
    return index < m_canvas->frames.size() ? m_canvas->frames[index] : FrameInfo();
}

unsigned CPictureEx::CurrentFrame() const { return m_canvas->current; }

COLORREF CPictureEx::Background() const { return m_canvas->background; }

COLORREF CPictureEx::PixelAt(int x, int y) const {
    std::lock_guard<std::mutex> guard(m_canvas->lock);
    return m_canvas->memoryDC ? ::GetPixel(m_canvas->memoryDC, x, y) : CLR_INVALID;
}

LRESULT CPictureEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        std::unique_ptr<wnd::CPaintDC> paint;
        HDC target = reinterpret_cast<HDC>(wParam);
        if (message == WM_PAINT) {
            paint.reset(new wnd::CPaintDC(m_hWnd));
            target = *paint;
        }
        std::shared_ptr<Canvas> canvas = m_canvas;
        // Held while copying, so that a frame half drawn by the thread never reaches the window.
        std::lock_guard<std::mutex> guard(canvas->lock);
        if (canvas->memoryDC) ::BitBlt(target, 0, 0, m_width, m_height, canvas->memoryDC, 0, 0, SRCCOPY);
        return 0;
    }
    case WM_DESTROY:
        // The thread must be stopped while the window still exists, as it invalidates that window
        // after each frame.
        Stop();
        return Default();
    default:
        return CStatic::WindowProc(message, wParam, lParam);
    }
}

}  // namespace controls
