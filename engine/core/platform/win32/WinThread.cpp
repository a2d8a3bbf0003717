// Threads and semaphores on the Win32 API.
#include <windows.h>

#include "../../KVThread.h"

namespace {

// Start passes a KVThread pointer, so the parameter must be cast back to exactly that type before
// Body runs on the new thread.
DWORD WINAPI KVThreadProc(LPVOID parameter) {
    KVWinThread::Body(static_cast<KVThread*>(parameter));
    return 0;
}

}  // namespace

// A second Start is refused until Join clears the handle, even if the thread has already ended.
// When CreateThread fails the handle stays null, so Start may be called again.
bool KVWinThread::Start() {
    if (handle) return false;
    HANDLE h = CreateThread(nullptr, 0, KVThreadProc, static_cast<KVThread*>(this), 0, nullptr);
    handle = h;
    return h != nullptr;
}

// The handle stays set after a kill, so Join is still needed to close it.
bool KVWinThread::Kill() {
    if (!handle) return false;
    return TerminateThread(static_cast<HANDLE>(handle), 1) != FALSE;
}

// With no handle there is nothing to wait for and the answer is true. A timeout gives false, and
// the handle stays open either way.
bool KVWinThread::Wait(uint32_t milliseconds) {
    if (!handle) return true;
    return WaitForSingleObject(static_cast<HANDLE>(handle), milliseconds) == WAIT_OBJECT_0;
}

void KVWinThread::Join() {
    if (!handle) return;
    WaitForSingleObject(static_cast<HANDLE>(handle), INFINITE);
    CloseHandle(static_cast<HANDLE>(handle));
    handle = nullptr;
}

KVWinSemaphore::KVWinSemaphore(int32_t initialCount)
    : handle(CreateSemaphoreW(nullptr, initialCount, MaximumCount, nullptr)) {}

KVWinSemaphore::~KVWinSemaphore() {
    if (handle) CloseHandle(static_cast<HANDLE>(handle));
}

bool KVWinSemaphore::Wait() {
    return handle && WaitForSingleObject(static_cast<HANDLE>(handle), INFINITE) == WAIT_OBJECT_0;
}

bool KVWinSemaphore::Post() { return handle && ReleaseSemaphore(static_cast<HANDLE>(handle), 1, nullptr) != FALSE; }
