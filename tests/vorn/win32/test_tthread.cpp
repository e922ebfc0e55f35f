// tThread runs a member function in a thread of its own; tLock is a critical
// section that its holder may not enter again.
#include "win32/tlock.h"
#include "win32/tthread.h"

#include "assert_capture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

namespace {

// Records which thread ran work(), so the test can compare that id with its own and with the one
// tThread reports.
class Worker {
public:
    void work()
    {
        threadId = GetCurrentThreadId();
        ran = true;
    }
    // Atomic because the started thread writes these fields while the test thread reads them.
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> ran{false};
};

// Shared with a thread made by CreateThread; entered becomes true only after that thread gets past
// enter().
struct Contender {
    tLock* lock;
    std::atomic<bool> entered{false};
};

// Blocks in enter() while the test thread holds the lock, so entered stays false until the holder
// leaves.
DWORD WINAPI contend(void* parameter)
{
    Contender* contender = (Contender*)parameter;
    contender->lock->enter();
    contender->entered = true;
    contender->lock->leave();
    return 0;
}

} // namespace

TEST(Thread, RunsTheMemberFunctionInANewThread)
{
    Worker worker;
    tThread thread;
    // A tThread that never started counts as finished, so wait(0) succeeds at once.
    EXPECT_TRUE(thread.wait(0)) << "nothing started yet";
    ASSERT_TRUE(thread.start(&worker, &Worker::work));
    EXPECT_TRUE(thread.isStarted());
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_TRUE(worker.ran);
    EXPECT_NE(worker.threadId.load(), GetCurrentThreadId());
    EXPECT_EQ(worker.threadId.load(), thread.threadId());

    AssertCapture capture;
    // A second start on the same object fails and raises exactly one assertion.
    EXPECT_FALSE(thread.start(&worker, &Worker::work));
    EXPECT_EQ(capture.count(), 1) << "one thread per tThread";
}

TEST(Lock, EnteredAndLeft)
{
    tLock lock;
    {
        tLockHolder hold(lock);
        EXPECT_EQ(lock.holders(), 1);
    }
    EXPECT_EQ(lock.holders(), 0);
}

TEST(Lock, EnteringItAgainIsAnAssertion)
{
    tLock lock;
    AssertCapture capture;
    lock.enter();
    EXPECT_EQ(capture.count(), 0);
    // The same thread entering a held lock raises an assertion that names it not reentrant; the
    // first leave after that asserts again, and the second leave brings holders back to zero
    // without one.
    lock.enter();
    ASSERT_EQ(capture.count(), 1);
    EXPECT_NE(capture.last().find("not reentrant"), std::string::npos) << capture.last();
    lock.leave();
    EXPECT_EQ(capture.count(), 2) << "left while held twice";
    lock.leave();
    EXPECT_EQ(capture.count(), 2);
    EXPECT_EQ(lock.holders(), 0);
}

TEST(Lock, AnotherThreadWaitsForTheHolder)
{
    tLock lock;
    Contender contender;
    contender.lock = &lock;
    lock.enter();
    HANDLE thread = CreateThread(nullptr, 0, &contend, &contender, 0, nullptr);
    // Gives the contender time to reach enter(); if the lock let it through, entered would already
    // be true.
    Sleep(200);
    EXPECT_FALSE(contender.entered) << "the lock is held";
    lock.leave();
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(contender.entered);
    CloseHandle(thread);
}
