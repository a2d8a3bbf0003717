// Threads and semaphores over POSIX threads, for the native build. The
// semaphore keeps the Win32 rule: a Post past the maximum count fails.
#include <pthread.h>
#include <time.h>

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "../../KVThread.h"

namespace {

struct PosixThread {
    KVThread* object;
    pthread_t id;
    pthread_mutex_t lock;
    pthread_cond_t changed;
    bool ended;
};

void* KVThreadProc(void* parameter) {
    PosixThread* t = static_cast<PosixThread*>(parameter);
    KVWinThread::Body(t->object);
    pthread_mutex_lock(&t->lock);
    t->ended = true;
    pthread_cond_broadcast(&t->changed);
    pthread_mutex_unlock(&t->lock);
    return nullptr;
}

void Destroy(PosixThread* t) {
    pthread_cond_destroy(&t->changed);
    pthread_mutex_destroy(&t->lock);
    delete t;
}

// The count is taken without the lock when it is above zero: the ring's two
// threads hand a block over every few microseconds, and a short spin spares
// most of those handovers a sleep and a wake-up.
struct PosixSemaphore {
    pthread_mutex_t lock;
    pthread_cond_t posted;
    std::atomic<int32_t> count;
    int32_t sleepers;  // under lock
};

const int kSpins = 200;

bool TakeOne(PosixSemaphore* s) {
    int32_t c = s->count.load();
    while (c > 0)
        if (s->count.compare_exchange_weak(c, c - 1)) return true;
    return false;
}

}  // namespace

bool KVWinThread::Start() {
    if (handle) return false;
    PosixThread* t = new (std::nothrow) PosixThread;
    if (!t) return false;
    t->object = this;
    t->ended = false;
    pthread_mutex_init(&t->lock, nullptr);
    pthread_cond_init(&t->changed, nullptr);
    if (pthread_create(&t->id, nullptr, KVThreadProc, t) != 0) {
        Destroy(t);
        return false;
    }
    handle = t;
    return true;
}

// POSIX has no safe immediate end of a thread; nothing in the engine asks for it.
bool KVWinThread::Kill() { return false; }

bool KVWinThread::Wait(uint32_t milliseconds) {
    PosixThread* t = static_cast<PosixThread*>(handle);
    if (!t) return true;
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&t->lock);
    while (!t->ended) {
        if (pthread_cond_timedwait(&t->changed, &t->lock, &until) == ETIMEDOUT) break;
    }
    bool ended = t->ended;
    pthread_mutex_unlock(&t->lock);
    return ended;
}

void KVWinThread::Join() {
    PosixThread* t = static_cast<PosixThread*>(handle);
    if (!t) return;
    pthread_join(t->id, nullptr);
    Destroy(t);
    handle = nullptr;
}

KVWinSemaphore::KVWinSemaphore(int32_t initialCount) : handle(nullptr) {
    if (initialCount < 0 || initialCount > MaximumCount) return;
    PosixSemaphore* s = new (std::nothrow) PosixSemaphore;
    if (!s) return;
    pthread_mutex_init(&s->lock, nullptr);
    pthread_cond_init(&s->posted, nullptr);
    s->count = initialCount;
    s->sleepers = 0;
    handle = s;
}

KVWinSemaphore::~KVWinSemaphore() {
    PosixSemaphore* s = static_cast<PosixSemaphore*>(handle);
    if (!s) return;
    pthread_cond_destroy(&s->posted);
    pthread_mutex_destroy(&s->lock);
    delete s;
}

bool KVWinSemaphore::Wait() {
    PosixSemaphore* s = static_cast<PosixSemaphore*>(handle);
    if (!s) return false;
    for (int i = 0; i < kSpins; ++i) {
        if (TakeOne(s)) return true;
        sched_yield();
    }
    pthread_mutex_lock(&s->lock);
    ++s->sleepers;
    while (!TakeOne(s)) pthread_cond_wait(&s->posted, &s->lock);
    --s->sleepers;
    pthread_mutex_unlock(&s->lock);
    return true;
}

bool KVWinSemaphore::Post() {
    PosixSemaphore* s = static_cast<PosixSemaphore*>(handle);
    if (!s) return false;
    pthread_mutex_lock(&s->lock);
    // Takers only lower the count, so the maximum holds without them holding the lock.
    bool ok = s->count.load() < MaximumCount;
    if (ok) {
        ++s->count;
        if (s->sleepers > 0) pthread_cond_signal(&s->posted);
    }
    pthread_mutex_unlock(&s->lock);
    return ok;
}
