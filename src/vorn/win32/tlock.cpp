// tLock: a critical section with a holder count that catches reentry.
#include "win32/tlock.h"

#include "t_assert.h"

tLock::tLock() : m_holders(0)
{
    InitializeCriticalSection(&m_section);
}

tLock::~tLock()
{
    VORN_ASSERT_MSG(m_holders == 0, "tLock: destroyed while held");
    DeleteCriticalSection(&m_section);
}

void tLock::enter()
{
    // A critical section lets its holder in again: the count tells.
    EnterCriticalSection(&m_section);
    ++m_holders;
    VORN_ASSERT_MSG(m_holders == 1, "tLock: entered again by its holder (the lock is not reentrant)");
}

void tLock::leave()
{
    VORN_ASSERT_MSG(m_holders == 1, "tLock: left without being held once");
    --m_holders;
    LeaveCriticalSection(&m_section);
}
