/*
 * Fetches messages for the thread and offers each to the windows' pre-translation, then to the
 * application, before normal dispatch. The blocking pump, the pump for waiting messages and the
 * wait on a handle all send what they fetch through DispatchWithPreTranslate.
 */
#include "MessageLoop.h"

#include "App.h"
#include "Guard.h"
#include "Wnd.h"

namespace wnd {

void DispatchWithPreTranslate(MSG& msg) {
    // If pre-translation throws, the fallback false lets the message be dispatched normally.
    bool handled = Guarded("pre-translation", false, [&] {
        if (CWnd::WalkPreTranslateTree(&msg)) return true;
        CApplication* app = CApplication::Current();
        return app && app->PreTranslateMessage(&msg);
    });
    if (handled) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

bool PumpMessage(MSG& msg) {
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
    DispatchWithPreTranslate(msg);
    return true;
}

bool PumpWaitingMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // PeekMessageW has removed the quit, so it is posted again for the outer loop.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        DispatchWithPreTranslate(msg);
    }
    return true;
}

DWORD WaitPumpingMessages(HANDLE handle, DWORD ms) {
    const DWORD start = ::GetTickCount();
    // After WM_QUIT only sent messages are served, so the quit stays queued for the loop.
    bool quitting = false;
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        DWORD elapsed = ::GetTickCount() - start;
        DWORD left = ms == INFINITE ? INFINITE : (elapsed >= ms ? 0 : ms - elapsed);
        DWORD result = ::MsgWaitForMultipleObjects(1, &handle, FALSE, left, quitting ? QS_SENDMESSAGE : QS_ALLINPUT);
        if (result == WAIT_OBJECT_0) return WAIT_OBJECT_0;
        // Anything but the handle or a message, a failed wait included, is reported as a timeout.
        if (result != WAIT_OBJECT_0 + 1) return WAIT_TIMEOUT;
        // Peeking delivers pending sent messages as a side effect and removes nothing from the
        // queue.
        if (quitting) {
            MSG msg;
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        } else {
            quitting = !PumpWaitingMessages();
        }
    }
}

}  // namespace wnd
