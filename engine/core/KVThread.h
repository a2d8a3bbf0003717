#pragma once
// The engine's threads and counting semaphores. The platform layer
// (platform/win32, platform/posix) provides the bodies; nothing here or above
// it depends on the platform.

#include <cstdint>

// A thread object whose body is Run. The object must outlive its thread.
class KVThread {
public:
    virtual ~KVThread();
    virtual bool Start();
    virtual bool Kill();
    virtual void OnStart();
    virtual void OnEnd();
    virtual void Run();
};

class KVWinThread : public KVThread {
public:
    KVWinThread();
    // Waits for the thread to end: a thread never outlives its object.
    ~KVWinThread() override;
    bool Start() override;
    // Ends the thread from outside. Only safe on a thread that holds no lock
    // and leaves no shared data half-changed; the engine never needs it.
    bool Kill() override;

    // True when the thread has ended (or was never started) within the time.
    bool Wait(uint32_t milliseconds);
    // Waits for the thread to end and gives its system resources back.
    void Join();
    bool Started() const { return handle != nullptr; }

    // Reaches the thread object from the platform's thread procedure.
    static void Body(KVThread* thread);

private:
    KVWinThread(const KVWinThread&);
    KVWinThread& operator=(const KVWinThread&);

    void* handle;
};

class KVSemaphore {
public:
    virtual ~KVSemaphore();
    virtual bool Wait() = 0;
    virtual bool Post() = 0;
};

// A counting semaphore with a maximum count of 20: a Post past it fails and
// leaves the count as it was.
class KVWinSemaphore : public KVSemaphore {
public:
    static const int32_t MaximumCount = 20;

    explicit KVWinSemaphore(int32_t initialCount);
    ~KVWinSemaphore() override;
    bool Wait() override;
    bool Post() override;
    // False when the system could not make the semaphore.
    bool Valid() const { return handle != nullptr; }

private:
    KVWinSemaphore(const KVWinSemaphore&);
    KVWinSemaphore& operator=(const KVWinSemaphore&);

    void* handle;
};
