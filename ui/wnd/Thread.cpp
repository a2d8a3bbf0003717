/*
 * Runs a callable on a new CRT thread: the starter moves it to the heap, and the thread entry
 * takes ownership and runs it through Guarded.
 */
#include "Thread.h"

#include <process.h>

#include <memory>

#include "Guard.h"

namespace wnd {

namespace {

unsigned __stdcall ThreadStart(void* argument) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    return Guarded("thread", 1u, [&] {
        (*body)();
        return 0u;
    });
}

}  // namespace

HANDLE StartThread(std::function<void()> body, bool suspended, DWORD* threadId) {
    auto* owned = new std::function<void()>(std::move(body));
    unsigned id = 0;
    uintptr_t handle = _beginthreadex(nullptr, 0, ThreadStart, owned, suspended ? CREATE_SUSPENDED : 0, &id);
    if (!handle) {
        // No thread exists to take the body over, so it is freed here; after a successful start
        // only ThreadStart deletes it.
        delete owned;
        return nullptr;
    }
    if (threadId) *threadId = id;
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace wnd
