// tThread: a member function in a thread of its own.
#include "win32/tthread.h"

#include "t_assert.h"
#include "t_count.h"

tThread::tThread() : m_handle(nullptr), m_threadId(0)
{
}

tThread::~tThread()
{
    if (m_handle)
        CloseHandle(m_handle);
}

bool tThread::_start(StartBase* start)
{
    VORN_ASSERT_MSG(m_handle == nullptr, "tThread: already started");
    if (m_handle != nullptr) {
        delete start;
        return false;
    }
    VORN_COUNT(TC_TTHREAD, start);
    m_handle = CreateThread(nullptr, 0, &tThread::_threadFunc, start, 0, &m_threadId);
    if (m_handle == nullptr) {
        VORN_ASSERT_MSG(false, "tThread: CreateThread failed");
        delete VORN_UNCOUNT(TC_TTHREAD, start);
        return false;
    }
    return true;
}

DWORD WINAPI tThread::_threadFunc(void* parameter)
{
    ((StartBase*)parameter)->freeAndRun();
    return 0;
}

void tThread::StartBase::free(StartBase* start)
{
    delete VORN_UNCOUNT(TC_TTHREAD, start);
}

bool tThread::wait(DWORD timeoutMs)
{
    if (m_handle == nullptr)
        return true;
    return WaitForSingleObject(m_handle, timeoutMs) == WAIT_OBJECT_0;
}
