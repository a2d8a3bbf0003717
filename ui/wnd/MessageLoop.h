#pragma once
// One turn of a message loop with pre-translation, shared by the application's
// loop and the modal loop of dialogs.

#include <windows.h>

namespace wnd {

// Waits for the next message and dispatches it; false when it was WM_QUIT.
bool PumpMessage(MSG& msg);
// Dispatches `msg` unless a window on the way up to its top-level window
// (or the application) pre-translates it.
void DispatchWithPreTranslate(MSG& msg);
// Dispatches every message already waiting; false when WM_QUIT was among them.
bool PumpWaitingMessages();
// Waits for `handle` while dispatching this thread's messages, so a worker that
// sends to this thread's windows meanwhile is served; WAIT_OBJECT_0 or WAIT_TIMEOUT.
DWORD WaitPumpingMessages(HANDLE handle, DWORD ms = INFINITE);

}  // namespace wnd
