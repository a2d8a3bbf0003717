#include "MessageLoop.h"

#include "App.h"
#include "Guard.h"
#include "Wnd.h"

namespace wnd {

void DispatchWithPreTranslate(MSG& msg) {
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
    if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
    DispatchWithPreTranslate(msg);
    return true;
}

bool PumpWaitingMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        DispatchWithPreTranslate(msg);
    }
    return true;
}

}  // namespace wnd
