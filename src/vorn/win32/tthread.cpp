// tThread: a member function in a thread of its own.
#include "win32/tthread.h"

#include "t_assert.h"
#include "t_count.h"

tThread::tThread() : m_threadId(0)
{
}

tThread::~tThread()
{
}

bool tThread::_start(StartBase* start)
{
    VORN_ASSERT_MSG(!m_handle, "tThread: already started");
    if (m_handle) {
        delete start;
        return false;
    }
    // The record is counted before the thread exists, because the new thread may call free(),
    // which uncounts it, before CreateThread returns here.
    VORN_COUNT(TC_TTHREAD, start);
    m_handle.reset(CreateThread(nullptr, 0, &tThread::_threadFunc, start, 0, &m_threadId));
    if (!m_handle) {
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
    if (!m_handle)
        return true;
    return WaitForSingleObject(m_handle.get(), timeoutMs) == WAIT_OBJECT_0;
}
