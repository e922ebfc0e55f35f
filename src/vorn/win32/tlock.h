// tLock: a critical section that may not be entered twice by the same
// thread. The progress gauge shares its value and text between the thread
// that works and the thread that paints through one of these.
//
//     tLock lock;
//     { tLockHolder hold(lock); ... }   // entered here, left at the brace
//
// Entering a lock the calling thread already holds, leaving one it does not
// hold, and destroying a held lock are assertions.
#pragma once

#include <windows.h>

class tLock {
public:
    tLock();
    ~tLock();

    void enter();
    void leave();
    // The number of holders: 1 while entered, 0 otherwise.
    LONG holders() const { return m_holders; }

private:
    tLock(const tLock&);
    tLock& operator=(const tLock&);

    CRITICAL_SECTION m_section;
    LONG m_holders;
};

// Holds a tLock for the life of the object.
class tLockHolder {
public:
    explicit tLockHolder(tLock& lock) : m_lock(lock) { m_lock.enter(); }
    ~tLockHolder() { m_lock.leave(); }

private:
    tLockHolder(const tLockHolder&);
    tLockHolder& operator=(const tLockHolder&);

    tLock& m_lock;
};
