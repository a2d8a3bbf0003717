#pragma once
// Worker threads whose body cannot end the process with an escaping exception.

#include <windows.h>

#include <functional>

namespace wnd {

// Starts `body` on a new thread (suspended when asked); the caller closes the handle.
HANDLE StartThread(std::function<void()> body, bool suspended = false, DWORD* threadId = nullptr);

}  // namespace wnd
