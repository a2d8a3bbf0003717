/*
 * Gives the base thread do-nothing defaults and runs a thread object's start, body and end in
 * turn; an exception skips whatever steps remain.
 */
#include "KVThread.h"

KVThread::~KVThread() { KVThread::Kill(); }
bool KVThread::Start() { return false; }
bool KVThread::Kill() { return false; }
void KVThread::OnStart() {}
void KVThread::OnEnd() {}
void KVThread::Run() {}

KVSemaphore::~KVSemaphore() {}

KVWinThread::KVWinThread() : handle(nullptr) {}

KVWinThread::~KVWinThread() { Join(); }

void KVWinThread::Body(KVThread* thread) {
    // An exception must never leave a thread's start routine.
    try {
        thread->OnStart();
        thread->Run();
        thread->OnEnd();
    } catch (...) {
    }
}
