#pragma once
// A static control that shows a picture file and animates GIF files: each GIF
// frame is decoded by the platform's OLE picture service and drawn into a memory
// picture by an animation thread, with the frame delays and disposal methods of
// GIF89a; painting copies the memory picture to the window.

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wnd/Static.h"

namespace controls {

class CPictureEx : public wnd::CStatic {
public:
    struct FrameInfo {
        IPicture* picture = nullptr;
        int width = 0, height = 0;
        int left = 0, top = 0;
        int delay = -1;
        int disposal = 0;
    };

    static const DWORD kStopTimeout = 5000;

    CPictureEx();
    ~CPictureEx() override;

    BOOL Load(const std::wstring& path);
    BOOL LoadFromMemory(HGLOBAL data, DWORD size);
    BOOL Draw();
    void Stop();
    void UnLoad();

    // How long a frame stays up, in milliseconds.
    static DWORD FrameWait(int delay) { return delay > 4 ? static_cast<DWORD>(delay) * 10 : 100; }

    // One step of the animation, as the thread takes it: the current frame drawn, then disposed of.
    void ShowFrame();
    void DisposeFrame();
    void NextFrame();

    SIZE PictureSize() const { return SIZE{m_width, m_height}; }
    bool IsGif() const { return m_isGif != FALSE; }
    size_t FrameCount() const;
    FrameInfo Frame(size_t index) const;
    unsigned CurrentFrame() const;
    bool HasStill() const { return m_still != nullptr; }
    bool IsAnimating() const { return m_thread != nullptr; }
    COLORREF Background() const;
    // A pixel of the memory picture (CLR_INVALID when there is none).
    COLORREF PixelAt(int x, int y) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // What the animation thread draws into and from. The thread shares it, so a
    // thread that outlives a timed-out stop never draws into freed resources.
    struct Canvas {
        explicit Canvas(HANDLE stop) : stopEvent(stop) {}
        ~Canvas();
        mutable std::mutex lock;  // drawing into the memory picture and copying from it
        HWND window = nullptr;
        HDC memoryDC = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ oldBitmap = nullptr;
        HDC savedDC = nullptr;
        HBITMAP savedBitmap = nullptr;
        HGDIOBJ savedOld = nullptr;
        int width = 0, height = 0;
        COLORREF background = 0xFFFFFF;
        std::vector<FrameInfo> frames;
        std::atomic<unsigned> current{0};
        std::atomic<bool> exitRequest{false};
        HANDLE stopEvent;

        void Fill(const RECT& area);
        void RestoreSaved();
        void Show();
        void Dispose();
        void Advance();
        void Run();
    };

    BOOL LoadGif(const uint8_t* data, size_t size);
    BOOL PrepareMemoryPicture();

    int m_width = 0, m_height = 0;
    BOOL m_isGif = FALSE;
    BOOL m_playing = FALSE;
    BOOL m_memoryReady = FALSE;
    HANDLE m_thread = nullptr;
    HANDLE m_stopEvent = nullptr;
    IPicture* m_still = nullptr;
    std::shared_ptr<Canvas> m_canvas;
};

}  // namespace controls
