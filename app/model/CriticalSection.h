/*
 * Ties a Win32 critical section to the life of an object and holds it for the length of a scope.
 * The lock keeps just a pointer, so the section's owner must outlive it.
 */
#pragma once
// The scope lock of the main program's pages.

#include <windows.h>

class CCriticalSectionObject {
public:
    CCriticalSectionObject() { ::InitializeCriticalSection(&m_section); }
    ~CCriticalSectionObject() { ::DeleteCriticalSection(&m_section); }
    // Windows forbids copying or moving an initialised CRITICAL_SECTION.
    CCriticalSectionObject(const CCriticalSectionObject&) = delete;
    CCriticalSectionObject& operator=(const CCriticalSectionObject&) = delete;
    CRITICAL_SECTION* Get() { return &m_section; }
    operator CRITICAL_SECTION*() { return &m_section; }

private:
    CRITICAL_SECTION m_section;
};

class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CRITICAL_SECTION* section) : m_section(section) {
        // A null section makes the lock do nothing, here and in the destructor.
        if (m_section) ::EnterCriticalSection(m_section);
    }
    ~CCriticalSectionLock() {
        if (m_section) ::LeaveCriticalSection(m_section);
    }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION* m_section;
};
